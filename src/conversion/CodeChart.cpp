#include "CodeChart.h"

#include <iconv.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane {
namespace {

struct Chart {
    std::array<char16_t, 65536> decode{}; // index: lead << 8 | trail
    std::array<DoubleByteCode, 65536> encode{};
};

// Asks iconv for every lead/trail combination once. Double-byte codes that decode to one BMP
// character are kept; the first code found for a character is its encoding.
Chart buildChart(const char* iconvName)
{
    iconv_t cd = iconv_open("UTF-16LE", iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert from ") + iconvName);
    Chart chart;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[8] = {};
            char* inPtr = in;
            char* outPtr = out;
            std::size_t inLeft = 2;
            std::size_t outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset shift state
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
                continue;
            if (inLeft != 0 || sizeof out - outLeft != 2)
                continue; // not exactly one BMP character
            const auto ch = static_cast<char16_t>(static_cast<unsigned char>(out[0])
                                                  | static_cast<unsigned char>(out[1]) << 8);
            if (ch < 0x80)
                continue;
            const auto code = static_cast<DoubleByteCode>(lead << 8 | trail);
            chart.decode[code] = ch;
            if (chart.encode[ch] == 0)
                chart.encode[ch] = code;
        }
    }
    iconv_close(cd);
    return chart;
}

const Chart& chart(Charset charset)
{
    static const std::unique_ptr<const Chart> gb = std::make_unique<const Chart>(buildChart("GB2312"));
    static const std::unique_ptr<const Chart> big5 = std::make_unique<const Chart>(buildChart("BIG5"));
    return charset == Charset::GB2312 ? *gb : *big5;
}

} // namespace

char16_t chartDecode(Charset charset, std::uint8_t lead, std::uint8_t trail)
{
    return chart(charset).decode[static_cast<std::size_t>(lead << 8 | trail)];
}

DoubleByteCode chartEncode(Charset charset, char16_t ch)
{
    return chart(charset).encode[ch];
}

} // namespace korvane
