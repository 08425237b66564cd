// SPDX-License-Identifier: GPL-3.0-or-later
#include "Icons.h"

#include "Painting.h"

#include <functional>

namespace icongen {

namespace {

using Drawing = std::function<void(QPainter&)>;

// Every icon goes through here: a blank image of the given size, a painter opened on it by
// beginPainting, the drawing run, then the painter ended before the image is returned, since Qt
// needs the painter released before the image is used elsewhere.
QImage paint(int width, int height, const Drawing& draw)
{
    QImage image = blankImage(width, height);
    QPainter painter;
    beginPainting(painter, image);
    draw(painter);
    painter.end();
    return image;
}

// Folders sit on the bottom row so closed and open read as the same object.
QPainterPath folderBack(qreal bottom)
{
    // The back with its tab: the tab runs along y 3.5 from x 1.5 to 6 and slopes down to the
    // body's top edge at y 5. The bottom comes from the caller: 14.5 in the 16-pixel toolbar
    // images and 13.5 in the 15-pixel list images.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.0, 3.5);
    back.lineTo(7.5, 5.0);
    back.lineTo(14.5, 5.0);
    back.lineTo(14.5, bottom);
    back.lineTo(1.5, bottom);
    back.closeSubpath();
    return back;
}

void closedFolder(QPainter& p, qreal bottom)
{
    // The back is drawn first so the front panel, starting at y 6.5, covers all of it but the tab
    // and the strip above the panel.
    drawShape(p, folderBack(bottom), palette::amber);
    QPainterPath front;
    front.addRect(QRectF(1.5, 6.5, 13.0, bottom - 6.5));
    drawShape(p, front, palette::amberLight);
    drawSheen(p, front);
}

void openFolder(QPainter& p, qreal bottom)
{
    // The order matters: back, then the paper sheet, then the slanted front. The sheet shows only
    // between the back's top and the front's top edge at y 7.5.
    drawShape(p, folderBack(bottom), palette::amber);
    QPainterPath sheet;
    sheet.addRect(QRectF(3.5, 3.5, 9.0, 5.0));
    drawShape(p, sheet, palette::paper);
    QPainterPath front;
    // The front leans: x 4 to 15.5 along its top and 1.5 to 13 at the bottom, so it reads as
    // opened outward.
    front.moveTo(4.0, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(13.0, bottom);
    front.lineTo(1.5, bottom);
    front.closeSubpath();
    drawShape(p, front, palette::amberLight);
    drawSheen(p, front);
}

void tick(QPainter& p, const QPointF& a, const QPointF& b, const QPointF& c, const QColor& under,
          const QColor& over, qreal width)
{
    QPainterPath mark;
    mark.moveTo(a);
    mark.lineTo(b);
    mark.lineTo(c);
    // The same path is stroked twice: first 1.6 wider in the under colour, then in the over
    // colour. This leaves a 0.8 rim on each side. The save and restore hand the caller back its
    // pen and brush.
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(under, width + 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(mark);
    p.setPen(QPen(over, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(mark);
    p.restore();
}

void faceWithMouth(QPainter& p, const Tone& tone, bool smiling)
{
    drawDisc(p, QRectF(1.5, 1.0, 13.0, 13.0), tone);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(tone.outline);
    p.drawEllipse(QRectF(4.8, 4.6, 2.0, 2.4));
    p.drawEllipse(QRectF(9.2, 4.6, 2.0, 2.4));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tone.outline, 1.3, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree, counterclockwise from three o'clock. A start of
    // 200° with a span of 140° is the lower part of the ellipse, a smile. Starting at 20° traces
    // the upper part, placed lower in the face, a frown.
    if (smiling)
        p.drawArc(QRectF(4.5, 5.5, 7.0, 5.5), 200 * 16, 140 * 16);
    else
        p.drawArc(QRectF(4.5, 9.2, 7.0, 4.5), 20 * 16, 140 * 16);
    p.restore();
}

void discWithGlyph(QPainter& p, const Tone& tone, const QString& glyph)
{
    drawDisc(p, QRectF(1.5, 1.0, 13.0, 13.0), tone);
    drawGlyph(p, QRectF(1.5, 1.0, 13.0, 13.0), glyph, Qt::white, 11);
}

void infoDisc(QPainter& p, qreal top)
{
    // top moves the whole icon: 1.5 in the toolbar image and 1.0 in the shorter list image.
    drawDisc(p, QRectF(1.5, top, 13.0, 13.0), palette::blue);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6.9, top + 2.4, 2.2, 2.2));
    p.drawRoundedRect(QRectF(7.0, top + 5.6, 2.0, 5.6), 0.6, 0.6);
    p.restore();
}

void octagon(QPainter& p)
{
    QPainterPath stop;
    // The corners are cut at x 4.5 and 11.5 on the top and bottom edges, and at y 4.8 and 10.2 on
    // the sides. The white bar is filled across the middle afterwards.
    const qreal a = 4.5, b = 11.5, lo = 1.0, hi = 14.0, mid1 = 4.8, mid2 = 10.2;
    stop.moveTo(a, lo);
    stop.lineTo(b, lo);
    stop.lineTo(15.0, mid1);
    stop.lineTo(15.0, mid2);
    stop.lineTo(b, hi);
    stop.lineTo(a, hi);
    stop.lineTo(1.0, mid2);
    stop.lineTo(1.0, mid1);
    stop.closeSubpath();
    drawShape(p, stop, palette::red);
    drawSheen(p, stop);
    p.fillRect(QRectF(4.0, 6.5, 8.0, 2.2), Qt::white);
}

void warningTriangle(QPainter& p)
{
    QPainterPath triangle;
    triangle.moveTo(8.0, 1.0);
    triangle.lineTo(15.0, 14.0);
    triangle.lineTo(1.0, 14.0);
    triangle.closeSubpath();
    drawShape(p, triangle, palette::amber);
    drawSheen(p, triangle);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    p.drawRoundedRect(QRectF(7.1, 5.0, 1.8, 5.0), 0.6, 0.6);
    p.drawEllipse(QRectF(7.05, 11.0, 1.9, 1.9));
    p.restore();
}

void clock(QPainter& p)
{
    drawDisc(p, QRectF(1.5, 1.0, 13.0, 13.0), palette::paper);
    p.save();
    p.setPen(QPen(palette::blue.outline, 1.0));
    // Stepping by 3 hours at 30° an hour gives four marks, at 0°, 90°, 180° and 270°. Each is
    // drawn from radius 5.2 to 4.0 about the centre (8, 7.5). The inner save and restore undo each
    // translate and rotate before the next mark.
    for (int hour = 0; hour < 12; hour += 3) {
        p.save();
        p.translate(8.0, 7.5);
        p.rotate(hour * 30.0);
        p.drawLine(QPointF(0, -5.2), QPointF(0, -4.0));
        p.restore();
    }
    p.setPen(QPen(palette::ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    // The ink hand points straight up to twelve. The red hand points down and to the right.
    p.drawLine(QPointF(8.0, 7.5), QPointF(8.0, 3.6));
    p.setPen(QPen(palette::red.fill, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.0, 7.5), QPointF(10.8, 9.4));
    p.restore();
}

void crossDisc(QPainter& p)
{
    drawDisc(p, QRectF(1.5, 1.0, 13.0, 13.0), palette::red);
    p.save();
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.2, 4.7), QPointF(10.8, 10.3));
    p.drawLine(QPointF(10.8, 4.7), QPointF(5.2, 10.3));
    p.restore();
}

void speechBubble(QPainter& p)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.0, 1.0, 14.0, 10.0), 3.0, 3.0);
    QPainterPath tail;
    tail.moveTo(4.0, 10.0);
    tail.lineTo(3.5, 14.0);
    tail.lineTo(8.0, 10.0);
    tail.closeSubpath();
    // Uniting bubble and tail gives one outline, so no seam is stroked where the tail joins the
    // bubble.
    const QPainterPath shape = bubble.united(tail);
    drawShape(p, shape, palette::paper);
    drawGlyph(p, QRectF(1.0, 0.5, 14.0, 10.0), QStringLiteral("?"), palette::blue.fill, 10);
}

void noEntry(QPainter& p)
{
    drawDisc(p, QRectF(1.5, 1.0, 13.0, 13.0), palette::paper);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette::red.fill, 2.2));
    p.drawEllipse(QRectF(2.6, 2.1, 10.8, 10.8));
    p.drawLine(QPointF(4.4, 3.9), QPointF(11.6, 11.1));
    p.restore();
}

