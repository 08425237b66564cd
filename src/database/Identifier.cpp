// SPDX-License-Identifier: GPL-3.0-or-later
#include "Identifier.h"

#include "DatabaseError.h"

#include <QSqlDriver>

namespace korvane {

QString quoteIdentifier(const QSqlDriver* driver, const QString& name)
{
    // Learns the driver's quote character by escaping a one-letter name. It expects exactly three
    // characters with the letter in the middle.
    const QString probe = driver->escapeIdentifier(QStringLiteral("x"), QSqlDriver::TableName);
    const QChar quote = probe.size() == 3 && probe[1] == u'x' ? probe[0] : QChar();
    // Throws when the probe is not that shape, when both ends differ, when the quote is
    // whitespace, a letter or a digit, or when the name holds a NUL character.
    if (quote.isNull() || quote.isSpace() || quote.isLetterOrNumber() || quote != probe[2] || name.contains(QChar(0)))
        throw DatabaseError(QStringLiteral("无法安全地引用名称：%1").arg(name));
    QString quoted = name;
    // Example: with a backquote driver, a`b becomes `a``b`.
    quoted.replace(quote, QString(2, quote));
    return quote + quoted + quote;
}

QString quoteTable(const QSqlDriver* driver, const QString& schema, const QString& name)
{
    const QString table = quoteIdentifier(driver, name);
    return schema.isEmpty() ? table : quoteIdentifier(driver, schema) + u'.' + table;
}

} // namespace korvane
