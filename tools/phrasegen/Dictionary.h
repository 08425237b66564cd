// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dictionary of the conversion chain as its text export reads ("key<TAB>value value ..." per
// line, the first value being the one used), and the conversion one step of a chain makes with
// a group of such dictionaries.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvane::phrasegen {

struct Dictionary {
    std::string name;                                    // the file it came from
    std::map<std::u32string, std::u32string> entries;    // key -> first value
    std::size_t longestKey = 0;
    std::vector<std::string> dropped;                    // "line N: reason" for each entry left out
};

// Reads a dictionary. Throws std::runtime_error when the file cannot be read. An entry that
// cannot be used (not UTF-8, no TAB, an empty key or value, a control character, a value longer
// than the phrase tables hold) is left out and listed in `dropped`.
Dictionary readDictionary(const std::filesystem::path& file);

// One step of a chain over one segment: from the start, the first dictionary of the group that
// has a key starting at the position gives its longest such key's value; a character no
// dictionary has is kept.
std::u32string convertStep(const std::vector<const Dictionary*>& group, const std::u32string& text);

} // namespace korvane::phrasegen
