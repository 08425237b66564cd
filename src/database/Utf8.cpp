/*
 * Strict UTF-8 to UTF-16 and back. decode checks each sequence's lead byte, continuation bytes and
 * resulting code point, and fails at the first ill-formed one. encode writes into a buffer sized
 * for the worst case and trims it afterwards.
 */
#include "Utf8.h"

#include <cstdint>

namespace korvane::utf8 {

bool decode(std::string_view bytes, std::u16string& out)
{
    out.clear();
    // At most one UTF-16 unit per byte, since no sequence yields more units than it has bytes.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned lead = *p++;
        if (lead < 0x80) {
            out.push_back(char16_t(lead));
            continue;
        }
        int trail = 0;
        std::uint32_t cp = 0;
        std::uint32_t least = 0; // the smallest code point the form may carry (no overlongs)
        // The lead byte fixes the count of continuation bytes, its payload bits and the least code
        // point. For E4 B8 AD: trail 2, cp starts at 4, then (4<<12)|(0x38<<6)|0x2D = 0x4E2D.
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1, cp = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2, cp = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3, cp = lead & 0x07, least = 0x10000;
        } else {
            return false; // a continuation byte, C0/C1 (always overlong), or F5..FF
        }
        if (end - p < trail)
            return false;
        for (int i = 0; i < trail; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (*p & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 gives 0, below 0x800), values past U+10FFFF that F4
        // leads can reach, and encoded surrogates.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp < 0x10000) {
            out.push_back(char16_t(cp));
        } else {
            // For U+1F600 the subtraction gives 0xF600, so the units are 0xD800+0x3D = 0xD83D and
            // 0xDC00+0x200 = 0xDE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        }
    }
    return true;
}

void encode(std::u16string_view text, std::string& out)
{
    // Three bytes per unit at most (a surrogate pair: four bytes for two units).
    out.resize(text.size() * 3);
    char* p = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        // A high surrogate followed by a low one is joined into one code point, and i skips past
        // the low unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp < 0x80) {
            *p++ = char(cp);
        } else if (cp < 0x800) {
            *p++ = char(0xC0 | (cp >> 6));
            *p++ = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *p++ = char(0xE0 | (cp >> 12));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        } else {
            *p++ = char(0xF0 | (cp >> 18));
            *p++ = char(0x80 | ((cp >> 12) & 0x3F));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        }
    }
    // Trims the worst-case buffer to the bytes actually written.
    out.resize(std::size_t(p - out.data()));
}

} // namespace korvane::utf8
