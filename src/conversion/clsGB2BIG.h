// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// clsGB2BIG: the byte-pair converter between GB2312 and BIG5.
//   GBToBig(GBStr): GB text -> BIG5 text        BigToGB(BigStr): BIG5 text -> GB text
// Works on bytes and owns no table of its own: it reads the shared tables of modBig2GB.
// Contract for both directions: the result has exactly as many bytes as the argument.
// A pair (lead >= 0xA1 and, for BIG5, trail >= 0x40, for GB, trail >= 0xA1) is replaced by
// its table cell; every other byte is copied and the next byte is tested afresh as a lead.
// A pair whose trail is 0xFF has no column in either table and is copied unchanged; a pair
// with lead 0xFF reads the all-zero row 255 and yields 00 00.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Numbered as the documented entry points number their `way`.
enum class Direction { GBToBig = 1, BigToGB = 2 };

// The direction of an entry point's `way` (1 = GB->BIG5, 2 = BIG5->GB). Any other number names
// no direction: the jobs then write the texts back unchanged.
constexpr std::optional<Direction> directionOf(int way)
{
    if (way == static_cast<int>(Direction::GBToBig) || way == static_cast<int>(Direction::BigToGB))
        return static_cast<Direction>(way);
    return std::nullopt;
}

// The `way` an entry point takes for the direction.
constexpr int wayOf(Direction direction)
{
    return static_cast<int>(direction);
}

class clsGB2BIG {
public:
    std::string BigToGB(std::string_view BigStr) const;
    std::string GBToBig(std::string_view GBStr) const;

    // Writes the conversion of `in` to `out`, which must hold in.size() bytes. `in` and `out`
    // may be the same buffer. No allocation.
    static void convert(Direction direction, std::string_view in, char* out);
};

// clsGB2BIG::convert in the direction; without one the bytes are copied unchanged.
void convertByWay(std::optional<Direction> direction, std::string_view in, char* out);

} // namespace korvane
