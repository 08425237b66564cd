// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PhraseConverter: converts Unicode text by phrases, with the dictionaries that ship with the
// program (data/GBToBig.phr: simplified to traditional with Taiwan variants, for GB->BIG5;
// data/BigToGB.phr: traditional to simplified, for BIG5->GB) and, optionally, the user's own
// mappings. Text is UTF-32: one char32_t per code point, in and out.
//
// Segmentation: from the start of the text, the longest key that starts at the current
// position is taken, its output written, and the search goes on after it; where no key starts,
// the character is copied. The user's mappings and the dictionary are searched together: the
// longest key of either wins, and of two keys as long, the user's (头→頭 leaves 头发 to the
// dictionary's 头发→頭髮, and the user's 头发→頭发 beats it). A user's target is written exactly
// as the user wrote it. Each shipped key's output is the whole
// conversion chain applied to it, so the result equals a dictionary converter that segments by
// longest match and then runs the chain over each segment.
//
// No key holds a line end or other control character, so no match spans a line end; code
// points with no key (ASCII, Latin, emoji, values that are no code point at all) are copied
// as they are. ASCII runs are skipped in blocks when no key starts with an ASCII character.
// The converter never allocates per character or phrase: the output grows in place.
//
// A converter only reads its tables and may be used from several threads at once.

#include "PhraseTable.h"
#include "clsGB2BIG.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

class UserMappings;

// The shipped dictionary of a direction, loaded from the compiled-in data on first use.
const PhraseTable& shippedPhraseTable(Direction direction);

class PhraseConverter {
public:
    // The shipped dictionary of `direction`, after the user's mappings for that direction when
    // `mappings` is given (it must outlive the converter).
    explicit PhraseConverter(Direction direction, const UserMappings* mappings = nullptr);
    // Any dictionary, after `first` when given; both must outlive the converter.
    explicit PhraseConverter(const PhraseTable& dictionary, const PhraseTable* first = nullptr);

    // Appends the conversion of the whole of `text` to `out`; `text` must not lie inside `out`.
    void convert(std::u32string_view text, std::u32string& out) const;

    // For text that arrives in parts: appends the conversion of the longest start of `text`
    // whose conversion cannot change with what follows, and returns its length. Call it again
    // with the rest prefixed to the next part, and finish with convert() on the last rest.
    // The rest is never longer than the longest key.
    std::size_t convertHead(std::u32string_view text, std::u32string& out) const;

    // The segmentation itself, for callers that write the output their own way: hands each
    // piece of `text`, in order, to `sink`:
    //   sink.copy(from, to)                          code points no key covers, written as they are
    //   sink.replace(output, key, keyLength, byUser) a key and its output; byUser when the key
    //                                                is one of the user's mappings
    // With `whole` false it stops where convertHead() stops and returns the length handed over.
    template <typename Sink>
    std::size_t segment(std::u32string_view text, bool whole, Sink& sink) const;

    // The longest key of either table, and the most code points of output per code point of
    // input (PhraseTable::growth()).
    std::size_t maxKeyLength() const { return m_maxKeyLength; }
    std::size_t growth() const { return m_growth; }

private:
    static const char32_t* skipAscii(const char32_t* p, const char32_t* end);

    const PhraseTable& m_dictionary;
    const PhraseTable* m_first;
    bool m_asciiInert;
    std::size_t m_maxKeyLength;
    std::size_t m_growth;
};

inline const char32_t* PhraseConverter::skipAscii(const char32_t* p, const char32_t* end)
{
    while (end - p >= 4 && (p[0] | p[1] | p[2] | p[3]) < 0x80)
        p += 4;
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

template <typename Sink>
std::size_t PhraseConverter::segment(std::u32string_view text, bool whole, Sink& sink) const
{
    const char32_t* const end = text.data() + text.size();
    const char32_t* p = text.data();
    while (p < end) {
        if (m_asciiInert && *p < 0x80) {
            const char32_t* const run = skipAscii(p, end);
            sink.copy(p, run);
            p = run;
            continue;
        }
        // One longest match over the user's keys and the dictionary's together; the user's key
        // wins a tie.
        PhraseTable::Match match = m_dictionary.longestMatch(p, end);
        const PhraseTable* table = &m_dictionary;
        if (m_first != nullptr) {
            const PhraseTable::Match mine = m_first->longestMatch(p, end);
            match.reachedEnd = match.reachedEnd || mine.reachedEnd;
            if (mine.length != 0 && mine.length >= match.length) {
                const bool reachedEnd = match.reachedEnd;
                match = mine;
                match.reachedEnd = reachedEnd;
                table = m_first;
            }
        }
        if (match.reachedEnd && !whole)
            break;
        if (match.length == 0) {
            sink.copy(p, p + 1);
            ++p;
            continue;
        }
        sink.replace(table->output(match, p), p, match.length, table == m_first);
        p += match.length;
    }
    return static_cast<std::size_t>(p - text.data());
}

} // namespace korvane
