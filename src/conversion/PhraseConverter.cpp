#include "PhraseConverter.h"

#include "UserMappings.h"

#include <algorithm>
#include <stdexcept>

extern const unsigned char korvane_GBToBig_phr[];
extern const std::size_t korvane_GBToBig_phr_size;
extern const unsigned char korvane_BigToGB_phr[];
extern const std::size_t korvane_BigToGB_phr_size;

namespace korvane {
namespace {

const char32_t* skipAscii(const char32_t* p, const char32_t* end)
{
    while (end - p >= 4 && (p[0] | p[1] | p[2] | p[3]) < 0x80)
        p += 4;
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

const PhraseTable* firstTable(Direction direction, const UserMappings* mappings)
{
    if (mappings == nullptr || mappings->table(direction).empty())
        return nullptr;
    return &mappings->table(direction);
}

} // namespace

const PhraseTable& shippedPhraseTable(Direction direction)
{
    switch (direction) {
    case Direction::GBToBig: {
        static const PhraseTable table = PhraseTable::fromBinary({korvane_GBToBig_phr, korvane_GBToBig_phr_size});
        return table;
    }
    case Direction::BigToGB: {
        static const PhraseTable table = PhraseTable::fromBinary({korvane_BigToGB_phr, korvane_BigToGB_phr_size});
        return table;
    }
    }
    throw std::invalid_argument("no such direction");
}

PhraseConverter::PhraseConverter(Direction direction, const UserMappings* mappings)
    : PhraseConverter(shippedPhraseTable(direction), firstTable(direction, mappings))
{
}

PhraseConverter::PhraseConverter(const PhraseTable& dictionary, const PhraseTable* first)
    : m_dictionary(dictionary), m_first(first),
      m_asciiInert(!dictionary.hasAsciiKey() && (first == nullptr || !first->hasAsciiKey()))
{
}

void PhraseConverter::convert(std::u32string_view text, std::u32string& out) const
{
    run(text, out, true);
}

std::size_t PhraseConverter::convertHead(std::u32string_view text, std::u32string& out) const
{
    return run(text, out, false);
}

std::size_t PhraseConverter::run(std::u32string_view text, std::u32string& out, bool whole) const
{
    // Room for the text as long as it is: only an output longer than its key needs more.
    std::size_t used = out.size();
    out.resize(used + text.size());
    char32_t* w = out.data() + used;
    const char32_t* const end = text.data() + text.size();
    const char32_t* p = text.data();
    while (p < end) {
        if (m_asciiInert && *p < 0x80) {
            const char32_t* const run = skipAscii(p, end);
            w = std::copy(p, run, w);
            p = run;
            continue;
        }
        const PhraseTable* table = m_first;
        PhraseTable::Match match;
        if (table != nullptr) {
            match = table->longestMatch(p, end);
            if (match.reachedEnd && !whole)
                break;
        }
        if (match.length == 0) {
            table = &m_dictionary;
            match = table->longestMatch(p, end);
            if (match.reachedEnd && !whole)
                break;
            if (match.length == 0) {
                *w++ = *p++;
                continue;
            }
        }
        const std::u32string_view output = table->output(match, p);
        p += match.length;
        if (output.size() > match.length) {
            used = static_cast<std::size_t>(w - out.data());
            const std::size_t needed = used + output.size() + static_cast<std::size_t>(end - p);
            if (needed > out.size()) {
                out.resize(std::max(needed, 2 * out.size()));
                w = out.data() + used;
            }
        }
        for (const char32_t c : output)
            *w++ = c;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return static_cast<std::size_t>(p - text.data());
}

} // namespace korvane
