// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JobConversion: how one job converts, chosen once by the front end: the direction, table or
// phrase mode, and the user's mappings. It owns what that needs (the phrase converter, or the
// tables with the user's characters patched in) and hands out the converters:
//   converterFor(class)  a BlockConverter for one text of that encoding class (files, the
//                        console filter, legacy bytes in a database)
//   ValueConverter       Unicode values, one after another (the database job's fields)
//
// Table mode: TextConverter, and CharacterMap for values, exactly as without a JobConversion,
//   unless some of the user's one-character mappings apply in table mode (MappedTables.h);
//   then the same converters run on the patched tables.
// Phrase mode: PhraseTextConverter for Strict, Wider and Utf8 text, PhraseConverter for values,
//   the user's mappings matched with the dictionary, winning a tie. Undecodable text has no
//   characters to segment: it is converted byte-wise through the tables, as in table mode.
//
// Read-only once made: converters and value converters may be made and used by several threads.

#include "BlockConverter.h"
#include "MappedTables.h"
#include "PhraseConverter.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class CharacterMap;
class UserMappings;

enum class ConversionMode { Tables, Phrases };

class JobConversion {
public:
    // `mappings`, when given, must outlive this. Phrase mode loads the shipped dictionary of the
    // direction here (once per program).
    JobConversion(Direction direction, ConversionMode mode, const UserMappings* mappings = nullptr);
    ~JobConversion();
    JobConversion(const JobConversion&) = delete;
    JobConversion& operator=(const JobConversion&) = delete;

    Direction direction() const { return m_direction; }
    ConversionMode mode() const { return m_mode; }

    std::unique_ptr<BlockConverter> converterFor(EncodingClass encodingClass) const;

    // How many of the user's mappings for the direction this job applies, and how many it
    // leaves out (table mode: those that are phrases, or whose characters the encodings lack).
    std::size_t mappingsApplied() const;
    std::size_t mappingsLeftOut() const;

private:
    friend class ValueConverter;

    Direction m_direction;
    ConversionMode m_mode;
    std::size_t m_mappingCount = 0;
    // The tables with the user's characters, when some apply: table mode, and phrase mode's
    // Undecodable text.
    std::unique_ptr<MappedTables> m_tables;
    std::optional<PhraseConverter> m_phrases; // phrase mode
};

// Converts Unicode values by a JobConversion, keeping its buffers from value to value (one per
// thread). Nothing in a value is lost: characters no table or dictionary holds, unpaired
// surrogates (UTF-16) and characters outside the BMP stay as they are.
class ValueConverter {
public:
    explicit ValueConverter(const JobConversion& conversion);

    // The converted value, valid until the next call.
    std::u16string_view convert(std::u16string_view value);
    // False when `value` is not valid UTF-8; `out` then is unchanged.
    bool convertUtf8(std::string_view value, std::string& out);

private:
    void convertText(); // m_text -> m_converted
    bool convertUtf8ByMap(std::string_view value, std::string& out);

    const JobConversion& m_conversion;
    // Table mode, when it leaves ASCII and surrogates as they are: values are converted unit
    // by unit (UTF-16) or in place of each character (UTF-8), without the UTF-32 detour.
    const CharacterMap* m_map = nullptr;
    std::u32string m_text, m_converted;
    std::u16string m_units;
    std::string m_bytes;
};

} // namespace korvane