// Two cards (red for GB, blue for BIG5) and an arrow across them, pointing the way of the
// conversion: to the right for GB->BIG, to the left for BIG->GB.
void directionCards(QPainter& p, bool towardsBig)
{
    QPainterPath left, right;
    left.addRoundedRect(QRectF(0.5, 2.5, 7.5, 11.0), 1.5, 1.5);
    right.addRoundedRect(QRectF(8.0, 2.5, 7.5, 11.0), 1.5, 1.5);
    // The cards are drawn before the save, so the mirroring below moves only the arrow.
    drawShape(p, left, palette::red);
    drawShape(p, right, palette::blue);
    drawSheen(p, left);
    drawSheen(p, right);

    QPainterPath arrow;
    arrow.moveTo(2.5, 6.5);
    arrow.lineTo(9.5, 6.5);
    arrow.lineTo(9.5, 4.0);
    arrow.lineTo(14.0, 8.0);
    arrow.lineTo(9.5, 12.0);
    arrow.lineTo(9.5, 9.5);
    arrow.lineTo(2.5, 9.5);
    arrow.closeSubpath();
    p.save();
    // Translating by 16 and scaling x by -1 maps x to 16 - x. The tip at x 14 lands at 2, and the
    // arrow points left.
    if (!towardsBig) {
        p.translate(16.0, 0.0);
        p.scale(-1.0, 1.0);
    }
    p.setPen(QPen(palette::ink, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.restore();
}

void database(QPainter& p)
{
    const Tone& tone = palette::steel;
    QPainterPath body;
    body.moveTo(2.5, 3.5);
    body.lineTo(2.5, 12.5);
    // QPainterPath arcs take whole degrees. Start 180 with span 180 runs along the lower half of
    // the bottom ellipse, from the left side to the right. The line then climbs the right side,
    // and the top ellipse, drawn last, covers the straight top edge.
    body.arcTo(QRectF(2.5, 10.5, 11.0, 4.0), 180, 180);
    body.lineTo(13.5, 3.5);
    body.closeSubpath();
    drawShape(p, body, tone);
    drawSheen(p, body);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tone.outline, 1.0));
    // QPainter::drawArc takes sixteenths of a degree. These are the lower halves of two ellipses,
    // drawn as rings on the body.
    p.drawArc(QRectF(2.5, 5.0, 11.0, 4.0), 180 * 16, 180 * 16);
    p.drawArc(QRectF(2.5, 8.0, 11.0, 4.0), 180 * 16, 180 * 16);
    p.restore();
    QPainterPath top;
    top.addEllipse(QRectF(2.5, 1.5, 11.0, 4.0));
    drawShape(p, top, Tone{QColor(0xc9, 0xd8, 0xec), tone.outline});
}

