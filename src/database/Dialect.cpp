// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialect.h"

#include <algorithm>

namespace korvane {

std::unique_ptr<Dialect> makeSqliteDialect();
std::unique_ptr<Dialect> makePostgresDialect();
std::unique_ptr<Dialect> makeMariaDbDialect();
std::unique_ptr<Dialect> makeOdbcDialect();

namespace {

QString shownPart(const QString& part)
{
    const bool plain = std::none_of(part.begin(), part.end(),
                                    [](QChar ch) { return ch == u'.' || ch == u'"' || ch.isSpace(); });
    if (plain && !part.isEmpty())
        return part;
    QString quoted = part;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString TableRef::displayName() const
{
    return schema.isEmpty() ? name : shownPart(schema) + u'.' + shownPart(name);
}

QString unconvertedNote(const QStringList& columns)
{
    return QStringLiteral("未转换的列含非 ASCII 文字：") + columns.join(QStringLiteral(", "));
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

} // namespace korvane
