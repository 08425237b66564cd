// MariaDB and MySQL: base tables of the connection's database; records found by primary key,
// else by matching every original value. Text columns are the character string types.
#include "Dialect.h"

#include "Identifier.h"
#include "Sql.h"

#include <QSqlQuery>

namespace korvane {
namespace {

class MariaDbDialect final : public Dialect {
public:
    std::vector<TableRef> listTables(const QSqlDatabase& db) const override
    {
        QSqlQuery query = sql::run(db, QStringLiteral(
            "SELECT TABLE_NAME FROM information_schema.TABLES "
            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED') "
            "ORDER BY TABLE_NAME"));
        std::vector<TableRef> tables;
        while (sql::next(query))
            tables.push_back({QString(), query.value(0).toString(), QVariant()});
        return tables;
    }

    TablePlan plan(const QSqlDatabase& db, const TableRef& table) const override
    {
        const QSqlDriver* driver = db.driver();
        TablePlan plan;
        plan.quotedTable = quoteIdentifier(driver, table.name);
        QSqlQuery columns = sql::run(db, QStringLiteral(
            "SELECT COLUMN_NAME, "
            "DATA_TYPE IN ('char', 'varchar', 'tinytext', 'text', 'mediumtext', 'longtext') "
            "AND EXTRA NOT LIKE '%GENERATED%', "
            "COLUMN_KEY = 'PRI', "
            "DATA_TYPE IN ('tinyint', 'smallint', 'mediumint', 'int', 'bigint') "
            "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
            // The plain test finds the table fast; the binary one keeps out a table whose name
            // differs only in case.
            "AND BINARY TABLE_NAME = ? "
            "ORDER BY ORDINAL_POSITION"), {table.name, table.name});
        bool integerKey = true;
        while (sql::next(columns)) {
            const QString quoted = quoteIdentifier(driver, columns.value(0).toString());
            plan.columns.push_back({quoted, columns.value(1).toInt() != 0});
            if (columns.value(2).toInt() != 0) {
                plan.keys.append(quoted);
                integerKey = integerKey && columns.value(3).toInt() != 0;
            }
        }
        if (plan.keys.size() == 1 && integerKey)
            plan.readMode = ReadMode::Keyset;
        dropUnconvertibleColumns(plan);
        return plan;
    }

    // The columns' own collations ignore case and trailing spaces; a record must only ever be
    // matched by exactly the text read from it.
    QString matchExpression(const ColumnPlan& column) const override
    {
        if (!column.convertible)
            return Dialect::matchExpression(column);
        return QStringLiteral("CONVERT(%1 USING utf8mb4) COLLATE utf8mb4_nopad_bin = ?").arg(column.quoted);
    }
};

} // namespace

std::unique_ptr<Dialect> makeMariaDbDialect()
{
    return std::make_unique<MariaDbDialect>();
}

} // namespace korvane
