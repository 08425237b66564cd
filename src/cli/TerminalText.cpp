// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminalText.h"

#include "Utf8.h"

#include <cstdint>
#include <utility>

namespace korvane::cli {
namespace {

void appendHex(std::string& out, const char* prefix, unsigned value, int digits)
{
    static constexpr char Digits[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += Digits[(value >> shift) & 0xF];
}

// Tab, LF and CR get named escapes; every other byte sent here (other C0 controls and DEL) becomes
// \xNN, so ESC is "\x1b" and DEL is "\x7f".
void appendControl(std::string& out, unsigned char c)
{
    switch (c) {
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        appendHex(out, "\\x", c, 2);
    }
}

// Code points in these ranges take two columns, including the supplementary ideograph planes
// 0x20000–0x3FFFD; everything else counts as one.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF)
        || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The length and columns of the character at text[i]; a byte that is not UTF-8 counts alone.
std::pair<std::size_t, std::size_t> characterAt(std::string_view text, std::size_t i)
{
    char32_t c = 0;
    const int length = utf8::decode(reinterpret_cast<const std::uint8_t*>(text.data()) + i, text.size() - i, c);
    if (length <= 0)
        return {1, 1};
    return {static_cast<std::size_t>(length), isWide(c) ? 2 : 1};
}

} // namespace

// Invalid bytes add one column each, as characterAt counts them alone.
std::size_t displayColumns(std::string_view text)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto [length, width] = characterAt(text, i);
        columns += width;
        i += length;
    }
    return columns;
}

std::string lastColumns(std::string_view text, std::size_t columns)
{
    constexpr std::string_view Ellipsis = "…";
    if (displayColumns(text) <= columns)
        return std::string(text);
    // Zero columns give an empty string, not even the ellipsis.
    if (columns == 0)
        return {};
    // Characters from the start are dropped until the rest fits after the ellipsis.
    std::size_t left = displayColumns(text) + 1;
    std::size_t i = 0;
    while (i < text.size() && left > columns) {
        const auto [length, width] = characterAt(text, i);
        left -= width;
        i += length;
    }
    return std::string(Ellipsis) + std::string(text.substr(i));
}

std::string terminalText(std::string_view text, LineBreaks lineBreaks)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::uint8_t c = bytes[i];
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (c == '\r' && lineBreaks == LineBreaks::FromCR) {
            out += '\n';
            i += i + 1 < text.size() && bytes[i + 1] == '\n' ? 2 : 1;
        } else if (c < 0x80) {
            appendControl(out, c);
            ++i;
        } else {
            char32_t ch = 0;
            const int length = utf8::decode(bytes + i, text.size() - i, ch);
            if (length <= 0) { // invalid, or cut short by the end of the text
                appendHex(out, "\\x", c, 2);
                ++i;
            } else if (ch < 0xA0) { // C1 controls: some terminals take U+009B as the start of a sequence
                appendHex(out, "\\u", static_cast<unsigned>(ch), 4);
                i += static_cast<std::size_t>(length);
            } else {
                // The original bytes of a valid character from U+00A0 up are copied unchanged.
                out.append(text.substr(i, static_cast<std::size_t>(length)));
                i += static_cast<std::size_t>(length);
            }
        }
    }
    return out;
}

} // namespace korvane::cli
