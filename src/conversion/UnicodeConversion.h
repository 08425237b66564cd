// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversion of Unicode text through the same code tables (the database job's text, UTF-8
// files, and the characters of wider-encoding files that the tables cannot take).
// Each character is encoded in the source chart of the direction (GB2312 for GB->BIG5, BIG5 for
// BIG5->GB), its pair mapped through the table, and the result decoded in the target chart.
// A character is kept as it is when the source chart has no double-byte code for it (Latin,
// emoji, a character already in the target script) or when the table gives only its fill code
// (A1 40 / A1 A1, unless the character is the ideographic space itself): nothing is lost.

#include "clsGB2BIG.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The mapping above for single characters, as one lookup per character. Built on first use of
// a direction (from the tables and the charts), read-only afterwards.
class CharacterMap {
public:
    static const CharacterMap& forDirection(Direction direction);

    // The character's counterpart in the other script, or the character itself.
    char32_t operator()(char32_t ch) const
    {
        if (ch >= m_map.size())
            return ch; // outside the BMP: in neither chart
        const char16_t mapped = m_map[ch];
        return mapped != 0 ? mapped : ch;
    }

    explicit CharacterMap(Direction direction);

    // Makes `counterpart` the character's counterpart (MappedTables: the user's mappings).
    void setCounterpart(char16_t ch, char16_t counterpart) { m_map[ch] = counterpart; }

private:
    std::array<char16_t, 65536> m_map{}; // 0: keep the character
};

// The text converted character by character in the direction; without one, unchanged.
std::u16string convertUnicode(std::optional<Direction> direction, std::u16string_view text);

} // namespace korvane
