// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Labels of the splash and the about box: a designed place, a text colour, and optionally a
// font of their own; they are transparent over the window's picture.

#include "Twips.h"

#include <QColor>
#include <QFont>
#include <optional>

class QLabel;

namespace korvane::ui {

struct LabelDesign {
    QLabel* label;
    TwipsRect place;
    QColor color;
    std::optional<QFont> font;
};

void applyDesign(const LabelDesign& design, Dpi dpi);

} // namespace korvane::ui
