// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared palette and drawing helpers, so every icon and picture belongs to one family:
// flat fills, a one-pixel darker outline of the same hue, a light top-left highlight.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace icongen {

struct Tone {
    QColor fill;
    QColor outline;
};

namespace palette {
inline const Tone red{QColor(0xd8, 0x45, 0x3b), QColor(0x8f, 0x25, 0x1f)};
inline const Tone blue{QColor(0x3b, 0x78, 0xd8), QColor(0x1d, 0x46, 0x8f)};
inline const Tone green{QColor(0x3a, 0xa2, 0x4f), QColor(0x1f, 0x63, 0x2c)};
inline const Tone amber{QColor(0xf2, 0xb6, 0x3d), QColor(0x9a, 0x68, 0x0c)};
inline const Tone amberLight{QColor(0xf9, 0xd5, 0x7a), QColor(0x9a, 0x68, 0x0c)};
inline const Tone face{QColor(0xf7, 0xd1, 0x47), QColor(0x9a, 0x7a, 0x10)};
inline const Tone faceSad{QColor(0xc6, 0xd2, 0xe2), QColor(0x4d, 0x5e, 0x78)};
inline const Tone paper{QColor(0xff, 0xff, 0xff), QColor(0x5f, 0x6b, 0x80)};
inline const Tone steel{QColor(0x8f, 0xa8, 0xc8), QColor(0x33, 0x4a, 0x6b)};
inline const QColor ink(0x2a, 0x33, 0x45);
} // namespace palette

// A transparent image with an antialiasing painter ready on it.
QImage blankImage(int width, int height);
void beginPainting(QPainter& painter, QImage& image);

// Fills shape with tone.fill and strokes it with tone.outline (1 px, or penWidth).
void drawShape(QPainter& painter, const QPainterPath& shape, const Tone& tone, qreal penWidth = 1.0);
void drawDisc(QPainter& painter, const QRectF& bounds, const Tone& tone);
// A soft white sheen over the upper part of a shape, the family's highlight.
void drawSheen(QPainter& painter, const QPainterPath& shape);
// Bold text centred in rect, for the glyph on a disc or a card.
void drawGlyph(QPainter& painter, const QRectF& rect, const QString& text, const QColor& color,
               qreal pixelSize, const QString& family = QString());

} // namespace icongen
