// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readers for the published inputs of the table generator: OpenCC dictionaries exported as text
// and Unihan field files. Everything is kept as plain character lists; characters outside the
// BMP are dropped, because neither code chart can hold them.

#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

namespace korvane::tablegen {

// A character's counterparts, in the source's order of preference.
using Correspondence = std::map<char16_t, std::vector<char16_t>>;

// An OpenCC text dictionary: "key<TAB>value value ..." per line. Keys longer than one
// character (phrases) are skipped.
Correspondence readOpenccDictionary(const std::filesystem::path& file);

// One Unihan variant field ("U+XXXX<TAB>field<TAB>U+YYYY U+ZZZZ ...").
Correspondence readUnihanVariants(const std::filesystem::path& file, std::string_view field);

// One Unihan field holding a single value per character, e.g. kBigFive ("A440") or kGB0 ("5027").
std::map<char16_t, std::string> readUnihanField(const std::filesystem::path& file, std::string_view field);

} // namespace korvane::tablegen
