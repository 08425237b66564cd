// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8: the per-character primitives of the classifier and the UTF-8 converter, and whole-text
// conversion to and from UTF-32 for the phrase converter's callers and the mappings file.
// Decoding is strict: overlong forms, surrogates, code points above U+10FFFF and cut sequences
// are refused, so a text that decodes also encodes back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane::utf8 {

inline constexpr int Incomplete = 0; // a valid start, cut short by the end of the bytes
inline constexpr int Invalid = -1;

// Decodes the character at p[0, available), p[0] >= 0x80. Returns its length (2-4) and sets
// ch, or Incomplete, or Invalid when the bytes cannot start a character (stray continuation
// byte, overlong form, surrogate, past U+10FFFF).
inline int decode(const std::uint8_t* p, std::size_t available, char32_t& ch)
{
    const std::uint8_t b = p[0];
    int length;
    std::uint8_t low = 0x80, high = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0; // overlong below
        else if (b == 0xED)
            high = 0x9F; // surrogates above
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F; // past U+10FFFF above
    } else {
        return Invalid;
    }
    char32_t value = b & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        if (static_cast<std::size_t>(k) >= available)
            return Incomplete;
        const std::uint8_t c = p[k];
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
            return Invalid;
        value = value << 6 | (c & 0x3F);
    }
    ch = value;
    return length;
}

inline std::size_t encode(char32_t ch, std::uint8_t* out)
{
    if (ch < 0x80) {
        out[0] = static_cast<std::uint8_t>(ch);
        return 1;
    }
    if (ch < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | ch >> 6);
        out[1] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xE0 | ch >> 12);
        out[1] = static_cast<std::uint8_t>(0x80 | (ch >> 6 & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xF0 | ch >> 18);
    out[1] = static_cast<std::uint8_t>(0x80 | (ch >> 12 & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (ch >> 6 & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
    return 4;
}

// Completes a character cut by the end of the last block: held[0, heldSize) is its start (a
// valid one), next[0, n) the new block. Returns what decode() gives for the joined bytes; the
// character then takes its length - heldSize bytes of `next`. When it is still Incomplete (n < 3),
// all of `next` joins the held bytes.
inline int completeHeld(std::uint8_t (&held)[4], std::size_t& heldSize, const std::uint8_t* next, std::size_t n,
                        char32_t& ch)
{
    std::uint8_t bytes[8];
    const std::size_t taken = n < 3 ? n : 3;
    __builtin_memcpy(bytes, held, heldSize);
    __builtin_memcpy(bytes + heldSize, next, taken);
    const int length = decode(bytes, heldSize + taken, ch);
    if (length == Incomplete) {
        __builtin_memcpy(held + heldSize, next, taken);
        heldSize += taken;
    }
    return length;
}

// The length of the run of ASCII bytes at the start of p[0, n).
inline std::size_t asciiRun(const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const auto high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (high != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        __builtin_memcpy(&word, p + i, 8);
        if ((word & 0x8080808080808080ULL) != 0)
            break;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace korvane::utf8

namespace korvane {

// Appends the code points of `text` to `out`. Returns false at the first malformed sequence;
// `out` then holds the code points before it.
bool decodeUtf8(std::string_view text, std::u32string& out);

// Appends the UTF-8 form of `text` to `out`; a value that is no Unicode scalar value (a
// surrogate, or above U+10FFFF) is written as U+FFFD.
void encodeUtf8(std::u32string_view text, std::string& out);

} // namespace korvane
