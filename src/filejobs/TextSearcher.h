// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds a literal text in blocks of bytes, at character boundaries only. Built once per job.
// In GBK and BIG5 a trail byte can be an ASCII letter or a backslash (BIG5 功 is A5 5C), so a
// plain byte search would find text inside a Chinese character and corrupt it.
// A find text holding a line end never matches: text is searched within lines.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

class TextSearcher {
public:
    // How bytes group into characters.
    enum class Characters {
        DoubleByte, // GBK and BIG5 alike: a byte of 0x81 or more and the byte after it, unless that is a line end
        Utf8,       // UTF-8 is self-synchronising: any byte match is a character match
    };

    // find must consist of whole characters; an empty find text never matches.
    TextSearcher(std::string find, Characters characters);

    std::size_t size() const { return m_find.size(); }

    // The first occurrence in data[0, size) that starts a character at or after `from` and
    // before `end`, and lies wholly within size; npos when there is none. data[from] must
    // start a character.
    std::size_t find(const char* data, std::size_t size, std::size_t from, std::size_t end) const;

    // Whether data[at] starts a character, given that data[from] does (from <= at).
    bool startsCharacter(const char* data, std::size_t from, std::size_t at) const;

private:
    std::size_t nextCandidate(const char* data, std::size_t from, std::size_t last) const;

    std::string m_find;
    Characters m_characters;
    bool m_matchable;
};

} // namespace korvane
