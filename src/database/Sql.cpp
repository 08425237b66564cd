#include "Sql.h"

#include "DatabaseError.h"

#include <QSqlDriver>
#include <QSqlError>

namespace korvane::sql {

DatabaseError failure(const QSqlError& error, const QSqlDriver* driver)
{
    if (error.text().trimmed().isEmpty() && driver && !driver->isOpen())
        return DatabaseError(QStringLiteral("数据库连接已断开"));
    return DatabaseError(error);
}

QSqlQuery prepare(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        throw failure(query.lastError(), query.driver());
    return query;
}

void exec(QSqlQuery& query)
{
    if (!query.exec())
        throw failure(query.lastError(), query.driver());
}

QSqlQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    if (values.isEmpty()) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(statement))
            throw failure(query.lastError(), query.driver());
        return query;
    }
    QSqlQuery query = prepare(db, statement);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values[i]);
    exec(query);
    return query;
}

bool next(QSqlQuery& query)
{
    if (query.next())
        return true;
    if (query.lastError().isValid())
        throw failure(query.lastError(), query.driver());
    return false;
}

} // namespace korvane::sql
