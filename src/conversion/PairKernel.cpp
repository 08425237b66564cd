// SPDX-License-Identifier: GPL-3.0-or-later
#include "PairKernel.h"

#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start some results from an "undefined" vector, which
// -Wmaybe-uninitialized reports at every use (GCC bug 105593).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define KORVANE_X86 1
#endif

namespace korvane::kernel {
namespace {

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

std::uint32_t cellOf(const PairTable& table, const std::uint8_t* pair)
{
    return table.cell[static_cast<std::size_t>(pair[0] << 8 | pair[1])];
}

void storeCell(std::uint8_t* dst, std::uint32_t cell)
{
    dst[0] = static_cast<std::uint8_t>(cell);
    dst[1] = static_cast<std::uint8_t>(cell >> 8);
}

// Bits for 64 positions: lead (byte >= minLead) and trail (the next byte >= minTrail).
struct Masks {
    std::uint64_t lead, trail;
};

// How much a run keeps account of: nothing (plain conversion), validity, or validity and fills.
enum class Books { None, Validity, Fills };

// What converting one 64-byte chunk found.
struct ChunkResult {
    std::uint32_t validAll; // ValidCell set when every pair's cell had it
    std::uint64_t fills;
    std::uint8_t heldTrail; // the trail byte of a pair starting at position 63
};

// The chunk's pairs looked up one by one. The chunk's bytes are already copied to dst; a pair
// at position 63 writes its trail one past the chunk, where the next chunk's copy will
// overwrite it, so it is also handed back to be put in place then.
template <Books books>
ChunkResult lookUpPairs(const PairTable& table, const std::uint8_t* src, std::uint8_t* dst, std::uint64_t starts)
{
    ChunkResult result{ValidCell, 0, 0};
    while (starts != 0) {
        const auto k = static_cast<std::size_t>(std::countr_zero(starts));
        const std::uint32_t cell = cellOf(table, src + k);
        if constexpr (books != Books::None)
            result.validAll &= cell;
        if constexpr (books == Books::Fills)
            result.fills += cell >> 17 & 1;
        storeCell(dst + k, cell);
        if (k == 63)
            result.heldTrail = dst[64];
        starts &= starts - 1;
    }
    return result;
}

// Plain C++: the reference shape of a width, for CPUs without x86 vectors.
struct Portable {
    // Bit k set when p[k] >= 0x80.
    static std::uint64_t high(const std::uint8_t* p)
    {
        std::uint64_t bits = 0;
        for (int k = 0; k < 64; ++k)
            bits |= std::uint64_t{p[k] >= 0x80} << k;
        return bits;
    }
    static Masks masks(const std::uint8_t* p, std::uint8_t minLead, std::uint8_t minTrail)
    {
        Masks m{0, 0};
        for (int k = 0; k < 64; ++k) {
            m.lead |= std::uint64_t{p[k] >= minLead} << k;
            m.trail |= std::uint64_t{p[k + 1] >= minTrail} << k;
        }
        return m;
    }
    static void copy(const std::uint8_t* src, std::uint8_t* dst) { std::memcpy(dst, src, 64); }
    template <Books books>
    static ChunkResult convert(const PairTable& table, const std::uint8_t* src, std::uint8_t* dst, std::uint64_t starts)
    {
        if (dst != src)
            std::memcpy(dst, src, 64);
        return lookUpPairs<books>(table, src, dst, starts);
    }
};

#if KORVANE_X86
struct Sse2 {
    static std::uint64_t high(const std::uint8_t* p)
    {
        std::uint64_t bits = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << (16 * k);
        }
        return bits;
    }
    static Masks masks(const std::uint8_t* p, std::uint8_t minLead, std::uint8_t minTrail)
    {
        const __m128i leadFloor = _mm_set1_epi8(static_cast<char>(minLead));
        const __m128i trailFloor = _mm_set1_epi8(static_cast<char>(minTrail));
        Masks m{0, 0};
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
            const auto shift = 16 * k;
            m.lead |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, leadFloor), v)))} << shift;
            m.trail |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(next, trailFloor), next)))} << shift;
        }
        return m;
    }
    static void copy(const std::uint8_t* src, std::uint8_t* dst)
    {
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * k)));
    }
    template <Books books>
    static ChunkResult convert(const PairTable& table, const std::uint8_t* src, std::uint8_t* dst, std::uint64_t starts)
    {
        return Portable::convert<books>(table, src, dst, starts);
    }
};

