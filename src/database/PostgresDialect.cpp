// PostgreSQL: ordinary tables of every schema but the system ones; records found by primary
// key, else by ctid. Text columns are those of the string type category (text, varchar,
// char, name and domains over them). A failed statement spoils the transaction.
#include "Dialect.h"

#include "Identifier.h"
#include "Sql.h"

#include <QSqlQuery>

namespace korvane {
namespace {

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

    TablePlan plan(const QSqlDatabase& db, const TableRef& table) const override
    {
        const QSqlDriver* driver = db.driver();
        TablePlan plan;
        plan.quotedTable = quoteTable(driver, table.schema, table.name);
        plan.readMode = ReadMode::Cursor;
        QSqlQuery columns = sql::run(db, QStringLiteral(
            "SELECT a.attname, t.typcategory = 'S' AND a.attgenerated = '', "
            "COALESCE(a.attnum = ANY(i.indkey), false) "
            "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
            "LEFT JOIN pg_catalog.pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
            "WHERE a.attrelid = CAST(? AS oid) AND a.attnum > 0 AND NOT a.attisdropped "
            "ORDER BY a.attnum"), {table.id});
        while (sql::next(columns)) {
            const QString quoted = quoteIdentifier(driver, columns.value(0).toString());
            plan.columns.push_back({quoted, columns.value(1).toBool()});
            if (columns.value(2).toBool())
                plan.keys.append(quoted);
        }
        if (plan.keys.isEmpty())
            plan.keys.append(QStringLiteral("ctid"));
        dropUnconvertibleColumns(plan);
        return plan;
    }

    bool failureAbortsTransaction() const override { return true; }
};

} // namespace

std::unique_ptr<Dialect> makePostgresDialect()
{
    return std::make_unique<PostgresDialect>();
}

} // namespace korvane
