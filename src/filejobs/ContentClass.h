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

// Whether a text given block by block is strict text of the direction's source encoding so far.
class StrictCheck {
public:
    explicit StrictCheck(Direction direction);

    // The next bytes of the text; false once the text is not strict.
    bool feed(std::string_view bytes);
    // Ends the text: false when it is not strict (it may end inside a character).
    bool finish();

private:
    TextConverter m_check;
    Buffer m_scratch; // the conversion's output, which checking does not need
};

} // namespace korvane
