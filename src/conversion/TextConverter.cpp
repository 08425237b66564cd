// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextConverter.h"

#include "ConversionTables.h"
#include "MappedTables.h"
#include "UnicodeConversion.h"
#include "Utf8.h"

#include <cstring>

namespace korvane {

TextConverter::TextConverter(Direction direction, EncodingClass encodingClass, const MappedTables* tables)
    : m_direction(direction), m_class(encodingClass), m_mappedTables(tables)
{
}

void TextConverter::lookUpTables()
{
    if (m_mappedTables) {
        if (isUnicode(m_class))
            m_map = &m_mappedTables->characterMap();
        else
            m_table = &m_mappedTables->pairTable(m_class);
        return;
    }
    switch (m_class) {
    case EncodingClass::Strict:
    case EncodingClass::Undecodable:
        m_table = &textPairTable(m_direction);
        break;
    case EncodingClass::Wider:
        m_table = &widerPairTable(m_direction);
        break;
    case EncodingClass::Utf8:
    case EncodingClass::Utf16LE:
    case EncodingClass::Utf16BE:
        m_map = &CharacterMap::forDirection(m_direction);
        break;
    }
}

std::size_t TextConverter::maxOutputSize(std::size_t inSize) const
{
    return m_class == EncodingClass::Utf8 ? (inSize + 3) * 3 / 2 : inSize + 1; // UTF-16: unit for unit
}

void TextConverter::invalidAt(std::uint64_t offset)
{
    if (m_firstInvalid == NoOffset && m_class != EncodingClass::Undecodable)
        m_firstInvalid = offset;
}

std::size_t TextConverter::convert(std::string_view in, char* out)
{
    if (in.empty())
        return 0;
    if (!m_table && !m_map)
        lookUpTables();
    const auto* src = reinterpret_cast<const std::uint8_t*>(in.data());
    auto* dst = reinterpret_cast<std::uint8_t*>(out);
    if (m_table)
        return convertLegacy(src, in.size(), dst);
    return isUtf16(m_class) ? convertUtf16(src, in.size(), dst) : convertUtf8(src, in.size(), dst);
}

std::size_t TextConverter::convertLegacy(const std::uint8_t* in, std::size_t n, std::uint8_t* out)
{
    std::size_t written = 0;
    std::size_t start = 0;
    const std::uint64_t base = m_consumed; // offset of in[0]
    if (m_heldSize != 0) { // a lead held back from the last block
        const std::uint8_t lead = m_held[0];
        m_heldSize = 0;
        if (in[0] >= m_table->minTrail) {
            const std::uint8_t pair[2] = {lead, in[0]};
            kernel::Tally tally;
            kernel::convertRun(*m_table, pair, 2, out, false, &tally);
            m_fills += tally.fills;
            if (tally.firstInvalid != kernel::NoPosition)
                invalidAt(base - 1);
            written = 2;
            start = 1;
        } else {
            invalidAt(base - 1); // a high byte in no pair
            out[written++] = lead;
        }
    }
    kernel::Tally tally;
    const std::size_t done = kernel::convertRun(*m_table, in + start, n - start, out + written, true, &tally);
    m_fills += tally.fills;
    if (tally.firstInvalid != kernel::NoPosition)
        invalidAt(base + start + tally.firstInvalid);
    written += done;
    if (start + done < n)
        m_held[m_heldSize++] = in[n - 1];
    m_consumed += n;
    return written;
}

std::size_t TextConverter::convertUtf8(const std::uint8_t* in, std::size_t n, std::uint8_t* out)
{
    const std::uint64_t base = m_consumed;
    m_consumed += n;
    std::size_t written = 0;
    std::size_t i = 0;
    const auto putCharacter = [&](char32_t ch) { written += utf8::encode((*m_map)(ch), out + written); };

    if (m_heldSize != 0) { // a character cut by the last block's end: complete it
        char32_t ch = 0;
        const int length = utf8::completeHeld(m_held, m_heldSize, in, n, ch);
        if (length == utf8::Incomplete)
            return 0;
        if (length == utf8::Invalid) {
            // The held bytes were a valid start that this block does not continue: each of
            // them is copied as it stands.
            invalidAt(base - m_heldSize);
            std::memcpy(out, m_held, m_heldSize);
            written = m_heldSize;
        } else {
            putCharacter(ch);
            i = static_cast<std::size_t>(length) - m_heldSize;
        }
        m_heldSize = 0;
    }

    while (i < n) {
        const std::size_t ascii = utf8::asciiRun(in + i, n - i);
        std::memcpy(out + written, in + i, ascii);
        written += ascii;
        i += ascii;
        while (i < n && in[i] >= 0x80) {
            // Most Chinese characters: three bytes that need no range check past the lead's.
            if (in[i] >= 0xE1 && in[i] <= 0xEC && i + 2 < n && (in[i + 1] & 0xC0) == 0x80 && (in[i + 2] & 0xC0) == 0x80) {
                putCharacter(static_cast<char32_t>((in[i] & 0x0F) << 12 | (in[i + 1] & 0x3F) << 6 | (in[i + 2] & 0x3F)));
                i += 3;
                continue;
            }
            char32_t ch = 0;
            const int length = utf8::decode(in + i, n - i, ch);
            if (length > 0) {
                putCharacter(ch);
                i += static_cast<std::size_t>(length);
            } else if (length == utf8::Incomplete) {
                m_heldSize = n - i;
                std::memcpy(m_held, in + i, m_heldSize);
                i = n;
            } else {
                invalidAt(base + i);
                out[written++] = in[i++];
            }
        }
    }
    return written;
}

// Unit by unit: a surrogate is in neither chart, so the halves of a character outside the BMP,
// and a lone half, stay as they are.
std::size_t TextConverter::convertUtf16(const std::uint8_t* in, std::size_t n, std::uint8_t* out)
{
    const bool little = m_class == EncodingClass::Utf16LE;
    m_consumed += n;
    std::size_t written = 0;
    const auto put = [&](std::uint8_t first, std::uint8_t second) {
        const auto unit = static_cast<char16_t>(little ? second << 8 | first : first << 8 | second);
        const auto mapped = static_cast<char16_t>((*m_map)(unit));
        out[written++] = static_cast<std::uint8_t>(little ? mapped : mapped >> 8);
        out[written++] = static_cast<std::uint8_t>(little ? mapped >> 8 : mapped);
    };
    std::size_t i = 0;
    if (m_heldSize != 0) { // the first byte of a unit cut by the last block's end
        put(m_held[0], in[0]);
        m_heldSize = 0;
        i = 1;
    }
    for (; i + 1 < n; i += 2)
        put(in[i], in[i + 1]);
    if (i < n)
        m_held[m_heldSize++] = in[i];
    return written;
}

std::size_t TextConverter::finish(char* out)
{
    const std::size_t held = m_heldSize;
    if (held != 0) {
        if (!isUtf16(m_class)) // a damaged UTF-16 text's odd last byte is kept, as every lone unit
            invalidAt(m_consumed - held); // a character the text's end cut short
        std::memcpy(out, m_held, held);
        m_heldSize = 0;
    }
    return held;
}

} // namespace korvane
