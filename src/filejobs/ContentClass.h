// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a text file is, for a direction: the encoding class (EncodingClass.h) of its bytes. A job
// first treats a file as strict text, which nearly every file of its users is, and looks the
// file over only once that turns out wrong, so a strict file is read once.

#include "ContentStream.h"
#include "TextConverter.h"

#include <memory>
#include <string_view>

namespace korvane {

struct TextClass {
    EncodingClass encodingClass = EncodingClass::Strict;
    std::uint64_t firstNonStrictLine = 0; // 1-based; 0 for a strict text
};

// Reads the whole file from its start (stopping early once it is certainly Undecodable) and
// tells its class. Yields once per block; throws JobStopped on a stop request, FileError when
// the file cannot be read.
TextClass classifyContent(const OpenFile& in, Direction direction, const StreamSettings& settings);

// Whether a text given block by block is valid in one encoding class of a family so far (Strict:
// GB2312 or BIG5; Wider: GBK, or Big5 with CP950 and HKSCS; Utf8), and where its first byte that
// is not lies.
class ClassCheck {
public:
    ClassCheck(Direction family, EncodingClass encodingClass);

    // The next bytes of the text; false once the text is not valid.
    bool feed(std::string_view bytes);
    // Ends the text: false when it is not valid (it may end inside a character).
    bool finish();
    // The 1-based line of the first byte that is not valid; 0 while the text is.
    std::uint64_t firstInvalidLine() const { return m_invalidLine; }

private:
    void countLineEnds(std::string_view bytes);

    TextConverter m_check;
    Buffer m_scratch; // the conversion's output, which checking does not need
    std::uint64_t m_fed = 0;
    std::uint64_t m_lineEnds = 0;
    bool m_lastWasCR = false;
    std::uint64_t m_invalidLine = 0;
};

} // namespace korvane
