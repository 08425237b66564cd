#include "Sql.h"

#include "DatabaseError.h"

#include <QSqlError>

namespace korvane::sql {

QSqlQuery prepare(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        throw DatabaseError(query.lastError());
    return query;
}

void exec(QSqlQuery& query)
{
    if (!query.exec())
        throw DatabaseError(query.lastError());
}

QSqlQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    if (values.isEmpty()) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(statement))
            throw DatabaseError(query.lastError());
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
        throw DatabaseError(query.lastError());
    return false;
}

} // namespace korvane::sql
