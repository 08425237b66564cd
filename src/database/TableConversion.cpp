// SPDX-License-Identifier: GPL-3.0-or-later
#include "TableConversion.h"

#include "DatabaseError.h"
#include "JobHost.h"
#include "Sql.h"

#include <QSqlDriver>

#include <algorithm>
#include <optional>
#include <set>

namespace korvane {
namespace {

struct StopRequested {};

} // namespace

// One run over one table: its access, the failures met, and where the status line stands.
class TableConversion::Pass {
public:
    Pass(TableConversion& owner, const TableRef& table, TableAccess& access, TableOutcome& outcome, TableChanges* changes)
        : m_owner(owner)
        , m_table(table.displayName())
        , m_statusPrefix((owner.m_options.dryRun ? "正在试运行表:" : "正在转换表:") + m_table.toStdString() + "(")
        , m_access(access)
        , m_outcome(outcome)
        , m_changes(changes)
    {
    }

    void run()
    {
        const std::uint64_t total = m_access.begin();
        std::uint64_t position = 0;
        for (;;) {
            checkStop();
            std::vector<RecordFailure> failures;
            if (m_changes)
                m_changes->beginChunk();
            const std::size_t count = m_access.nextChunk(failures);
            if (count == 0)
                break;
            announce(position + 1, total);
            checkStop();
            std::set<std::size_t> failed;
            for (const RecordFailure& failure : failures) {
                failed.insert(failure.index);
                recordFailed(failure.record, failure.reason, failure.records, failure.index);
            }
            if (m_owner.m_options.dryRun) {
                // Nothing is written: the records that would be.
                countWritten(0, count, failed);
                position += count;
                announce(position, total);
                continue;
            }
            // What a table without transactions is given cannot be taken back: its changes are
            // kept before it is written.
            if (m_changes && !m_access.undoable())
                m_changes->flush();
            const TableAccess::Tick tick = [this, position, total, shown = std::uint64_t(0)](std::uint64_t done) mutable {
                if (done >= shown + StatusStep) {
                    shown = done;
                    announce(position + done + 1, total);
                }
                return !m_owner.m_host.stopRequested();
            };
            write(0, count, failed, tick);
            position += count;
            announce(position, total);
        }
        std::vector<RecordFailure> late;
        if (m_owner.m_options.dryRun) {
            m_outcome.notes = m_access.notes();
            return;
        }
        try {
            m_access.finish(late);
        } catch (const DatabaseError&) {
            if (!m_access.undoable())
                m_outcome.converted = m_access.writtenByFailedFinish();
            throw;
        }
        m_outcome.converted += m_gathered;
        for (const RecordFailure& failure : late) {
            recordFailed(failure.record, failure.reason, failure.records);
            m_outcome.converted -= std::min(m_outcome.converted, failure.records);
        }
        m_outcome.notes = m_access.notes();
    }

private:
    // A long write shows its progress every so many units.
    static constexpr std::uint64_t StatusStep = 2000;
    // A part that fails is written again in this many smaller parts.
    static constexpr std::size_t Parts = 16;

    void checkStop() const
    {
        if (m_owner.m_host.stopRequested())
            throw StopRequested();
    }

    void announce(std::uint64_t position, std::uint64_t total)
    {
        JobHost& host = m_owner.m_host;
        host.yield();
        total = std::max(total, position);
        host.setStatus(m_statusPrefix + std::to_string(position) + '/' + std::to_string(total) + ')');
        host.setProgress(position, total);
    }

    // Units [first, first + count) in one go, under a savepoint; if that fails, in smaller
    // parts, down to single units, each of which is then reported and left as it was. Without
    // savepoints (an engine without transactions) nothing written can be undone: unit by unit.
    void write(std::size_t first, std::size_t count, std::set<std::size_t>& failed, const TableAccess::Tick& tick)
    {
        const QSqlDatabase& db = m_owner.m_db;
        const bool atomic = m_access.atomic();
        if (count == 1 && failed.count(first))
            return;
        if (atomic || count == 1) {
            if (atomic)
                sql::run(db, QStringLiteral("SAVEPOINT korvane_write"));
            try {
                m_access.writeUnits(first, count, tick);
                if (atomic)
                    sql::run(db, QStringLiteral("RELEASE SAVEPOINT korvane_write"));
                countWritten(first, count, failed);
                return;
            } catch (const DatabaseError& error) {
                // A write the user stopped is not a failure of its records; the engine may have
                // rolled the whole transaction back already. Nor is a problem of the whole table
                // (a lock, a missing right): it fails the table once.
                checkStop();
                if (error.wholeTable())
                    throw;
                if (atomic) {
                    sql::run(db, QStringLiteral("ROLLBACK TO SAVEPOINT korvane_write"));
                    sql::run(db, QStringLiteral("RELEASE SAVEPOINT korvane_write"));
                }
                if (count == 1) {
                    failed.insert(first);
                    recordFailed(m_access.recordName(first), error.description(), m_access.recordsOf(first), first);
                    return;
                }
            }
        }
        m_access.prepareParts();
        const std::size_t part = atomic ? (count + Parts - 1) / Parts : 1;
        for (std::size_t at = first; at < first + count; at += part) {
            checkStop();
            const TableAccess::Tick partTick = [&tick, at](std::uint64_t done) { return tick(at + done); };
            write(at, std::min(part, first + count - at), failed, partTick);
        }
    }

