// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What watches the values a table's pass changes: the undo journal of a run that writes, the
// tally of a dry run. TableConversion hands it each table's changes as the dialect computes them
// (ChangeSink), and tells it where the table's writes become permanent.

#include "Dialect.h"

namespace korvane {

class TableChanges : public ChangeSink {
public:
    // A table's pass begins; its changes follow.
    virtual void beginTable(const TableRef& table, const ChangeShape& shape) = 0;
    // A new chunk begins: unit numbers of the changes start again at 0.
    virtual void beginChunk() {}
    // The unit of the current chunk is not written (its values stay as they are).
    virtual void unitFailed(std::size_t) {}
    // Before what was written becomes permanent: the table's commit, or a write to a table
    // without transactions. Throws DatabaseError when the changes cannot be kept.
    virtual void flush() {}
    // The table's pass is over; committed tells whether its writes were kept.
    virtual void endTable(bool committed) = 0;
};

} // namespace korvane
