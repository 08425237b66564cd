// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UserMappings: the user's own mappings, read from a plain UTF-8 text file, one mapping a line:
//
//     头发<TAB>頭髮          a phrase
//     干<TAB>乾              a single character
//     # a comment            (a line whose first non-blank character is '#')
//     [gb2big]               the lines below apply to GB->BIG5 only
//     [big2gb]               the lines below apply to BIG5->GB only
//
// Lines before the first section line apply in both directions. A line ends at LF, CR LF or a
// lone CR; a UTF-8 byte order mark at the start is skipped; blank lines are skipped. The source
// and the target are taken exactly as written between the line's start, its one TAB and its end.
//
// A line that does not fit this is never guessed at: it is skipped and reported with its line
// number and the reason (for example a space before the TAB, which would otherwise make a
// source that never matches). A source already mapped in the same direction by an earlier line
// is reported too, and the earlier line holds.
//
// The mappings are kept as one PhraseTable per direction, which the phrase converter searches
// before its own dictionaries (PhraseConverter.h). The target is written as it stands. The
// mappings of one character to one character are also kept as a list, for table mode
// (MappedTables.h).
//
// The file's usual place is the per-user configuration folder, under the name FileName.

#include "MappedTables.h"
#include "PhraseTable.h"
#include "clsGB2BIG.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class UserMappings {
public:
    enum class ProblemKind {
        NotUtf8,          // the line is not valid UTF-8
        NoTab,            // no TAB between source and target
        ExtraTab,         // more than one TAB
        EmptySource,
        EmptyTarget,
        SpaceAround,      // a space (or ideographic space) at the start or end of source or target
        ControlCharacter, // a control character in source or target
        TargetTooLong,    // more than 255 characters
        Repeated,         // the source is mapped already, on `earlierLine`
        UnknownSection,   // a [section] line other than [gb2big] and [big2gb]
    };
    struct Problem {
        std::size_t line;            // 1-based
        ProblemKind kind;
        std::size_t earlierLine = 0; // for Repeated
    };

    static constexpr const char* FileName = "mappings.txt";
    // The largest file load() reads: a larger one is refused, so that loading (which takes time
    // and memory in proportion to the file) stays bounded.
    static constexpr std::size_t MaxFileSize = std::size_t(8) << 20;

    UserMappings() = default; // no mappings

    static UserMappings parse(std::string_view fileText);

    // Reads and parses `file`. Returns false, with the reason in *error, when it cannot be read, is
    // not a regular file (a FIFO is never waited on), is larger than MaxFileSize or does not fit
    // in memory; problems inside the file are in problems() and never make it fail.
    static bool load(const std::filesystem::path& file, UserMappings& mappings, std::string* error);
    // Loads FileName from `folder` (the per-user configuration folder) when it is there; when it
    // is not, `mappings` becomes empty and true is returned. False as load() otherwise.
    static bool loadFromFolder(const std::filesystem::path& folder, UserMappings& mappings, std::string* error);

    // The file the mappings were loaded from; empty when none was (parse(), or no file).
    const std::filesystem::path& file() const { return m_file; }
    const std::vector<Problem>& problems() const { return m_problems; }
    // The number of mappings that apply in `direction`.
    std::size_t count(Direction direction) const;
    const PhraseTable& table(Direction direction) const;
    // The mappings of `direction` whose source and target are one character each, in file order.
    const std::vector<CharacterMapping>& characterMappings(Direction direction) const;

private:
    std::filesystem::path m_file;
    std::vector<Problem> m_problems;
    std::array<std::size_t, 2> m_counts{};
    std::array<PhraseTable, 2> m_tables;
    std::array<std::vector<CharacterMapping>, 2> m_characters;
};

// An English sentence for a problem, e.g. "line 3: no TAB between source and target".
std::string describe(const UserMappings::Problem& problem);

} // namespace korvane
