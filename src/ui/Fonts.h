// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows ask for the font "宋体" by name. Where it is missing, a CJK font that is there
// takes its place, so Latin and Chinese letters of a text come from one font.

#include <QFont>

namespace korvane::ui {

QFont songTi(qreal pointSize, bool bold = false);

} // namespace korvane::ui
