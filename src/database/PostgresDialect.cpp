// SPDX-License-Identifier: GPL-3.0-or-later
// PostgreSQL: ordinary and partitioned tables of every schema but the system ones. A table with
// children by inheritance is read and written alone (ONLY: the children are tables of their
// own); a partitioned table is read and written through its parent, so that a record whose
// partition key changes moves to its new partition, and its partitions are not listed.
//
// Each table's pass first locks the table against other writers (SHARE ROW EXCLUSIVE: readers
// go on), waiting at most the session's lock_timeout, and makes deferrable constraints
// immediate, so that a record that breaks one fails alone. Records are read through a cursor,
// which sees the table as it was when the pass began, and found again by ctid (with tableoid for
// a partitioned table; by primary key where a cascade of the table's own foreign key may move
// records); a chunk is written by one UPDATE joined to arrays of (identity, new values). Text
// columns are those of the string category (text, varchar, char, name and domains over them);
// json and jsonb have their string values converted (never their keys), arrays of strings are
// converted through their text form. A column kept equal to another table's key by ON UPDATE
// CASCADE is left to the cascade. A failed statement spoils the transaction, so every write
// runs under a savepoint (TableConversion).
//
// The session's search_path puts pg_catalog first, so that every function, operator and type the
// job's statements name is the system's own, whatever the database defines elsewhere.
#include "Dialect.h"

#include "Identifier.h"
#include "NativeHandle.h"
#include "Sql.h"
#include "ValueConversion.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace korvane {
namespace {

constexpr int ChunkSize = 2000;
constexpr int FirstChunkSize = 100;

struct PgColumn {
    QString name;
    QString quoted;
    QString type; // the schema-qualified type, for a cast
    bool json = false;
};

struct PgPlan {
    QString table;                 // ONLY "schema"."name", or without ONLY for a partitioned table
    QString lockTarget;
    qlonglong oid = 0;
    bool partitioned = false;
    bool byKey = false;            // records found by primary key rather than by ctid
    QStringList keyNames;          // primary key columns, for messages
    QStringList keyQuoted;
    QStringList keyTypes;
    std::vector<PgColumn> columns; // converted
    QStringList unconverted;       // "name (type)" of columns that may hold text the job leaves alone
    QStringList unconvertedReads;
};

QString asText(const QString& expression)
{
    return QStringLiteral("CAST(%1 AS pg_catalog.text)").arg(expression);
}

PgPlan planOf(const QSqlDatabase& db, const TableRef& table)
{
    const QSqlDriver* driver = db.driver();
    PgPlan plan;
    plan.oid = table.id.toLongLong();
    const QString quoted = quoteTable(driver, table.schema, table.name);
    // kind: 't' converted as text, 'j' json or jsonb, 'c' converted through its text form
    // (arrays of strings), 'o' left alone but looked at (other types that may hold text), '-'
    // never text. A column that an ON UPDATE CASCADE keeps equal to a key follows that key.
    const QVariantList oid{table.id};
    plan.partitioned = sql::scalar(db, QStringLiteral("SELECT relkind = 'p' FROM pg_catalog.pg_class WHERE oid = CAST(? AS pg_catalog.oid)"),
                                   oid).toBool();
    plan.table = plan.partitioned ? quoted : QStringLiteral("ONLY ") + quoted;
    plan.lockTarget = plan.table;
    QSqlQuery columns = sql::run(db, QStringLiteral(
        "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
        "CASE WHEN a.attgenerated <> '' THEN '-' "
        "WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_constraint f WHERE f.conrelid = a.attrelid AND f.contype = 'f' "
        "AND f.confupdtype = 'c' AND a.attnum = ANY (f.conkey)) THEN '-' "
        "WHEN t.typcategory = 'S' THEN 't' "
        "WHEN t.oid IN (CAST('pg_catalog.json' AS pg_catalog.regtype), CAST('pg_catalog.jsonb' AS pg_catalog.regtype)) THEN 'j' "
        "WHEN t.typcategory = 'A' AND e.typcategory = 'S' THEN 'c' "
        "WHEN t.oid = CAST('pg_catalog.bytea' AS pg_catalog.regtype) THEN '-' "
        "WHEN t.typcategory IN ('U', 'C', 'A', 'E', 'X') THEN 'o' ELSE '-' END, "
        "COALESCE(a.attnum = ANY (i.indkey), false), "
        "pg_catalog.quote_ident(tn.nspname) || '.' || pg_catalog.quote_ident(t.typname) "
        "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
        "JOIN pg_catalog.pg_namespace tn ON tn.oid = t.typnamespace "
        "LEFT JOIN pg_catalog.pg_type e ON e.oid = t.typelem "
        "LEFT JOIN pg_catalog.pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
        "WHERE a.attrelid = CAST(? AS pg_catalog.oid) AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY a.attnum"), oid);
    while (sql::next(columns)) {
        const QString name = columns.value(0).toString();
        const QString quotedColumn = quoteIdentifier(driver, name);
        const QString shownType = columns.value(1).toString();
        const QString kind = columns.value(2).toString();
        const QString type = columns.value(4).toString();
        if (kind == u"t" || kind == u"c" || kind == u"j") {
            plan.columns.push_back({name, quotedColumn, type, kind == u"j"});
        } else if (kind == u"o") {
            plan.unconverted.append(QStringLiteral("%1 (%2)").arg(name, shownType));
            plan.unconvertedReads.append(quotedColumn);
        }
        if (columns.value(3).toBool()) {
            plan.keyNames.append(name);
            plan.keyQuoted.append(quotedColumn);
            plan.keyTypes.append(type);
        }
    }
    // A foreign key of the table onto itself whose update moves other records of the table:
    // they are then found by their key, which the cascade leaves as it was.
    const bool selfCascade = sql::scalar(db, QStringLiteral(
        "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint WHERE contype = 'f' AND conrelid = CAST(? AS pg_catalog.oid) "
        "AND confrelid = conrelid AND confupdtype IN ('c', 'n', 'd'))"), oid).toBool();
    plan.byKey = selfCascade && !plan.keyQuoted.isEmpty();
    return plan;
}

class PostgresTable final : public TableAccess {
public:
    PostgresTable(const QSqlDatabase& db, PgPlan plan, const ConversionOptions& options)
        : m_db(db)
        , m_plan(std::move(plan))
        , m_values(options.values)
        , m_dryRun(options.dryRun)
    {
    }

