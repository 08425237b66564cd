#pragma once
// Statement helpers that turn every failure into a DatabaseError. Values are always bound,
// never pasted into the statement text.

#include "DatabaseError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace korvane::sql {

// Runs a statement with its values bound in order; the query is positioned before its first row.
QSqlQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});

// Prepares a statement for repeated use.
QSqlQuery prepare(const QSqlDatabase& db, const QString& statement);

// Executes a prepared statement whose values have been bound.
void exec(QSqlQuery& query);

// The failure of the last statement. A driver that has lost its connection refuses every further
// statement without saying why; the description then says that the connection is gone.
DatabaseError failure(const QSqlError& error, const QSqlDriver* driver);

// Moves to the next row, telling a failed fetch apart from the end of the rows.
bool next(QSqlQuery& query);

} // namespace korvane::sql
