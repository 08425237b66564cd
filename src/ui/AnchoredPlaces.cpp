// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnchoredPlaces.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace korvane::ui {

// The designed size is converted to pixels once, so extra() compares pixels with pixels. The
// QObject parent is `area`, so this object goes when the area does.
AnchoredPlaces::AnchoredPlaces(QWidget* area, TwipsRect designed, Dpi dpi, int topOffset,
                               std::vector<AnchoredPlace> places)
    : QObject(area)
    , m_area(area)
    , m_designed(twipsToPixels(designed.width, dpi.x), twipsToPixels(designed.height, dpi.y))
    , m_dpi(dpi)
    , m_topOffset(topOffset)
    , m_places(std::move(places))
{
    area->installEventFilter(this);
    place();
}

void AnchoredPlaces::setOnPlaced(std::function<void(QSize extra)> onPlaced)
{
    m_onPlaced = std::move(onPlaced);
    // The callback is called at once, so it need not wait for the first resize.
    m_onPlaced(extra());
}

QSize AnchoredPlaces::extra() const
{
    // The result is clamped at zero: an area smaller than designed gives 0. A 600-pixel design in
    // a 750-pixel area gives a width of 150.
    return {std::max(0, m_area->width() - m_designed.width()), std::max(0, m_area->height() - m_designed.height())};
}

bool AnchoredPlaces::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        place();
    // Returning false lets the resize still reach the area itself.
    return false;
}

void AnchoredPlaces::place()
{
    const QSize grown = extra();
    for (const AnchoredPlace& anchored : m_places) {
        // Each control is reset to its designed place before the growth is applied, so repeated
        // resizes never add up.
        placeInTwips(anchored.control, anchored.place, m_dpi, m_topOffset);
        QRect rect = anchored.control->geometry();
        if (anchored.anchors & anchor::MovesRight)
            rect.translate(grown.width(), 0);
        if (anchored.anchors & anchor::GrowsWide)
            rect.setWidth(rect.width() + grown.width());
        if (anchored.anchors & anchor::GrowsTall)
            rect.setHeight(rect.height() + grown.height());
        anchored.control->setGeometry(rect);
    }
    if (m_onPlaced)
        m_onPlaced(grown);
}

} // namespace korvane::ui