struct Avx2 {
    __attribute__((target("avx2"))) static std::uint64_t high(const std::uint8_t* p)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(a))}
            | std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(b))} << 32;
    }
    __attribute__((target("avx2"))) static Masks masks(const std::uint8_t* p, std::uint8_t minLead, std::uint8_t minTrail)
    {
        const __m256i leadFloor = _mm256_set1_epi8(static_cast<char>(minLead));
        const __m256i trailFloor = _mm256_set1_epi8(static_cast<char>(minTrail));
        Masks m{0, 0};
        for (int k = 0; k < 2; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k + 1));
            const auto shift = 32 * k;
            m.lead |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, leadFloor), v)))} << shift;
            m.trail |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(next, trailFloor), next)))} << shift;
        }
        return m;
    }
    __attribute__((target("avx2"))) static void copy(const std::uint8_t* src, std::uint8_t* dst)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32)));
    }
    template <Books books>
    __attribute__((target("avx2"))) static ChunkResult convert(const PairTable& table, const std::uint8_t* src,
                                                               std::uint8_t* dst, std::uint64_t starts)
    {
        if (dst != src)
            copy(src, dst);
        return lookUpPairs<books>(table, src, dst, starts);
    }
};

#define KORVANE_AVX512 "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt"

// AVX-512: the masks come straight from byte compares; the chunk's pairs are compressed to the
// front (at most 32 of them), their cells gathered sixteen at a time, and the results expanded
// back into the pairs' places, so the chunk is stored once.
struct Avx512 {
    __attribute__((target(KORVANE_AVX512))) static std::uint64_t high(const std::uint8_t* p)
    {
        return _mm512_movepi8_mask(_mm512_loadu_si512(p));
    }
    __attribute__((target(KORVANE_AVX512))) static Masks masks(const std::uint8_t* p, std::uint8_t minLead, std::uint8_t minTrail)
    {
        const __m512i v = _mm512_loadu_si512(p);
        const __m512i next = _mm512_loadu_si512(p + 1);
        return Masks{_mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(minLead))),
                     _mm512_cmpge_epu8_mask(next, _mm512_set1_epi8(static_cast<char>(minTrail)))};
    }
    __attribute__((target(KORVANE_AVX512))) static void copy(const std::uint8_t* src, std::uint8_t* dst)
    {
        _mm512_storeu_si512(dst, _mm512_loadu_si512(src));
    }

    template <Books books>
    __attribute__((target(KORVANE_AVX512))) static ChunkResult convert(const PairTable& table, const std::uint8_t* src,
                                                                       std::uint8_t* dst, std::uint64_t starts)
    {
        ChunkResult result{ValidCell, 0, 0};
        const __m512i v = _mm512_loadu_si512(src);
        if (starts == 0) {
            // Stored as a whole so that a trail held from the previous chunk, which the caller
            // puts at dst[0] afterwards, survives.
            _mm512_storeu_si512(dst, v);
            return result;
        }
        const __m512i next = _mm512_loadu_si512(src + 1);
        const __m512i leads = _mm512_maskz_compress_epi8(starts, v);
        const __m512i trails = _mm512_maskz_compress_epi8(starts, next);
        const int pairs = std::popcount(starts);
        const auto firstGroup = static_cast<__mmask16>(pairs >= 16 ? 0xFFFF : (1u << pairs) - 1);
        const auto secondGroup = static_cast<__mmask16>(pairs >= 32 ? 0xFFFF : pairs <= 16 ? 0 : (1u << (pairs - 16)) - 1);
        const __m512i index0 = _mm512_or_si512(_mm512_slli_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(leads)), 8),
                                               _mm512_cvtepu8_epi32(_mm512_castsi512_si128(trails)));
        const __m512i index1 = _mm512_or_si512(_mm512_slli_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(leads, 1)), 8),
                                               _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(trails, 1)));
        const __m512i cells0 = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), firstGroup, index0, table.cell.data(), 4);
        const __m512i cells1 = secondGroup == 0 ? _mm512_setzero_si512()
            : _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), secondGroup, index1, table.cell.data(), 4);
        if constexpr (books != Books::None) {
            const __m512i validBit = _mm512_set1_epi32(static_cast<int>(ValidCell));
            if (_mm512_mask_test_epi32_mask(firstGroup, cells0, validBit) != firstGroup
                || _mm512_mask_test_epi32_mask(secondGroup, cells1, validBit) != secondGroup)
                result.validAll = 0;
        }
        if constexpr (books == Books::Fills) {
            const __m512i fillBit = _mm512_set1_epi32(static_cast<int>(FillCell));
            result.fills = static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(_mm512_test_epi32_mask(cells0, fillBit)))
                                                      + std::popcount(static_cast<unsigned>(_mm512_test_epi32_mask(cells1, fillBit))));
        }
        // The results' leads and trails, 32 each, in the order of the pairs.
        const __m512i resultLeads = _mm512_castsi256_si512(_mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm512_cvtepi32_epi8(cells0)), _mm512_cvtepi32_epi8(cells1), 1));
        const __m512i resultTrails = _mm512_castsi256_si512(_mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm512_cvtepi32_epi8(_mm512_srli_epi32(cells0, 8))),
            _mm512_cvtepi32_epi8(_mm512_srli_epi32(cells1, 8)), 1));
        __m512i out = _mm512_mask_expand_epi8(v, starts, resultLeads);
        out = _mm512_mask_expand_epi8(out, starts << 1, resultTrails);
        _mm512_storeu_si512(dst, out);
        if ((starts >> 63) != 0) { // the last pair's trail belongs to the next chunk
            alignas(64) std::uint8_t trailBytes[64];
            _mm512_store_si512(trailBytes, resultTrails);
            result.heldTrail = trailBytes[pairs - 1];
        }
        return result;
    }
};
#endif

