// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps a restored window where the user can reach it: its title bar must lie on a screen, or
// the window could never be moved back.

#include <QList>
#include <QPoint>
#include <QRect>

namespace korvane::ui {

// Where a window frame placed at `frame` goes so that its title bar (the top `titleBarHeight`
// pixels of the frame) can be grabbed on one of `screens` (their available areas). The place is
// kept when a piece of the title bar at least 32 x 8 pixels (or the whole bar, if smaller) lies
// on one screen; otherwise the window moves onto the screen nearest to its title bar, as far
// inside it as the window fits. With no screens the place is kept.
QPoint reachablePosition(const QRect& frame, int titleBarHeight, const QList<QRect>& screens);

} // namespace korvane::ui
