#include "ClassRow.h"

#include "JobTexts.h"

namespace korvane {

RowResult classRow(std::string done, std::string icon, const ContentResult& found, Direction family)
{
    if (found.encodingClass == EncodingClass::Undecodable)
        return {done + ", " + texts::notValidAt(strictName(family), found.firstNonStrictLine), "exclem"};
    return {std::move(done), std::move(icon)};
}

RowResult convertedRow(const ContentResult& converted, Direction direction)
{
    switch (converted.encodingClass) {
    case EncodingClass::Wider: {
        const std::string done = texts::inEncoding(texts::Converted, widerName(direction));
        if (converted.fills == 0)
            return {done, "ok2"};
        return {done + ", " + texts::filled(converted.fills, targetName(direction)), "exclem"};
    }
    case EncodingClass::Utf8:
        return {texts::inEncoding(texts::Converted, "UTF-8"), "ok2"};
    case EncodingClass::Undecodable:
        return classRow(texts::ConvertedByBytes, "ok2", converted, direction);
    case EncodingClass::Strict:
        break;
    }
    return {texts::Converted, "ok2"};
}

} // namespace korvane
