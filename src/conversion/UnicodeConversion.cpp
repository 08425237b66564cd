// SPDX-License-Identifier: GPL-3.0-or-later
#include "UnicodeConversion.h"

#include "CodeChart.h"

#include <memory>

namespace korvane {

// The map is built for each BMP character from 0x80 up. The character is encoded in the source
// chart, its pair is converted by the tables and decoded in the target chart. Where there is no
// source code, the tables give the fill pair, or the target chart decodes to 0, the entry stays 0
// and the character is kept. The ideographic space is exempt from the fill test.
CharacterMap::CharacterMap(Direction direction)
{
    constexpr char16_t IdeographicSpace = u'\u3000';
    const Charset source = direction == Direction::GBToBig ? Charset::GB2312 : Charset::BIG5;
    const Charset target = direction == Direction::GBToBig ? Charset::BIG5 : Charset::GB2312;
    const char fill[2] = {'\xA1', direction == Direction::GBToBig ? '\x40' : '\xA1'};
    for (unsigned ch = 0x80; ch < 0x10000; ++ch) {
        const DoubleByteCode code = chartEncode(source, static_cast<char16_t>(ch));
        if (code == 0)
            continue;
        const char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        char out[2];
        clsGB2BIG::convert(direction, std::string_view(in, 2), out);
        if (out[0] == fill[0] && out[1] == fill[1] && ch != IdeographicSpace)
            continue;
        const char16_t result = chartDecode(target, static_cast<std::uint8_t>(out[0]), static_cast<std::uint8_t>(out[1]));
        if (result != 0)
            m_map[ch] = result;
    }
}

const CharacterMap& CharacterMap::forDirection(Direction direction)
{
    // Function-local statics: each direction's map is built once, at its first request, and C++
    // makes that first build thread-safe.
    if (direction == Direction::GBToBig) {
        static const auto gbToBig = std::make_unique<const CharacterMap>(Direction::GBToBig);
        return *gbToBig;
    }
    static const auto bigToGB = std::make_unique<const CharacterMap>(Direction::BigToGB);
    return *bigToGB;
}

std::u16string convertUnicode(std::optional<Direction> direction, std::u16string_view text)
{
    std::u16string result(text);
    // Without a direction the text is returned as a copy, unchanged.
    if (!direction)
        return result;
    const CharacterMap& map = CharacterMap::forDirection(*direction);
    // Surrogate halves are never in either chart, so astral characters pass untouched.
    for (char16_t& ch : result)
        ch = static_cast<char16_t>(map(ch));
    return result;
}

} // namespace korvane
