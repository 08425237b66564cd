// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConversionTables.h"

#include "LegacyEncoding.h"
#include "StrictChart.h"
#include "UnicodeConversion.h"
#include "modBig2GB.h"

#include <memory>

namespace korvane {
namespace {

using kernel::cellWriting;
using kernel::PairTable;

// Reads a cell's code back, taking its low byte as the lead and its next byte as the trail: cell
// bits 0x40A1 give the code 0xA140.
DoubleByteCode codeOf(std::uint32_t cell)
{
    return static_cast<DoubleByteCode>((cell & 0xFF) << 8 | (cell >> 8 & 0xFF));
}

// The caller keeps lead and trail at or above the direction's first lead and trail, since both are
// used as offsets into the table's rows and columns.
DoubleByteCode tableCell(Direction direction, unsigned lead, unsigned trail)
{
    namespace m = modBig2GB;
    CodePair pair;
    if (direction == Direction::BigToGB) {
        pair = m::BigToGBTable()[lead - m::BigFirstLead][trail - m::BigFirstTrail];
    } else {
        // GB leads 0xAA-0xAF are read from the rows of 0xB0-0xB5: 0xAA + 6 gives row 0xB0.
        const unsigned row = lead < 0xB0 ? lead + 6 : lead; // leads 0xAA-0xAF share rows 176-181
        pair = m::GBToBigTable()[row - m::GBFirstRow][trail - m::GBFirstTrail];
    }
    return static_cast<DoubleByteCode>(pair.Lead << 8 | pair.Trail);
}

// Every pair value gets its cell: the table's for a pair the direction converts (lead 0xA1 or
// more, trail from minTrail to 0xFE), the pair itself for any other, column 255 included.
std::unique_ptr<PairTable> buildStrict(Direction direction)
{
    auto table = std::make_unique<PairTable>();
    table->minLead = 0xA1;
    table->countsFills = false;
    table->minTrail = direction == Direction::BigToGB ? modBig2GB::BigFirstTrail : modBig2GB::GBFirstTrail;
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const auto code = static_cast<DoubleByteCode>(lead << 8 | trail);
            // Trail 0xFF and pairs under minLead or minTrail have no table entry and keep their
            // own code.
            const bool converted = lead >= table->minLead && trail >= table->minTrail && trail < 255;
            const bool strict = isStrictCode(direction, static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            // The valid mark comes from the strict chart alone, so a converted pair outside the
            // chart is written but not marked valid.
            table->cell[code] = cellWriting(converted ? tableCell(direction, lead, trail) : code) | (strict ? kernel::ValidCell : 0);
        }
    }
    return table;
}

std::unique_ptr<PairTable> buildWider(Direction direction)
{
    // Building the wider table first builds the strict one, and building the text table first
    // builds both of them.
    const PairTable& strict = strictPairTable(direction);
    const CharacterMap& map = CharacterMap::forDirection(direction);
    const DoubleByteCode fill = fillCode(direction);
    // The one source code whose strict cell is kept even when its counterpart is the fill code.
    const DoubleByteCode sourceSpace = direction == Direction::GBToBig ? 0xA1A1 : 0xA140;
    auto table = std::make_unique<PairTable>();
    table->minLead = 0x81;
    table->minTrail = 0x40;
    table->countsFills = true;
    for (unsigned code = 0; code < 65536; ++code) {
        const auto lead = static_cast<std::uint8_t>(code >> 8);
        const auto trail = static_cast<std::uint8_t>(code & 0xFF);
        std::uint32_t& cell = table->cell[code];
        cell = cellWriting(static_cast<DoubleByteCode>(code)); // not a character: copied
        if (lead < 0x81 || lead == 0xFF || trail < 0x40 || trail == 0xFF)
            continue;
        const std::uint32_t strictCell = strict.cell[code];
        // A strict code whose table counterpart is the fill code falls through to the Unicode
        // path, where it may find a real target.
        if ((strictCell & kernel::ValidCell) != 0 && (codeOf(strictCell) != fill || code == sourceSpace)) {
            cell = strictCell; // through the tables, as in a strict text
            continue;
        }
        const char32_t ch = decodeSource(direction, lead, trail);
        // Zero means the source encoding has no character here, so the copied code stays,
        // unmarked.
        if (ch == 0)
            continue;
        // A code standing for several characters, or a character the target cannot encode
        // (encodeTarget gives 0), is written as the fill code and marked as a counted fill.
        const DoubleByteCode target = ch == CharacterSequence ? 0 : encodeTarget(direction, map(ch));
        cell = target != 0 ? cellWriting(target) | kernel::ValidCell
                           : cellWriting(fill) | kernel::ValidCell | kernel::FillCell;
    }
    return table;
}

std::unique_ptr<PairTable> buildText(Direction direction)
{
    const PairTable& strict = strictPairTable(direction);
    const PairTable& wider = widerPairTable(direction);
    const DoubleByteCode fill = fillCode(direction);
    // Starts as a copy of the strict table, so every non-strict pair keeps its strict counterpart
    // unless the test below copies it unchanged.
    auto table = std::make_unique<PairTable>(strict);
    table->countsFills = true;
    for (unsigned code = 0; code < 65536; ++code) {
        std::uint32_t& cell = table->cell[code];
        if ((cell & kernel::ValidCell) != 0) {
            // Strict characters take the wider table's cell, so they convert the same way as in a
            // wider text, fill marks included.
            cell = wider.cell[code] | kernel::ValidCell;
            continue;
        }
        const DoubleByteCode counterpart = codeOf(cell);
        // In GB->BIG5, leads 0xAA-0xAF only borrow other rows' entries, so their pairs are copied
        // rather than converted.
        const bool sharedRow = direction == Direction::GBToBig && code >= 0xAA00 && code < 0xB000;
        if (counterpart == 0 || counterpart == fill || sharedRow)
            cell = cellWriting(static_cast<DoubleByteCode>(code));
    }
    return table;
}

// The table of each direction, built at its first use.
template <std::unique_ptr<PairTable> (*build)(Direction)>
const PairTable& builtOnce(Direction direction)
{
    // Each template instance has its own two function-local statics, so each table is built once
    // per direction, on its first call.
    if (direction == Direction::GBToBig) {
        static const std::unique_ptr<const PairTable> gbToBig = build(Direction::GBToBig);
        return *gbToBig;
    }
    static const std::unique_ptr<const PairTable> bigToGB = build(Direction::BigToGB);
    return *bigToGB;
}

} // namespace

const PairTable& strictPairTable(Direction direction)
{
    return builtOnce<buildStrict>(direction);
}

const PairTable& widerPairTable(Direction direction)
{
    return builtOnce<buildWider>(direction);
}

const PairTable& textPairTable(Direction direction)
{
    return builtOnce<buildText>(direction);
}

} // namespace korvane
