// SPDX-License-Identifier: GPL-3.0-or-later
#include "modBig2GB.h"

#include <stdexcept>

// These are the table files compiled into the program, with their byte lengths. The spans below
// wrap them without copying.
extern const unsigned char korvane_BigToGB_tbl[];
extern const std::size_t korvane_BigToGB_tbl_size;
extern const unsigned char korvane_GBToBig_tbl[];
extern const std::size_t korvane_GBToBig_tbl_size;

namespace korvane::modBig2GB {
namespace {

// Fills rowsInFile rows in file order, two bytes per cell, lead then trail. The size check comes
// first, so pos never runs past the file. For BIG5, 94 rows of 191 cells at 2 bytes each is 35,908
// bytes.
template <typename Table>
Table decode(std::span<const std::uint8_t> file, std::size_t size, int rowsInFile, const char* name)
{
    if (file.size() < size)
        throw std::invalid_argument(std::string(name) + " is shorter than its table size");
    // The table is value-initialized, so the one row the file lacks stays all zero. For BIG5 that
    // is index 94, lead 161 + 94 = 255.
    Table table{}; // the row past the file stays zero
    std::size_t pos = 0;
    for (int row = 0; row < rowsInFile; ++row) {
        for (auto& cell : table[static_cast<std::size_t>(row)]) {
            cell = CodePair{file[pos], file[pos + 1]};
            pos += 2;
        }
    }
    return table;
}

} // namespace

BigTable decodeBigToGB(std::span<const std::uint8_t> file)
{
    // Passes one row fewer than the table holds, which leaves the last row zero.
    return decode<BigTable>(file, BigToGBFileSize, BigRows - 1, "BigToGB.tbl");
}

GBTable decodeGBToBig(std::span<const std::uint8_t> file)
{
    return decode<GBTable>(file, GBToBigFileSize, GBRows - 1, "GBToBig.tbl");
}

std::span<const std::uint8_t> BigToGBFile()
{
    return {korvane_BigToGB_tbl, korvane_BigToGB_tbl_size};
}

std::span<const std::uint8_t> GBToBigFile()
{
    return {korvane_GBToBig_tbl, korvane_GBToBig_tbl_size};
}

const BigTable& BigToGBTable()
{
    // Decoded on the first call only. If decoding throws, the static stays uninitialized and the
    // next call tries again.
    static const BigTable table = decodeBigToGB(BigToGBFile());
    return table;
}

const GBTable& GBToBigTable()
{
    static const GBTable table = decodeGBToBig(GBToBigFile());
    return table;
}

} // namespace korvane::modBig2GB
