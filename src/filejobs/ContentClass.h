// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a text is valid in one encoding class (EncodingClass.h): for the replace job's forced
// encoding, which a file must be valid in to be rewritten. (Which encoding a file is in is the
// detector's to say: FileEncoding.h.)

#include "ContentStream.h"
#include "TextConverter.h"

#include <memory>
#include <string_view>

namespace korvane {

// Whether a text given block by block is valid in one encoding class of a family so far (Strict:
// GB2312 or BIG5; Wider: GBK, or Big5 with CP950 and HKSCS; Utf8), and where its first byte that
// is not lies.
class ClassCheck {
public:
    // countLines: keep count of the lines, for firstInvalidLine() (which is 1 without).
    ClassCheck(Direction family, EncodingClass encodingClass, bool countLines = true);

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
    bool m_countLines;
    std::uint64_t m_invalidLine = 0;
};

} // namespace korvane