    std::uint64_t begin() override
    {
        // No other connection writes to the table until it is committed; one that holds a lock
        // on it longer than lock_timeout fails the table. A dry run only reads.
        if (!m_dryRun)
            sql::run(m_db, QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(m_plan.lockTarget));
        // A deferrable key or reference is checked at each statement, so that a record that
        // breaks it fails alone instead of the whole table at the commit.
        sql::run(m_db, QStringLiteral("SET CONSTRAINTS ALL IMMEDIATE"));
        m_hidden = sql::scalar(m_db, QStringLiteral("SELECT pg_catalog.row_security_active(CAST(CAST(? AS pg_catalog.oid) "
                                                    "AS pg_catalog.regclass))"),
                               {QVariant(m_plan.oid)})
                       .toBool();
        findUnconverted();
        const std::uint64_t total =
            sql::scalar(m_db, QStringLiteral("SELECT pg_catalog.count(*) FROM %1").arg(m_plan.table)).toULongLong();
        QStringList selected{asText(QStringLiteral("ctid")), asText(QStringLiteral("tableoid"))};
        for (const QString& key : m_plan.keyQuoted)
            selected.append(asText(key));
        for (const PgColumn& column : m_plan.columns)
            selected.append(asText(column.quoted));
        sql::run(m_db, QStringLiteral("DECLARE korvane_records NO SCROLL CURSOR FOR SELECT %1 FROM %2")
                           .arg(selected.join(QStringLiteral(", ")), m_plan.table));
        return total;
    }

