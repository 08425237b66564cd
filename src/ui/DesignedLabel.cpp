// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesignedLabel.h"

#include <QLabel>

namespace korvane::ui {

void applyDesign(const LabelDesign& design, Dpi dpi)
{
    QPalette palette = design.label->palette();
    palette.setColor(QPalette::WindowText, design.color);
    design.label->setPalette(palette);
    if (design.font)
        design.label->setFont(*design.font);
    // Designed as "sized to its text" or fixed; either way no text may be cut off, so a label
    // grows to its text when that is wider than its designed box.
    placeInTwips(design.label, design.place, dpi);
    design.label->resize(design.label->size().expandedTo(design.label->sizeHint()));
}

} // namespace korvane::ui
