// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ValueConversion: how one run of the database job converts a stored value, by the job's
// JobConversion (direction, table or phrase mode, the user's mappings), in each form a value
// reaches the job:
//   text the driver hands over as a QString;
//   text read as its UTF-8 bytes (SQLite TEXT, MariaDB values read as bytes);
//   legacy bytes: raw GB2312 or BIG5 stored where the engine expects other text (SQLite TEXT
//     that is not UTF-8, MariaDB latin1 and binary columns), converted as strict text of the
//     direction's source encoding, and only when they are that.
// Every dialect converts through one of these, so the in-engine SQLite function and the
// set-based writes of the servers give the same result in either mode. Nothing here ever
// repairs a value: a value that is not what its form promises is refused, so that the job
// leaves it as it was.
//
// Keeps buffers from value to value: one per job, used on the job's thread.

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

enum class Direction; // clsGB2BIG.h
class JobConversion;
class UserMappings;
class ValueConverter;

class ValueConversion {
public:
    // Without a JobConversion no value changes; a value must still be what its form promises.
    // `conversion` and `mappings` (the user's mappings it was made with), when given, must
    // outlive this.
    explicit ValueConversion(const JobConversion* conversion = nullptr, const UserMappings* mappings = nullptr);
    ~ValueConversion();
    ValueConversion(const ValueConversion&) = delete;
    ValueConversion& operator=(const ValueConversion&) = delete;

    std::optional<Direction> direction() const;
    // Whether text of ASCII characters alone always stays as it is (only a user's phrase with
    // an ASCII key changes it).
    bool leavesAscii() const { return m_leavesAscii; }

    // The text converted; an empty text stays an empty (not a null) text.
    QString convertText(const QString& text);

    // A JSON text with its string values converted and everything else as it was: keys are
    // names that programs look up and are never converted. A string written with \u escapes
    // is decoded before it is converted and, when it changes, written back as plain
    // characters (escaping what JSON needs escaped). No value when the text is not JSON.
    std::optional<QString> convertJson(const QString& json);

    // Converts well-formed UTF-8 into `out` (UTF-8 again). False, `out` undefined, when the
    // bytes are not well-formed UTF-8: a stray or missing continuation byte, an overlong form, a
    // surrogate, a code point past U+10FFFF, a character cut at the end.
    bool convertUtf8(std::string_view bytes, std::string& out);

    // Converts legacy bytes into `out`. False when the bytes are not strict text of the
    // direction's source encoding, or there is no direction: such a value is never touched.
    bool convertLegacyBytes(std::string_view bytes, std::string& out) const;

    // "GB2312" or "BIG5", the direction's source encoding (for messages); "GB2312/BIG5"
    // without a direction.
    QString sourceEncodingName() const;

private:
    const JobConversion* m_conversion;
    std::unique_ptr<ValueConverter> m_values;
    bool m_leavesAscii = true;
};

} // namespace korvane
