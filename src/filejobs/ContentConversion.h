#pragma once
// Converts the bytes of one open file into another, block by block, in the encoding class the
// file is in (ContentClass.h). The file is first converted as strict text, which reads it once;
// only when a byte proves it is not strict is the file looked over whole and, unless it is
// Undecodable (whose byte-wise conversion the strict pass already writes), converted again from
// its start in its class, the output so far thrown away. Line ends need no handling of their
// own when they are kept: no byte of a line end is part of a character in any class, so a file
// converts exactly as its lines would one by one. A character cut by the end of a block is
// converted whole with the next block.

#include "ContentStream.h"
#include "clsGB2BIG.h"

#include <optional>

namespace korvane {

// direction: nullopt copies the bytes unchanged (the line-end policy still applies). Reads `in`
// from its start to its end and writes `out` from its current position, which must be its start
// (a second pass empties it). The result tells the class found, the line of the first non-strict
// byte and, for Wider, the fill codes written. Throws FileError on a read or write failure, or
// when the file changed while it was read; JobStopped on a stop request.
ContentResult convertContent(const OpenFile& in, const OpenFile& out,
                             std::optional<Direction> direction, const StreamSettings& settings);

} // namespace korvane
