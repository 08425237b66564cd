// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Benchmark input made at run time from Debian's manpages-zh pages (real Chinese prose with
// roff markup), turned into GB2312 or BIG5 by iconv, and plain ASCII text from the English
// manual pages. Nothing of it is kept in the repository.

#include <string>

namespace korvane::bench {

// The simplified Chinese pages in GB2312 (characters GB2312 lacks are left out).
std::string chineseGB();
// The traditional Chinese pages in BIG5.
std::string chineseBIG5();
// The same pages as UTF-8, holding only the characters GB2312 (BIG5) holds.
std::string simplifiedUtf8();
std::string traditionalUtf8();
// The traditional Chinese pages in GBK (a wider-class text for GB->BIG5).
std::string chineseGBK();
// The simplified Chinese pages as they come, in UTF-8.
std::string chineseUtf8();
// English manual pages, bytes of 0x80 and above left out.
std::string asciiText();

// The output of a fixed shell pipeline (no outside input reaches it); throws when it gives
// too little text (manpages-zh missing).
std::string outputOf(const char* pipeline);

// Repeats text until it is `size` bytes long, cut after a line end.
std::string repeatedTo(const std::string& text, std::size_t size);

// Fraction of the bytes that are 0x80 or above.
double highByteShare(const std::string& text);

} // namespace korvane::bench
