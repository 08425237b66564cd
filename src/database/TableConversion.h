// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Converts one table in place, inside one transaction, through the dialect's TableAccess: chunk
// by chunk, each chunk written whole and, only if that fails, record by record under a
// savepoint each, so that a failing record is reported and left as it was while the others are
// converted. A stop request or a failure of the table as a whole (DatabaseError::wholeTable)
// rolls the table back. On a table without transactions every record is written alone and
// counted as it is written, so that a stop or a failure tells exactly how many were converted.

#include "Dialect.h"
#include "TableChanges.h"

#include <QSqlDatabase>

#include <atomic>
#include <cstdint>
#include <functional>

namespace korvane {

class JobHost;

struct TableOutcome {
    enum class End {
        Done,    // committed; some records may have failed
        Failed,  // given up and rolled back (where the engine can)
        Stopped, // stopped by the user and rolled back (where the engine can)
    };
    End end = End::Done;
    std::uint64_t converted = 0; // records written (or left alone, having no text)
    std::uint64_t failed = 0;    // records left as they were
    bool undone = true;          // Failed/Stopped: the table is as it was before (else `converted` were written)
    bool connectionLost = false;
    QStringList notes; // TableAccess::notes()
};

class TableConversion {
public:
    using FailureReport = std::function<void(const QString& description)>;

    // changes, when given, is told of every value each table's pass changes (or, in a dry run,
    // would change); a table whose pass cannot tell them then fails.
    TableConversion(const QSqlDatabase& db, const Dialect& dialect, JobHost& host, const ConversionOptions& options,
                    FailureReport report, TableChanges* changes = nullptr);

    TableOutcome run(const TableRef& table);

    // Whether a stop may cancel the statement running now (StatementTimer::watchStop): not on a
    // table without transactions, and not during a commit. Read from the timer's thread.
    bool cancellable() const { return m_cancellable.load(); }

private:
    class Pass;

    QSqlDatabase m_db;
    const Dialect& m_dialect;
    JobHost& m_host;
    ConversionOptions m_options;
    FailureReport m_report;
    TableChanges* m_changes;
    std::atomic<bool> m_cancellable{false};
};

} // namespace korvane
