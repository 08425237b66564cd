#pragma once
// What differs between the database engines: how user tables are listed, how a table's records
// are found again for writing, which columns hold text, and how the records are read.

#include "ConnectionRequest.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace korvane {

// One user table as the engine lists it.
struct TableRef {
    QString schema; // PostgreSQL: the schema; empty elsewhere
    QString name;
    QVariant id;    // PostgreSQL: the table's oid as text, for catalog look-ups

    // The name shown in the result list and on the status line.
    QString displayName() const;
};

struct ColumnPlan {
    QString quoted;
    // The column may hold text that is to be converted, and can be written. Whether one value is
    // text is still decided per value: only non-Null strings are converted and written.
    bool convertible = false;
};

enum class ReadMode {
    Keyset,   // chunks ordered by a single integer key that the job never changes
    Cursor,   // a server-side cursor that sees the table as it was when the cursor opened
    Snapshot, // every record read before the first write
};

// How one table is read and written back.
struct TablePlan {
    QString quotedTable;
    // Quoted key expressions (primary key columns, rowid or ctid). Empty: a record is found by
    // matching every original value, Null-safe.
    QStringList keys;
    // The columns read for each record; all of them when the record is found by its values.
    std::vector<ColumnPlan> columns;
    ReadMode readMode = ReadMode::Snapshot;
};

class Dialect {
public:
    virtual ~Dialect() = default;

    // The user tables (no views, no system tables), in the order the job visits them.
    virtual std::vector<TableRef> listTables(const QSqlDatabase& db) const = 0;
    virtual TablePlan plan(const QSqlDatabase& db, const TableRef& table) const = 0;

    // The test of one column against a non-Null original value, with one placeholder.
    virtual QString matchExpression(const ColumnPlan& column) const;

    // True when a failed statement spoils the whole transaction, so that only a savepoint
    // can keep the other records' writes.
    virtual bool failureAbortsTransaction() const { return false; }
};

std::unique_ptr<Dialect> makeDialect(DatabaseDriver driver);

// Keeps only the key and the convertible columns when records are found by key.
void dropUnconvertibleColumns(TablePlan& plan);

} // namespace korvane
