#pragma once
// Converts the bytes of one open file into another, block by block, in one pass: each block is
// converted where it was read and written from there. Line ends need no handling of their own
// when they are kept, since no byte of a line end is a lead or trail byte: the file converts
// exactly as its lines would one by one. A double-byte character cut by the end of a block is
// converted whole with the next block.

#include "ContentStream.h"
#include "clsGB2BIG.h"

#include <optional>

namespace korvane {

// direction: nullopt copies the bytes unchanged (the line-end policy still applies). Reads `in`
// from its current position to its end and writes `out` at its current position. Throws
// FileError on a read or write failure, JobStopped on a stop request.
ContentResult convertContent(const OpenFile& in, const OpenFile& out,
                             std::optional<Direction> direction, const StreamSettings& settings);

} // namespace korvane
