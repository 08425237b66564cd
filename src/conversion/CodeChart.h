#pragma once
// The published GB2312 and BIG5 code charts, as glibc's iconv knows them.
// Owns nothing but two lazily built lookup tables; both the table generator and the
// Unicode path of the database job read the charts through here, so they cannot disagree.

#include <cstdint>

namespace korvane {

enum class Charset { GB2312, BIG5 };

// A double-byte code, lead byte in the high half. 0 means "no code".
using DoubleByteCode = std::uint16_t;

// The BMP character of a double-byte code, or 0 when the chart assigns none.
char16_t chartDecode(Charset charset, std::uint8_t lead, std::uint8_t trail);

// The double-byte code of a BMP character, or 0 when the chart has no double-byte code for it.
DoubleByteCode chartEncode(Charset charset, char16_t ch);

} // namespace korvane
