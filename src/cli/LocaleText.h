// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's character set: that of the user's locale (nl_langinfo(CODESET) of LC_ALL,
// LC_CTYPE or LANG), such as UTF-8, GBK, GB2312, GB18030 or BIG5. Text inside the program is
// UTF-8; what the user types as an argument is decoded from the locale's set, and what the
// program prints on standard output and standard error is encoded in it. A locale of plain
// ASCII (C, POSIX) is taken as UTF-8, the character set of this platform's file names and
// terminals. The filter's converted text is written to the descriptor, never through here.

#include <optional>
#include <string>
#include <string_view>

namespace korvane::cli {

// The locale's character set as iconv names it; "UTF-8" for UTF-8 and plain ASCII.
const std::string& localeCharset();

// From here on, what std::cout and std::cerr print is encoded in the locale's character set;
// a character it lacks is printed as \uXXXX (\UXXXXXXXX past the BMP). Nothing changes for a
// UTF-8 locale. Call once, before anything is printed.
void printInLocaleCharset();

// `typed` (an argument, in the locale's character set) as UTF-8; nullopt when its bytes are not
// valid text of that set.
std::optional<std::string> fromLocaleCharset(std::string_view typed);

} // namespace korvane::cli
