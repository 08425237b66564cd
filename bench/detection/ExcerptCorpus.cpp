// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExcerptCorpus.h"

#include "Corpus.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace korvane::bench {
namespace {

// Each input byte gives at most one code point of 4 bytes, so the buffer of 4 bytes per byte plus
// 16 is never too small. The result is the number of bytes written divided by 4.
std::u32string fromUtf8(const std::string& bytes)
{
    std::u32string out;
    // Copied because iconv takes a non-const input pointer.
    std::string in = bytes;
    iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    std::string buffer(in.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    char* outPtr = buffer.data();
    std::size_t inLeft = in.size(), outLeft = buffer.size();
    // After a failure, conversion resumes at the byte following the one iconv stopped at, until
    // all input is used.
    while (inLeft > 0 && iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        ++inPtr; // a malformed byte: skipped
        --inLeft;
    }
    iconv_close(cd);
    const std::size_t n = (buffer.size() - outLeft) / 4;
    out.resize(n);
    std::memcpy(out.data(), buffer.data(), n * 4);
    return out;
}

// Manual pages without their roff request lines.
std::u32string manualPages(const char* language)
{
    // Reads every man section for the language and drops lines starting with . or ' (roff
    // requests). Errors are discarded, so a missing language gives empty text.
    const std::string pipeline = std::string("zcat /usr/share/man/") + language +
                                 "/man*/*.gz 2>/dev/null | grep -v \"^[.']\"";
    return fromUtf8(outputOf(pipeline.c_str()));
}

// The translated strings of every message catalogue of the language.
std::u32string translations(const char* language)
{
    std::string all;
    const std::filesystem::path folder = std::filesystem::path("/usr/share/locale") / language / "LC_MESSAGES";
    // directory_iterator throws when the folder is missing, which main reports.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string mo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto word = [&](std::size_t at) {
            std::uint32_t v = 0;
            if (at + 4 <= mo.size())
                std::memcpy(&v, mo.data() + at, 4);
            return static_cast<std::size_t>(v);
        };
        // Skips files too short for the 28-byte header or lacking the catalogue's magic word, read
        // in host byte order.
        if (mo.size() < 28 || word(0) != 0x950412de)
            continue;
        // The string count is at offset 8 and the translation table at offset 16. Each table entry
        // is two words: length, then offset. word returns 0 past the end, so a truncated table
        // reads as empty entries.
        const std::size_t count = word(8), table = word(16);
        for (std::size_t k = 1; k < count; ++k) { // entry 0 is the catalogue's header
            const std::size_t length = word(table + 8 * k), offset = word(table + 8 * k + 4);
            // Strings pointing past the file's end are skipped. Each kept one ends with a newline.
            if (offset + length <= mo.size())
                all.append(mo, offset, length).append("\n");
        }
    }
    std::replace(all.begin(), all.end(), '\0', '\n'); // between the plural forms of a message
    return fromUtf8(all);
}

// Fortunes without their separators and terminal colour sequences.
std::u32string fortunes()
{
    // sed strips terminal colour escapes and deletes the "%" lines that separate fortunes.
    std::string text = outputOf("cat /usr/share/games/fortunes/chinese /usr/share/games/fortunes/tang300 "
                                "/usr/share/games/fortunes/song100 | sed -e 's/\\x1b\\[[0-9;]*m//g' -e '/^%$/d'");
    return fromUtf8(text);
}

bool isHan(char32_t ch)
{
    // Accepts the CJK Unified Ideographs block and Extension A. Punctuation, Latin and other
    // scripts are not starting points.
    return (ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0x3400 && ch <= 0x4DBF);
}

} // namespace

std::vector<TextSource> textSources()
{
    return {
        {"manual pages", false, manualPages("zh_CN")},
        {"manual pages", true, manualPages("zh_TW")},
        {"translations", false, translations("zh_CN")},
        {"translations", true, translations("zh_TW")},
        {"fortunes", false, fortunes()},
    };
}

std::vector<std::u32string> excerpts(const std::u32string& text, std::size_t length, std::size_t count,
                                     std::mt19937& random)
{
    std::vector<std::u32string> out;
    // Also keeps the distribution's upper bound from wrapping below zero.
    if (text.size() <= length)
        return out;
    // The last start is size - length - 1, so every excerpt has its full length. With size 10 and
    // length 4, starts run 0 to 5, and start 5 covers characters 5 to 8.
    std::uniform_int_distribution<std::size_t> at(0, text.size() - length - 1);
    // At most count × 100 draws, so a text with few Han characters gives fewer excerpts. The same
    // start may be drawn twice.
    for (std::size_t tries = 0; out.size() < count && tries < count * 100; ++tries) {
        const std::size_t start = at(random);
        if (isHan(text[start]))
            out.push_back(text.substr(start, length));
    }
    return out;
}

bool encodeAs(const std::u32string& text, const char* encoding, std::string& out)
{
    iconv_t cd = iconv_open(encoding, "UTF-32LE");
    // An encoding iconv does not know throws, while an encoding that cannot hold the text only
    // returns false.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert to ") + encoding);
    std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 4);
    // Four bytes per code point plus 16 for a byte order mark or shift sequence.
    out.assign(text.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return ok;
}

} // namespace korvane::bench
