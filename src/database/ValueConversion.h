#pragma once
// How one stored value is converted in the job's direction (1 GB->BIG5, 2 BIG5->GB, anything else
// leaves it unchanged), in each form a value reaches the job:
//   text the driver hands over as a QString;
//   text read as its UTF-8 bytes (SQLite TEXT, MariaDB values read as bytes);
//   legacy bytes: raw GB2312 or BIG5 stored where the engine expects other text (SQLite TEXT
//     that is not UTF-8, MariaDB latin1 and binary columns), converted byte for byte by clsGB2BIG
//     and only when they are strict text of the direction's source encoding.
// Nothing here ever repairs a value: a value that is not what its form promises is refused, so
// that the job leaves it as it was.

#include <QString>

#include <string>
#include <string_view>

namespace korvane {

// The text converted character by character; an empty text stays an empty (not a null) text.
QString convertText(int way, const QString& text);

// Converts well-formed UTF-8 into `out` (UTF-8 again). False, `out` undefined, when the bytes
// are not well-formed UTF-8: a stray or missing continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a character cut at the end.
bool convertUtf8(int way, std::string_view bytes, std::string& out);

// Converts legacy bytes into `out`, which then has as many bytes. False when the bytes are not
// strict text of the direction's source encoding (isStrictText), or way is no direction: such
// a value is never touched.
bool convertLegacyBytes(int way, std::string_view bytes, std::string& out);

// "GB2312" for way 1, "BIG5" for way 2 (for messages); "GB2312/BIG5" otherwise.
QString sourceEncodingName(int way);

} // namespace korvane
