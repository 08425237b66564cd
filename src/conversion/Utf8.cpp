#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace korvane {
namespace {

constexpr std::uint64_t HighBits = 0x8080808080808080;

char32_t scalarOrReplacement(char32_t cp)
{
    return (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF ? 0xFFFD : cp;
}

std::size_t encodedLength(char32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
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
        // ASCII eight bytes at a time.
        std::uint64_t eight;
        if (end - p >= 8 && (std::memcpy(&eight, p, 8), (eight & HighBits) == 0)) {
            for (int k = 0; k < 8; ++k)
                *w++ = p[k];
            p += 8;
            continue;
        }
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            *w++ = lead;
            ++p;
            continue;
        }
        // Lead bytes C0, C1 and F5..FF can only start overlong or out-of-range forms.
        const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : (lead & 0xF0) == 0xE0 ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || end - p < length) {
            valid = false;
            break;
        }
        char32_t cp = lead & (0x7F >> length);
        for (int k = 1; k < length && valid; ++k) {
            valid = (p[k] & 0xC0) == 0x80;
            cp = cp << 6 | (p[k] & 0x3F);
        }
        // The shortest form only, no surrogates, nothing past U+10FFFF.
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (!valid || cp < least || scalarOrReplacement(cp) != cp) {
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
    std::size_t length = 0;
    for (const char32_t cp : text)
        length += encodedLength(scalarOrReplacement(cp));
    const std::size_t start = out.size();
    out.resize(start + length);
    auto* w = reinterpret_cast<std::uint8_t*>(out.data() + start);
    for (char32_t cp : text) {
        cp = scalarOrReplacement(cp);
        if (cp < 0x80) {
            *w++ = static_cast<std::uint8_t>(cp);
        } else if (cp < 0x800) {
            *w++ = static_cast<std::uint8_t>(0xC0 | cp >> 6);
            *w++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *w++ = static_cast<std::uint8_t>(0xE0 | cp >> 12);
            *w++ = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
            *w++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        } else {
            *w++ = static_cast<std::uint8_t>(0xF0 | cp >> 18);
            *w++ = static_cast<std::uint8_t>(0x80 | (cp >> 12 & 0x3F));
            *w++ = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
            *w++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        }
    }
}

} // namespace korvane
