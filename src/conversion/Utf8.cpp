// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utf8.h"

namespace korvane {
namespace {

char32_t scalarOrReplacement(char32_t cp)
{
    return (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF ? 0xFFFD : cp;
}

} // namespace

bool decodeUtf8(std::string_view text, std::u32string& out)
{
    // No text decodes to more code points than it has bytes: write in place, then cut.
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char32_t* w = out.data() + start;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* const end = p + text.size();
    bool valid = true;
    while (p < end) {
        const std::size_t ascii = utf8::asciiRun(p, static_cast<std::size_t>(end - p));
        for (std::size_t k = 0; k < ascii; ++k)
            *w++ = p[k];
        p += ascii;
        if (p == end)
            break;
        char32_t cp = 0;
        const int length = utf8::decode(p, static_cast<std::size_t>(end - p), cp);
        if (length <= 0) { // invalid, or cut short by the end of the text
            valid = false;
            break;
        }
        *w++ = cp;
        p += length;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return valid;
}

void encodeUtf8(std::u32string_view text, std::string& out)
{
    const std::size_t start = out.size();
    out.resize(start + 4 * text.size());
    auto* w = reinterpret_cast<std::uint8_t*>(out.data() + start);
    for (const char32_t cp : text)
        w += utf8::encode(scalarOrReplacement(cp), w);
    out.resize(static_cast<std::size_t>(w - reinterpret_cast<std::uint8_t*>(out.data())));
}

} // namespace korvane
