// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Quoting of table and column names in the connected driver's own quote character.
//
// The drivers' escapeIdentifier() is not safe for arbitrary names: it splits a name at every
// dot, passes a name that starts and ends with a quote through unchanged, and on MariaDB leaves
// backquotes inside the name undoubled. So the driver only tells us its quote character; the
// name is then always wrapped whole, with that character doubled inside.

#include <QString>

class QSqlDriver;

namespace korvane {

// Throws DatabaseError when the driver has no way to quote a name.
QString quoteIdentifier(const QSqlDriver* driver, const QString& name);

// "schema"."table", or just "table" when the schema is empty.
QString quoteTable(const QSqlDriver* driver, const QString& schema, const QString& name);

} // namespace korvane
