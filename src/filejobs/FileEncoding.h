// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a file job does with a text file by the encoding its bytes are in (EncodingDetector.h),
// for a conversion direction, whose target family names what the job makes:
//   the source family (GB for GB->BIG5): converted in its class (GB2312/BIG5 Strict; GBK,
//     Big5-HKSCS and GB18030 Wider, GB18030's four-byte codes kept as they are);
//   the target family: already what the job makes, copied byte for byte;
//   UTF-8, UTF-16 with its mark: converted in that encoding; ASCII: as strict text;
//   unknown: converted byte by byte (Undecodable), flagged.
// A detection that is not sure is followed, and flagged.

#include "ContentStream.h"
#include "EncodingDetector.h"
#include "clsGB2BIG.h"

#include <cstdint>
#include <optional>

namespace korvane {

// How much of a file's start, past its first byte of 0x80 or more, tells its encoding before it is
// converted or searched: thousands of characters.
inline constexpr std::uint64_t DetectionPrefix = 4 << 10;

// The family the direction converts from.
EncodingFamily sourceFamily(Direction direction);

// The class a text of `encoding` is converted in; nullopt when it is in the direction's target
// family already.
std::optional<EncodingClass> conversionClass(TextEncoding encoding, Direction direction);

// The encoding of the classes' text, for a direction (an Undecodable text is Unknown).
TextEncoding encodingOfClass(EncodingClass encodingClass, Direction direction);

// Reads the file from its start, up to `limit` bytes past its first byte of 0x80 or more (cut
// after a byte below 0x80, so that no character is cut; stopping early once the detector has
// decided), and tells its encoding;
// `whole` tells whether that is the answer for the whole file (all of it was read, or the
// detector decided). Yields once
// per block; throws JobStopped on a stop request, FileError when the file cannot be read.
struct FileDetection {
    Detection detection;
    bool whole = true;
};
FileDetection detectContent(const OpenFile& in, std::optional<EncodingFamily> hint, const StreamSettings& settings,
                            std::uint64_t limit = ~std::uint64_t{0});

// Notes a detection on a result: its encoding, class, line of the first invalid byte and doubt.
void noteDetection(ContentResult& result, const Detection& detection, Direction direction);

} // namespace korvane
