// SQLite: ordinary tables of the main schema; records found by rowid, or by primary key in a
// table without rowid. Every column may hold text, whatever its declared type.
#include "Dialect.h"

#include "Identifier.h"
#include "Sql.h"

#include <QSqlQuery>

#include <algorithm>

namespace korvane {
namespace {

class SqliteDialect final : public Dialect {
public:
    std::vector<TableRef> listTables(const QSqlDatabase& db) const override
    {
        // Shadow tables belong to virtual tables and the sqlite_ prefix to SQLite itself:
        // writing either behind the engine's back would corrupt it.
        QSqlQuery query = sql::run(db, QStringLiteral(
            "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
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

        QSqlQuery info = sql::run(db, QStringLiteral("SELECT wr FROM pragma_table_list(?) WHERE schema = 'main'"),
                                  {table.name});
        const bool withoutRowid = sql::next(info) && info.value(0).toInt() != 0;

        // hidden: 0 an ordinary column, 1 hidden, 2 and 3 generated (never written).
        QSqlQuery columns = sql::run(db, QStringLiteral(
            "SELECT name, hidden, pk FROM pragma_table_xinfo(?, 'main') ORDER BY cid"), {table.name});
        QStringList names;
        std::vector<std::pair<int, QString>> primaryKey;
        while (sql::next(columns)) {
            const QString name = columns.value(0).toString();
            names.append(name.toLower());
            const int pk = columns.value(2).toInt();
            if (pk > 0)
                primaryKey.emplace_back(pk, quoteIdentifier(driver, name));
            if (columns.value(1).toInt() == 0)
                plan.columns.push_back({quoteIdentifier(driver, name), true});
        }

        if (!withoutRowid) {
            // A column may take over one of the rowid's names; any free one will do.
            for (const char* alias : {"rowid", "_rowid_", "oid"}) {
                if (!names.contains(QString::fromLatin1(alias))) {
                    plan.keys = QStringList{QString::fromLatin1(alias)};
                    plan.readMode = ReadMode::Keyset;
                    break;
                }
            }
        }
        if (plan.keys.isEmpty()) {
            std::sort(primaryKey.begin(), primaryKey.end());
            for (const auto& [position, quoted] : primaryKey)
                plan.keys.append(quoted);
        }
        dropUnconvertibleColumns(plan);
        return plan;
    }
};

} // namespace

std::unique_ptr<Dialect> makeSqliteDialect()
{
    return std::make_unique<SqliteDialect>();
}

} // namespace korvane
