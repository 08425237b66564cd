#pragma once
// The conversion written the plain way, byte by byte over the decoded tables: the reference
// that the fast block-wise converter must agree with.

#include "clsGB2BIG.h"
#include "modBig2GB.h"

#include <string>
#include <string_view>

namespace korvane::testing {

inline std::string referenceConvert(Direction direction, std::string_view in)
{
    namespace m = modBig2GB;
    std::string out(in);
    const bool toGB = direction == Direction::BigToGB;
    std::size_t i = 0;
    while (i + 1 < in.size()) {
        const auto lead = static_cast<unsigned char>(in[i]);
        const auto trail = static_cast<unsigned char>(in[i + 1]);
        const bool pair = lead >= 0xA1 && trail >= (toGB ? 0x40 : 0xA1);
        if (!pair) {
            ++i;
            continue;
        }
        if (trail != 0xFF) {
            const CodePair cell = toGB
                ? m::BigToGBTable()[lead - m::BigFirstLead][trail - m::BigFirstTrail]
                : m::GBToBigTable()[(lead < 0xB0 ? lead + 6 : lead) - m::GBFirstRow][trail - m::GBFirstTrail];
            out[i] = static_cast<char>(cell.Lead);
            out[i + 1] = static_cast<char>(cell.Trail);
        }
        i += 2;
    }
    return out;
}

} // namespace korvane::testing
