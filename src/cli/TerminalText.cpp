// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminalText.h"

#include "Utf8.h"

#include <cstdint>

namespace korvane::cli {
namespace {

void appendHex(std::string& out, const char* prefix, unsigned value, int digits)
{
    static constexpr char Digits[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += Digits[(value >> shift) & 0xF];
}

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

} // namespace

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
                out.append(text.substr(i, static_cast<std::size_t>(length)));
                i += static_cast<std::size_t>(length);
            }
        }
    }
    return out;
}

} // namespace korvane::cli
