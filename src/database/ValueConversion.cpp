#include "ValueConversion.h"

#include "TextClassifier.h"
#include "TextConverter.h"
#include "UnicodeConversion.h"
#include "Utf8.h"

#include <optional>

namespace korvane {
namespace {

std::optional<Direction> directionOf(int way)
{
    if (way == 1)
        return Direction::GBToBig;
    if (way == 2)
        return Direction::BigToGB;
    return std::nullopt;
}

} // namespace

QString convertText(int way, const QString& text)
{
    const std::u16string converted =
        convertUnicode(way, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    // An empty result must stay an empty text: some drivers bind a null QString as Null.
    if (converted.empty())
        return QStringLiteral("");
    return QString::fromStdU16String(converted);
}

bool convertUtf8(int way, std::string_view bytes, std::string& out)
{
    const std::optional<Direction> direction = directionOf(way);
    if (!direction) {
        // Nothing to convert; the value must still be text.
        thread_local std::u32string scratch;
        scratch.clear();
        out.assign(bytes);
        return decodeUtf8(bytes, scratch);
    }
    TextConverter converter(*direction, EncodingClass::Utf8);
    out.resize(converter.maxOutputSize(bytes.size()));
    std::size_t written = converter.convert(bytes, out.data());
    written += converter.finish(out.data() + written);
    out.resize(written);
    return converter.valid();
}

bool convertLegacyBytes(int way, std::string_view bytes, std::string& out)
{
    const std::optional<Direction> direction = directionOf(way);
    if (!direction || !isStrictText(*direction, bytes))
        return false;
    out.resize(bytes.size());
    clsGB2BIG::convert(*direction, bytes, out.data());
    return true;
}

QString sourceEncodingName(int way)
{
    switch (way) {
    case 1:
        return QStringLiteral("GB2312");
    case 2:
        return QStringLiteral("BIG5");
    default:
        return QStringLiteral("GB2312/BIG5");
    }
}

} // namespace korvane
