#include "PhraseConverter.h"

#include "UserMappings.h"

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
    out.reserve(out.size() + text.size()); // outputs are mostly as long as their keys
    const char32_t* const end = text.data() + text.size();
    const char32_t* copied = text.data(); // what lies before it is in `out` already
    const char32_t* p = text.data();
    while (p < end) {
        if (m_asciiInert && *p < 0x80) {
            p = skipAscii(p, end);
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
                ++p;
                continue;
            }
        }
        if (match.value != PhraseTable::KeyItself) {
            out.append(copied, p);
            out.append(table->output(match, p));
            copied = p + match.length;
        }
        p += match.length;
    }
    out.append(copied, p);
    return static_cast<std::size_t>(p - text.data());
}

} // namespace korvane
