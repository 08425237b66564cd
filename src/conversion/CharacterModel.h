// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The character model of Chinese text the encoding detector scores decodings with: what it
// costs, in half bits (-2 log2 p), to meet a character. Generated at build time by
// korvane-charmodel (tools/charmodel) from Unihan's frequency fields, OpenCC's dictionaries and
// Rime's essay (a word list with corpus counts), as the mean of a simplified and a traditional
// frequency, so that neither script is preferred; characters outside the data cost by kind
// (punctuation, letters, user-defined...). Common pairs of characters make the second cheaper.

#include <algorithm>
#include <cstdint>

extern const unsigned char korvane_characterCost[65536];
extern const unsigned korvane_pairCount;
extern const unsigned korvane_pairKeys[];        // first << 16 | second, ascending
extern const unsigned char korvane_pairBonus[]; // half bits, for each key

namespace korvane {

// The cost of a character outside the BMP (an extension-plane ideograph, an emoji).
inline constexpr unsigned SupplementaryCost = 2 * 20;

inline unsigned characterCost(char32_t ch)
{
    return ch < 0x10000 ? korvane_characterCost[ch] : SupplementaryCost;
}

// How many half bits cheaper `second` is right after `first` (BMP characters).
inline unsigned pairBonus(char32_t first, char32_t second)
{
    const unsigned key = static_cast<unsigned>(first << 16 | second);
    const unsigned* end = korvane_pairKeys + korvane_pairCount;
    const unsigned* found = std::lower_bound(korvane_pairKeys, end, key);
    return found != end && *found == key ? korvane_pairBonus[found - korvane_pairKeys] : 0;
}

} // namespace korvane
