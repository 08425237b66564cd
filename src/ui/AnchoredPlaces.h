// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Controls placed in twips at their window's designed size that follow the window as it grows:
// a control may grow as wide as the area grows, move right with the area's right edge, or grow
// as tall. Below the designed size nothing shrinks (the window's minimum is its designed size).

#include "Twips.h"

#include <QObject>
#include <QSize>
#include <functional>
#include <vector>

class QWidget;

namespace korvane::ui {

namespace anchor {
inline constexpr unsigned Fixed = 0;
inline constexpr unsigned GrowsWide = 1;
inline constexpr unsigned MovesRight = 2;
inline constexpr unsigned GrowsTall = 4;
} // namespace anchor

struct AnchoredPlace {
    QWidget* control;
    TwipsRect place; // at the designed size; a width or height of 0: sized to its text
    unsigned anchors = anchor::Fixed;
};

class AnchoredPlaces : public QObject {
public:
    // area: the widget the controls are children of, designed at `designed` twips; topOffset
    // (twips) is subtracted from each place's top. Places the controls now, and again whenever
    // the area is resized.
    AnchoredPlaces(QWidget* area, TwipsRect designed, Dpi dpi, int topOffset, std::vector<AnchoredPlace> places);

    // Run after each placing, with how far the area is larger than designed, in pixels.
    void setOnPlaced(std::function<void(QSize extra)> onPlaced);
    QSize extra() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* m_area;
    QSize m_designed;
    Dpi m_dpi;
    int m_topOffset;
    std::vector<AnchoredPlace> m_places;
    std::function<void(QSize)> m_onPlaced;
};

} // namespace korvane::ui
