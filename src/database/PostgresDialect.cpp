// SPDX-License-Identifier: GPL-3.0-or-later
// PostgreSQL: ordinary tables of every schema but the system ones, each read and written alone
// (ONLY: a parent's pass must not reach its inheriting children, which are tables of their own).
// Records are read through a cursor, which sees the table as it was when the pass began, and
// found again by ctid; a chunk is written by one UPDATE joined to arrays of (ctid, new values).
// Text columns are those of the string category (text, varchar, char, name and domains over
// them); json, jsonb and arrays of strings are converted through their text form. A failed
// statement spoils the transaction, so every write runs under a savepoint (TableConversion).
#include "Dialect.h"

#include "Identifier.h"
#include "Sql.h"
#include "ValueConversion.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <cstring>
#include <memory>
#include <optional>

namespace korvane {
namespace {

constexpr int ChunkSize = 2000;

struct PgColumn {
    QString quoted;
    QString type; // format_type(): valid SQL for a cast
};

struct PgPlan {
    QString table;
    QStringList keyNames;     // primary key columns, for messages
    QStringList keyReads;     // their text
    std::vector<PgColumn> columns; // converted
    QStringList unconverted;  // "name (type)" of columns that may hold text the job leaves alone
    QStringList unconvertedReads;
};

// An array literal of texts for a bound parameter: every element quoted, Null as NULL.
QString arrayLiteral(const std::vector<const QString*>& values)
{
    qsizetype size = 2;
    for (const QString* value : values)
        size += value ? value->size() + 3 : 5;
    QString literal;
    literal.reserve(size + size / 16); // room for a few escapes
    literal += u'{';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            literal += u',';
        if (!values[i]) {
            literal += QStringLiteral("NULL");
            continue;
        }
        literal += u'"';
        for (const QChar ch : *values[i]) {
            if (ch == u'"' || ch == u'\\')
                literal += u'\\';
            literal += ch;
        }
        literal += u'"';
    }
    return literal + u'}';
}

PgPlan planOf(const QSqlDatabase& db, const TableRef& table)
{
    const QSqlDriver* driver = db.driver();
    PgPlan plan;
    plan.table = quoteTable(driver, table.schema, table.name);
    // kind: 't' converted as text, 'c' converted through its text form (json, jsonb, arrays of
    // strings), 'o' left alone but looked at (other types that may hold text), '-' never text.
    QSqlQuery columns = sql::run(db, QStringLiteral(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
        "CASE WHEN a.attgenerated <> '' THEN '-' "
        "WHEN t.typcategory = 'S' THEN 't' "
        "WHEN t.oid IN ('json'::regtype, 'jsonb'::regtype) THEN 'c' "
        "WHEN t.typcategory = 'A' AND e.typcategory = 'S' THEN 'c' "
        "WHEN t.oid = 'bytea'::regtype THEN '-' "
        "WHEN t.typcategory IN ('U', 'C', 'A', 'E', 'X') THEN 'o' ELSE '-' END, "
        "COALESCE(a.attnum = ANY(i.indkey), false) "
        "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
        "LEFT JOIN pg_catalog.pg_type e ON e.oid = t.typelem "
        "LEFT JOIN pg_catalog.pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
        "WHERE a.attrelid = CAST(? AS oid) AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY a.attnum"), {table.id});
    while (sql::next(columns)) {
        const QString name = columns.value(0).toString();
        const QString quoted = quoteIdentifier(driver, name);
        const QString type = columns.value(1).toString();
        const QString kind = columns.value(2).toString();
        if (kind == u"t" || kind == u"c") {
            plan.columns.push_back({quoted, type});
        } else if (kind == u"o") {
            plan.unconverted.append(QStringLiteral("%1 (%2)").arg(name, type));
            plan.unconvertedReads.append(quoted);
        }
        if (columns.value(3).toBool()) {
            plan.keyNames.append(name);
            plan.keyReads.append(quoted + QStringLiteral("::text"));
        }
    }
    return plan;
}

class PostgresTable final : public TableAccess {
public:
    PostgresTable(const QSqlDatabase& db, PgPlan plan, ValueConversion& values)
        : m_db(db)
        , m_plan(std::move(plan))
        , m_values(values)
    {
    }

