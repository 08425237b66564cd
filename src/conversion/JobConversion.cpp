// SPDX-License-Identifier: GPL-3.0-or-later
#include "JobConversion.h"

#include "PhraseTextConverter.h"
#include "TextConverter.h"
#include "UnicodeConversion.h"
#include "UserMappings.h"
#include "Utf8.h"

#include <cstring>

namespace korvane {

JobConversion::JobConversion(Direction direction, ConversionMode mode, const UserMappings* mappings)
    : m_direction(direction), m_mode(mode), m_mappingCount(mappings ? mappings->count(direction) : 0)
{
    if (mappings && !mappings->characterMappings(direction).empty()) {
        auto tables = std::make_unique<MappedTables>(direction, mappings->characterMappings(direction));
        if (!tables->applied().empty())
            m_tables = std::move(tables);
    }
    if (mode == ConversionMode::Phrases)
        m_phrases.emplace(direction, mappings);
}

JobConversion::~JobConversion() = default;

std::unique_ptr<BlockConverter> JobConversion::converterFor(EncodingClass encodingClass) const
{
    if (m_phrases && encodingClass != EncodingClass::Undecodable)
        return std::make_unique<PhraseTextConverter>(m_direction, encodingClass, *m_phrases);
    return std::make_unique<TextConverter>(m_direction, encodingClass, m_tables.get());
}

std::size_t JobConversion::mappingsApplied() const
{
    if (m_mode == ConversionMode::Phrases)
        return m_mappingCount;
    return m_tables ? m_tables->applied().size() : 0;
}

std::size_t JobConversion::mappingsLeftOut() const
{
    return m_mappingCount - mappingsApplied();
}

ValueConverter::ValueConverter(const JobConversion& conversion) : m_conversion(conversion)
{
    if (conversion.m_phrases)
        return;
    const CharacterMap& map =
        conversion.m_tables ? conversion.m_tables->characterMap() : CharacterMap::forDirection(conversion.m_direction);
    // Surrogates are no characters: a pair passes through whole, and so does a lone one.
    const auto stays = [&map](char32_t first, char32_t last) {
        for (char32_t c = first; c <= last; ++c) {
            if (map(c) != c)
                return false;
        }
        return true;
    };
    if (stays(0, 0x7F) && stays(0xD800, 0xDFFF))
        m_map = &map;
}

void ValueConverter::convertText()
{
    if (m_conversion.m_phrases) {
        m_converted.clear();
        m_conversion.m_phrases->convert(m_text, m_converted);
        return;
    }
    const CharacterMap& map = m_conversion.m_tables ? m_conversion.m_tables->characterMap()
                                                    : CharacterMap::forDirection(m_conversion.m_direction);
    m_converted.resize(m_text.size());
    for (std::size_t i = 0; i < m_text.size(); ++i)
        m_converted[i] = map(m_text[i]);
}

std::u16string_view ValueConverter::convert(std::u16string_view value)
{
    if (m_map) {
        // Table mode maps BMP characters one for one and leaves the units of a surrogate pair.
        m_units.resize(value.size());
        for (std::size_t i = 0; i < value.size(); ++i)
            m_units[i] = static_cast<char16_t>((*m_map)(value[i]));
        return m_units;
    }
    // Surrogate pairs are joined so that characters outside the BMP reach the dictionaries
    // whole; an unpaired surrogate goes through as the value it is, which no key holds.
    m_text.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char16_t unit = value[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF) {
            m_text.push_back(0x10000 + (char32_t(unit - 0xD800) << 10) + (value[i + 1] - 0xDC00));
            ++i;
        } else {
            m_text.push_back(unit);
        }
    }
    convertText();
    m_units.clear();
    for (const char32_t c : m_converted) {
        if (c < 0x10000) {
            m_units.push_back(static_cast<char16_t>(c));
        } else {
            m_units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            m_units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return m_units;
}

bool ValueConverter::convertUtf8(std::string_view value, std::string& out)
{
    if (m_map)
        return convertUtf8ByMap(value, out);
    m_text.clear();
    if (!decodeUtf8(value, m_text))
        return false;
    convertText();
    out.clear();
    encodeUtf8(m_converted, out);
    return true;
}

// One character for one: ASCII runs are copied, every other character replaced by its
// counterpart. The result is built aside, so that `out` stays as it was when the value turns
// out not to be UTF-8.
bool ValueConverter::convertUtf8ByMap(std::string_view value, std::string& out)
{
    const CharacterMap& map = *m_map;
    // Counterparts are BMP characters of at most three bytes, so only a two-byte character can
    // grow, by one byte; ASCII stays and four-byte characters have no counterpart.
    m_bytes.resize(value.size() + value.size() / 2 + 1);
    const auto* p = reinterpret_cast<const std::uint8_t*>(value.data());
    const auto* const end = p + value.size();
    auto* const begin = reinterpret_cast<std::uint8_t*>(m_bytes.data());
    auto* w = begin;
    while (p < end) {
        const std::size_t ascii = utf8::asciiRun(p, static_cast<std::size_t>(end - p));
        std::memcpy(w, p, ascii);
        w += ascii;
        p += ascii;
        while (p < end && *p >= 0x80) {
            char32_t ch = 0;
            const int length = utf8::decode(p, static_cast<std::size_t>(end - p), ch);
            if (length <= 0)
                return false;
            w += utf8::encode(map(ch), w);
            p += length;
        }
    }
    m_bytes.resize(static_cast<std::size_t>(w - begin));
    out.swap(m_bytes);
    return true;
}

} // namespace korvane