void magnifier(QPainter& p)
{
    // The handle is drawn before the lens so the lens covers its inner end. The narrower amber
    // stroke on the wider ink one leaves an ink rim.
    p.save();
    p.setPen(QPen(palette::ink, 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.0, 10.0), QPointF(14.2, 14.2));
    p.setPen(QPen(palette::amber.outline, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(14.0, 14.0));
    p.restore();
    QPainterPath lens;
    lens.addEllipse(QRectF(1.5, 1.5, 10.0, 10.0));
    drawShape(p, lens, Tone{QColor(0xd8, 0xe8, 0xfa), palette::blue.outline}, 1.6);
    drawSheen(p, lens);
}

} // namespace

std::vector<NamedImage> toolbarIcons()
{
    const auto icon = [](const Drawing& draw) { return paint(16, 16, draw); };
    return {
        {QStringLiteral("gb2big"), icon([](QPainter& p) { directionCards(p, true); })},
        {QStringLiteral("big2gb"), icon([](QPainter& p) { directionCards(p, false); })},
        {QStringLiteral("opend"), icon([](QPainter& p) { openFolder(p, 14.5); })},
        {QStringLiteral("data"), icon(database)},
        {QStringLiteral("find"), icon(magnifier)},
        {QStringLiteral("view"), icon([](QPainter& p) { infoDisc(p, 1.5); })},
        // The stop control: a direction button while its job runs; centred in the taller image.
        {QStringLiteral("stop"), icon([](QPainter& p) {
             // The half-pixel shift centres the octagon, which spans y 1 to 14, in the
             // 16-pixel-tall toolbar image.
             p.translate(0.0, 0.5);
             octagon(p);
         })},
    };
}

