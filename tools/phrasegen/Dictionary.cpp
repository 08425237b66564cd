// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dictionary.h"

#include "PhraseTable.h"
#include "Utf8.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace korvane::phrasegen {
namespace {

// Treats code points below 0x20 and DEL as control characters. A TAB after the first one stays in
// the value and gets the entry dropped.
bool hasControl(const std::u32string& text)
{
    return std::any_of(text.begin(), text.end(), [](char32_t c) { return c < 0x20 || c == 0x7F; });
}

// The reason an exported line cannot be used, or nothing when it can.
std::string parseLine(const std::string& line, std::u32string& key, std::u32string& value)
{
    std::u32string text;
    if (!decodeUtf8(line, text))
        return "not UTF-8";
    // The key is everything before the first TAB.
    const std::size_t tab = text.find(U'\t');
    if (tab == std::u32string::npos)
        return "no TAB";
    key = text.substr(0, tab);
    // The value stops at the first space after the TAB, so only the first of the listed values is
    // kept.
    const std::size_t valueEnd = text.find(U' ', tab + 1);
    // For "ab\tcd ef": tab = 2 and valueEnd = 5, giving a length of 2 and the value "cd". Without
    // a space the value runs to the end of the line.
    value = text.substr(tab + 1, valueEnd == std::u32string::npos ? std::u32string::npos : valueEnd - tab - 1);
    if (key.empty() || value.empty())
        return "empty key or value";
    if (hasControl(key) || hasControl(value))
        return "control character";
    // A longer value could not be stored in the phrase table.
    if (value.size() > phrasetable::MaxOutputLength)
        return "value too long";
    // An empty string means the line is usable.
    return {};
}

} // namespace

Dictionary readDictionary(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    Dictionary dictionary;
    dictionary.name = file.filename().string();
    std::string line;
    std::u32string key, value;
    // Empty lines are skipped but still counted, so the numbers in `dropped` match the file's
    // lines.
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (line.empty())
            continue;
        const std::string problem = parseLine(line, key, value);
        if (!problem.empty()) {
            dictionary.dropped.push_back("line " + std::to_string(number) + ": " + problem);
            continue;
        }
        // longestKey counts only kept keys and caps the match lengths convertStep tries.
        dictionary.longestKey = std::max(dictionary.longestKey, key.size());
        // emplace does not overwrite, so the first line with a given key wins. Later duplicates
        // are ignored and not listed in `dropped`.
        dictionary.entries.emplace(key, value);
    }
    // A normal end of file sets eof and fail but not bad, so only a real read error throws.
    if (in.bad())
        throw std::runtime_error("cannot read " + file.string());
    return dictionary;
}

std::u32string convertStep(const std::vector<const Dictionary*>& group, const std::u32string& text)
{
    std::u32string out;
    // Empty text gives empty output; each pass moves forward by at least one character.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t matched = 0;
        for (const Dictionary* dictionary : group) {
            // Tries the longest possible key first, capped by what is left: with longestKey 4 and
            // two characters left, it tries 2 and then 1.
            for (std::size_t length = std::min(dictionary->longestKey, text.size() - at); length > 0; --length) {
                const auto found = dictionary->entries.find(text.substr(at, length));
                if (found != dictionary->entries.end()) {
                    out += found->second;
                    matched = length;
                    break;
                }
            }
            // The first dictionary with any match at this position decides, even if a later one in
            // the group has a longer key there.
            if (matched != 0)
                break;
        }
        if (matched == 0) {
            // A character with no key is copied as it is, which guarantees progress.
            out += text[at];
            matched = 1;
        }
        at += matched;
    }
    return out;
}

} // namespace korvane::phrasegen
