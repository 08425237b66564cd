// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PhraseTextConverter: the phrase mode's BlockConverter (BlockConverter.h). Converts one text of
// an encoding class, block by block: the bytes are decoded to Unicode, converted by phrases
// (PhraseConverter.h: one longest match over the user's mappings and the dictionary; no match
// spans a line end) and encoded in the target encoding.
//   Strict, Wider: decoded in the wider source encoding (GBK; Big5 with CP950 and HKSCS), and
//                  written in the target encoding (LegacyEncoding.h: BIG5 then CP950, or GB2312
//                  then GBK). A character the target cannot hold is replaced by the table's
//                  counterpart of the source character it came from when the target holds that
//                  (the character copied, or the same place of a dictionary phrase whose output
//                  is as long as its key), and by the fill code, counted, otherwise; a user's
//                  mapping is written as the user gave it, or as fill codes. A code that stands
//                  for a sequence of characters is a fill too, as in table mode. For Strict, a
//                  code that is not strict makes valid() false (the text is of another class).
//   Utf8:          decoded and written as UTF-8.
//   Utf16LE/BE:    decoded and written as UTF-16 in the same byte order (its mark kept).
// Undecodable text has no characters to segment (JobConversion converts it with the tables).
//
// Bytes that are not valid in the class are copied as they are and end any phrase; valid()
// turns false at the first. A phrase that could still grow at a block's end is held back and
// segmented with the next block (or by finish()), so where the blocks end does not change the
// result. Nothing is allocated per character: blocks are worked through in slices of 16 KB,
// whose characters live in a buffer kept from slice to slice.
//
// Output bound: convert() writes at most G * B * (inSize + K + 4) bytes, where G is the
// phrases' growth() (1 for the shipped dictionaries; a user's mapping with a target longer than
// its source raises it), K their maxKeyLength(), and B = 2 for the legacy classes, 4 for Utf8
// (maxOutputSize()). The output is never written in place of the input.

#include "BlockConverter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace korvane {

class PhraseConverter;
class CharacterMap;

class PhraseTextConverter final : public BlockConverter {
public:
    // encodingClass: Strict, Wider or Utf8 (std::invalid_argument otherwise). `phrases` must be
    // of the same direction and outlive the converter.
    PhraseTextConverter(Direction direction, EncodingClass encodingClass, const PhraseConverter& phrases);
    ~PhraseTextConverter() override;

    Direction direction() const override { return m_direction; }
    EncodingClass encodingClass() const override { return m_class; }

    std::size_t maxOutputSize(std::size_t inSize) const override;
    std::size_t convert(std::string_view in, char* out) override;
    std::size_t finish(char* out) override;

private:
    struct LegacyCodes;

    void decodeLegacy(const std::uint8_t* in, std::size_t n);
    void decodeUtf8(const std::uint8_t* in, std::size_t n);
    void decodeUtf16(const std::uint8_t* in, std::size_t n, bool atEnd);
    void makeRoom(std::size_t characters);
    std::size_t writeSegments(bool whole, std::uint8_t* out);
    void invalidAt(std::uint64_t offset);

    Direction m_direction;
    EncodingClass m_class;
    const PhraseConverter& m_phrases;
    const LegacyCodes* m_codes = nullptr; // legacy classes
    const CharacterMap* m_map = nullptr;  // the tables' counterparts, for characters the target lacks
    std::unique_ptr<char32_t[]> m_text;   // characters held back, then those of the slice
    std::size_t m_textSize = 0;
    std::size_t m_textCapacity = 0;
    std::uint8_t m_held[4] = {};          // the start of a character cut by the last block's end
    std::size_t m_heldSize = 0;
    std::uint64_t m_consumed = 0;         // input bytes taken so far, held ones included
};

} // namespace korvane
