// SPDX-License-Identifier: GPL-3.0-or-later
// ODBC: whatever engine the data source reaches, record by record. Tables come from the
// source's INFORMATION_SCHEMA where it has one (else the driver's table listing), text columns
// from the result's column types, the key from the driver's primary key listing.
//
// A table without a key is written by matching the original values of its text columns: one
// statement per distinct set of texts writes every record holding it, whatever its other columns
// (floating point, fractional times and bits never match reliably). Such a statement would also
// catch records that an earlier one gave the same texts (幺 -> 么 before 么 -> 麼 converts the
// first record twice), so a set whose new texts are another set's originals is written after
// that set. Sets whose conversions go round in a circle cannot be told apart: they are reported
// and left as they were.
#include "Dialect.h"

#include "Identifier.h"
#include "RecordReader.h"
#include "RecordWriter.h"
#include "Sql.h"

#include "ValueConversion.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace korvane {
namespace {

TablePlan planOf(const QSqlDatabase& db, const TableRef& table)
{
    const QSqlDriver* driver = db.driver();
    TablePlan plan;
    plan.quotedTable = quoteTable(driver, table.schema, table.name);
    QSqlQuery shape = sql::run(db, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(plan.quotedTable));
    const QSqlRecord record = shape.record();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        plan.columns.push_back({quoteIdentifier(driver, field.name()),
                                field.metaType().id() == QMetaType::QString && !field.isReadOnly()});
    }
    const QSqlIndex primaryKey = db.primaryIndex(table.schema.isEmpty() ? table.name : table.schema + u'.' + table.name);
    for (int i = 0; i < primaryKey.count(); ++i) {
        plan.keys.append(quoteIdentifier(driver, primaryKey.fieldName(i)));
        plan.keyNames.append(primaryKey.fieldName(i));
    }
    dropUnconvertibleColumns(plan);
    return plan;
}

class OdbcTable final : public TableAccess {
public:
    OdbcTable(const QSqlDatabase& db, TablePlan plan, ValueConversion& values)
        : m_db(db)
        , m_plan(std::move(plan))
        , m_values(values)
        , m_writer(db, m_plan, values)
    {
    }

    std::uint64_t begin() override
    {
        if (m_plan.columns.empty())
            return 0; // no column can hold text
        m_reader = openReader(m_db, m_plan);
        if (!m_plan.keys.isEmpty())
            return m_reader->total();
        groupByTexts();
        return m_sets.size();
    }

    std::size_t nextChunk(std::vector<RecordFailure>& failures) override
    {
        m_position += m_chunk.size();
        if (!m_reader)
            return 0;
        if (!m_plan.keys.isEmpty()) {
            m_chunk = m_reader->next();
            return m_chunk.size();
        }
        const std::size_t end = std::min(m_sets.size(), m_position + ChunkSize);
        m_chunk.clear();
        for (std::size_t i = m_position; i < end; ++i) {
            m_chunk.push_back(m_sets[i].record);
            if (m_sets[i].inCircle) {
                failures.push_back({i - m_position, recordName(i - m_position),
                                    QStringLiteral("这些记录的文字与另一些记录的文字互相转换，在没有主键的表中无法区分，未写回"),
                                    m_sets[i].records});
            }
        }
        return m_chunk.size();
    }

    // One at a time: the source offers no savepoints to undo a group of writes (atomic()).
    void writeUnits(std::size_t first, std::size_t count, const Tick&) override
    {
        for (std::size_t i = first; i < first + count; ++i)
            m_writer.write(m_chunk[i]);
    }

    QString recordName(std::size_t i) override
    {
        if (m_plan.keys.isEmpty()) {
            const TextSet& set = m_sets[m_position + i];
            return set.records == 1 ? QStringLiteral("第 %1 行").arg(set.firstRow)
                                    : QStringLiteral("第 %1 行等 %2 条相同文字的记录").arg(set.firstRow).arg(set.records);
        }
        QStringList parts;
        for (qsizetype k = 0; k < m_plan.keys.size(); ++k)
            parts.append(m_plan.keyNames[k] + u'=' + m_chunk[i].keys[std::size_t(k)].toString());
        return parts.join(QStringLiteral(", "));
    }

    std::uint64_t recordsOf(std::size_t i) const override
    {
        return m_plan.keys.isEmpty() ? m_sets[m_position + i].records : 1;
    }

    // Drivers differ in savepoints; each record is its own statement instead.
    bool atomic() const override { return false; }
    bool undoable() const override { return true; }

private:
    static constexpr std::size_t ChunkSize = 1000;

    // The records of a keyless table that hold one set of texts.
    struct TextSet {
        Record record;           // the original texts
        std::uint64_t records = 0;
        std::uint64_t firstRow = 0;
        bool inCircle = false;
    };

