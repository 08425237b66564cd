// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TextClassifier: tells which encoding class (EncodingClass.h) a text is in for a direction,
// reading it once, block by block, in the order of the text. Strict text is checked with the
// same fused pass as TextConverter's Strict class; the wider encoding's tables (and the charts
// behind them) are built only once a text proves not to be strict.
//
// isStrictText: the same check on one value held whole (the database job's legacy bytes).

#include "EncodingClass.h"
#include "TextConverter.h"
#include "clsGB2BIG.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace korvane {

class TextClassifier {
public:
    explicit TextClassifier(Direction direction);
    ~TextClassifier();
    TextClassifier(const TextClassifier&) = delete;
    TextClassifier& operator=(const TextClassifier&) = delete;

    // The next block of the text.
    void feed(std::string_view block);
    // Ends the text and gives its class. Call once, after the last block.
    EncodingClass finish();

    // True once the text is certainly Undecodable, so that the rest need not be read: finish()
    // may be called at once (the first non-strict line is known by then).
    bool decided() const;

    // Where the first byte that is not valid strict source text lies: its offset and its
    // 1-based line (lines end at LF, CR LF or a lone CR). TextConverter::NoOffset and 0 while
    // the text is strict.
    std::uint64_t firstNonStrictOffset() const;
    std::uint64_t firstNonStrictLine() const { return m_nonStrictLine; }

private:
    void feedPiece(std::string_view piece);
    void countLineEnds(std::string_view bytes);
    void startWider(std::optional<char> heldLead, std::string_view rest);
    void feedUtf8(std::string_view bytes);

    TextConverter m_strict;
    Direction m_direction;
    std::unique_ptr<TextConverter> m_wider; // from the first non-strict byte on
    bool m_strictOpen = true;
    bool m_widerValid = true;
    bool m_utf8Valid = true;
    std::uint8_t m_utf8Held[4] = {};
    std::size_t m_utf8HeldSize = 0;
    std::uint64_t m_lineEnds = 0;
    bool m_lastWasCR = false;
    std::uint64_t m_nonStrictLine = 0;
    std::uint64_t m_fed = 0;
    std::unique_ptr<char[]> m_scratch; // converters' output, which classifying does not need
};

// Whether `bytes` is strict text of the direction's source encoding (GB2312 or BIG5), whole:
// a value ending inside a character is not.
bool isStrictText(Direction direction, std::string_view bytes);

} // namespace korvane
