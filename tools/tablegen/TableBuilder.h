// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds the bytes of the two table files from the code charts and the correspondences.
// Owns no state; the charts are read through CodeChart.h, as the runtime reads them.

#include "SourceData.h"

#include <cstdint>
#include <vector>

namespace korvane::tablegen {

struct Sources {
    Correspondence simplifiedToTraditional; // character dictionary, most used counterpart first
    Correspondence traditionalToSimplified;
    Correspondence taiwanForms;             // traditional form -> the form standard in Taiwan
    Correspondence unihanTraditional;       // fallbacks for characters the dictionaries lack
    Correspondence unihanSimplified;
};

// What the rules chose, for the generator's summary line.
struct BuildCounts {
    int mapped = 0;      // cells holding a counterpart in the other chart
    int filled = 0;      // cells holding the fill code
    int passThrough = 0; // BIG5->GB cells between the two trail ranges
    int userDefined = 0; // GB->BIG5 user-defined cells
};

// BIG5 lead 0xA1..0xFE x trail 0x40..0xFE, two bytes per cell (GB lead, GB trail).
std::vector<std::uint8_t> buildBigToGB(const Sources& sources, BuildCounts& counts);

// GB leads 0xA1..0xA9 and 0xB0..0xFE x trail 0xA1..0xFE, two bytes per cell (BIG5 lead, trail).
std::vector<std::uint8_t> buildGBToBig(const Sources& sources, BuildCounts& counts);

} // namespace korvane::tablegen