    std::size_t nextChunk(std::vector<RecordFailure>& failures) override
    {
        m_position += m_records.size();
        m_records.clear();
        // Fewer records at a time where they are long: a chunk stays near ChunkBytes, judged by
        // the chunk before (the first is small, before any is known).
        const qlonglong rows = m_bytesPerRecord == 0
            ? FirstChunkSize
            : std::clamp<qlonglong>(qlonglong(ChunkBytes / m_bytesPerRecord), 1, ChunkSize);
        QSqlQuery fetch = sql::run(m_db, QStringLiteral("FETCH FORWARD %1 FROM korvane_records").arg(rows));
        const int keyCount = int(m_plan.keyQuoted.size());
        std::uint64_t bytes = 0;
        while (sql::next(fetch)) {
            PgRecord record;
            record.tid = fetch.value(0).toString();
            record.table = fetch.value(1).toString();
            for (int k = 0; k < keyCount; ++k)
                record.key.append(fetch.value(2 + k).toString());
            record.values.resize(m_plan.columns.size());
            std::vector<QVariant> before(m_plan.columns.size()); // the texts read, for the changes
            for (std::size_t c = 0; c < m_plan.columns.size(); ++c) {
                const QVariant value = fetch.value(2 + keyCount + int(c));
                before[c] = value;
                if (value.isNull())
                    continue;
                record.hasText = true;
                // A text the conversion leaves as it is goes as Null too: the UPDATE keeps the
                // stored value, which is the same, and less travels to the server.
                const QString text = value.toString();
                bytes += std::uint64_t(text.size()) * 2;
                std::optional<QString> converted = m_plan.columns[c].json ? m_values.convertJson(text) : m_values.convertText(text);
                if (!converted) {
                    record.failure = QStringLiteral("值不是有效的 JSON 文本，未写回");
                    continue;
                }
                if (*converted != text)
                    record.values[c] = std::move(*converted);
            }
            if (!record.failure.isEmpty()) {
                failures.push_back({m_records.size(), QString(), record.failure, 1});
                record.hasText = false;
            } else if (m_sink) {
                reportChanges(record, before);
            }
            m_records.push_back(std::move(record));
        }
        for (RecordFailure& failure : failures)
            failure.record = recordName(failure.index);
        if (!m_records.empty())
            m_bytesPerRecord = std::max<std::uint64_t>(1, bytes / m_records.size());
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

    bool reportsChanges() const override { return true; }

    ChangeShape changeShape() const override
    {
        ChangeShape shape{m_plan.keyNames, false, {}, {}};
        for (const PgColumn& column : m_plan.columns) {
            if (m_plan.keyQuoted.size() == 1 && column.quoted == m_plan.keyQuoted[0])
                shape.keyColumn = int(shape.columns.size());
            shape.columns.append(column.name);
        }
        return shape;
    }

    QStringList notes() const override
    {
        QStringList notes;
        if (m_hidden)
            notes.append(QStringLiteral("本表启用了行级安全策略：当前用户看不到的记录未转换（需由能绕过该策略的用户再转换一次）"));
        if (!m_unconvertedWithText.isEmpty())
            notes.append(unconvertedNote(m_unconvertedWithText));
        return notes;
    }

    void dispose() noexcept override { QSqlQuery(m_db).exec(QStringLiteral("CLOSE korvane_records")); }

private:
    // A chunk holds at most ChunkSize records, and fewer where they are long.
    static constexpr std::uint64_t ChunkBytes = 32 * 1024 * 1024;

    struct PgRecord {
        QString tid;
        QString table;                              // tableoid: the partition that holds it
        QStringList key;                            // the primary key's values, as text
        std::vector<std::optional<QString>> values; // converted; none where the value is Null or stays
        bool hasText = false;
        QString failure;                            // a value that cannot be converted
    };

    // One UPDATE for all the records given: their identities and new values go in as arrays.
    // COALESCE keeps the stored value where none is sent (a Null, or a text that stays).
    void write(const std::vector<const PgRecord*>& records)
    {
        std::vector<std::vector<const QString*>> identity(m_plan.byKey ? m_plan.keyQuoted.size() : 2);
        std::vector<std::vector<const QString*>> values(m_plan.columns.size());
        std::size_t rows = 0;
        for (const PgRecord* record : records) {
            if (!record->hasText)
                continue;
            ++rows;
            if (m_plan.byKey) {
                for (qsizetype k = 0; k < m_plan.keyQuoted.size(); ++k)
                    identity[std::size_t(k)].push_back(&record->key[k]);
            } else {
                identity[0].push_back(&record->tid);
                identity[1].push_back(&record->table);
            }
            for (std::size_t c = 0; c < values.size(); ++c)
                values[c].push_back(record->values[c] ? &*record->values[c] : nullptr);
        }
        if (rows == 0)
            return;
        if (!m_update.isValid())
            m_update = sql::prepare(m_db, updateStatement());
        int position = 0;
        for (const auto& part : identity)
            m_update.bindValue(position++, sql::textArray(part));
        for (const auto& column : values)
            m_update.bindValue(position++, sql::textArray(column));
        sql::exec(m_update);
        // A trigger may skip a record: it is then not written.
        if (std::size_t(m_update.numRowsAffected()) != rows)
            throw DatabaseError::recordGone();
    }

    QString updateStatement() const
    {
        QStringList assignments;
        QStringList arrays;
        QStringList names;
        QStringList matches;
        if (m_plan.byKey) {
            for (qsizetype k = 0; k < m_plan.keyQuoted.size(); ++k) {
                arrays.append(QStringLiteral("CAST(? AS pg_catalog.text[])"));
                names.append(QStringLiteral("k%1").arg(k));
                matches.append(QStringLiteral("t.%1 = CAST(v.k%2 AS %3)").arg(m_plan.keyQuoted[k], QString::number(k), m_plan.keyTypes[k]));
            }
        } else {
            arrays << QStringLiteral("CAST(? AS pg_catalog.tid[])") << QStringLiteral("CAST(? AS pg_catalog.oid[])");
            names << QStringLiteral("korvane_tid") << QStringLiteral("korvane_rel");
            matches << QStringLiteral("t.ctid = v.korvane_tid") << QStringLiteral("t.tableoid = v.korvane_rel");
        }
        for (std::size_t c = 0; c < m_plan.columns.size(); ++c) {
            const PgColumn& column = m_plan.columns[c];
            assignments.append(QStringLiteral("%1 = COALESCE(CAST(v.c%2 AS %3), t.%1)").arg(column.quoted, QString::number(c), column.type));
            arrays.append(QStringLiteral("CAST(? AS pg_catalog.text[])"));
            names.append(QStringLiteral("c%1").arg(c));
        }
        for (QString& array : arrays)
            array = QStringLiteral("pg_catalog.unnest(%1)").arg(array);
        return QStringLiteral("UPDATE %1 AS t SET %2 FROM ROWS FROM (%3) AS v(%4) WHERE %5")
            .arg(m_plan.table, assignments.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")),
                 names.join(QStringLiteral(", ")), matches.join(QStringLiteral(" AND ")));
    }

    // The record's changed values, the record named by its key, or without one by all its
    // converted values as they will be.
    void reportChanges(const PgRecord& record, const std::vector<QVariant>& before)
    {
        std::vector<QVariant> name;
        if (m_plan.keyQuoted.isEmpty()) {
            for (std::size_t c = 0; c < before.size(); ++c)
                name.push_back(record.values[c] ? QVariant(*record.values[c]) : before[c]);
        } else {
            for (const QString& key : record.key)
                name.emplace_back(key);
        }
        for (std::size_t c = 0; c < before.size(); ++c) {
            if (record.values[c])
                m_sink->change({m_records.size(), name, 1, int(c), before[c], *record.values[c]});
        }
    }

    // Columns the job does not convert, named when any of their values holds non-ASCII text.
    void findUnconverted()
    {
        for (qsizetype i = 0; i < m_plan.unconverted.size(); ++i) {
            const QString text = asText(m_plan.unconvertedReads[i]);
            const bool found = sql::scalar(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 "
                                                                "WHERE pg_catalog.octet_length(%2) <> pg_catalog.char_length(%2))")
                                                     .arg(m_plan.table, text))
                                   .toBool();
            if (found)
                m_unconvertedWithText.append(m_plan.unconverted[i]);
        }
    }

