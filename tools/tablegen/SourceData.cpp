// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceData.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace korvane::tablegen {
namespace {

// Opens the file for reading and throws when it cannot be opened, so each reader below fails
// loudly instead of returning an empty result.
std::ifstream openInput(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return in;
}

// Decodes UTF-8; returns the code points, or an empty list for malformed input.
std::u32string decodeUtf8(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length: 0xxxxxxx is 1, 110xxxxx is 2,
        // 1110xxxx is 3 and 11110xxx is 4. A stray continuation byte or a sequence cut off at the
        // end rejects the whole text.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return {};
        // The mask keeps only the lead's payload bits. For C3 A9, 0x7F >> 2 is 0x1F, and 0xC3 &
        // 0x1F is 0x03. Then 0x03 << 6 | 0x29 gives U+00E9.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80)
                return {};
            cp = cp << 6 | (cont & 0x3F);
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

bool isBmp(char32_t cp) { return cp < 0x10000; }

// "U+4E00" -> 0x4E00; any trailing annotation ("U+4E00<kMatthews") is ignored.
char32_t parseCodePoint(const std::string& token)
{
    // The token needs at least "U+" and four digits. std::stoul stops at the first non-hex
    // character, which is how annotations are skipped. A malformed token throws and aborts the
    // whole read.
    if (token.size() < 6 || token.compare(0, 2, "U+") != 0)
        throw std::runtime_error("bad Unihan code point: " + token);
    return static_cast<char32_t>(std::stoul(token.substr(2), nullptr, 16));
}

// Calls visit(character, value) for every line of the Unihan file holding the field.
template <typename Visit>
void forEachUnihanEntry(const std::filesystem::path& file, std::string_view field, Visit visit)
{
    std::ifstream in = openInput(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // A usable line has three tab-separated parts: code point, field name and value. Lines
        // without a second tab are skipped.
        const auto tab1 = line.find('\t');
        const auto tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos)
            continue;
        if (std::string_view(line).substr(tab1 + 1, tab2 - tab1 - 1) != field)
            continue;
        const char32_t cp = parseCodePoint(line.substr(0, tab1));
        // Characters beyond U+FFFF are dropped here, so visit only ever receives BMP characters.
        if (isBmp(cp))
            visit(static_cast<char16_t>(cp), line.substr(tab2 + 1));
    }
}

} // namespace

Correspondence readOpenccDictionary(const std::filesystem::path& file)
{
    std::ifstream in = openInput(file);
    Correspondence result;
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::u32string key = decodeUtf8(std::string_view(line).substr(0, tab));
        // Phrase keys, keys outside the BMP and malformed UTF-8 are skipped; malformed input
        // decodes to an empty list.
        if (key.size() != 1 || !isBmp(key[0]))
            continue;
        std::vector<char16_t> values;
        std::istringstream words(line.substr(tab + 1));
        std::string word;
        while (words >> word) {
            const std::u32string value = decodeUtf8(word);
            // Only single-character BMP values are kept, so a key whose values are all phrases
            // gets no entry.
            if (value.size() == 1 && isBmp(value[0]))
                values.push_back(static_cast<char16_t>(value[0]));
        }
        if (!values.empty())
            result.emplace(static_cast<char16_t>(key[0]), std::move(values));
    }
    return result;
}

Correspondence readUnihanVariants(const std::filesystem::path& file, std::string_view field)
{
    Correspondence result;
    forEachUnihanEntry(file, field, [&](char16_t ch, const std::string& value) {
        std::istringstream words(value);
        std::string word;
        while (words >> word) {
            const char32_t variant = parseCodePoint(word);
            if (isBmp(variant))
                result[ch].push_back(static_cast<char16_t>(variant));
        }
    });
    return result;
}

std::map<char16_t, std::string> readUnihanField(const std::filesystem::path& file, std::string_view field)
{
    std::map<char16_t, std::string> result;
    // A repeated character keeps its first value, because emplace does not overwrite.
    forEachUnihanEntry(file, field, [&](char16_t ch, const std::string& value) { result.emplace(ch, value); });
    return result;
}

} // namespace korvane::tablegen
