// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The undo journal of one run of the database job: an SQLite file holding, for every value the
// run changed, its table (schema-qualified), its record (the key values, or for a table without
// a key the values of all converted columns as they became), its column and its old and new
// values. A table's entries are written as its pass computes them, inside a transaction of the
// journal's own, and flushed to disk (committed, synced) before the table's own transaction
// commits: a run that dies leaves no converted table without its entries. Entries of a table
// that was rolled back are dropped again where they were not yet flushed; any that remain (a
// failed commit, a record that failed alone) name values that are still as they were, which
// the undo leaves alone.
//
// The entries are written on a thread of the journal's own, so that a job that waits for its
// server, or converts in the engine, does not wait for them as well; flush() and endTable()
// wait until everything before them is written (and a failure there is thrown by them).
//
// The file is read by JournalUndo. Its names and values are data: nothing read from it is ever
// pasted into a statement.

#include "TableChanges.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace korvane {

class UndoJournal final : public TableChanges {
public:
    // Creates the journal at path (refused when something is there already), naming the
    // database and the run. Throws DatabaseError.
    UndoJournal(const std::string& path, DatabaseDriver driver, const QString& database, const QString& direction);
    ~UndoJournal() override;
    UndoJournal(const UndoJournal&) = delete;
    UndoJournal& operator=(const UndoJournal&) = delete;

    // The default place: DATE-DATABASE.sqlite in the per-user data folder's Korvane/journal
    // (created), with -2, -3, ... added where a journal of that name exists.
    static std::string defaultPath(const QString& database);

    const std::string& path() const { return m_path; }

    void beginTable(const TableRef& table, const ChangeShape& shape) override;
    void change(ValueChange change) override;
    void beginChunk() override;
    void unitFailed(std::size_t unit) override;
    void mark() override;
    void keep(bool kept) override;
    void flush() override;
    void endTable(bool committed) override;

private:
    // On the writing thread, in the order they were asked for.
    void writeTable(const TableRef& table, const ChangeShape& shape);
    void write(const ValueChange& change);
    void forget(std::size_t unit);
    void commit();
    void close(bool committed);

    // Hands work to the writing thread; the changes gathered so far go first.
    void post(std::function<void()> work);
    void postChanges();
    // Waits until the writing thread has done everything posted; throws its failure, if any.
    void wait();
    void run();

    void exec(const char* statement);
    [[noreturn]] void fail(const QString& what) const;

    std::string m_path;
    DatabaseDriver m_driver;
    sqlite3* m_file = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_addTable = nullptr;
    qint64 m_table = 0;
    QList<QByteArray> m_columnTexts;  // the table's column names
    std::vector<QVariant> m_lastRecord; // and the name of the record changed last
    QByteArray m_recordText;
    bool m_open = false; // a transaction of the journal's own is open
    // The entries of each unit of the current chunk: unit, first and last rowid.
    std::map<std::size_t, std::pair<qint64, qint64>> m_units;

    std::vector<ValueChange> m_gathered; // changes not yet posted
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;     // the writing thread is doing a piece of work
    bool m_ending = false;
    std::exception_ptr m_failure;
    std::thread m_writer;
};

// The JSON text that names a record in the journal (its key values, or its converted values).
QByteArray recordText(const std::vector<QVariant>& record);
// The record's values again: text as QString, bytes as QByteArray, numbers as qlonglong or
// double, Null as a null QVariant.
std::vector<QVariant> recordValues(const QByteArray& text);

} // namespace korvane