    QSqlDatabase m_db;
    PgPlan m_plan;
    ValueConversion& m_values;
    bool m_dryRun = false;
    std::vector<PgRecord> m_records;
    std::uint64_t m_position = 0;
    QSqlQuery m_update;
    QStringList m_unconvertedWithText;
    bool m_hidden = false; // row-level security hides records from this user
    std::uint64_t m_bytesPerRecord = 0;
};

class PostgresDialect final : public Dialect {
public:
    std::vector<TableRef> listTables(const QSqlDatabase& db) const override
    {
        // relkind 'r' holds rows, 'p' is a partitioned table, converted through its parent;
        // its partitions are not listed, or they would be converted twice.
        QSqlQuery query = sql::run(db, QStringLiteral(
            "SELECT CAST(c.oid AS pg_catalog.text), n.nspname, c.relname FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'p') AND NOT c.relispartition AND n.nspname <> 'information_schema' "
            "AND n.nspname NOT LIKE 'pg\\_%' "
            "ORDER BY n.nspname, c.relname"));
        std::vector<TableRef> tables;
        std::map<QString, std::size_t> byOid;
        while (sql::next(query)) {
            byOid.emplace(query.value(0).toString(), tables.size());
            tables.push_back({query.value(1).toString(), query.value(2).toString(), query.value(0)});
        }
        // Referenced tables first: a key converted there is followed by the references to it.
        QSqlQuery keys = sql::run(db, QStringLiteral("SELECT DISTINCT CAST(conrelid AS pg_catalog.text), "
                                                     "CAST(confrelid AS pg_catalog.text) FROM pg_catalog.pg_constraint "
                                                     "WHERE contype = 'f' AND conrelid <> confrelid"));
        return referencedFirst(std::move(tables), byOid, keys);
    }

    void prepareSession(const QSqlDatabase& db, const ConnectionRequest& request) const override
    {
        sql::run(db, QStringLiteral("SELECT pg_catalog.set_config('search_path', 'pg_catalog, ' || "
                                    "pg_catalog.current_setting('search_path'), false)"));
        const int wait = std::max(100, std::max(1, request.timeoutSeconds) * 1000 - 500);
        sql::run(db, QStringLiteral("SET lock_timeout = %1").arg(wait));
    }

    std::unique_ptr<TableAccess> open(const QSqlDatabase& db, const TableRef& table,
                                      const ConversionOptions& options) const override
    {
        return std::make_unique<PostgresTable>(db, planOf(db, table), options);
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
        return nativeHandle<PGconn>(db, {"PGconn*", "pg_conn*"});
    }
};

} // namespace

std::unique_ptr<Dialect> makePostgresDialect()
{
    return std::make_unique<PostgresDialect>();
}

} // namespace korvane
