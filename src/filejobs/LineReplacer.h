#pragma once
// Finds and replaces a literal text in lines of bytes, at character boundaries only.
// In GBK and BIG5 a trail byte can be an ASCII letter or a backslash (BIG5 功 is A5 5C), so a
// plain byte search would find text inside a Chinese character and corrupt it.

#include <string>
#include <string_view>

namespace korvane {

class LineReplacer {
public:
    // How the bytes of a line group into characters.
    enum class Characters {
        DoubleByte, // GBK and BIG5 alike: a byte of 0x81 or more starts a two-byte character
        Utf8,       // UTF-8 is self-synchronising: any byte match is a character match
    };

    // find must not be empty and must consist of whole characters.
    LineReplacer(std::string find, std::string replace, Characters characters);

    // Replaces every occurrence of the find text in line, scanning from the left without
    // overlaps and without searching the inserted text again, and puts the result in out.
    // Returns false, leaving out as it was, when the line holds no occurrence.
    bool replaceIn(std::string_view line, std::string& out) const;

private:
    std::size_t nextMatch(std::string_view line, std::size_t from, std::size_t& boundary) const;

    std::string m_find;
    std::string m_replace;
    Characters m_characters;
};

} // namespace korvane
