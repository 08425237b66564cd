// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pictures.h"

#include "Icons.h"
#include "Painting.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace icongen {

namespace {

// Every picture is drawn at this multiple of its 96-DPI size.
constexpr int scale = 2;

QImage canvas(int width, int height, QPainter& painter)
{
    // The image gets the full pixel size, while the painter is scaled so callers draw in 96-DPI
    // units: a 402 x 308 canvas is an 804 x 616 image. The painter is left active, and each caller
    // ends it.
    QImage image = blankImage(width * scale, height * scale);
    beginPainting(painter, image);
    painter.scale(scale, scale);
    return image;
}

void paleSky(QPainter& p, const QRectF& area, const QColor& top, const QColor& bottom)
{
    // Vertical gradient from top to bottom of the area, filling all of it.
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0.0, top);
    sky.setColorAt(1.0, bottom);
    p.fillRect(area, sky);
}

// Two faint ribbons, red and blue, crossing the lower part: the family's signature.
void ribbons(QPainter& p, const QRectF& area, int alpha)
{
    const qreal w = area.width(), h = area.height();
    for (int i = 0; i < 2; ++i) {
        QColor color = i == 0 ? palette::red.fill : palette::blue.fill;
        color.setAlpha(alpha);
        QPainterPath ribbon;
        // The second (blue) ribbon is raised by 8% of the height, so the two bands cross rather
        // than overlap.
        const qreal lift = i == 0 ? 0.0 : h * 0.08;
        // Each band's upper edge curves from 0.78h to 0.80h, and its lower edge runs 0.06h below
        // it on the way back. For h = 308 the red band starts at y = 240.24 and the blue one at
        // 215.6.
        ribbon.moveTo(0, h * 0.78 - lift);
        ribbon.cubicTo(w * 0.35, h * 0.62 - lift, w * 0.65, h * 0.98 - lift, w, h * 0.80 - lift);
        ribbon.lineTo(w, h * 0.86 - lift);
        ribbon.cubicTo(w * 0.65, h * 1.04 - lift, w * 0.35, h * 0.68 - lift, 0, h * 0.84 - lift);
        ribbon.closeSubpath();
        // The path is built from the origin and moved to the area's top-left, so an area starting
        // above the image shifts the ribbons up.
        p.fillPath(ribbon.translated(area.topLeft()), color);
    }
}

void frame(QPainter& p, const QRectF& area)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x7d, 0x8f, 0xa8), 1.0));
    // Pulling the rectangle in by half a unit keeps the one-unit stroke (two pixels after scaling)
    // inside the area instead of half outside it.
    p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
}

void emblemWithGlow(QPainter& p, const QRectF& box)
{
    // The glow reaches 0.7 of the box width from the centre and is painted 20 units beyond the box
    // on every side, so it fades before the fill's edge.
    QRadialGradient glow(box.center(), box.width() * 0.7);
    glow.setColorAt(0.0, QColor(255, 255, 255, 200));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(box.adjusted(-20, -20, 20, 20), glow);
    // The emblem is requested at the scaled pixel size, 192 for a 96-unit box, so the 2x painter
    // does not stretch it.
    p.drawImage(box, emblem(int(box.width()) * scale));
}

} // namespace

QImage mainBackground()
{
    QPainter p;
    QImage image = canvas(402, 308, p);
    const QRectF area(0, 0, 402, 308);
    paleSky(p, area, QColor(0xf6, 0xf9, 0xfd), QColor(0xd9, 0xe5, 0xf3));
    ribbons(p, area, 26);
    p.end();
    return image;
}

QImage splashBackground()
{
    QPainter p;
    QImage image = canvas(309, 167, p);
    const QRectF area(0, 0, 309, 167);
    paleSky(p, area, QColor(0xff, 0xff, 0xff), QColor(0xe2, 0xeb, 0xf7));
    ribbons(p, area, 40);
    emblemWithGlow(p, QRectF(22, 36, 96, 96));
    frame(p, area);
    p.end();
    return image;
}

QImage aboutBackground()
{
    QPainter p;
    QImage image = canvas(347, 231, p);
    const QRectF area(0, 0, 347, 231);
    paleSky(p, area, QColor(0xff, 0xff, 0xff), QColor(0xe2, 0xeb, 0xf7));
    // The ribbons get an area 40 units higher than the image, which lifts them clear of the lower
    // part of the dialog.
    ribbons(p, QRectF(0, -40, 347, 231), 34);
    emblemWithGlow(p, QRectF(28, 16, 96, 96));
    p.end();
    return image;
}

} // namespace icongen
