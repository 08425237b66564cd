#include "Dialect.h"

#include <algorithm>

namespace korvane {

std::unique_ptr<Dialect> makeSqliteDialect();
std::unique_ptr<Dialect> makePostgresDialect();
std::unique_ptr<Dialect> makeMariaDbDialect();
std::unique_ptr<Dialect> makeOdbcDialect();

QString TableRef::displayName() const
{
    return schema.isEmpty() || schema == u"public" ? name : schema + u'.' + name;
}

QString Dialect::matchExpression(const ColumnPlan& column) const
{
    return column.quoted + QStringLiteral(" = ?");
}

std::unique_ptr<Dialect> makeDialect(DatabaseDriver driver)
{
    switch (driver) {
    case DatabaseDriver::SQLite:
        return makeSqliteDialect();
    case DatabaseDriver::PostgreSQL:
        return makePostgresDialect();
    case DatabaseDriver::MariaDB:
        return makeMariaDbDialect();
    case DatabaseDriver::ODBC:
        return makeOdbcDialect();
    }
    return nullptr;
}

void dropUnconvertibleColumns(TablePlan& plan)
{
    if (plan.keys.isEmpty())
        return;
    std::erase_if(plan.columns, [](const ColumnPlan& column) { return !column.convertible; });
}

} // namespace korvane
