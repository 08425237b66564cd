// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pair tables the block converter runs on, one per direction and encoding class, each
// built once on first use and read-only afterwards. Internal to the conversion library.
//   strict: the code tables (modBig2GB) as they stand, a cell marked valid when its code is
//           strict (StrictChart.h). Pairs: lead >= 0xA1, trail >= 0xA1 (GB) or >= 0x40 (BIG5).
//           clsGB2BIG's byte-pair conversion, and what the other tables are built from.
//   text:   what a text file's strict characters, and the pairs of a byte-wise conversion,
//           become: the strict table's pairs, each strict character converted exactly as the
//           wider table converts it (so a character converts alike in every class, and a fill
//           written is a counted fill), and every pair that is no character and that the
//           tables give no counterpart of its own (unassigned codes, lead or trail 0xFF, GB
//           leads 0xAA-0xAF, which share the rows of 0xB0-0xB5) copied unchanged.
//   wider:  every double-byte character of the wider source encoding (GBK; Big5 with CP950 and
//           HKSCS) kept in step. Pairs: lead >= 0x81, trail >= 0x40. A strict code whose table
//           cell is a real counterpart keeps it; every other character goes through the
//           Unicode path and is encoded in the target (GBK / CP950), or gets the fill code,
//           marked as a counted fill.

#include "PairKernel.h"
#include "clsGB2BIG.h"

namespace korvane {

const kernel::PairTable& strictPairTable(Direction direction);
const kernel::PairTable& textPairTable(Direction direction);
const kernel::PairTable& widerPairTable(Direction direction);

} // namespace korvane
