// SPDX-License-Identifier: GPL-3.0-or-later
#include "ValueConversion.h"

#include "JobConversion.h"
#include "TextClassifier.h"
#include "UserMappings.h"
#include "Utf8.h"

namespace korvane {

// m_values exists only with a conversion. m_leavesAscii stays true except in phrase mode, where it
// becomes false when the shipped phrase table or the user's table for the direction has an ASCII
// key.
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
    // Without a converter the text comes back as it is, except that a null QString becomes an
    // empty one.
    if (!m_values)
        return text.isNull() ? QStringLiteral("") : text;
    // The QString's UTF-16 units are viewed in place as a u16string_view, and the converted view
    // is copied into the returned QString.
    const std::u16string_view converted =
        m_values->convert(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    // An empty result must stay an empty text: some drivers bind a null QString as Null.
    if (converted.empty())
        return QStringLiteral("");
    return QString(reinterpret_cast<const QChar*>(converted.data()), qsizetype(converted.size()));
}

namespace {

// A hex digit's value in either case; -1 for any other character.
int hexDigit(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The string token that starts at json[at] (a quote): its decoded text, and where it ends (past
// its closing quote). No value when it is not a well-formed JSON string.
std::optional<QString> decodeString(const QString& json, qsizetype& at)
{
    QString text;
    // Starts past the opening quote; the string ends at the first quote not taken by an escape.
    for (qsizetype i = at + 1; i < json.size(); ++i) {
        const QChar ch = json[i];
        if (ch == u'"') {
            at = i + 1;
            return text;
        }
        // A raw control character inside a string makes the token ill-formed.
        if (ch.unicode() < 0x20)
            return std::nullopt;
        if (ch != u'\\') {
            text += ch;
            continue;
        }
        // A backslash as the last character leaves the escape unfinished.
        if (++i == json.size())
            return std::nullopt;
        switch (json[i].unicode()) {
        case u'"': text += u'"'; break;
        case u'\\': text += u'\\'; break;
        case u'/': text += u'/'; break;
        case u'b': text += u'\b'; break;
        case u'f': text += u'\f'; break;
        case u'n': text += u'\n'; break;
        case u'r': text += u'\r'; break;
        case u't': text += u'\t'; break;
        case u'u': {
            if (i + 4 >= json.size())
                return std::nullopt;
            int unit = 0;
            for (int k = 1; k <= 4; ++k) {
                const int digit = hexDigit(json[i + k]);
                if (digit < 0)
                    return std::nullopt;
                unit = unit * 16 + digit;
            }
            text += QChar(char16_t(unit));
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // The text ended before the closing quote.
    return std::nullopt;
}

// A string token for text: what JSON requires escaped is escaped, a surrogate without its pair
// too (it has no UTF-8 form), all else is written as it is.
void appendString(QString& out, const QString& text)
{
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A high surrogate counts as paired when a low one follows; a low one counts as paired
        // when a high one precedes it. Any other character counts as paired.
        const bool paired = ch.isHighSurrogate() ? i + 1 < text.size() && text[i + 1].isLowSurrogate()
                          : ch.isLowSurrogate()  ? i > 0 && text[i - 1].isHighSurrogate()
                                                 : true;
        if (ch == u'"' || ch == u'\\') {
            out += u'\\';
            out += ch;
        } else if (ch == u'\n') {
            out += QStringLiteral("\\n");
        } else if (ch == u'\r') {
            out += QStringLiteral("\\r");
        } else if (ch == u'\t') {
            out += QStringLiteral("\\t");
        } else if (ch.unicode() < 0x20 || !paired) {
            out += QStringLiteral("\\u%1").arg(int(ch.unicode()), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += u'"';
}

} // namespace

std::optional<QString> ValueConversion::convertJson(const QString& json)
{
    QString out;
    out.reserve(json.size());
    qsizetype at = 0;
    // Everything outside strings is copied character by character. Each string token is decoded,
    // converted unless it is a key, and appended.
    while (at < json.size()) {
        if (json[at] != u'"') {
            // Structure, numbers, literals and spaces stay as they are; a stray character is
            // left for the engine, which checked the text when it was stored.
            out += json[at++];
            continue;
        }
        const qsizetype start = at;
        const std::optional<QString> text = decodeString(json, at);
        if (!text)
            return std::nullopt;
        qsizetype next = at;
        while (next < json.size() && json[next].isSpace())
            ++next;
        // A string followed by a colon, after any white space, is a key.
        const bool key = next < json.size() && json[next] == u':';
        const QString converted = key ? *text : convertText(*text);
        // An unchanged string is copied as its original token, escapes and all. Only a changed
        // string is re-encoded by appendString.
        if (converted == *text)
            out += QStringView(json).mid(start, at - start);
        else
            appendString(out, converted);
    }
    return out;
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
    // Returns before out is touched.
    if (!m_conversion || !isStrictText(m_conversion->direction(), bytes))
        return false;
    const std::unique_ptr<BlockConverter> converter = m_conversion->converterFor(EncodingClass::Strict);
    // Sized for convert's output on these bytes plus maxOutputSize(0) more for what finish writes
    // after it.
    out.resize(converter->maxOutputSize(bytes.size()) + converter->maxOutputSize(0));
    std::size_t written = converter->convert(bytes, out.data());
    written += converter->finish(out.data() + written);
    out.resize(written);
    // valid() decides the result; out keeps the written bytes either way.
    return converter->valid();
}

QString ValueConversion::sourceEncodingName() const
{
    if (!m_conversion)
        return QStringLiteral("GB2312/BIG5");
    // GBToBig reads GB2312; any other direction reads BIG5.
    return m_conversion->direction() == Direction::GBToBig ? QStringLiteral("GB2312") : QStringLiteral("BIG5");
}

} // namespace korvane
