// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real Chinese text of three kinds, read at run time from Debian packages (nothing of it is
// kept in the repository): manual pages (manpages-zh), program translations (the zh_CN and
// zh_TW message catalogues under /usr/share/locale) and fortunes (fortunes-zh). Each in the
// scripts it comes in, as code points.

#include <random>
#include <string>
#include <vector>

namespace korvane::bench {

struct TextSource {
    std::string kind;    // "manual pages", "translations", "fortunes"
    bool traditional;    // the script it is written in
    std::u32string text;
};

std::vector<TextSource> textSources();

// `count` excerpts of `length` code points, each starting at a Han character.
std::vector<std::u32string> excerpts(const std::u32string& text, std::size_t length, std::size_t count,
                                     std::mt19937& random);

// The text in an iconv encoding, or nothing when the encoding cannot hold all of it.
bool encodeAs(const std::u32string& text, const char* encoding, std::string& out);

} // namespace korvane::bench
