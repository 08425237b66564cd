// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What differs between the database engines: how user tables are listed, and how one table's
// records are taken, converted and written back (TableAccess).

#include "ConnectionRequest.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace korvane {

class ValueConversion;

// One user table as the engine lists it.
struct TableRef {
    QString schema; // PostgreSQL and ODBC: the schema; empty where the engine has none
    QString name;
    QVariant id;    // PostgreSQL: the table's oid as text, for catalog look-ups; SQLite: a full-text table's module
    // False for a table whose engine has no transactions (MariaDB MyISAM, Aria, MEMORY, ...):
    // what the job writes there cannot be rolled back.
    bool transactional = true;

    // The name shown in the result list and on the status line: schema.name, each part in
    // double quotes when it holds a dot, a quote or a space, so that no two tables look alike.
    QString displayName() const;
};

// A record (or, for tables found by value, a group of identical records) that is not written.
struct RecordFailure {
    std::size_t index = 0;       // in the current chunk
    QString record;              // its name in messages
    QString reason;
    std::uint64_t records = 1;   // how many records it stands for
};

// How a pass finds its records again later (for the undo journal) and which columns it converts.
struct ChangeShape {
    // Unquoted key columns; for SQLite the row id's alias ("rowid", "_rowid_" or "oid") when
    // rowId. Empty: the records are found by the values of all converted columns.
    QStringList keys;
    bool rowId = false;
    QStringList shownKeys; // the keys' names in rows (the row id by its column's name); empty: keys
    QStringList columns; // unquoted, the converted columns in the order ValueChange::column counts
    int keyColumn = -1;  // the converted column that is by itself the primary key, if any
};

// One value the pass writes (or, in a dry run, would write) differently.
struct ValueChange {
    std::size_t unit = 0;         // in the current chunk
    std::vector<QVariant> record; // key values; without keys the converted columns' new values (Null kept)
    std::uint64_t records = 1;    // how many records it stands for (identical records found by value)
    int column = 0;               // in ChangeShape::columns
    QVariant before;              // QString for text, QByteArray for raw bytes
    QVariant after;
};

// Takes the changes of a pass as the pass computes them.
class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    virtual void change(ValueChange change) = 0;
    // Around one statement that reports its changes as it writes: keep(false) forgets the
    // changes since mark(), when the statement failed.
    virtual void mark() {}
    virtual void keep(bool) {}
};

// What one run of the job converts, and how.
struct ConversionOptions {
    ValueConversion& values;  // the run's conversion of every value (ValueConversion.h)
    bool legacyBytes = false; // also values stored as raw GB2312/BIG5 bytes
    // A dry run reads as the job does, takes no lock against writers and writes nothing.
    bool dryRun = false;
};

// One pass over one table, inside the table's transaction. The pass converts exactly the
// records present when begin() ran, each at most once, in chunks. Each chunk is first written
// whole, with as few statements as the engine allows; only when that fails is it written again in
// smaller parts, down to single units, so that the failing records are found, reported and left
// as they were while the others are converted.
class TableAccess {
public:
    // Called during a long write with how many units of it are done; false stops the write,
    // which then throws.
    using Tick = std::function<bool(std::uint64_t done)>;

    virtual ~TableAccess() = default;

