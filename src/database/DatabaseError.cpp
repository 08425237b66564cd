// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseError.h"

#include <QStringList>

namespace korvane {
namespace {

// Trimming makes a text of only spaces or line breaks count as empty, and the fixed fallback keeps
// every description from ever being empty.
QString describe(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("数据库操作失败") : text;
}

} // namespace

// m_utf8 is built from m_description, which is declared before it and so already set here; what()
// returns it.
DatabaseError::DatabaseError(QString description, Scope scope)
    : m_description(std::move(description))
    , m_scope(scope)
    , m_utf8(m_description.toStdString())
{
}

DatabaseError::DatabaseError(const QSqlError& error, Scope scope)
    : DatabaseError(describe(error), scope)
{
}

QString DatabaseError::engineText(const QSqlError& error)
{
    QStringList lines;
    // Splitting on LF and trimming each line also drops the CR of CRLF lines, so "a\r\n\r\nb"
    // becomes "a" and "b" joined by one CRLF.
    for (const QString& line : error.databaseText().split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines.isEmpty() ? describe(error) : lines.join(QStringLiteral("\r\n"));
}

DatabaseError DatabaseError::recordGone()
{
    return DatabaseError(QStringLiteral("记录未能写回：数据库中已找不到读出时的这条记录"));
}

DatabaseError DatabaseError::tableBusy(const QString& detail)
{
    return DatabaseError(QStringLiteral("表正被其他连接使用（等待超时）：%1").arg(detail), Scope::Table);
}

} // namespace korvane