    // Units just written count as converted at once: on a table without transactions a stop or
    // a failure later on leaves them written, and the row says how many.
    void countWritten(std::size_t first, std::size_t count, const std::set<std::size_t>& failed)
    {
        std::uint64_t& written = m_access.writesAtFinish() ? m_gathered : m_outcome.converted;
        for (std::size_t i = first; i < first + count; ++i) {
            if (!failed.count(i))
                written += m_access.recordsOf(i);
        }
    }

    // The record is reported and the job goes on, unless the connection itself has gone:
    // then every further record would fail alike, and the table is given up.
    void recordFailed(const QString& record, const QString& reason, std::uint64_t records, std::optional<std::size_t> unit = {})
    {
        m_outcome.failed += records;
        if (m_changes && unit)
            m_changes->unitFailed(*unit);
        const QString text = m_owner.m_options.dryRun ? QStringLiteral("表 %1 的记录 %2 将无法转换：\r\n%3")
                                                      : QStringLiteral("表 %1 的记录 %2 未能转换，已保持原样：\r\n%3");
        m_owner.m_report(text.arg(m_table, record, reason));
        if (!sql::alive(m_owner.m_db))
            throw DatabaseError(QStringLiteral("数据库连接已不可用"));
    }

    TableConversion& m_owner;
    QString m_table;
    std::string m_statusPrefix;
    TableAccess& m_access;
    TableOutcome& m_outcome;
    TableChanges* m_changes; // where the changes go, or null
    std::uint64_t m_gathered = 0; // units whose new values wait for finish()
};

TableConversion::TableConversion(const QSqlDatabase& db, const Dialect& dialect, JobHost& host,
                                 const ConversionOptions& options, FailureReport report, TableChanges* changes)
    : m_db(db)
    , m_dialect(dialect)
    , m_host(host)
    , m_options(options)
    , m_report(std::move(report))
    , m_changes(changes)
{
}

TableOutcome TableConversion::run(const TableRef& table)
{
    TableOutcome outcome;
    const bool transactions = m_db.driver()->hasFeature(QSqlDriver::Transactions);
    bool inTransaction = false;
    std::unique_ptr<TableAccess> access;
    TableChanges* changes = nullptr; // told of this table's changes
    const auto giveUp = [&] {
        if (inTransaction)
            sql::rollback(m_db);
        // Nothing was written before the table's access was opened.
        outcome.undone = !access || (inTransaction && access->undoable());
        outcome.converted = outcome.undone ? 0 : outcome.converted;
        outcome.failed = outcome.undone ? 0 : outcome.failed;
    };
    try {
        if (transactions) {
            // A dry run reads in a transaction of its own, so that it sees one state of the
            // table, and takes no lock against writers.
            if (m_options.dryRun)
                sql::begin(m_db);
            else
                m_dialect.beginTransaction(m_db);
            inTransaction = true;
        }
        access = m_dialect.open(m_db, table, m_options);
        if (!access->reportsChanges() && (m_options.dryRun || m_changes))
            throw DatabaseError(m_options.dryRun ? QStringLiteral("此类连接不支持试运行") : QStringLiteral("此类连接无法记录撤销日志"),
                                DatabaseError::Scope::Table);
        if (m_changes) {
            changes = m_changes;
            access->setChangeSink(changes);
            changes->beginTable(table, access->changeShape());
        }
        // A statement on a table that cannot be rolled back is never cut short: what it wrote
        // could not be counted. Such a table stops between its writes.
        m_cancellable = access->undoable() && !m_options.dryRun;
        Pass(*this, table, *access, outcome, changes).run();
        if (inTransaction && m_options.dryRun) {
            sql::rollback(m_db);
            inTransaction = false;
        } else if (inTransaction) {
            // A stop that came during the last write keeps the table as it was where it can;
            // once the commit is under way it is no longer cancelled, and the table is done.
            if (m_host.stopRequested() && access->undoable())
                throw StopRequested();
            m_cancellable = false;
            // The journal holds the table's changes before they are kept.
            if (changes)
                changes->flush();
            // A failed commit leaves some engines inside the transaction: giveUp ends it.
            sql::commit(m_db);
            inTransaction = false;
        }
        if (changes)
            changes->endTable(true);
        changes = nullptr;
    } catch (const StopRequested&) {
        giveUp();
        outcome.end = TableOutcome::End::Stopped;
    } catch (const DatabaseError& error) {
        giveUp();
        outcome.connectionLost = !sql::alive(m_db);
        // A statement the stop cancelled (StatementTimer::watchStop) fails: that is the stop.
        if (m_host.stopRequested() && !outcome.connectionLost) {
            outcome.end = TableOutcome::End::Stopped;
        } else {
            outcome.end = TableOutcome::End::Failed;
            m_report(QStringLiteral("表 %1 未能转换%2：\r\n%3")
                         .arg(table.displayName(), outcome.undone ? QStringLiteral("，本表保持原样") : QString(),
                              error.description()));
        }
    }
    m_cancellable = false;
    if (changes)
        changes->endTable(false);
    if (access)
        access->dispose();
    return outcome;
}

} // namespace korvane
