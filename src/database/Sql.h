// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Statement helpers that turn every failure into a DatabaseError and keep a frozen server from
// holding the job (StatementTimer). Values are always bound, never pasted into the statement.

#include "DatabaseError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <vector>

namespace korvane::sql {

// Runs a statement with its values bound in order; the query is positioned before its first row.
QSqlQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});

// Prepares a statement for repeated use.
QSqlQuery prepare(const QSqlDatabase& db, const QString& statement);

// Executes a prepared statement whose values have been bound.
void exec(QSqlQuery& query);

// Moves to the next row, telling a failed fetch apart from the end of the rows.
bool next(QSqlQuery& query);

// The first column of the first row of a statement (an invalid value when it has no row).
QVariant scalar(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});

// The table's transaction.
void begin(QSqlDatabase& db);
void commit(QSqlDatabase& db);
// Never throws: a rollback on a lost connection has nothing left to undo.
void rollback(QSqlDatabase& db) noexcept;

// The failure of the last statement. A driver that has lost its connection refuses every further
// statement without saying why; the description then says that the connection is gone.
DatabaseError failure(const QSqlError& error, const QSqlDriver* driver);

// PostgreSQL: an array literal of texts for one bound parameter (CAST(? AS pg_catalog.text[])),
// every element quoted, Null as NULL: many values in one parameter.
QString textArray(const std::vector<const QString*>& values);

// True while the connection still answers.
bool alive(const QSqlDatabase& db);

} // namespace korvane::sql
