// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text from files, file names and databases made safe to print on a terminal: nothing printed
// may move the cursor, retitle or recolour the terminal, or break a line where the text did not.

#include <string>
#include <string_view>

namespace korvane::cli {

enum class LineBreaks {
    Escaped,  // every CR and LF shown as \r and \n (names, rows, status texts)
    FromCR,   // a CR or a CR LF starts a new line, the line break of a message box and of the
              // preview's lines; a lone LF is still shown as \n
};

// Valid UTF-8 is kept; control characters (C0, DEL and C1) are shown as escapes such as \x1b,
// \t or \u009b, and each byte that is not part of valid UTF-8 as \xNN.
std::string terminalText(std::string_view text, LineBreaks lineBreaks = LineBreaks::Escaped);

// The columns a terminal gives printable UTF-8 text: two for each wide East Asian character
// (Han, kana, Hangul, full-width forms), one for every other character.
std::size_t displayColumns(std::string_view text);
// The end of printable UTF-8 text that fits in `columns`, after "…" when some was left out:
// a path keeps its file name.
std::string lastColumns(std::string_view text, std::size_t columns);

} // namespace korvane::cli
