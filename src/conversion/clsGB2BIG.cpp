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

// Every pair value gets its cell: the table's for a pair the direction converts (lead 0xA1 or
// more, trail from minTrail to 0xFE), the pair itself for any other, column 255 included.
template <typename Lookup>
std::unique_ptr<FlatTable> flatten(std::uint8_t minTrail, Lookup lookup)
{
    auto flat = std::make_unique<FlatTable>();
    flat->minTrail = minTrail;
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const bool converted = lead >= 0xA1 && trail >= minTrail && trail < 255;
            const CodePair pair = converted ? lookup(lead, trail)
                                            : CodePair{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
            flat->cell[lead << 8 | trail] = packed(pair.Lead, pair.Trail);
        }
    }
    return flat;
}

std::unique_ptr<FlatTable> flattenBigToGB()
{
    return flatten(modBig2GB::BigFirstTrail, [&table = modBig2GB::BigToGBTable()](unsigned lead, unsigned trail) {
        return table[lead - modBig2GB::BigFirstLead][trail - modBig2GB::BigFirstTrail];
    });
}

std::unique_ptr<FlatTable> flattenGBToBig()
{
    return flatten(modBig2GB::GBFirstTrail, [&table = modBig2GB::GBToBigTable()](unsigned lead, unsigned trail) {
        const unsigned row = lead < 0xB0 ? lead + 6 : lead; // leads 0xAA-0xAF share rows 176-181
        return table[row - modBig2GB::GBFirstRow][trail - modBig2GB::GBFirstTrail];
    });
}

const FlatTable& flatTable(Direction direction)
{
    static const std::unique_ptr<FlatTable> bigToGB = flattenBigToGB();
    static const std::unique_ptr<FlatTable> gbToBig = flattenGBToBig();
    return direction == Direction::BigToGB ? *bigToGB : *gbToBig;
}

// Bit k set when p[k] >= min, for k in [0, 64).
std::uint64_t bytesAtLeast(const unsigned char* p, unsigned char min)
{
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i floor = _mm_set1_epi8(static_cast<char>(min));
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, floor), v)));
        mask |= static_cast<std::uint64_t>(bits) << (16 * k);
    }
#else
    for (int k = 0; k < 64; ++k)
        mask |= static_cast<std::uint64_t>(p[k] >= min) << k;
#endif
    return mask;
}

// Which of 64 positions start a pair. A position can start one (bit set in `candidates`) when
// its byte is a lead and the next a trail; in a run of such positions the run's first one
// starts a pair, the next is its trail, and so on: pairs start at even distances from the run's
// start. Adding a run's start bit to the mask clears exactly that run, which separates the runs
// that start at even positions from those that start at odd ones.
std::uint64_t pairStarts(std::uint64_t candidates)
{
    constexpr std::uint64_t even = 0x5555555555555555ULL;
    const std::uint64_t runStarts = candidates & ~(candidates << 1);
    const std::uint64_t evenRuns = candidates & ~(candidates + (runStarts & even));
    return (evenRuns & even) | (candidates & ~evenRuns & ~even);
}

void storeCell(unsigned char* dst, std::uint16_t cell)
{
    dst[0] = static_cast<unsigned char>(cell & 0xFF);
    dst[1] = static_cast<unsigned char>(cell >> 8);
}

} // namespace

void clsGB2BIG::convert(Direction direction, std::string_view in, char* out)
{
    const std::size_t n = in.size();
    const FlatTable& table = flatTable(direction);
    const auto* src = reinterpret_cast<const unsigned char*>(in.data());
    auto* dst = reinterpret_cast<unsigned char*>(out);
    std::size_t i = 0;

    // Blocks of 64 bytes, while the byte after the block (a possible trail) exists. A pair that
    // straddles two blocks is converted with the first; the second then keeps its trail.
    bool straddling = false;
    unsigned char straddlingTrail = 0;
    while (i + 65 <= n) {
        std::uint64_t candidates = bytesAtLeast(src + i, 0xA1) & bytesAtLeast(src + i + 1, table.minTrail);
        if (dst != src)
            std::memcpy(dst + i, src + i, 64);
        if (straddling) {
            candidates &= ~std::uint64_t{1};
            dst[i] = straddlingTrail;
        }
        std::uint64_t starts = pairStarts(candidates);
        straddling = (starts >> 63) != 0;
        while (starts != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctzll(starts));
            storeCell(dst + i + k, table.cell[static_cast<std::size_t>(src[i + k] << 8 | src[i + k + 1])]);
            starts &= starts - 1;
        }
        if (straddling)
            straddlingTrail = dst[i + 64]; // the next block's copy would overwrite it
        i += 64;
    }
    if (straddling)
        ++i;

    // The tail, byte by byte.
    while (i + 1 < n) {
        const unsigned char lead = src[i];
        const unsigned char trail = src[i + 1];
        if (lead >= 0xA1 && trail >= table.minTrail) {
            storeCell(dst + i, table.cell[static_cast<std::size_t>(lead << 8 | trail)]);
            i += 2;
        } else {
            dst[i] = lead;
            ++i;
        }
    }
    if (i + 1 == n)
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
