// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pair tables the block converter runs on, one per direction and encoding class, each
// built once on first use and read-only afterwards. Internal to the conversion library.
//   strict: the code tables (modBig2GB) as they stand, a cell marked valid when its code is
//           strict (StrictChart.h). Pairs: lead >= 0xA1, trail >= 0xA1 (GB) or >= 0x40 (BIG5).
//   wider:  every double-byte character of the wider source encoding (GBK; Big5 with CP950 and
//           HKSCS) kept in step. Pairs: lead >= 0x81, trail >= 0x40. A strict code whose table
//           cell is a real counterpart keeps it; every other character goes through the
//           Unicode path and is encoded in the target (GBK / CP950), or gets the fill code,
//           marked as a counted fill.

#include "PairKernel.h"
#include "clsGB2BIG.h"

namespace korvane {

const kernel::PairTable& strictPairTable(Direction direction);
const kernel::PairTable& widerPairTable(Direction direction);

} // namespace korvane
