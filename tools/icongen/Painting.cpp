// SPDX-License-Identifier: GPL-3.0-or-later
#include "Painting.h"

#include <QFont>
#include <QLinearGradient>

namespace icongen {

// Format_ARGB32_Premultiplied keeps an alpha channel, and the fill is needed because a newly built
// QImage's pixels are not initialised: anything left unpainted stays transparent.
QImage blankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The painter stays active on the caller's image until the caller calls end(); the pictures call
// p.end() before returning their image.
void beginPainting(QPainter& painter, QImage& image)
{
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

// save() and restore() around the pen and brush changes keep them from carrying over to whatever
// the caller draws next.
void drawShape(QPainter& painter, const QPainterPath& shape, const Tone& tone, qreal penWidth)
{
    painter.save();
    painter.setPen(QPen(tone.outline, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(tone.fill);
    painter.drawPath(shape);
    painter.restore();
}

// The disc is filled and outlined first and the sheen goes on top, so the highlight lightens the
// fill and the outline alike.
void drawDisc(QPainter& painter, const QRectF& bounds, const Tone& tone)
{
    QPainterPath disc;
    disc.addEllipse(bounds);
    drawShape(painter, disc, tone);
    drawSheen(painter, disc);
}

void drawSheen(QPainter& painter, const QPainterPath& shape)
{
    const QRectF box = shape.boundingRect();
    // The gradient runs from the top to the bottom of the shape's bounding box: white at alpha 110
    // at the top fades to nothing at half height, so the lower half is left as drawn.
    QLinearGradient sheen(box.topLeft(), box.bottomLeft());
    sheen.setColorAt(0.0, QColor(255, 255, 255, 110));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(sheen);
    painter.drawPath(shape);
    painter.restore();
}

void drawGlyph(QPainter& painter, const QRectF& rect, const QString& text, const QColor& color,
               qreal pixelSize, const QString& family)
{
    // An empty family falls back to DejaVu Sans; the pixel size is rounded, so 9.6 becomes 10.
    QFont font(family.isEmpty() ? QStringLiteral("DejaVu Sans") : family);
    font.setPixelSize(qRound(pixelSize));
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace icongen
