// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A failed database step, carrying the description the user is shown, and whether it concerns
// one record or the whole table.

#include <QSqlError>
#include <QString>

#include <exception>
#include <string>

namespace korvane {

class DatabaseError : public std::exception {
public:
    // Record: the statement failed for what it wrote (a key clash, a value a column cannot hold);
    // smaller parts of it may still go through. Table: no write to the table can succeed now (it
    // is locked by another connection, read-only, not permitted, its journal cannot be made), so
    // the table fails once instead of record by record.
    enum class Scope { Record, Table };

    explicit DatabaseError(QString description, Scope scope = Scope::Record);
    explicit DatabaseError(const QSqlError& error, Scope scope = Scope::Record);
    // A write that found the record it had read no longer there.
    static DatabaseError recordGone();
    // What the engine said of a failed step: its own text, each line trimmed and the lines
    // joined by CR LF (a message box's line break); the driver's only when the engine gave none.
    static QString engineText(const QSqlError& error);
    // The table's lock could not be had within the time-out.
    static DatabaseError tableBusy(const QString& detail);

    const QString& description() const { return m_description; }
    bool wholeTable() const { return m_scope == Scope::Table; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_description;
    Scope m_scope;
    std::string m_utf8;
};

} // namespace korvane
