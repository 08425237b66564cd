#pragma once
// Reads the records of one table in chunks, each record as its key values and the values of
// the plan's columns. Every strategy sees each record once, however the job's writes move
// records around, and keeps at most one chunk in memory unless the engine offers no stable
// order (then it reads the whole table first, as a client-side cursor would).

#include "Dialect.h"

#include <QSqlDatabase>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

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

// Opens a reader as the plan says. Cursor reading needs an open transaction.
std::unique_ptr<RecordReader> openReader(const QSqlDatabase& db, const TablePlan& plan);

} // namespace korvane
