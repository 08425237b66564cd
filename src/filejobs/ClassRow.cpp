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
    RowResult row{texts::Converted, icons::Ok2};
    switch (converted.encodingClass) {
    case EncodingClass::Strict:
        break;
    case EncodingClass::Undecodable:
        row = classRow(texts::ConvertedByBytes, icons::Ok2, converted, direction);
        break;
    case EncodingClass::Wider:
    case EncodingClass::Utf8:
    case EncodingClass::Utf16LE:
    case EncodingClass::Utf16BE:
        row.text = texts::inEncoding(texts::Converted, classEncodingName(converted.encodingClass, direction));
        break;
    }
    // Every fill code written is told: a character the target encoding lacks.
    if (converted.fills == 0)
        return row;
    return {row.text + ", " + texts::filled(converted.fills, targetName(direction)), icons::Exclem};
}

std::string classEncodingName(EncodingClass encodingClass, Direction direction)
{
    switch (encodingClass) {
    case EncodingClass::Wider:
        return widerName(direction);
    case EncodingClass::Utf8:
        return "UTF-8";
    case EncodingClass::Utf16LE:
        return "UTF-16LE";
    case EncodingClass::Utf16BE:
        return "UTF-16BE";
    case EncodingClass::Strict:
    case EncodingClass::Undecodable:
        break;
    }
    return strictName(direction);
}

} // namespace korvane
