// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which double-byte codes are strict: the characters that the direction's source chart (GB2312
// for GB->BIG5, BIG5 for BIG5->GB, as glibc's iconv implements them, the charts the code
// tables were built from) assigns, user-defined (Private Use Area) codes left out. Compiled in
// as bitmaps made at build time, so checking text needs no chart at run time.

#include "clsGB2BIG.h"

#include <cstdint>

namespace korvane {

bool isStrictCode(Direction direction, std::uint8_t lead, std::uint8_t trail);

} // namespace korvane
