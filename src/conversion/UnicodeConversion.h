#pragma once
// Conversion of Unicode text (as the database hands it over) through the same code tables.
// Each character is encoded in the source chart of the direction (GB2312 for way 1, BIG5 for
// way 2), its pair mapped through the table, and the result decoded in the target chart.
// A character is kept as it is when the source chart has no double-byte code for it (Latin,
// emoji, a character already in the target script) or when the table gives only its fill code
// (A1 40 / A1 A1, unless the character is the ideographic space itself): nothing is lost.

#include <string>
#include <string_view>

namespace korvane {

// way 1 = GB->BIG5, 2 = BIG5->GB, anything else returns the text unchanged.
std::u16string convertUnicode(int way, std::u16string_view text);

} // namespace korvane
