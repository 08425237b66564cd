// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextSearcher.h"

#include "PairKernel.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvane {
namespace {

#if defined(__x86_64__)
// The 32-byte form of nextCandidate's vector loop, for CPUs with AVX2: the candidate found, or
// `last` with `i` where the loop stopped.
__attribute__((target("avx2"))) std::size_t wideCandidate(const char* data, std::size_t& i, std::size_t last,
                                                          const std::string& find)
{
    const std::size_t m = find.size();
    const __m256i first = _mm256_set1_epi8(find.front());
    const __m256i lastByte = _mm256_set1_epi8(find.back());
    for (; i + 32 <= last; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + m - 1));
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, lastByte))));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(data + at + 1, find.data() + 1, m - 2) == 0)
                return at;
            mask &= mask - 1;
        }
    }
    return last;
}
#endif

} // namespace

TextSearcher::TextSearcher(std::string find, Characters characters)
    : m_find(std::move(find))
    , m_characters(characters)
    , m_matchable(!m_find.empty() && m_find.find_first_of("\r\n") == std::string::npos)
{
}

bool TextSearcher::startsCharacter(const char* data, std::size_t from, std::size_t at) const
{
    if (m_characters == Characters::Utf8)
        return true;
    // A byte below 0x81 is never a lead, so a character starts right after it; from there
    // bytes of 0x81 and more pair up. None of them is a line end.
    std::size_t k = at;
    while (k > from && static_cast<unsigned char>(data[k - 1]) >= 0x81)
        --k;
    return (at - k) % 2 == 0;
}

// The first position in [from, last) where the whole find text stands, or last. A vector
// compares the find text's first and last bytes at 32 or 16 positions at once (the block
// converter's vector width says which); only positions where both agree are compared in full.
std::size_t TextSearcher::nextCandidate(const char* data, std::size_t from, std::size_t last) const
{
    const std::size_t m = m_find.size();
    if (m == 1) {
        const void* hit = from < last ? std::memchr(data + from, m_find[0], last - from) : nullptr;
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : last;
    }
    std::size_t i = from;
#if defined(__x86_64__)
    if (kernel::vectorWidth() != kernel::VectorWidth::Sse2) {
        const std::size_t at = wideCandidate(data, i, last, m_find);
        if (at != last)
            return at;
    }
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(m_find.front());
    const __m128i lastByte = _mm_set1_epi8(m_find.back());
    for (; i + 16 <= last; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m - 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastByte))));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(data + at + 1, m_find.data() + 1, m - 2) == 0)
                return at;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < last; ++i) {
        if (data[i] == m_find.front() && std::memcmp(data + i + 1, m_find.data() + 1, m - 1) == 0)
            return i;
    }
    return last;
}

std::size_t TextSearcher::find(const char* data, std::size_t size, std::size_t from, std::size_t end) const
{
    if (!m_matchable || size < m_find.size())
        return std::string_view::npos;
    const std::size_t last = std::min(end, size - m_find.size() + 1);
    std::size_t boundary = from; // a known character start, moved forward so each byte is parsed once
    while (from < last) {
        const std::size_t at = nextCandidate(data, from, last);
        if (at == last)
            break;
        if (startsCharacter(data, boundary, at))
            return at;
        boundary = at - 1; // the match began on the trail byte of the character at at - 1
        from = at + 1;
    }
    return std::string_view::npos;
}

} // namespace korvane
