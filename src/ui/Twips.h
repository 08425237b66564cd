// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows and controls are designed in twips (1/1440 inch); they reach the screen through its
// logical DPI, so the window keeps its proportions on any screen.

#include <QtGlobal>

class QWidget;

namespace korvane::ui {

constexpr double twipsPerInch = 1440.0;

// A designed place. A width or height of 0 means "sized to its text" (labels).
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Dpi {
    qreal x = 96.0;
    qreal y = 96.0;
};

// The logical DPI of the screen the widget is on (the primary screen before it is shown).
Dpi screenDpi(const QWidget* widget);

int twipsToPixels(double twips, qreal dpi);
double pixelsToTwips(int pixels, qreal dpi);

// Moves and sizes widget to rect; topOffset (in twips) is subtracted from rect.top, for
// children of a central widget that starts below a toolbar.
void placeInTwips(QWidget* widget, const TwipsRect& rect, Dpi dpi, int topOffset = 0);

} // namespace korvane::ui