std::vector<NamedImage> listIcons()
{
    // The list images are 16 × 15, which is why the folders here end at 13.5.
    const auto icon = [](const Drawing& draw) { return paint(16, 15, draw); };
    return {
        {QStringLiteral("open"), icon([](QPainter& p) { openFolder(p, 13.5); })},
        {QStringLiteral("close"), icon([](QPainter& p) { closedFolder(p, 13.5); })},
        {QStringLiteral("ok"), icon([](QPainter& p) {
             tick(p, {3.0, 8.0}, {6.5, 11.5}, {13.0, 3.5}, palette::green.outline,
                  palette::green.fill, 2.2);
         })},
        {QStringLiteral("sad"), icon([](QPainter& p) { faceWithMouth(p, palette::faceSad, false); })},
        {QStringLiteral("ok2"), icon([](QPainter& p) {
             drawDisc(p, QRectF(1.5, 1.0, 13.0, 13.0), palette::green);
             // This variant is a white tick with a green rim on a green disc, where "ok" draws a
             // bare green tick.
             tick(p, {4.6, 7.6}, {7.0, 10.0}, {11.4, 5.0}, palette::green.outline, Qt::white, 1.8);
         })},
        {QStringLiteral("happy"), icon([](QPainter& p) { faceWithMouth(p, palette::face, true); })},
        {QStringLiteral("stop"), icon(octagon)},
        {QStringLiteral("question"), icon([](QPainter& p) {
             discWithGlyph(p, palette::blue, QStringLiteral("?"));
         })},
        {QStringLiteral("exclem"), icon(warningTriangle)},
        {QStringLiteral("timer"), icon(clock)},
        {QStringLiteral("error"), icon(crossDisc)},
        {QStringLiteral("question2"), icon(speechBubble)},
        {QStringLiteral("info"), icon([](QPainter& p) { infoDisc(p, 1.0); })},
        {QStringLiteral("donot"), icon(noEntry)},
    };
}

QImage emblem(int size)
{
    return paint(size, size, [size](QPainter& p) {
        // The emblem is laid out on a 64-unit grid and scaled to the requested size. A size of 32
        // halves every coordinate and pen width.
        p.scale(size / 64.0, size / 64.0);
        const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
        QPainterPath back, front;
        back.addRoundedRect(QRectF(3.0, 3.0, 36.0, 36.0), 6.0, 6.0);
        front.addRoundedRect(QRectF(25.0, 25.0, 36.0, 36.0), 6.0, 6.0);
        drawShape(p, back, palette::red, 2.0);
        drawSheen(p, back);
        // The glyph is placed by the card's bounding rectangle in the named CJK font, so it
        // follows the card if the card moves.
        drawGlyph(p, back.boundingRect(), QString::fromUtf8("简"), Qt::white, 24, cjk);
        drawShape(p, front, palette::blue, 2.0);
        drawSheen(p, front);
        drawGlyph(p, front.boundingRect(), QString::fromUtf8("繁"), Qt::white, 24, cjk);
        // Arrows round the corners the cards leave free: one each way.
        p.setPen(QPen(palette::ink, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The first arc, centred at (48, 15), runs clockwise from its top point to its right side.
        // The polyline puts an arrowhead there pointing down.
        p.drawArc(QRectF(38.0, 5.0, 20.0, 20.0), 90 * 16, -90 * 16);
        p.drawPolyline(QPolygonF({QPointF(53.0, 11.0), QPointF(58.0, 16.0), QPointF(63.0, 11.0)}));
        // The second arc, centred at (16, 49), runs clockwise from its bottom point to its left
        // side. Its arrowhead points up.
        p.drawArc(QRectF(6.0, 39.0, 20.0, 20.0), 270 * 16, -90 * 16);
        p.drawPolyline(QPolygonF({QPointF(1.0, 53.0), QPointF(6.0, 48.0), QPointF(11.0, 53.0)}));
    });
}

} // namespace icongen
