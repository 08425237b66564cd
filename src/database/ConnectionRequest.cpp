// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConnectionRequest.h"

#include <QString>
#include <QStringList>

namespace korvane {
namespace {

// Splits an ODBC connection string into its KEY=value items. A value in braces may hold ';'.
QStringList odbcItems(const QString& connection)
{
    // Walks the text once. A '{' starts a braced stretch in which ';' is kept as part of the
    // value, and the first '}' ends it, since braces do not nest.
    QStringList items;
    QString current;
    bool braced = false;
    for (const QChar ch : connection) {
        if (ch == u'{')
            braced = true;
        else if (ch == u'}')
            braced = false;
        if (ch == u';' && !braced) {
            items.append(current);
            current.clear();
        } else {
            current.append(ch);
        }
    }
    // The last item has no closing ';', so it is added after the loop. Empty items, from ';;' or a
    // trailing ';', are then dropped. For example, "DSN=x;PWD={a;b};" gives "DSN=x" and
    // "PWD={a;b}".
    items.append(current);
    items.removeAll(QString());
    return items;
}

// An ODBC connection string may carry a password of its own; it never reaches Text4.
QString withoutPasswordItems(const QString& connection)
{
    QStringList kept;
    for (const QString& item : odbcItems(connection)) {
        // The key is the text before the first '=', trimmed and upper-cased, so " pwd =s" is
        // dropped as well.
        const QString key = item.section(u'=', 0, 0).trimmed().toUpper();
        if (key != u"PWD" && key != u"PASSWORD")
            kept.append(item);
    }
    return kept.join(u';');
}

void append(QStringList& items, const char* key, const std::string& value)
{
    // An empty field is left out rather than written as a bare "KEY=".
    if (!value.empty())
        items.append(QString::fromUtf8(key) + u'=' + QString::fromStdString(value));
}

} // namespace

std::string connectionText(const ConnectionRequest& request)
{
    QStringList items;
    switch (request.driver) {
    case DatabaseDriver::SQLite:
        items.append(QStringLiteral("Driver=SQLite"));
        append(items, "Database", request.file);
        break;
    case DatabaseDriver::PostgreSQL:
    case DatabaseDriver::MariaDB:
        items.append(request.driver == DatabaseDriver::PostgreSQL ? QStringLiteral("Driver=PostgreSQL")
                                                                   : QStringLiteral("Driver=MariaDB"));
        append(items, "Host", request.host);
        // A port of 0 means the driver's default, so no Port item is written.
        if (request.port > 0)
            items.append(QStringLiteral("Port=%1").arg(request.port));
        append(items, "Database", request.database);
        append(items, "User", request.user);
        break;
    case DatabaseDriver::ODBC: {
        items.append(QStringLiteral("Driver=ODBC"));
        const QString dsn = QString::fromStdString(request.dsn);
        // A dsn holding '=' is treated as a connection string and kept without its password items;
        // otherwise it is a data source name. For example, "DRIVER=x;PWD=s" gives
        // "Driver=ODBC;DRIVER=x".
        if (dsn.contains(u'='))
            items.append(withoutPasswordItems(dsn));
        else
            append(items, "DSN", request.dsn);
        append(items, "User", request.user);
        break;
    }
    }
    // request.password is never read in this function, so it cannot appear in the text.
    return items.join(u';').toStdString();
}

std::optional<DatabaseDriver> driverFromName(const std::string& name)
{
    if (name == "sqlite")
        return DatabaseDriver::SQLite;
    if (name == "postgresql")
        return DatabaseDriver::PostgreSQL;
    // "mysql" also maps to MariaDB, and driverName turns it back into "mariadb".
    if (name == "mariadb" || name == "mysql")
        return DatabaseDriver::MariaDB;
    if (name == "odbc")
        return DatabaseDriver::ODBC;
    return std::nullopt;
}

const char* driverName(DatabaseDriver driver)
{
    switch (driver) {
    case DatabaseDriver::SQLite:
        return "sqlite";
    case DatabaseDriver::PostgreSQL:
        return "postgresql";
    case DatabaseDriver::MariaDB:
        return "mariadb";
    case DatabaseDriver::ODBC:
        return "odbc";
    }
    // Reached only for a value outside the four enumerators, such as one cast from an int.
    return "";
}

} // namespace korvane
