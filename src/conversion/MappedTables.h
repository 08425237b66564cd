// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MappedTables: table mode with the user's single-character mappings. Holds, for one direction,
// copies of the block converter's pair tables (ConversionTables.h) and of the Unicode path's
// character map (UnicodeConversion.h) with the user's characters patched in, so that
// TextConverter and convertUnicode run exactly as without mappings, at the same speed, and
// their output differs from the shipped tables' only at the user's characters.
//
// A mapping applies when both its characters are double-byte characters of the encodings: the
// source one of the direction's wider source encoding (GBK; Big5 with CP950 and HKSCS), the
// target one the target encoding holds (encodeTarget, LegacyEncoding.h: BIG5 then CP950, or
// GB2312 then GBK). It is then patched in at every code of the source character: in the strict
// table at its strict codes, in the wider table at all of them (no longer a counted fill), and
// in the character map. Every other mapping is left out of table mode (the phrase mode applies
// it) and listed by notApplied().
//
// Made once per job; each table is copied and patched when a text first needs it (256 KB for a
// pair table, 128 KB for the map). Read-only afterwards: may be shared by threads.

#include "EncodingClass.h"
#include "clsGB2BIG.h"

#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace korvane {

namespace kernel {
struct PairTable;
}
class CharacterMap;

struct CharacterMapping {
    char32_t source;
    char32_t target;
    bool operator==(const CharacterMapping&) const = default;
};

class MappedTables {
public:
    // A source given twice keeps its first mapping.
    MappedTables(Direction direction, std::span<const CharacterMapping> mappings);
    ~MappedTables();
    MappedTables(const MappedTables&) = delete;
    MappedTables& operator=(const MappedTables&) = delete;

    Direction direction() const { return m_direction; }
    // The mappings that apply and those that do not, each in the order given.
    const std::vector<CharacterMapping>& applied() const { return m_applied; }
    const std::vector<CharacterMapping>& notApplied() const { return m_notApplied; }

    // The pair table of a legacy class: the strict one for Strict and Undecodable, the wider
    // one for Wider (Utf8 has none: use characterMap()).
    const kernel::PairTable& pairTable(EncodingClass encodingClass) const;
    const CharacterMap& characterMap() const;

private:
    // A cell to change: the source code and the target's code.
    struct Patch {
        std::uint16_t code;
        std::uint16_t target;
        bool strict;
    };

    Direction m_direction;
    std::vector<CharacterMapping> m_applied, m_notApplied;
    std::vector<Patch> m_patches;
    mutable std::once_flag m_strictOnce, m_widerOnce, m_mapOnce;
    mutable std::unique_ptr<kernel::PairTable> m_strict, m_wider;
    mutable std::unique_ptr<CharacterMap> m_map;
};

} // namespace korvane