    static QByteArray fingerprint(const std::vector<QVariant>& values)
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        for (const QVariant& value : values)
            stream << value;
        return bytes;
    }

    // m_sets: every distinct set of texts, in an order in which no write catches records an
    // earlier write changed.
    void groupByTexts()
    {
        std::vector<TextSet> sets;
        QHash<QByteArray, std::size_t> byOriginal;
        std::uint64_t row = 0;
        for (std::vector<Record> chunk = m_reader->next(); !chunk.empty(); chunk = m_reader->next()) {
            for (Record& record : chunk) {
                ++row;
                const QByteArray key = fingerprint(record.values);
                const auto found = byOriginal.constFind(key);
                if (found != byOriginal.constEnd()) {
                    ++sets[*found].records;
                    continue;
                }
                byOriginal.insert(key, sets.size());
                sets.push_back({std::move(record), 1, row, false});
            }
        }
        // next[s]: the set whose originals are the texts s is given; it goes first.
        constexpr std::size_t None = ~std::size_t{0};
        std::vector<std::size_t> next(sets.size(), None);
        for (std::size_t s = 0; s < sets.size(); ++s) {
            std::vector<QVariant> converted = sets[s].record.values;
            for (QVariant& value : converted) {
                if (!value.isNull() && value.typeId() == QMetaType::QString)
                    value = m_values.convertText(value.toString());
            }
            const std::size_t target = byOriginal.value(fingerprint(converted), None);
            next[s] = target == s ? None : target;
        }
        enum class Mark { New, OnPath, Done };
        std::vector<Mark> marks(sets.size(), Mark::New);
        std::vector<std::size_t> order;
        order.reserve(sets.size());
        std::vector<std::size_t> path;
        for (std::size_t start = 0; start < sets.size(); ++start) {
            path.clear();
            std::size_t s = start;
            for (; s != None && marks[s] == Mark::New; s = next[s]) {
                marks[s] = Mark::OnPath;
                path.push_back(s);
            }
            if (s != None && marks[s] == Mark::OnPath) {
                for (auto at = std::find(path.begin(), path.end(), s); at != path.end(); ++at)
                    sets[*at].inCircle = true;
            }
            for (auto at = path.rbegin(); at != path.rend(); ++at) {
                marks[*at] = Mark::Done;
                order.push_back(*at);
            }
        }
        m_sets.reserve(sets.size());
        for (const std::size_t s : order)
            m_sets.push_back(std::move(sets[s]));
    }

    QSqlDatabase m_db;
    TablePlan m_plan;
    ValueConversion& m_values;
    RecordWriter m_writer;
    std::unique_ptr<RecordReader> m_reader;
    std::vector<Record> m_chunk;
    std::vector<TextSet> m_sets; // a table without a key
    std::uint64_t m_position = 0;
};

// The base tables with their schemas, so that tables of the same name in two schemas are
// both listed. A source where the schema is the database (MariaDB) lists every database on
// the server there: only the connection's own is taken.
std::vector<TableRef> fromInformationSchema(const QSqlDatabase& db)
{
    QString ownDatabase;
    try {
        ownDatabase = sql::scalar(db, QStringLiteral("SELECT DATABASE()")).toString();
    } catch (const DatabaseError&) {
        // No such function: schemas are schemas.
    }
    QString statement = QStringLiteral(
        "SELECT TABLE_SCHEMA, TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' "
        "AND TABLE_SCHEMA NOT IN ('information_schema', 'INFORMATION_SCHEMA', 'pg_catalog', 'mysql', "
        "'performance_schema', 'sys')");
    QVariantList values;
    if (!ownDatabase.isEmpty()) {
        statement += QStringLiteral(" AND TABLE_SCHEMA = ?");
        values.append(ownDatabase);
    }
    QSqlQuery query = sql::run(db, statement + QStringLiteral(" ORDER BY TABLE_SCHEMA, TABLE_NAME"), values);
    std::vector<TableRef> tables;
    while (sql::next(query))
        tables.push_back({ownDatabase.isEmpty() ? query.value(0).toString() : QString(), query.value(1).toString(), QVariant()});
    return tables;
}

class OdbcDialect final : public Dialect {
public:
    std::vector<TableRef> listTables(const QSqlDatabase& db) const override
    {
        try {
            return fromInformationSchema(db);
        } catch (const DatabaseError&) {
            // Not every source has one; the driver's own listing gives bare names.
        }
        QStringList names = db.tables(QSql::Tables);
        names.removeDuplicates();
        std::vector<TableRef> tables;
        for (const QString& name : names)
            tables.push_back({QString(), name, QVariant()});
        return tables;
    }

    std::unique_ptr<TableAccess> open(const QSqlDatabase& db, const TableRef& table,
                                      const ConversionOptions& options) const override
    {
        return std::make_unique<OdbcTable>(db, planOf(db, table), options.values);
    }
};

} // namespace

std::unique_ptr<Dialect> makeOdbcDialect()
{
    return std::make_unique<OdbcDialect>();
}

} // namespace korvane
