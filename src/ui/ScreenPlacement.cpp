// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace korvane::ui {

namespace {

// Enough of the bar for a pointer to take hold of it.
constexpr int gripWidth = 32;
constexpr int gripHeight = 8;

std::int64_t squaredDistance(const QRect& a, const QRect& b)
{
    const std::int64_t dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const std::int64_t dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// The start of a span of `length` moved inside [first, first + room): as little as possible,
// and to the start when it does not fit.
int inside(int start, int length, int first, int room)
{
    return std::max(first, std::min(start, first + room - length));
}

} // namespace

QPoint reachablePosition(const QRect& frame, int titleBarHeight, const QList<QRect>& screens)
{
    const QRect titleBar(frame.topLeft(), QSize(frame.width(), std::max(titleBarHeight, 1)));
    const QSize grip(std::min(gripWidth, titleBar.width()), std::min(gripHeight, titleBar.height()));
    const QRect* nearest = nullptr;
    std::int64_t nearestDistance = std::numeric_limits<std::int64_t>::max();
    for (const QRect& screen : screens) {
        const QRect onScreen = titleBar.intersected(screen);
        if (onScreen.width() >= grip.width() && onScreen.height() >= grip.height())
            return frame.topLeft();
        const std::int64_t distance = squaredDistance(titleBar, screen);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = &screen;
        }
    }
    if (!nearest)
        return frame.topLeft();
    return {inside(frame.x(), frame.width(), nearest->x(), nearest->width()),
            inside(frame.y(), frame.height(), nearest->y(), nearest->height())};
}

} // namespace korvane::ui
