// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Converts the bytes of one open file into another, block by block, in the encoding its bytes
// are in (FileEncoding.h: detected, the job's direction naming the target), by the job's
// converter of that class (JobConversion.h: table or phrase mode); a file already in the target
// encoding is copied. The start of the file (DetectionPrefix, FileEncoding.h) decides, and the
// file is converted in that class as it is read; only when a byte proves it is not in that class
// is the whole file looked at and converted again from its start, the output so far thrown away;
// in table mode a file in no encoding keeps the strict pass's output, which is its byte-wise
// conversion. A file that is copied, or whose start is ASCII or leaves the encoding unsure, is
// looked at whole first. Line ends need no handling of their own when they are kept: no byte of
// a line end is part of a character in any class, and no phrase runs across one, so a file
// converts exactly as its lines would one by one (UTF-16 text keeps its line ends as they are).
// A character or phrase cut by the end of a block is converted whole with the next block.

#include "ContentStream.h"
#include "JobConversion.h"

#include <optional>

namespace korvane {

// conversion: how the job converts (direction, table or phrase mode, the user's mappings); the
// converter of each file's class comes from it. nullptr copies the bytes unchanged (the line-end
// policy still applies). Reads `in`
// from its start to its end and writes `out` from its current position, which must be its start
// (a second pass empties it). The result tells the encoding and class found, the line of the
// first byte of no encoding and the fill codes written. Throws FileError on a read or write failure, or
// when the file changed while it was read; JobStopped on a stop request.
ContentResult convertContent(const OpenFile& in, const OpenFile& out, const JobConversion* conversion,
                             const StreamSettings& settings);
// The same in table mode without the user's mappings; nullopt copies.
ContentResult convertContent(const OpenFile& in, const OpenFile& out, std::optional<Direction> direction,
                             const StreamSettings& settings);

} // namespace korvane
