// SPDX-License-Identifier: GPL-3.0-or-later
#include "MappedTables.h"

#include "ConversionTables.h"
#include "LegacyEncoding.h"
#include "StrictChart.h"
#include "UnicodeConversion.h"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace korvane {

MappedTables::MappedTables(Direction direction, std::span<const CharacterMapping> mappings)
    : m_direction(direction)
{
    std::unordered_map<char32_t, DoubleByteCode> targetCode; // 0: the target encoding lacks it
    std::vector<bool> first(mappings.size(), false);
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        const char32_t source = mappings[i].source;
        // A double-byte character is no ASCII one; and the character map is indexed by BMP
        // characters: a source beyond it could not apply to UTF-8 text, so it applies nowhere.
        first[i] = source >= 0x80 && source < 0x10000
            && targetCode.emplace(source, encodeTarget(direction, mappings[i].target)).second;
    }
    // Every code of the wider source encoding, so a character with several codes is patched
    // at each of them.
    std::unordered_set<char32_t> found;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const auto l = static_cast<std::uint8_t>(lead), t = static_cast<std::uint8_t>(trail);
            const auto target = targetCode.find(decodeSource(direction, l, t));
            if (target == targetCode.end() || target->second == 0)
                continue;
            m_patches.push_back({static_cast<std::uint16_t>(lead << 8 | trail), target->second, isStrictCode(direction, l, t)});
            found.insert(target->first);
        }
    }
    for (std::size_t i = 0; i < mappings.size(); ++i)
        (first[i] && found.contains(mappings[i].source) ? m_applied : m_notApplied).push_back(mappings[i]);
}

MappedTables::~MappedTables() = default;

const kernel::PairTable& MappedTables::pairTable(EncodingClass encodingClass) const
{
    if (isUnicode(encodingClass))
        throw std::invalid_argument("Unicode text converts through the character map");
    const bool wider = encodingClass == EncodingClass::Wider;
    std::unique_ptr<kernel::PairTable>& table = wider ? m_wider : m_strict;
    std::call_once(wider ? m_widerOnce : m_strictOnce, [&] {
        table = std::make_unique<kernel::PairTable>(wider ? widerPairTable(m_direction) : textPairTable(m_direction));
        for (const Patch& patch : m_patches) {
            if (wider || patch.strict)
                table->cell[patch.code] = kernel::cellWriting(patch.target) | kernel::ValidCell;
        }
    });
    return *table;
}

const CharacterMap& MappedTables::characterMap() const
{
    std::call_once(m_mapOnce, [&] {
        m_map = std::make_unique<CharacterMap>(CharacterMap::forDirection(m_direction));
        for (const CharacterMapping& mapping : m_applied)
            m_map->setCounterpart(static_cast<char16_t>(mapping.source), static_cast<char16_t>(mapping.target));
    });
    return *m_map;
}

} // namespace korvane
