// SPDX-License-Identifier: GPL-3.0-or-later
#include "LegacyEncoding.h"

#include "StrictChart.h"

namespace korvane {

DoubleByteCode encodeTarget(Direction direction, char32_t ch, TargetRange range)
{
    if (ch == 0 || ch >= 0x10000)
        return 0; // neither target holds a character outside the BMP
    const auto bmp = static_cast<char16_t>(ch);
    if (direction == Direction::GBToBig) {
        // For GB->BIG5 the code comes from the BIG5 chart and is kept in Strict range only when it
        // is a strict code; otherwise the result is 0.
        const DoubleByteCode code = chartEncode(Charset::BIG5, bmp); // glibc's BIG5 is CP950's repertoire
        // Strictness is asked with BigToGB because the code just found is a BIG5 code, the source
        // side of the opposite direction.
        const bool strict = isStrictCode(Direction::BigToGB, static_cast<std::uint8_t>(code >> 8),
                                         static_cast<std::uint8_t>(code & 0xFF));
        return range == TargetRange::Wider || strict ? code : 0;
    }
    // A GB2312 hit returns at once; in Strict range a miss returns 0 without trying GBK.
    if (const DoubleByteCode code = chartEncode(Charset::GB2312, bmp); code != 0 || range == TargetRange::Strict)
        return code;
    return chartEncode(Charset::GBK, bmp);
}

char32_t decodeSource(Direction direction, std::uint8_t lead, std::uint8_t trail)
{
    const bool strict = isStrictCode(direction, lead, trail);
    if (direction == Direction::GBToBig)
        return chartCharacter(strict ? Charset::GB2312 : Charset::GBK, lead, trail);
    if (strict)
        return chartCharacter(Charset::BIG5, lead, trail);
    // For codes outside the strict range, Big5-HKSCS is tried first, and a 0 from it falls back to
    // the BIG5 chart.
    if (const char32_t ch = chartCharacter(Charset::BIG5HKSCS, lead, trail); ch != 0)
        return ch;
    return chartCharacter(Charset::BIG5, lead, trail); // CP950's user-defined codes
}

} // namespace korvane
