#include "JobConversion.h"

#include "PhraseTextConverter.h"
#include "TextConverter.h"
#include "UnicodeConversion.h"
#include "UserMappings.h"
#include "Utf8.h"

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
    m_text.clear();
    if (!decodeUtf8(value, m_text))
        return false;
    convertText();
    out.clear();
    encodeUtf8(m_converted, out);
    return true;
}

} // namespace korvane
