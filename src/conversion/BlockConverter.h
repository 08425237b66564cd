// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// BlockConverter: what a job converts one text with, block by block, whatever the mode (tables
// or phrases) and encoding class: TextConverter (TextConverter.h) and PhraseTextConverter
// (PhraseTextConverter.h) both are one. A job picks one per text (JobConversion.h) and runs
// the same loop with either:
//
//     out.resize(converter.maxOutputSize(block.size()));     // once per block size
//     written = converter.convert(block, out.data());        // for each block, in order
//     written = converter.finish(out.data());                // after the last block
//
// A character or phrase cut by a block's end is held back and finished with the next block,
// so the result does not depend on where the blocks end. Nothing is allocated per character.

#include "EncodingClass.h"
#include "clsGB2BIG.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

class BlockConverter {
public:
    static constexpr std::uint64_t NoOffset = ~std::uint64_t{0};

    virtual ~BlockConverter() = default;

    virtual Direction direction() const = 0;
    virtual EncodingClass encodingClass() const = 0;

    // The most bytes convert() may write for a block of `inSize` bytes; maxOutputSize(0) is
    // the most finish() writes.
    virtual std::size_t maxOutputSize(std::size_t inSize) const = 0;
    // Converts the next block into `out` (maxOutputSize(in.size()) bytes, not overlapping `in`
    // unless the converter says it may) and returns how many bytes it wrote.
    virtual std::size_t convert(std::string_view in, char* out) = 0;
    // Ends the text: writes what was held back and returns how many bytes it wrote. A new text
    // needs a new converter.
    virtual std::size_t finish(char* out) = 0;

    // Whether every byte so far was valid in the class; after finish(), the whole text.
    bool valid() const { return m_firstInvalid == NoOffset; }
    // Offset in the text of the first byte that is not valid in the class, or NoOffset.
    std::uint64_t firstInvalidOffset() const { return m_firstInvalid; }
    // Characters written as the fill code because the target encoding cannot hold them.
    std::uint64_t fillCount() const { return m_fills; }

protected:
    BlockConverter() = default;
    BlockConverter(const BlockConverter&) = default;
    BlockConverter& operator=(const BlockConverter&) = default;

    std::uint64_t m_firstInvalid = NoOffset;
    std::uint64_t m_fills = 0;
};

} // namespace korvane
