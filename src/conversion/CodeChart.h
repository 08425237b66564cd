// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The published code charts, as glibc's iconv knows them: GB2312 and BIG5 (the charts the code
// tables are built from), GBK and Big5-HKSCS (the wider charts of the same two families), and
// GB18030's double-byte codes.
// Owns nothing but lazily built lookup tables; the table generator, the Unicode path and the
// wider-encoding converters all read the charts through here, so they cannot disagree.

#include <cstdint>

namespace korvane {

enum class Charset { GB2312, BIG5, GBK, BIG5HKSCS, GB18030 };

// A double-byte code, lead byte in the high half. 0 means "no code".
using DoubleByteCode = std::uint16_t;

// What chartCharacter gives for a code that stands for a sequence of characters (a few
// Big5-HKSCS codes are a letter with a combining mark).
inline constexpr char32_t CharacterSequence = 0x110000;

// The BMP character of a double-byte code, or 0 when the chart assigns none (or assigns a
// character outside the BMP, or a sequence).
char16_t chartDecode(Charset charset, std::uint8_t lead, std::uint8_t trail);

// The character of a double-byte code, or CharacterSequence, or 0 when the chart assigns none.
char32_t chartCharacter(Charset charset, std::uint8_t lead, std::uint8_t trail);

// The double-byte code of a BMP character, or 0 when the chart has no double-byte code for it.
// Where the chart gives a character two codes, the first in code order is its encoding.
DoubleByteCode chartEncode(Charset charset, char16_t ch);

// True for a character of a Private Use Area (a user-defined code, not an assigned character).
constexpr bool isPrivateUse(char32_t ch)
{
    return (ch >= 0xE000 && ch <= 0xF8FF) || ch >= 0xF0000;
}

} // namespace korvane
