// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassRow.h"

#include "JobTexts.h"

#include "EncodingDetector.h"

namespace korvane {

RowResult classRow(std::string done, std::string icon, const ContentResult& found, Direction family)
{
    // Only a file in no class changes the row: the reason and its line are appended to `done`, and
    // the icon becomes Exclem whatever `icon` was.
    if (found.encodingClass == EncodingClass::Undecodable) {
        // A file the detector looked at is reported as being in no encoding; an unchecked one is
        // named by the strict encoding of `family` it failed.
        const std::string why = found.detected ? texts::inNoEncodingAt(found.firstNonStrictLine)
                                               : texts::notValidAt(strictName(family), found.firstNonStrictLine);
        return {done + ", " + why, icons::Exclem};
    }
    return {std::move(done), std::move(icon)};
}

RowResult convertedRow(const ContentResult& converted, Direction direction)
{
    // This default is kept for a strict file; inTarget replaces it, whatever the class.
    RowResult row{texts::Converted, icons::Ok2};
    if (converted.inTarget) {
        row = {texts::alreadyIn(direction == Direction::GBToBig ? "BIG5" : "GB"), icons::Ok};
    } else {
        switch (converted.encodingClass) {
        case EncodingClass::Strict:
            break;
        case EncodingClass::Undecodable:
            // classRow keeps the Ok2 icon passed here only in theory: an Undecodable class always
            // swaps it for Exclem.
            row = classRow(texts::ConvertedByBytes, icons::Ok2, converted, direction);
            break;
        case EncodingClass::Wider:
        case EncodingClass::Utf8:
        case EncodingClass::Utf16LE:
        case EncodingClass::Utf16BE:
            // The detected encoding's own name is preferred; without detection, the class and
            // direction name it.
            row.text = texts::inEncoding(texts::Converted, converted.detected ? std::string(encodingName(converted.encoding))
                                                                               : classEncodingName(converted.encodingClass, direction));
            break;
        }
    }
    // Every fill code written is told: a character the target encoding lacks.
    if (converted.fills > 0)
        row = {row.text + ", " + texts::filled(converted.fills, targetName(direction)), icons::Exclem};
    // Each flag appends to the text built so far, in this order, so a file with fills and unsure
    // ends with both remarks and one Exclem icon.
    if (converted.keptInvalid)
        row = {row.text + ", " + texts::FourByteKept, icons::Exclem};
    if (converted.unsure)
        row = {row.text + ", " + texts::Unsure, icons::Exclem};
    return row;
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
    // Strict and Undecodable both reach this point, so a text in no class is named by the strict
    // encoding.
    return strictName(direction);
}

} // namespace korvane
