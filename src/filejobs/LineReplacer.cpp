#include "LineReplacer.h"

#include <cstring>

namespace korvane {

LineReplacer::LineReplacer(std::string find, std::string replace, Characters characters)
    : m_find(std::move(find)), m_replace(std::move(replace)), m_characters(characters)
{
}

// The first match at or after `from` that starts a character, or npos. `boundary` is a known
// character start at or before `from`; it is moved forward as the line is parsed.
std::size_t LineReplacer::nextMatch(std::string_view line, std::size_t from, std::size_t& boundary) const
{
    while (from + m_find.size() <= line.size()) {
        const void* hit = ::memmem(line.data() + from, line.size() - from, m_find.data(), m_find.size());
        if (!hit)
            return std::string_view::npos;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
        if (m_characters == Characters::Utf8)
            return at;
        while (boundary < at)
            boundary += static_cast<unsigned char>(line[boundary]) >= 0x81 ? 2 : 1;
        if (boundary == at)
            return at;
        from = at + 1; // the match began on the trail byte of a character
    }
    return std::string_view::npos;
}

bool LineReplacer::replaceIn(std::string_view line, std::string& out) const
{
    std::size_t boundary = 0;
    std::size_t match = nextMatch(line, 0, boundary);
    if (match == std::string_view::npos)
        return false;
    out.clear();
    std::size_t copied = 0;
    while (match != std::string_view::npos) {
        out.append(line.substr(copied, match - copied));
        out.append(m_replace);
        copied = boundary = match + m_find.size();
        match = nextMatch(line, copied, boundary);
    }
    out.append(line.substr(copied));
    return true;
}

} // namespace korvane