// The first invalid position of a chunk that has one: a high byte in no pair (`loose`), or the
// first pair whose cell is not valid.
std::size_t firstInvalidInChunk(const PairTable& table, const std::uint8_t* src, std::uint64_t starts, std::uint64_t loose)
{
    std::uint64_t invalidStarts = 0;
    for (std::uint64_t s = starts; s != 0; s &= s - 1) {
        const int k = std::countr_zero(s);
        if ((cellOf(table, src + k) & ValidCell) == 0)
            invalidStarts |= std::uint64_t{1} << k;
    }
    return static_cast<std::size_t>(std::countr_zero(loose | invalidStarts));
}

template <typename Width, Books books>
std::size_t run(const PairTable& table, const std::uint8_t* src, std::size_t n, std::uint8_t* dst, bool holdLastLead,
                Tally* tally)
{
    // The books are kept in locals while running: byte stores through dst could alias *tally.
    std::uint64_t fills = 0;
    std::size_t firstInvalid = books != Books::None ? tally->firstInvalid : NoPosition;
    const auto close = [&](std::size_t done) {
        if constexpr (books != Books::None) {
            tally->fills += fills;
            tally->firstInvalid = firstInvalid;
        }
        return done;
    };
    std::size_t i = 0;
    // Chunks of 64 bytes, while the byte after the chunk (a possible trail) exists. A pair that
    // straddles two chunks is converted with the first; the second then keeps its trail.
    bool straddling = false;
    std::uint8_t heldTrail = 0;
    while (i + 65 <= n) {
        const std::uint64_t high = Width::high(src + i);
        if (high == 0 && !straddling) { // ASCII: nothing to convert or check
            if (dst != src)
                Width::copy(src + i, dst + i);
            i += 64;
            continue;
        }
        const Masks m = Width::masks(src + i, table.minLead, table.minTrail);
        std::uint64_t candidates = m.lead & m.trail;
        const std::uint64_t straddled = straddling ? 1 : 0;
        candidates &= ~straddled;
        const std::uint64_t starts = pairStarts(candidates);
        // Converting in place overwrites the pairs that finding an invalid one would look at
        // again: until one is found, keep the chunk's bytes.
        std::uint8_t original[65];
        const bool keep = books != Books::None && dst == src && firstInvalid == NoPosition;
        if (keep)
            std::memcpy(original, src + i, sizeof original);
        const ChunkResult chunk = Width::template convert<books>(table, src + i, dst + i, starts);
        if (straddling)
            dst[i] = heldTrail;
        if constexpr (books != Books::None) {
            fills += chunk.fills;
            const std::uint64_t loose = high & ~(starts | starts << 1 | straddled);
            if ((loose != 0 || chunk.validAll == 0) && firstInvalid == NoPosition)
                firstInvalid = i + firstInvalidInChunk(table, keep ? original : src + i, starts, loose);
        }
        straddling = (starts >> 63) != 0;
        heldTrail = chunk.heldTrail;
        i += 64;
    }
    if (straddling)
        dst[i++] = heldTrail;

    // The tail, byte by byte.
    const auto invalidAt = [&firstInvalid](std::size_t position) {
        if (books != Books::None && firstInvalid == NoPosition)
            firstInvalid = position;
    };
    while (i + 1 < n) {
        const std::uint8_t lead = src[i];
        if (lead >= table.minLead && src[i + 1] >= table.minTrail) {
            const std::uint32_t cell = cellOf(table, src + i);
            if ((cell & ValidCell) == 0)
                invalidAt(i);
            if constexpr (books == Books::Fills)
                fills += cell >> 17 & 1;
            storeCell(dst + i, cell);
            i += 2;
        } else {
            if (lead >= 0x80)
                invalidAt(i);
            dst[i++] = lead;
        }
    }
    if (i + 1 == n) { // a last byte that no pair consumed
        if (holdLastLead && src[i] >= table.minLead)
            return close(i);
        if (src[i] >= 0x80)
            invalidAt(i);
        dst[i] = src[i];
        ++i;
    }
    return close(i);
}

