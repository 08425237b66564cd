// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhraseConverter.h"

#include "UserMappings.h"

#include <algorithm>
#include <stdexcept>

// The compiled-in bytes of the two shipped dictionaries and their lengths; shippedPhraseTable
// hands each pair to PhraseTable::fromBinary.
extern const unsigned char korvane_GBToBig_phr[];
extern const std::size_t korvane_GBToBig_phr_size;
extern const unsigned char korvane_BigToGB_phr[];
extern const std::size_t korvane_BigToGB_phr_size;

namespace korvane {
namespace {

// Yields null both when no mappings are given and when the direction's user table is empty, so the
// converter then never searches a second table at all.
const PhraseTable* firstTable(Direction direction, const UserMappings* mappings)
{
    if (mappings == nullptr || mappings->table(direction).empty())
        return nullptr;
    return &mappings->table(direction);
}

// Writes into a UTF-32 string, with room made once for output as long as the text: only an
// output longer than its key needs more.
class Utf32Sink {
public:
    Utf32Sink(std::u32string& out, std::u32string_view text)
        : m_out(out), m_start(out.size()), m_textEnd(text.data() + text.size())
    {
        // Room is made for output exactly as long as the input; m_w marks the first code point not
        // yet written.
        m_out.resize(m_start + text.size());
        m_w = m_out.data() + m_start;
    }
    // Trims the string to what was really written, so `out` holds its final length only once the
    // sink is gone, which happens as convert() and convertHead() return.
    ~Utf32Sink() { m_out.resize(static_cast<std::size_t>(m_w - m_out.data())); }
    Utf32Sink(const Utf32Sink&) = delete;
    Utf32Sink& operator=(const Utf32Sink&) = delete;

    void copy(const char32_t* from, const char32_t* to) { m_w = std::copy(from, to, m_w); }
    void replace(std::u32string_view output, const char32_t* key, std::size_t keyLength, bool)
    {
        if (output.size() > keyLength) {
            const auto used = static_cast<std::size_t>(m_w - m_out.data());
            // Assumes everything after the key is copied one for one: with 10 written, an output
            // of 3 for a 1-long key and 5 code points after it, 18 are needed.
            const std::size_t needed = used + output.size() + static_cast<std::size_t>(m_textEnd - (key + keyLength));
            if (needed > m_out.size()) {
                // At least doubling keeps repeated growth cheap; m_w is rebuilt because resizing
                // may move the buffer.
                m_out.resize(std::max(needed, 2 * m_out.size()));
                m_w = m_out.data() + used;
            }
        }
        m_w = std::copy(output.begin(), output.end(), m_w);
    }

private:
    std::u32string& m_out;
    std::size_t m_start;
    const char32_t* m_textEnd;
    char32_t* m_w = nullptr;
};

} // namespace

const PhraseTable& shippedPhraseTable(Direction direction)
{
    switch (direction) {
    case Direction::GBToBig: {
        // Function-local statics, so each direction's table is parsed once, on first use, and that
        // first use may come from several threads at once.
        static const PhraseTable table = PhraseTable::fromBinary({korvane_GBToBig_phr, korvane_GBToBig_phr_size});
        return table;
    }
    case Direction::BigToGB: {
        static const PhraseTable table = PhraseTable::fromBinary({korvane_BigToGB_phr, korvane_BigToGB_phr_size});
        return table;
    }
    }
    // Reached only for a value outside the enumeration.
    throw std::invalid_argument("no such direction");
}

PhraseConverter::PhraseConverter(Direction direction, const UserMappings* mappings)
    : PhraseConverter(shippedPhraseTable(direction), firstTable(direction, mappings))
{
}

PhraseConverter::PhraseConverter(const PhraseTable& dictionary, const PhraseTable* first)
    : m_dictionary(dictionary), m_first(first),
      m_asciiInert(!dictionary.hasAsciiKey() && (first == nullptr || !first->hasAsciiKey())),
      m_maxKeyLength(std::max(dictionary.maxKeyLength(), first ? first->maxKeyLength() : 0)),
      m_growth(std::max(dictionary.growth(), first ? first->growth() : 1))
{
}

void PhraseConverter::convert(std::u32string_view text, std::u32string& out) const
{
    Utf32Sink sink(out, text);
    segment(text, true, sink);
}

std::size_t PhraseConverter::convertHead(std::u32string_view text, std::u32string& out) const
{
    Utf32Sink sink(out, text);
    return segment(text, false, sink);
}

} // namespace korvane
