// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The classes a text falls into for a conversion direction, and what "strict" means.
//
// Strict (GB2312 for GB->BIG5, BIG5 for BIG5->GB): every byte is ASCII (0x00-0x7F) or belongs to
//   a double-byte code that the source chart assigns to a character (StrictChart.h: the
//   GB2312 or BIG5 chart of glibc's iconv, which the code tables were built from, without the
//   user-defined codes, such as BIG5 C6 A1-C8 FE). In such a text the converter's pair test
//   (lead >= 0xA1, trail >= 0xA1 for GB or >= 0x40 for BIG5) finds exactly the text's
//   characters, so the byte-pair conversion through the tables is a character-by-character
//   conversion. Pure ASCII text is strict; so is text that is also valid UTF-8.
// Wider: valid, but not strict, in the wider legacy encoding: GBK (glibc's GBK, which is
//   CP936's double-byte repertoire) for GB; Big5 with the CP950 and Big5-HKSCS codes for BIG5.
// Utf8: not strict, and valid UTF-8 (no overlong forms, surrogates or code points past
//   U+10FFFF). A text valid both as UTF-8 and in the wider encoding counts as UTF-8: UTF-8 is
//   far too regular for legacy text to pass it by chance, while UTF-8 Chinese is often also a
//   valid run of GBK codes.
// Utf16LE, Utf16BE: UTF-16 text that starts with its byte order mark (FF FE, FE FF), converted
//   unit by unit and written back in the same byte order, its mark kept.
// Undecodable: none of these.

namespace korvane {

enum class EncodingClass { Strict, Wider, Utf8, Undecodable, Utf16LE, Utf16BE };

constexpr bool isUtf16(EncodingClass encodingClass)
{
    return encodingClass == EncodingClass::Utf16LE || encodingClass == EncodingClass::Utf16BE;
}
// Whether the class's characters are Unicode ones (converted through the Unicode path).
constexpr bool isUnicode(EncodingClass encodingClass)
{
    return encodingClass == EncodingClass::Utf8 || isUtf16(encodingClass);
}

} // namespace korvane
