// SPDX-License-Identifier: GPL-3.0-or-later
#include "ValueConversion.h"

#include "JobConversion.h"
#include "TextClassifier.h"
#include "UserMappings.h"
#include "Utf8.h"

namespace korvane {

ValueConversion::ValueConversion(const JobConversion* conversion, const UserMappings* mappings)
    : m_conversion(conversion)
    , m_values(conversion ? std::make_unique<ValueConverter>(*conversion) : nullptr)
{
    if (conversion && conversion->mode() == ConversionMode::Phrases) {
        m_leavesAscii = !shippedPhraseTable(conversion->direction()).hasAsciiKey()
            && !(mappings && mappings->table(conversion->direction()).hasAsciiKey());
    }
}

ValueConversion::~ValueConversion() = default;

std::optional<Direction> ValueConversion::direction() const
{
    return m_conversion ? std::optional<Direction>(m_conversion->direction()) : std::nullopt;
}

QString ValueConversion::convertText(const QString& text)
{
    if (!m_values)
        return text.isNull() ? QStringLiteral("") : text;
    const std::u16string_view converted =
        m_values->convert(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    // An empty result must stay an empty text: some drivers bind a null QString as Null.
    if (converted.empty())
        return QStringLiteral("");
    return QString(reinterpret_cast<const QChar*>(converted.data()), qsizetype(converted.size()));
}

bool ValueConversion::convertUtf8(std::string_view bytes, std::string& out)
{
    if (m_values)
        return m_values->convertUtf8(bytes, out);
    // Nothing to convert; the value must still be text.
    thread_local std::u32string scratch;
    scratch.clear();
    out.assign(bytes);
    return decodeUtf8(bytes, scratch);
}

bool ValueConversion::convertLegacyBytes(std::string_view bytes, std::string& out) const
{
    if (!m_conversion || !isStrictText(m_conversion->direction(), bytes))
        return false;
    const std::unique_ptr<BlockConverter> converter = m_conversion->converterFor(EncodingClass::Strict);
    out.resize(converter->maxOutputSize(bytes.size()) + converter->maxOutputSize(0));
    std::size_t written = converter->convert(bytes, out.data());
    written += converter->finish(out.data() + written);
    out.resize(written);
    return converter->valid();
}

QString ValueConversion::sourceEncodingName() const
{
    if (!m_conversion)
        return QStringLiteral("GB2312/BIG5");
    return m_conversion->direction() == Direction::GBToBig ? QStringLiteral("GB2312") : QStringLiteral("BIG5");
}

} // namespace korvane
