// ODBC: whatever engine the data source reaches. Tables come from the driver's table listing,
// text columns from the result's column types, the key from the driver's primary key listing.
#include "Dialect.h"

#include "Identifier.h"
#include "Sql.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

namespace korvane {
namespace {

class OdbcDialect final : public Dialect {
public:
    std::vector<TableRef> listTables(const QSqlDatabase& db) const override
    {
        // Some drivers list the tables of every database on the server under bare names; a
        // name listed twice must still be converted once.
        QStringList names = db.tables(QSql::Tables);
        names.removeDuplicates();
        std::vector<TableRef> tables;
        for (const QString& name : names)
            tables.push_back({QString(), name, QVariant()});
        return tables;
    }

    TablePlan plan(const QSqlDatabase& db, const TableRef& table) const override
    {
        const QSqlDriver* driver = db.driver();
        TablePlan plan;
        plan.quotedTable = quoteIdentifier(driver, table.name);
        QSqlQuery shape = sql::run(db, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(plan.quotedTable));
        const QSqlRecord record = shape.record();
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField field = record.field(i);
            plan.columns.push_back({quoteIdentifier(driver, field.name()),
                                    field.metaType().id() == QMetaType::QString && !field.isReadOnly()});
        }
        const QSqlIndex primaryKey = db.primaryIndex(table.name);
        for (int i = 0; i < primaryKey.count(); ++i)
            plan.keys.append(quoteIdentifier(driver, primaryKey.fieldName(i)));
        dropUnconvertibleColumns(plan);
        return plan;
    }
};

} // namespace

std::unique_ptr<Dialect> makeOdbcDialect()
{
    return std::make_unique<OdbcDialect>();
}

} // namespace korvane
