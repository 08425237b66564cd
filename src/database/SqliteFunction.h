// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the job adds to one SQLite connection so that a table is converted inside the engine.
//
// korvane_convert(value): converts one value by the connection's ConvertTarget, the table pass
// in progress. A TEXT value that is well-formed UTF-8 is converted as text
// (ValueConversion::convertUtf8); any other value comes back unchanged. A TEXT value that is not
// UTF-8 (raw GB2312 or BIG5 bytes stored as TEXT) is converted as legacy bytes, and stays TEXT,
// when the target takes legacy bytes and the bytes are strict text of the direction's source
// encoding; otherwise, and when no pass is in progress, the function raises an error, so that
// the statement writing it fails and the record is reported and left as it was.
// korvane_convert(value, 1) gives Null for such a value instead: for looks that write nothing.
// korvane_convert(value, row, column), in a statement that writes, also tells the target's
// capture of every value it changes, by the record's row id and the column's number.
//
// StatementWatch: the engine's progress callback, so that a long statement still lets the window
// run and can be stopped.

#include <QSqlDatabase>

#include <cstdint>
#include <functional>
#include <string_view>

struct sqlite3;

namespace korvane {

class ValueConversion;

// What korvane_convert converts by; set by the table pass for its duration.
// Told of each value korvane_convert(value, row, column) changes, as it changes it.
class ChangeCapture {
public:
    virtual ~ChangeCapture() = default;
    virtual void captured(qint64 row, int column, std::string_view before, std::string_view after) = 0;
};

struct ConvertTarget {
    ValueConversion* values = nullptr;
    bool legacyBytes = false;
    ChangeCapture* capture = nullptr;
};

// `target` must outlive the connection. Throws DatabaseError when the connection offers no
// SQLite handle.
void registerConvertFunction(const QSqlDatabase& db, const ConvertTarget& target);

// The connection's own handle; throws DatabaseError when the driver offers none.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// How many values korvane_convert has been called for so far (on this thread): a statement
// that names it for n columns calls it n times per record it writes.
std::uint64_t convertedValueCount();

// While it lives, the engine calls tick every few thousand of its steps on db's connection. A
// tick that returns false interrupts the running statement, which then fails.
class StatementWatch {
public:
    StatementWatch(const QSqlDatabase& db, std::function<bool()> tick);
    ~StatementWatch();
    StatementWatch(const StatementWatch&) = delete;
    StatementWatch& operator=(const StatementWatch&) = delete;

private:
    sqlite3* m_connection;
    std::function<bool()> m_tick;
};

} // namespace korvane
