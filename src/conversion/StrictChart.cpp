// SPDX-License-Identifier: GPL-3.0-or-later
#include "StrictChart.h"

// Made at build time by korvane-strictchart (tools/tablegen): one bit per lead << 8 | trail.
extern const std::uint64_t korvane_strictGB2312[1024];
extern const std::uint64_t korvane_strictBIG5[1024];

namespace korvane {

bool isStrictCode(Direction direction, std::uint8_t lead, std::uint8_t trail)
{
    const std::uint64_t* bits = direction == Direction::GBToBig ? korvane_strictGB2312 : korvane_strictBIG5;
    const unsigned code = static_cast<unsigned>(lead << 8 | trail);
    return (bits[code / 64] >> (code % 64) & 1) != 0;
}

} // namespace korvane
