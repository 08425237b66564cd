// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion written the plain way, byte by byte over the decoded tables and the charts:
// the references that the fast block-wise converters must agree with.

#include "CodeChart.h"
#include "LegacyEncoding.h"
#include "UnicodeConversion.h"
#include "clsGB2BIG.h"
#include "modBig2GB.h"

#include <cstdint>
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

inline constexpr std::uint64_t NoInvalid = ~std::uint64_t{0};

// Whether a code is a strict character, read from the chart itself.
inline bool chartHasStrict(Direction direction, unsigned char lead, unsigned char trail)
{
    const char32_t ch = chartCharacter(direction == Direction::GBToBig ? Charset::GB2312 : Charset::BIG5, lead, trail);
    return ch != 0 && !isPrivateUse(ch);
}

// The offset of the first byte that is not strict source text (walking the text as the
// converter pairs it), or NoInvalid.
inline std::uint64_t referenceFirstNonStrict(Direction direction, std::string_view in)
{
    const unsigned char minTrail = direction == Direction::BigToGB ? 0x40 : 0xA1;
    for (std::size_t i = 0; i < in.size();) {
        const auto lead = static_cast<unsigned char>(in[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 < in.size() && lead >= 0xA1 && static_cast<unsigned char>(in[i + 1]) >= minTrail
            && chartHasStrict(direction, lead, static_cast<unsigned char>(in[i + 1]))) {
            i += 2;
            continue;
        }
        return i;
    }
    return NoInvalid;
}

// The wider class written plainly: pairs are lead >= 0x81 and trail >= 0x40; a strict code with
// a real counterpart in the table takes it, any other character of the wider source encoding
// goes through the Unicode path into the target encoding or becomes the (counted) fill code;
// bytes of no character are copied.
inline std::string referenceConvertWider(Direction direction, std::string_view in, std::uint64_t& fills)
{
    std::string out(in);
    const DoubleByteCode fill = fillCode(direction);
    const DoubleByteCode space = direction == Direction::GBToBig ? 0xA1A1 : 0xA140;
    for (std::size_t i = 0; i + 1 < in.size();) {
        const auto lead = static_cast<unsigned char>(in[i]);
        const auto trail = static_cast<unsigned char>(in[i + 1]);
        if (lead < 0x81 || trail < 0x40) {
            ++i;
            continue;
        }
        const std::string table = referenceConvert(direction, in.substr(i, 2));
        const auto tableCode = static_cast<DoubleByteCode>(static_cast<unsigned char>(table[0]) << 8
                                                           | static_cast<unsigned char>(table[1]));
        const auto code = static_cast<DoubleByteCode>(lead << 8 | trail);
        DoubleByteCode result = code;
        if (lead != 0xFF && trail != 0xFF && chartHasStrict(direction, lead, trail) && (tableCode != fill || code == space)) {
            result = tableCode;
        } else if (const char32_t ch = lead == 0xFF || trail == 0xFF ? 0 : decodeSource(direction, lead, trail); ch != 0) {
            result = ch == CharacterSequence ? 0 : encodeTarget(direction, CharacterMap::forDirection(direction)(ch));
            if (result == 0) {
                result = fill;
                ++fills;
            }
        }
        out[i] = static_cast<char>(result >> 8);
        out[i + 1] = static_cast<char>(result & 0xFF);
        i += 2;
    }
    return out;
}

// The Strict and Undecodable classes written plainly: pairs as the code tables take them (lead
// >= 0xA1, trail >= 0xA1 for GB or >= 0x40 for BIG5); a strict character converts as in the
// wider class (referenceConvertWider), so a character the tables fill is kept where the target
// holds it and counted when it is filled; any other pair takes the table's cell only when that is
// a counterpart of its own (not the fill code, not the all-zero row of lead 0xFF, not the GB rows
// 0xAA-0xAF that borrow the cells of 0xB0-0xB5), and is copied unchanged otherwise.
inline std::string referenceConvertText(Direction direction, std::string_view in, std::uint64_t& fills)
{
    std::string out(in);
    const bool toGB = direction == Direction::BigToGB;
    const DoubleByteCode fill = fillCode(direction);
    std::size_t i = 0;
    while (i + 1 < in.size()) {
        const auto lead = static_cast<unsigned char>(in[i]);
        const auto trail = static_cast<unsigned char>(in[i + 1]);
        if (lead < 0xA1 || trail < (toGB ? 0x40 : 0xA1)) {
            ++i;
            continue;
        }
        const std::string pair(in.substr(i, 2));
        std::string converted;
        if (trail != 0xFF && chartHasStrict(direction, lead, trail)) {
            converted = referenceConvertWider(direction, pair, fills);
        } else {
            const std::string table = referenceConvert(direction, pair);
            const auto code = static_cast<DoubleByteCode>(static_cast<unsigned char>(table[0]) << 8 | static_cast<unsigned char>(table[1]));
            const bool ownCell = code != 0 && code != fill && (toGB || lead < 0xAA || lead > 0xAF);
            converted = ownCell ? table : pair;
        }
        out.replace(i, 2, converted);
        i += 2;
    }
    return out;
}
inline std::string referenceConvertText(Direction direction, std::string_view in)
{
    std::uint64_t fills = 0;
    return referenceConvertText(direction, in, fills);
}

} // namespace korvane::testing
