// SPDX-License-Identifier: GPL-3.0-or-later
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace korvane::ui {

Dpi screenDpi(const QWidget* widget)
{
    // A null widget falls back to the primary screen; if there is no screen at all, the Dpi
    // defaults of 96 by 96 are returned.
    const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return {screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()};
}

int twipsToPixels(double twips, qreal dpi)
{
    // Rounds to the nearest pixel, halves away from zero: 5205 twips at 96 dpi gives 5205 * 96 /
    // 1440 = 347.
    return int(std::lround(twips * dpi / twipsPerInch));
}

double pixelsToTwips(int pixels, qreal dpi)
{
    // No rounding, so a twips value read back and converted again lands on the same pixel.
    return pixels * twipsPerInch / dpi;
}

void placeInTwips(QWidget* widget, const TwipsRect& rect, Dpi dpi, int topOffset)
{
    widget->move(twipsToPixels(rect.left, dpi.x), twipsToPixels(rect.top - topOffset, dpi.y));
    // adjustSize fits the widget to its content even if only one of the two is 0.
    if (rect.width == 0 || rect.height == 0)
        widget->adjustSize();
    else
        widget->resize(twipsToPixels(rect.width, dpi.x), twipsToPixels(rect.height, dpi.y));
}

} // namespace korvane::ui
