#include "UnicodeConversion.h"

#include "CodeChart.h"
#include "clsGB2BIG.h"

#include <array>
#include <memory>

namespace korvane {
namespace {

constexpr char16_t IdeographicSpace = u'\u3000';

// For every BMP character: its counterpart in the other script, or 0 to keep it.
using CharMap = std::array<char16_t, 65536>;

std::unique_ptr<CharMap> buildMap(Direction direction)
{
    const Charset source = direction == Direction::GBToBig ? Charset::GB2312 : Charset::BIG5;
    const Charset target = direction == Direction::GBToBig ? Charset::BIG5 : Charset::GB2312;
    const char fill[2] = {'\xA1', direction == Direction::GBToBig ? '\x40' : '\xA1'};
    auto map = std::make_unique<CharMap>();
    map->fill(0);
    for (unsigned ch = 0x80; ch < 0x10000; ++ch) {
        const DoubleByteCode code = chartEncode(source, static_cast<char16_t>(ch));
        if (code == 0)
            continue;
        const char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        char out[2];
        clsGB2BIG::convert(direction, std::string_view(in, 2), out);
        if (out[0] == fill[0] && out[1] == fill[1] && ch != IdeographicSpace)
            continue;
        const char16_t result = chartDecode(target, static_cast<std::uint8_t>(out[0]),
                                            static_cast<std::uint8_t>(out[1]));
        if (result != 0)
            (*map)[ch] = result;
    }
    return map;
}

const CharMap& charMap(Direction direction)
{
    static const std::unique_ptr<CharMap> gbToBig = buildMap(Direction::GBToBig);
    static const std::unique_ptr<CharMap> bigToGB = buildMap(Direction::BigToGB);
    return direction == Direction::GBToBig ? *gbToBig : *bigToGB;
}

} // namespace

std::u16string convertUnicode(int way, std::u16string_view text)
{
    std::u16string result(text);
    if (way != 1 && way != 2)
        return result;
    const CharMap& map = charMap(way == 1 ? Direction::GBToBig : Direction::BigToGB);
    for (char16_t& ch : result) {
        // Surrogate halves are never in either chart, so astral characters pass untouched.
        if (const char16_t mapped = map[ch])
            ch = mapped;
    }
    return result;
}

} // namespace korvane
