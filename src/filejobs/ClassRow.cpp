// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassRow.h"

#include "JobTexts.h"

namespace korvane {

RowResult classRow(std::string done, std::string icon, const ContentResult& found, Direction family)
{
    if (found.encodingClass == EncodingClass::Undecodable)
        return {done + ", " + texts::notValidAt(strictName(family), found.firstNonStrictLine), icons::Exclem};
    return {std::move(done), std::move(icon)};
}

RowResult convertedRow(const ContentResult& converted, Direction direction)
{
    std::string done = texts::Converted;
    switch (converted.encodingClass) {
    case EncodingClass::Wider:
        done = texts::inEncoding(texts::Converted, widerName(direction));
        break;
    case EncodingClass::Utf8:
        return {texts::inEncoding(texts::Converted, "UTF-8"), icons::Ok2};
    case EncodingClass::Undecodable:
        return classRow(texts::ConvertedByBytes, icons::Ok2, converted, direction);
    case EncodingClass::Strict:
        break;
    }
    // Wider text, and in phrase mode strict text too, may hold characters the target lacks.
    if (converted.fills == 0)
        return {done, icons::Ok2};
    return {done + ", " + texts::filled(converted.fills, targetName(direction)), icons::Exclem};
}

} // namespace korvane
