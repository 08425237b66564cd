#include "clsGB2BIG.h"

#include "modBig2GB.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {
namespace {

// The tables of modBig2GB flattened to one cell per 16-bit pair value, so the hot loop does a
// single load per pair. A cell holds the result's lead in its low byte and trail in its high
// byte, ready to be stored as two bytes.
struct FlatTable {
    std::uint8_t minTrail;
    std::array<std::uint16_t, 65536> cell;
};

std::uint16_t packed(std::uint8_t lead, std::uint8_t trail)
{
    return static_cast<std::uint16_t>(lead | trail << 8);
}

std::unique_ptr<FlatTable> flattenBigToGB()
{
    auto flat = std::make_unique<FlatTable>();
    flat->minTrail = modBig2GB::BigFirstTrail;
    const auto& table = modBig2GB::BigToGBTable();
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            auto& cell = flat->cell[lead << 8 | trail];
            if (lead >= modBig2GB::BigFirstLead && trail >= modBig2GB::BigFirstTrail && trail < 255) {
                const CodePair pair = table[lead - modBig2GB::BigFirstLead][trail - modBig2GB::BigFirstTrail];
                cell = packed(pair.Lead, pair.Trail);
            } else {
                cell = packed(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            }
        }
    }
    return flat;
}

std::unique_ptr<FlatTable> flattenGBToBig()
{
    auto flat = std::make_unique<FlatTable>();
    flat->minTrail = modBig2GB::GBFirstTrail;
    const auto& table = modBig2GB::GBToBigTable();
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            auto& cell = flat->cell[lead << 8 | trail];
            if (lead >= 0xA1 && trail >= modBig2GB::GBFirstTrail && trail < 255) {
                const unsigned row = lead < 0xB0 ? lead + 6 : lead;
                const CodePair pair = table[row - modBig2GB::GBFirstRow][trail - modBig2GB::GBFirstTrail];
                cell = packed(pair.Lead, pair.Trail);
            } else {
                cell = packed(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            }
        }
    }
    return flat;
}

const FlatTable& flatTable(Direction direction)
{
    static const std::unique_ptr<FlatTable> bigToGB = flattenBigToGB();
    static const std::unique_ptr<FlatTable> gbToBig = flattenGBToBig();
    return direction == Direction::BigToGB ? *bigToGB : *gbToBig;
}

// Length of the leading run of bytes below 0x80, which can never start a pair.
std::size_t asciiRun(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int mask = _mm_movemask_epi8(v);
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace

void clsGB2BIG::convert(Direction direction, std::string_view in, char* out)
{
    const std::size_t n = in.size();
    if (n == 0)
        return;
    const FlatTable& table = flatTable(direction);
    const auto* src = reinterpret_cast<const unsigned char*>(in.data());
    auto* dst = reinterpret_cast<unsigned char*>(out);
    std::size_t i = 0;
    while (i + 1 < n) {
        const unsigned char lead = src[i];
        if (lead < 0x80) {
            const std::size_t run = asciiRun(src + i, n - i);
            if (dst != src)
                std::memmove(dst + i, src + i, run);
            i += run;
            continue;
        }
        const unsigned char trail = src[i + 1];
        if (lead >= 0xA1 && trail >= table.minTrail) {
            const std::uint16_t cell = table.cell[static_cast<std::size_t>(lead << 8 | trail)];
            dst[i] = static_cast<unsigned char>(cell & 0xFF);
            dst[i + 1] = static_cast<unsigned char>(cell >> 8);
            i += 2;
        } else {
            dst[i] = lead;
            ++i;
        }
    }
    if (i == n - 1)
        dst[i] = src[i]; // a last byte that no pair consumed
}

std::string clsGB2BIG::BigToGB(std::string_view BigStr) const
{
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

void convertByWay(int way, std::string_view in, char* out)
{
    if (way == 1)
        clsGB2BIG::convert(Direction::GBToBig, in, out);
    else if (way == 2)
        clsGB2BIG::convert(Direction::BigToGB, in, out);
    else if (out != in.data())
        std::memmove(out, in.data(), in.size());
}

} // namespace korvane
