// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Record by record over any ODBC source: the records of one table, each as its key values and
// the values of the plan's columns. An ODBC source offers no order the job can rely on while it
// writes, so the whole table is read before the first write (as a client-side cursor would)
// and handed out in chunks: each record is met once, however the writes move records around.

#include "Dialect.h"

#include <QSqlDatabase>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

struct ColumnPlan {
    QString quoted;
    // The column may hold text that is to be converted, and can be written. Whether one value is
    // text is still decided per value: only non-Null strings are converted and written.
    bool convertible = false;
};

// How one table is read and written back.
struct TablePlan {
    QString quotedTable;
    // Quoted key expressions (primary key columns). Empty: records are found by the original
    // values of their text columns, Null-safe (every record with those texts at once).
    QStringList keys;
    QStringList keyNames; // the same, unquoted, for messages
    // The columns read for each record: the convertible ones.
    std::vector<ColumnPlan> columns;
};

// Keeps only the convertible columns.
void dropUnconvertibleColumns(TablePlan& plan);

struct Record {
    std::vector<QVariant> keys;
    std::vector<QVariant> values; // in the order of TablePlan::columns
};

class RecordReader {
public:
    virtual ~RecordReader() = default;
    // The number of records, as counted when reading began.
    virtual std::uint64_t total() const = 0;
    // The next records; empty at the end. Throws DatabaseError.
    virtual std::vector<Record> next() = 0;
};

// Reads the table the plan names.
std::unique_ptr<RecordReader> openReader(const QSqlDatabase& db, const TablePlan& plan);

} // namespace korvane
