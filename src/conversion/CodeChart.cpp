// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodeChart.h"

#include <iconv.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace korvane {
namespace {

// Zero means no character in decode and no code in encode. Each chart holds 256 KiB plus 128 KiB
// and exists only once its charset is first asked for.
struct Chart {
    std::array<char32_t, 65536> decode{}; // index: lead << 8 | trail
    std::array<DoubleByteCode, 65536> encode{};
};

// Asks iconv for every lead/trail combination once. Double-byte codes that decode to characters
// are kept; the first code found for a BMP character is its encoding.
std::unique_ptr<const Chart> buildChart(const char* iconvName)
{
    iconv_t cd = iconv_open("UTF-32LE", iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert from ") + iconvName);
    auto chart = std::make_unique<Chart>();
    // That is 126 lead bytes times 191 trail bytes, 24066 conversions; codes outside these ranges
    // stay 0.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char32_t out[4] = {};
            char* inPtr = in;
            char* outPtr = reinterpret_cast<char*>(out);
            std::size_t inLeft = 2;
            std::size_t outLeft = sizeof out;
            // Resetting before each pair keeps the state left by one code from changing how the
            // next decodes.
            iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset shift state
            // Codes iconv rejects, or whose two bytes it does not both consume, stay unassigned.
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
                continue;
            // Big5-HKSCS holds back a letter that a combining mark may follow until the end.
            iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
            // Each character is 4 bytes, so 8 bytes written means two characters and the code is
            // stored as CharacterSequence.
            const std::size_t characters = (sizeof out - outLeft) / sizeof(char32_t);
            // Codes that give nothing or an ASCII character are left at 0.
            if (characters == 0 || out[0] < 0x80)
                continue;
            const auto code = static_cast<DoubleByteCode>(lead << 8 | trail);
            chart->decode[code] = characters == 1 ? out[0] : CharacterSequence;
            // Leads and trails ascend, so the lowest code of a BMP character wins. Sequences and
            // characters outside the BMP get no encoding.
            if (characters == 1 && out[0] < 0x10000 && chart->encode[out[0]] == 0)
                chart->encode[out[0]] = code;
        }
    }
    iconv_close(cd);
    return chart;
}

const Chart& chart(Charset charset)
{
    // Each chart is a function-local static, built on first use under the language's thread-safe
    // initialization; if buildChart throws, the next call tries again.
    switch (charset) {
    case Charset::GB2312: {
        static const auto gb = buildChart("GB2312");
        return *gb;
    }
    case Charset::BIG5: {
        static const auto big5 = buildChart("BIG5");
        return *big5;
    }
    case Charset::GBK: {
        static const auto gbk = buildChart("GBK");
        return *gbk;
    }
    case Charset::GB18030: {
        static const auto gb18030 = buildChart("GB18030");
        return *gb18030;
    }
    // Big5-HKSCS leaves the switch, so it, and any value not listed, is served by the chart after
    // it.
    case Charset::BIG5HKSCS:
        break;
    }
    static const auto hkscs = buildChart("BIG5-HKSCS");
    return *hkscs;
}

} // namespace

char32_t chartCharacter(Charset charset, std::uint8_t lead, std::uint8_t trail)
{
    return chart(charset).decode[static_cast<std::size_t>(lead << 8 | trail)];
}

// Supplementary characters and CharacterSequence are both at least 0x10000, so both come back as
// 0.
char16_t chartDecode(Charset charset, std::uint8_t lead, std::uint8_t trail)
{
    const char32_t ch = chartCharacter(charset, lead, trail);
    return ch < 0x10000 ? static_cast<char16_t>(ch) : 0;
}

DoubleByteCode chartEncode(Charset charset, char16_t ch)
{
    return chart(charset).encode[ch];
}

} // namespace korvane
