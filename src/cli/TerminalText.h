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

} // namespace korvane::cli
