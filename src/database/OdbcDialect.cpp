// ODBC: whatever engine the data source reaches, record by record. Tables come from the
// source's INFORMATION_SCHEMA where it has one (else the driver's table listing), text columns from the result's column types, the key from the
// driver's primary key listing; a table without one is written by matching its values.
#include "Dialect.h"

#include "Identifier.h"
#include "RecordReader.h"
#include "RecordWriter.h"
#include "Sql.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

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
        , m_writer(db, m_plan, values)
    {
    }

    std::uint64_t begin() override
    {
        m_reader = openReader(m_db, m_plan);
        return m_reader->total();
    }

    std::size_t nextChunk(std::vector<RecordFailure>&) override
    {
        m_position += m_chunk.size();
        m_chunk = m_reader->next();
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
        QStringList parts;
        for (qsizetype k = 0; k < m_plan.keys.size(); ++k)
            parts.append(m_plan.keyNames[k] + u'=' + m_chunk[i].keys[std::size_t(k)].toString());
        return parts.isEmpty() ? QStringLiteral("第 %1 行").arg(m_position + i + 1) : parts.join(QStringLiteral(", "));
    }

    // Drivers differ in savepoints; each record is its own statement instead.
    bool atomic() const override { return false; }
    bool undoable() const override { return true; }

private:
    QSqlDatabase m_db;
    TablePlan m_plan;
    RecordWriter m_writer;
    std::unique_ptr<RecordReader> m_reader;
    std::vector<Record> m_chunk;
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