    std::uint64_t begin() override
    {
        findUnconverted();
        const std::uint64_t total =
            sql::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM ONLY %1").arg(m_plan.table)).toULongLong();
        QStringList selected{QStringLiteral("ctid::text")};
        selected += m_plan.keyReads;
        for (const PgColumn& column : m_plan.columns)
            selected.append(column.quoted + QStringLiteral("::text"));
        sql::run(m_db, QStringLiteral("DECLARE korvane_records NO SCROLL CURSOR FOR SELECT %1 FROM ONLY %2")
                           .arg(selected.join(QStringLiteral(", ")), m_plan.table));
        return total;
    }

    std::size_t nextChunk(std::vector<RecordFailure>&) override
    {
        m_position += m_records.size();
        m_records.clear();
        QSqlQuery fetch = sql::run(m_db, QStringLiteral("FETCH FORWARD %1 FROM korvane_records").arg(ChunkSize));
        const int keyCount = int(m_plan.keyReads.size());
        while (sql::next(fetch)) {
            PgRecord record;
            record.tid = fetch.value(0).toString();
            for (int k = 0; k < keyCount; ++k)
                record.key.append(fetch.value(1 + k).toString());
            record.values.resize(m_plan.columns.size());
            for (std::size_t c = 0; c < m_plan.columns.size(); ++c) {
                const QVariant value = fetch.value(1 + keyCount + int(c));
                if (value.isNull())
                    continue;
                record.hasText = true;
                // A text the conversion leaves as it is goes as Null too: the UPDATE keeps the
                // stored value, which is the same, and less travels to the server.
                const QString text = value.toString();
                QString converted = m_values.convertText(text);
                if (converted != text)
                    record.values[c] = std::move(converted);
            }
            m_records.push_back(std::move(record));
        }
        return m_records.size();
    }

    void writeUnits(std::size_t first, std::size_t count, const Tick&) override
    {
        std::vector<const PgRecord*> records;
        for (std::size_t i = first; i < first + count; ++i)
            records.push_back(&m_records[i]);
        write(records);
    }

    QString recordName(std::size_t i) override
    {
        const PgRecord& record = m_records[i];
        if (record.key.isEmpty())
            return QStringLiteral("第 %1 行").arg(m_position + i + 1);
        QStringList parts;
        for (qsizetype k = 0; k < record.key.size(); ++k)
            parts.append(m_plan.keyNames[k] + u'=' + record.key[k]);
        return parts.join(QStringLiteral(", "));
    }

    QStringList notes() const override
    {
        return m_unconvertedWithText.isEmpty() ? QStringList() : QStringList{unconvertedNote(m_unconvertedWithText)};
    }

    void dispose() noexcept override { QSqlQuery(m_db).exec(QStringLiteral("CLOSE korvane_records")); }

private:
    struct PgRecord {
        QString tid;
        QStringList key;                            // the primary key's values, as text
        std::vector<std::optional<QString>> values; // converted; none where the value is Null or stays
        bool hasText = false;
    };

