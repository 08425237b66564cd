// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TextConverter: converts one text, given block by block, in one encoding class and direction
// (EncodingClass.h). A character cut by a block's end is carried to the next block; nothing is
// allocated while converting.
//   Strict:      the byte-pair conversion through the code tables, checking on the way that
//                the text is strict: the fused "convert and check" pass. A strict character
//                converts exactly as in the Wider class (the text table, ConversionTables.h):
//                through its counterpart in the tables, or, when the tables only fill it, kept
//                in the target's wider encoding where that holds it, else the fill code,
//                counted. Its output is always the byte-wise conversion, so when the text turns
//                out not strict the caller redoes it in the right class (or keeps it, for
//                Undecodable).
//   Undecodable: the same byte-wise conversion: a pair that is no character and that the tables
//                give no counterpart of its own (0xFF, unassigned codes) is copied unchanged.
//   Wider:       every double-byte character kept in step. Strict characters with a counterpart
//                in the tables convert through them; every other character (GBK or HKSCS
//                extensions, strict characters the tables fill) goes through the Unicode path
//                (UnicodeConversion.h) and is written in the target encoding (LegacyEncoding.h:
//                CP950 or GBK), or as the fill code, counted, when the target cannot hold it.
//                Output is as long as the input.
//   Utf16LE, Utf16BE: unit by unit through the same path, in the same byte order; output is as
//                long as the input (an odd last byte of a damaged text is copied).
//   Utf8:        character by character through the Unicode path, written as UTF-8. The
//                Unicode path keeps a character the tables only fill, as the legacy classes do
//                where their target holds it; UTF-8 holds every character, so it writes no fill.
// Bytes that are not valid in the class (a text that changed between classifying and
// converting, say) are copied unchanged, and valid() turns false.
// With MappedTables, the user's single-character mappings replace the tables' cells for their
// characters in every class; the conversion is otherwise the same, and as fast.

#include "BlockConverter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

namespace kernel {
struct PairTable;
}
class CharacterMap;
class MappedTables;

class TextConverter final : public BlockConverter {
public:
    // Costs nothing: what the class needs is looked up at the first non-empty block (the strict
    // tables, built once from the tables compiled in; for Wider and Utf8 the charts and the
    // Unicode path, built once when a text first needs them). `tables`, when given, must be of
    // the same direction and outlive the converter.
    TextConverter(Direction direction, EncodingClass encodingClass, const MappedTables* tables = nullptr);

    Direction direction() const override { return m_direction; }
    EncodingClass encodingClass() const override { return m_class; }

    // The most bytes convert() may write for `inSize` bytes of input: inSize + 1 for the
    // legacy classes and UTF-16, (inSize + 3) * 3 / 2 for Utf8 (a carried character, and characters whose
    // counterpart takes a byte more, such as U+00B7 and U+30FB).
    std::size_t maxOutputSize(std::size_t inSize) const override;

    // Converts the next block into `out` (maxOutputSize(in.size()) bytes, not overlapping
    // `in`) and returns how many bytes it wrote. A character cut by the block's end is held
    // back and written by the next call or by finish(). For the legacy classes `out` may also
    // be in.data() itself while heldBack() is empty, as it always is between blocks of whole
    // lines (no line end is a lead byte): each byte's result then lands in its own place.
    std::size_t convert(std::string_view in, char* out) override;
    // Ends the text: writes a held-back incomplete character as it came (at most 3 bytes) and
    // returns how many bytes it wrote. A new text needs a new converter.
    std::size_t finish(char* out) override;

    // valid() (BlockConverter.h): for Strict, the text is strict so far; always true for
    // Undecodable. fillCount(): the legacy classes' fills (none for Utf8).
    // Bytes held back at the end of the last block (the start of a character cut by it).
    std::string_view heldBack() const
    {
        return {reinterpret_cast<const char*>(m_held), m_heldSize};
    }

private:
    void lookUpTables();
    std::size_t convertLegacy(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
    std::size_t convertUtf8(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
    std::size_t convertUtf16(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
    void invalidAt(std::uint64_t offset);

    Direction m_direction;
    EncodingClass m_class;
    const MappedTables* m_mappedTables;
    const kernel::PairTable* m_table = nullptr; // legacy classes
    const CharacterMap* m_map = nullptr;        // Utf8, Utf16
    std::uint64_t m_consumed = 0;               // input bytes taken so far, held ones included
    std::uint8_t m_held[4] = {};
    std::size_t m_heldSize = 0;
};

} // namespace korvane