using RunFunction = std::size_t (*)(const PairTable&, const std::uint8_t*, std::size_t, std::uint8_t*, bool, Tally*);

// One entry point per width, each compiled for its instruction set with the whole loop inlined.
template <typename Width>
std::size_t dispatchBooks(const PairTable& t, const std::uint8_t* s, std::size_t n, std::uint8_t* d, bool h, Tally* y)
{
    if (y == nullptr)
        return run<Width, Books::None>(t, s, n, d, h, y);
    return t.countsFills ? run<Width, Books::Fills>(t, s, n, d, h, y) : run<Width, Books::Validity>(t, s, n, d, h, y);
}

#if KORVANE_X86
__attribute__((flatten)) std::size_t runSse2(const PairTable& t, const std::uint8_t* s, std::size_t n, std::uint8_t* d,
                                             bool h, Tally* y)
{
    return dispatchBooks<Sse2>(t, s, n, d, h, y);
}

__attribute__((target("avx2"), flatten)) std::size_t runAvx2(const PairTable& t, const std::uint8_t* s, std::size_t n,
                                                              std::uint8_t* d, bool h, Tally* y)
{
    return dispatchBooks<Avx2>(t, s, n, d, h, y);
}

__attribute__((target(KORVANE_AVX512), flatten)) std::size_t runAvx512(const PairTable& t, const std::uint8_t* s,
                                                                        std::size_t n, std::uint8_t* d, bool h, Tally* y)
{
    return dispatchBooks<Avx512>(t, s, n, d, h, y);
}
#else
std::size_t runPortable(const PairTable& t, const std::uint8_t* s, std::size_t n, std::uint8_t* d, bool h, Tally* y)
{
    return dispatchBooks<Portable>(t, s, n, d, h, y);
}
#endif

RunFunction functionFor(VectorWidth width)
{
#if KORVANE_X86
    switch (width) {
    case VectorWidth::Avx512:
        return runAvx512;
    case VectorWidth::Avx2:
        return runAvx2;
    case VectorWidth::Sse2:
        break;
    }
    return runSse2;
#else
    (void)width;
    return runPortable;
#endif
}

VectorWidth widestOnThisCpu()
{
    for (const VectorWidth width : {VectorWidth::Avx512, VectorWidth::Avx2}) {
        if (cpuHas(width))
            return width;
    }
    return VectorWidth::Sse2;
}

struct Selection {
    std::atomic<VectorWidth> width{widestOnThisCpu()};
    std::atomic<RunFunction> function{functionFor(width.load())};
};

Selection& selection()
{
    static Selection chosen;
    return chosen;
}

} // namespace

bool cpuHas(VectorWidth width)
{
#if KORVANE_X86
    __builtin_cpu_init(); // the answer may be wanted while static objects are still being made
    switch (width) {
    case VectorWidth::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")
            && __builtin_cpu_supports("avx512vbmi2")
            && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    case VectorWidth::Avx2:
        return __builtin_cpu_supports("avx2");
    case VectorWidth::Sse2:
        return true;
    }
    return false;
#else
    return width == VectorWidth::Sse2; // the portable path stands in for it
#endif
}

VectorWidth vectorWidth()
{
    return selection().width.load(std::memory_order_relaxed);
}

bool forceVectorWidth(VectorWidth width)
{
    if (!cpuHas(width))
        return false;
    selection().width.store(width, std::memory_order_relaxed);
    selection().function.store(functionFor(width), std::memory_order_relaxed);
    return true;
}

std::size_t convertRun(const PairTable& table, const std::uint8_t* src, std::size_t n, std::uint8_t* dst,
                       bool holdLastLead, Tally* tally)
{
    return selection().function.load(std::memory_order_relaxed)(table, src, n, dst, holdLastLead, tally);
}

} // namespace korvane::kernel