    // One UPDATE for all the records given: their ctids and new values go in as arrays.
    // COALESCE keeps the stored value where none is sent (a Null, or a text that stays).
    void write(const std::vector<const PgRecord*>& records)
    {
        std::vector<const QString*> tids;
        std::vector<std::vector<const QString*>> values(m_plan.columns.size());
        for (const PgRecord* record : records) {
            if (!record->hasText)
                continue;
            tids.push_back(&record->tid);
            for (std::size_t c = 0; c < values.size(); ++c)
                values[c].push_back(record->values[c] ? &*record->values[c] : nullptr);
        }
        if (tids.empty())
            return;
        if (!m_update.isValid()) {
            QStringList assignments;
            QStringList arrays{QStringLiteral("?::tid[]")};
            QStringList names{QStringLiteral("korvane_tid")};
            for (std::size_t c = 0; c < m_plan.columns.size(); ++c) {
                const PgColumn& column = m_plan.columns[c];
                assignments.append(QStringLiteral("%1 = COALESCE(v.c%2::%3, t.%1)").arg(column.quoted, QString::number(c), column.type));
                arrays.append(QStringLiteral("?::text[]"));
                names.append(QStringLiteral("c%1").arg(c));
            }
            m_update = sql::prepare(m_db, QStringLiteral("UPDATE ONLY %1 AS t SET %2 FROM unnest(%3) AS v(%4) "
                                                         "WHERE t.ctid = v.korvane_tid")
                                              .arg(m_plan.table, assignments.join(QStringLiteral(", ")),
                                                   arrays.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))));
        }
        m_update.bindValue(0, arrayLiteral(tids));
        for (std::size_t c = 0; c < values.size(); ++c)
            m_update.bindValue(int(c + 1), arrayLiteral(values[c]));
        sql::exec(m_update);
        // A record changed meanwhile has a new ctid, and a trigger may skip one: it is then
        // not written.
        if (std::size_t(m_update.numRowsAffected()) != tids.size())
            throw DatabaseError::recordGone();
    }

    // Columns the job does not convert, named when any of their values holds non-ASCII text.
    void findUnconverted()
    {
        for (qsizetype i = 0; i < m_plan.unconverted.size(); ++i) {
            const QString text = m_plan.unconvertedReads[i] + QStringLiteral("::text");
            const bool found = sql::scalar(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM ONLY %1 "
                                                                "WHERE octet_length(%2) <> char_length(%2))")
                                                     .arg(m_plan.table, text))
                                   .toBool();
            if (found)
                m_unconvertedWithText.append(m_plan.unconverted[i]);
        }
    }

    QSqlDatabase m_db;
    PgPlan m_plan;
    ValueConversion& m_values;
    std::vector<PgRecord> m_records;
    std::uint64_t m_position = 0;
    QSqlQuery m_update;
    QStringList m_unconvertedWithText;
};

class PostgresDialect final : public Dialect {
public:
    std::vector<TableRef> listTables(const QSqlDatabase& db) const override
    {
        // relkind 'r' holds the rows (partitions included); a partitioned parent ('p') holds
        // none, so listing it too would convert its partitions twice.
        QSqlQuery query = sql::run(db, QStringLiteral(
            "SELECT c.oid::text, n.nspname, c.relname FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind = 'r' AND n.nspname <> 'information_schema' "
            "AND n.nspname NOT LIKE 'pg\\_%' "
            "ORDER BY n.nspname, c.relname"));
        std::vector<TableRef> tables;
        while (sql::next(query))
            tables.push_back({query.value(1).toString(), query.value(2).toString(), query.value(0)});
        return tables;
    }

    std::unique_ptr<TableAccess> open(const QSqlDatabase& db, const TableRef& table,
                                      const ConversionOptions& options) const override
    {
        return std::make_unique<PostgresTable>(db, planOf(db, table), options.values);
    }

    // libpq's own cancel request, made for this: it may be sent from any thread.
    std::function<void()> canceller(const QSqlDatabase& db, const ConnectionRequest&, const QString&) const override
    {
        PGconn* connection = connectionOf(db);
        if (!connection)
            return {};
        const std::shared_ptr<PGcancel> cancel(PQgetCancel(connection), PQfreeCancel);
        if (!cancel)
            return {};
        return [cancel] {
            char error[256];
            PQcancel(cancel.get(), error, int(sizeof error));
        };
    }

    int socketOf(const QSqlDatabase& db) const override
    {
        PGconn* connection = connectionOf(db);
        return connection ? PQsocket(connection) : -1;
    }

private:
    static PGconn* connectionOf(const QSqlDatabase& db)
    {
        const QVariant handle = db.driver()->handle();
        // The driver names the type by its struct: pg_conn*.
        if (!handle.isValid()
            || (std::strcmp(handle.typeName(), "PGconn*") != 0 && std::strcmp(handle.typeName(), "pg_conn*") != 0))
            return nullptr;
        return *static_cast<PGconn* const*>(handle.constData());
    }
};

} // namespace

std::unique_ptr<Dialect> makePostgresDialect()
{
    return std::make_unique<PostgresDialect>();
}

} // namespace korvane
