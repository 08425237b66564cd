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
// The file is read by JournalUndo. Its names and values are data: nothing read from it is ever
// pasted into a statement.

#include "TableChanges.h"

#include <QString>

#include <map>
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
    std::uint64_t entries() const { return m_entries; }

    void beginTable(const TableRef& table, const ChangeShape& shape) override;
    void change(ValueChange change) override;
    void beginChunk() override { m_units.clear(); }
    void unitFailed(std::size_t unit) override;
    void flush() override;
    void endTable(bool committed) override;

private:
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
    std::uint64_t m_entries = 0;
};

// The JSON text that names a record in the journal (its key values, or its converted values).
QByteArray recordText(const std::vector<QVariant>& record);
// The record's values again: text as QString, bytes as QByteArray, numbers as qlonglong or
// double, Null as a null QVariant.
std::vector<QVariant> recordValues(const QByteArray& text);

} // namespace korvane
