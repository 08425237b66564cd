// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two decoded code tables, shared by every converter.
//   BigToGBTable: BIG5 lead 161..255 (row 255 all zero) x trail 64..254 -> GB pair
//   GBToBigTable: row 167..255 (GB lead + 6 below 0xB0, else the lead; row 255 all zero)
//                 x GB trail 161..254 -> BIG5 pair
// Both are decoded once, on first use, from the table files compiled into the program, and are
// read-only afterwards.

#include <array>
#include <cstdint>
#include <span>

namespace korvane {

struct CodePair {
    std::uint8_t Lead;
    std::uint8_t Trail;
};

namespace modBig2GB {

inline constexpr int BigFirstLead = 161, BigFirstTrail = 64, BigTrails = 191, BigRows = 95;
inline constexpr int GBFirstRow = 167, GBFirstTrail = 161, GBTrails = 94, GBRows = 89;
inline constexpr std::size_t BigToGBFileSize = 94 * BigTrails * 2; // 35,908
inline constexpr std::size_t GBToBigFileSize = 88 * GBTrails * 2;  // 16,544

using BigTable = std::array<std::array<CodePair, BigTrails>, BigRows>;
using GBTable = std::array<std::array<CodePair, GBTrails>, GBRows>;

// Index as BigToGBTable()[lead - BigFirstLead][trail - BigFirstTrail].
const BigTable& BigToGBTable();
// Index as GBToBigTable()[row - GBFirstRow][trail - GBFirstTrail].
const GBTable& GBToBigTable();

// The table files as compiled into the program.
std::span<const std::uint8_t> BigToGBFile();
std::span<const std::uint8_t> GBToBigFile();

// Decodes a table file in file order; bytes past the table's size are not read.
// Throws std::invalid_argument when the file is shorter than its size.
BigTable decodeBigToGB(std::span<const std::uint8_t> file);
GBTable decodeGBToBig(std::span<const std::uint8_t> file);

} // namespace modBig2GB
} // namespace korvane