    // Takes the list of the records present now; returns how many units (records, or groups
    // of identical records) the chunks will hold in all.
    virtual std::uint64_t begin() = 0;
    // Loads the next chunk and returns its number of units (0 at the end). Units that cannot be
    // converted (a value that does not decode) are added to failures and never written.
    virtual std::size_t nextChunk(std::vector<RecordFailure>& failures) = 0;
    // Writes units [first, first + count) of the chunk; throws DatabaseError when any of them
    // fails, leaving it to the caller to roll them back. Calls tick, if given, during a write
    // that takes long.
    virtual void writeUnits(std::size_t first, std::size_t count, const Tick& tick) = 0;
    // Runs, outside any savepoint, before units of a write that failed are written again in parts.
    virtual void prepareParts() {}
    // The name of unit i in messages: its key, or its row number.
    virtual QString recordName(std::size_t i) = 0;
    // How many records unit i stands for.
    virtual std::uint64_t recordsOf(std::size_t) const { return 1; }
    // Runs once after the last chunk; may report more failing units.
    virtual void finish(std::vector<RecordFailure>&) {}
    // True where writeUnits only gathers new values and finish() writes the table.
    virtual bool writesAtFinish() const { return false; }
    // After finish() failed on a table that cannot be rolled back: how many records it wrote.
    virtual std::uint64_t writtenByFailedFinish() { return 0; }
    // Whether a savepoint can undo a chunk (false for engines without transactions).
    virtual bool atomic() const { return true; }
    // Whether rolling the transaction back leaves the table as it was.
    virtual bool undoable() const { return atomic(); }
    // Sentences for the table's row about values the pass left alone on purpose (columns of a
    // type it does not convert that hold non-ASCII text, legacy bytes).
    virtual QStringList notes() const { return {}; }
    // Drops what begin() created; never throws.
    virtual void dispose() noexcept {}

    // Where nextChunk() hands every value change of its chunk, when a sink is set before
    // begin(); and how the changes name records and columns. A pass that cannot tell its
    // changes says so (reportsChanges false): its tables get no journal and no dry run.
    virtual bool reportsChanges() const { return false; }
    virtual ChangeShape changeShape() const { return {}; }
    void setChangeSink(ChangeSink* sink) { m_sink = sink; }

protected:
    ChangeSink* m_sink = nullptr;
};

class Dialect {
public:
    virtual ~Dialect() = default;

    // The user tables (no views, no system tables), in the order the job visits them: a table
    // that others refer to by a foreign key comes before them.
    virtual std::vector<TableRef> listTables(const QSqlDatabase& db) const = 0;
    // Starts the table's transaction.
    virtual void beginTransaction(QSqlDatabase& db) const;
    // The pass over one table.
    virtual std::unique_ptr<TableAccess> open(const QSqlDatabase& db, const TableRef& table,
                                              const ConversionOptions& options) const = 0;
    // Session settings the job relies on, run once after the connection opens: among them how
    // long a statement waits for a lock another connection holds (less than the request's
    // time-out, so that the wait ends with the engine's own message, not a cut connection).
    virtual void prepareSession(const QSqlDatabase&, const ConnectionRequest&) const {}
    // The socket a StatementTimer may cut, or -1 where the driver keeps its own time limits.
    virtual int socketOf(const QSqlDatabase&) const { return -1; }
    // Whether the server speaks first on a new connection (see StatementTimer).
    virtual bool serverGreets() const { return false; }
    // What cancels the connection's running statement from another thread, so that a stop is
    // not left waiting for a long statement (StatementTimer::watchStop); empty where there is
    // none. Made once, right after the connection opens; the password serves only an open call
    // there and is not kept.
    virtual std::function<void()> canceller(const QSqlDatabase&, const ConnectionRequest&, const QString& /*password*/) const
    {
        return {};
    }
};

std::unique_ptr<Dialect> makeDialect(DatabaseDriver driver);

// The row's note naming columns the job does not convert that hold non-ASCII text ("name (type)").
QString unconvertedNote(const QStringList& columns);

// Tables in an order in which every table comes after those it refers to (references[i]: the
// indexes of the tables table i refers to), otherwise in their given order. Tables that refer
// to each other in a circle keep their given order among themselves.
std::vector<TableRef> referencedFirst(std::vector<TableRef> tables, const std::vector<std::vector<std::size_t>>& references);
// The same, with the references read from `pairs`, a query whose rows are (referring table,
// referred table), each named as `index` names the tables; pairs naming other tables are ignored.
std::vector<TableRef> referencedFirst(std::vector<TableRef> tables, const std::map<QString, std::size_t>& index, QSqlQuery& pairs);

} // namespace korvane
