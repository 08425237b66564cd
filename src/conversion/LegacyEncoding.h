// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The encodings a conversion writes, character by character, for code that has Unicode
// characters in hand (the wider-encoding conversion, the phrase mode).
//   Target of GB->BIG5: BIG5 (the chart the tables were built from), which on this platform
//     is CP950: it also holds the euro sign and the CP950 additions.
//   Target of BIG5->GB: GB2312, and for characters GB2312 lacks, GBK (every GB reader
//     decodes it).
// Charts are those of glibc's iconv (CodeChart.h), built on first use; nothing here touches ICU.

#include "CodeChart.h"
#include "clsGB2BIG.h"

#include <cstdint>

namespace korvane {

enum class TargetRange {
    Strict, // the target chart of the code tables only: BIG5 or GB2312
    Wider,  // the wider target: CP950 or GBK
};

// The double-byte code of `ch` in the target encoding of `direction`, the strict chart tried
// first; 0 when the target cannot hold the character (write fillCode then).
DoubleByteCode encodeTarget(Direction direction, char32_t ch, TargetRange range = TargetRange::Wider);

// The fill code of the direction's table: A1 40 (BIG5's ideographic space) for GB->BIG5,
// A1 A1 (GB's) for BIG5->GB.
constexpr DoubleByteCode fillCode(Direction direction)
{
    return direction == Direction::GBToBig ? 0xA140 : 0xA1A1;
}

// The character of a double-byte code of the direction's wider source encoding: GBK for
// GB->BIG5; for BIG5->GB, BIG5 for its strict codes, then Big5-HKSCS, then CP950's
// user-defined codes. Gives CharacterSequence for a code that stands for several characters
// and 0 for a code that is no character.
char32_t decodeSource(Direction direction, std::uint8_t lead, std::uint8_t trail);

} // namespace korvane
