// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A failed database step, carrying the description the user is shown.

#include <QSqlError>
#include <QString>

#include <exception>
#include <string>

namespace korvane {

class DatabaseError : public std::exception {
public:
    explicit DatabaseError(QString description);
    explicit DatabaseError(const QSqlError& error);
    // A write that found the record it had read no longer there.
    static DatabaseError recordGone();
    // What the engine said of a failed step: its own text, each line trimmed and the lines
    // joined by CR LF (a message box's line break); the driver's only when the engine gave none.
    static QString engineText(const QSqlError& error);

    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_description;
    std::string m_utf8;
};

} // namespace korvane
