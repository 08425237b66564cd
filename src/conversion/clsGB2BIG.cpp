// SPDX-License-Identifier: GPL-3.0-or-later
#include "clsGB2BIG.h"

#include "ConversionTables.h"

#include <cstring>

namespace korvane {

void clsGB2BIG::convert(Direction direction, std::string_view in, char* out)
{
    // Each direction is one call on that direction's strict pair table; no bytes are handled here.
    kernel::convertRun(strictPairTable(direction), reinterpret_cast<const std::uint8_t*>(in.data()), in.size(),
                       reinterpret_cast<std::uint8_t*>(out), false, nullptr);
}

std::string clsGB2BIG::BigToGB(std::string_view BigStr) const
{
    // The result is sized to the input up front, since convert writes exactly in.size() bytes into
    // it.
    std::string result(BigStr.size(), '\0');
    convert(Direction::BigToGB, BigStr, result.data());
    return result;
}

std::string clsGB2BIG::GBToBig(std::string_view GBStr) const
{
    std::string result(GBStr.size(), '\0');
    convert(Direction::GBToBig, GBStr, result.data());
    return result;
}

void convertByWay(std::optional<Direction> direction, std::string_view in, char* out)
{
    // With no direction, the bytes are copied unchanged. memmove allows out to overlap in, and the
    // copy is skipped when both are one buffer.
    if (direction)
        clsGB2BIG::convert(*direction, in, out);
    else if (out != in.data())
        std::memmove(out, in.data(), in.size());
}

} // namespace korvane
