// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The block converter behind every conversion of legacy bytes: the strict and the byte-wise
// conversion (the code tables) and the wider-encoding conversion (tables built from the charts)
// differ only in the table they hand it. Internal to the conversion library.
//
// A pair is a byte >= minLead followed by a byte >= minTrail, taken greedily from the left:
// every other byte is copied, and the byte after a copied byte is tested afresh as a lead.
// A pair is replaced by its cell's two bytes. The kernel also notes the first byte that is not
// part of a valid character (a byte >= 0x80 in no pair, or a pair whose cell is not marked
// valid) and counts the pairs whose cell is marked as a fill.

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane::kernel {

inline constexpr std::uint32_t ValidCell = 1u << 16; // the pair is a character of the class
inline constexpr std::uint32_t FillCell = 1u << 17;  // the pair is written as a counted fill code

// The cell that writes the double-byte code `code` (lead in its high byte), without flags.
constexpr std::uint32_t cellWriting(std::uint16_t code)
{
    return static_cast<std::uint32_t>(code >> 8 | (code & 0xFF) << 8);
}

// One cell per 16-bit pair value (lead << 8 | trail): the result's lead in bits 0-7, its
// trail in bits 8-15, flags above.
struct PairTable {
    std::uint8_t minLead;
    std::uint8_t minTrail;
    bool countsFills; // some cell has FillCell
    std::array<std::uint32_t, 65536> cell;
};

inline constexpr std::size_t NoPosition = static_cast<std::size_t>(-1);

struct Tally {
    std::uint64_t fills = 0;
    std::size_t firstInvalid = NoPosition; // position within the run
};

// Converts src[0, n) into dst (dst == src allowed; otherwise no overlap). When holdLastLead is
// set and the last byte is a possible lead that no pair consumed, that byte is neither written
// nor judged, and n - 1 is returned; otherwise n. Without a tally nothing is checked or
// counted, which is a little faster; fills are counted only for a table that has them.
std::size_t convertRun(const PairTable& table, const std::uint8_t* src, std::size_t n, std::uint8_t* dst,
                       bool holdLastLead, Tally* tally);

// The vector width the kernel uses: the widest this CPU has, unless a test forced another.
enum class VectorWidth { Sse2, Avx2, Avx512 };
VectorWidth vectorWidth();
bool cpuHas(VectorWidth width);
// Test switch: makes every later conversion use `width`. False (and nothing changes) when the
// CPU lacks it.
bool forceVectorWidth(VectorWidth width);

} // namespace korvane::kernel
