/*
 * Paints the call screen's icons as vector shapes looked up by name. Each glyph is a function that
 * draws in one colour on a 24 by 24 grid with y pointing down; paint() centres and scales that
 * grid to fit the item, so glyph code needs no knowledge of the real size. The stroke and fill
 * helpers replace the painter's pen and brush, and the setting lasts until the next call, so a
 * glyph that mixes outlines and solid parts must switch before each kind. A new name or colour
 * schedules a repaint.
 */
#include "call_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

using Glyph = std::function<void(QPainter &, const QColor &)>;

// Round caps reach half the width past a line's ends: at width 2, a line ending at y 21 is inked
// down to 22. Leave that margin inside the 24 units when adding glyphs.
void stroke(QPainter &p, const QColor &c, qreal width = 2)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Without a pen the shape covers just its own geometry, with no extra half line width around it.
void fill(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

void mic(QPainter &p, const QColor &c)
{
    fill(p, c);
    p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
    stroke(p, c);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
    // Starting at 180 and spanning 180 therefore draws the lower half, whose lowest point, y 17,
    // is where the stem begins.
    p.drawArc(QRectF(6, 6, 12, 11), 180 * 16, 180 * 16);
    p.drawLine(QPointF(12, 17), QPointF(12, 21));
}

// Drawn after the base glyph, so the line lies over it in the same colour.
void slash(QPainter &p, const QColor &c)
{
    stroke(p, c);
    p.drawLine(QPointF(4, 3), QPointF(20, 21));
}

void videocam(QPainter &p, const QColor &c)
{
    fill(p, c);
    p.drawRoundedRect(QRectF(3, 7, 12, 10), 2, 2);
    QPainterPath lens;
    // The lens starts at x 16 while the body ends at 15; that one unit gap keeps the two solid
    // shapes apart.
    lens.moveTo(16, 10.5);
    lens.lineTo(21, 7.5);
    lens.lineTo(21, 16.5);
    lens.lineTo(16, 13.5);
    lens.closeSubpath();
    p.drawPath(lens);
}

// The right half mirrors the left around x 12, so matching x values add up to 24, such as 7.3 and
// 16.7. Change both sides together. The filled and outlined hearts share this path.
void heartPath(QPainterPath &path)
{
    path.moveTo(12, 20.5);
    path.cubicTo(4, 14.5, 2.5, 11, 2.5, 8.3);
    path.cubicTo(2.5, 5.5, 4.7, 3.5, 7.3, 3.5);
    path.cubicTo(9.3, 3.5, 11, 4.6, 12, 6.3);
    path.cubicTo(13, 4.6, 14.7, 3.5, 16.7, 3.5);
    path.cubicTo(19.3, 3.5, 21.5, 5.5, 21.5, 8.3);
    path.cubicTo(21.5, 11, 20, 14.5, 12, 20.5);
    path.closeSubpath();
}

void wifiArcs(QPainter &p, const QColor &c)
{
    stroke(p, c);
    // Both arcs are cut from circles centred on (12, 15), with radii 10 and 6, and run from 45 to
    // 135 degrees, so they stay parallel.
    p.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
    p.drawArc(QRectF(6, 9, 12, 12), 45 * 16, 90 * 16);
    fill(p, c);
    p.drawEllipse(QPointF(12, 19), 1.8, 1.8);
}

// The table is built on the first call and kept for the life of the program. Painting and
// glyphNames() both read it, so a new entry is drawable and listed at once.
const QHash<QString, Glyph> &glyphs()
{
    static const QHash<QString, Glyph> table{
        {u"mic"_s, mic},
        {u"mic_off"_s,
         [](QPainter &p, const QColor &c) {
             mic(p, c);
             slash(p, c);
         }},
        {u"videocam"_s, videocam},
        {u"videocam_off"_s,
         [](QPainter &p, const QColor &c) {
             videocam(p, c);
             slash(p, c);
         }},
        {u"switch_camera"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             p.drawRoundedRect(QRectF(3, 6, 18, 13), 2.5, 2.5);
             // The two arcs cover 30 to 180 and 210 to 360 degrees, leaving a 30 degree gap on
             // each side that breaks the ring into two strokes.
             p.drawArc(QRectF(8, 9, 8, 7), 30 * 16, 150 * 16);
             p.drawArc(QRectF(8, 9, 8, 7), 210 * 16, 150 * 16);
             p.drawLine(QPointF(9, 4), QPointF(15, 4));
         }},
        {u"call_end"_s,
         [](QPainter &p, const QColor &c) {
             fill(p, c);
             QPainterPath path;
             path.moveTo(2, 14);
             path.cubicTo(7, 8, 17, 8, 22, 14);
             path.lineTo(19.5, 16.5);
             path.lineTo(16, 14.5);
             path.lineTo(16, 12);
             path.cubicTo(13.5, 11, 10.5, 11, 8, 12);
             path.lineTo(8, 14.5);
             path.lineTo(4.5, 16.5);
             path.closeSubpath();
             p.drawPath(path);
         }},
        {u"headset"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             // The band's ends come down at y 12, the top of the ear cups, so the parts join.
             p.drawArc(QRectF(4, 4, 16, 16), 0, 180 * 16);
             fill(p, c);
             p.drawRoundedRect(QRectF(3, 12, 5, 8), 2, 2);
             p.drawRoundedRect(QRectF(16, 12, 5, 8), 2, 2);
         }},
        {u"volume_up"_s,
         [](QPainter &p, const QColor &c) {
             fill(p, c);
             p.drawPolygon(QPolygonF({{3, 9}, {7, 9}, {12, 4}, {12, 20}, {7, 15}, {3, 15}}));
             stroke(p, c);
             // Starting at -60 and spanning 120 degrees centres each wave on three o'clock, facing
             // away from the speaker.
             p.drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
             p.drawArc(QRectF(9, 4, 12, 16), -60 * 16, 120 * 16);
         }},
        {u"volume_down"_s,
         [](QPainter &p, const QColor &c) {
             fill(p, c);
             // The same speaker as in volume_up moved two units right, which balances the single
             // wave.
             p.drawPolygon(QPolygonF({{5, 9}, {9, 9}, {14, 4}, {14, 20}, {9, 15}, {5, 15}}));
             stroke(p, c);
             p.drawArc(QRectF(12, 8, 6, 8), -60 * 16, 120 * 16);
         }},
        {u"arrow_up"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c, 2.5);
             p.drawPolyline(QPolygonF({{6, 15}, {12, 9}, {18, 15}}));
         }},
        {u"arrow_down"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c, 2.5);
             p.drawPolyline(QPolygonF({{6, 9}, {12, 15}, {18, 9}}));
         }},
        {u"chevron_left"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c, 2.5);
             p.drawPolyline(QPolygonF({{15, 6}, {9, 12}, {15, 18}}));
         }},
        {u"close"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c, 2.5);
             p.drawLine(QPointF(6, 6), QPointF(18, 18));
             p.drawLine(QPointF(18, 6), QPointF(6, 18));
         }},
        {u"chat"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             QPainterPath path;
             path.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
             p.drawPath(path);
             // The tail starts and ends at y 17, the bubble's lower edge (4 + 13), and is left
             // open there.
             p.drawPolyline(QPolygonF({{8, 17}, {7, 21}, {12, 17}}));
         }},
        {u"dice"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3.5, 3.5);
             fill(p, c);
             for (const QPointF dot : {QPointF(8, 8), QPointF(16, 8), QPointF(12, 12), QPointF(8, 16), QPointF(16, 16)})
                 p.drawEllipse(dot, 1.6, 1.6);
         }},
        {u"more"_s,
         [](QPainter &p, const QColor &c) {
             fill(p, c);
             for (const qreal x : {5.0, 12.0, 19.0})
                 p.drawEllipse(QPointF(x, 12), 2, 2);
         }},
        {u"person"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             p.drawEllipse(QPointF(12, 8), 4, 4);
             p.drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
         }},
        {u"heart"_s,
         [](QPainter &p, const QColor &c) {
             QPainterPath path;
             heartPath(path);
             fill(p, c);
             p.drawPath(path);
         }},
        {u"heart_outline"_s,
         [](QPainter &p, const QColor &c) {
             QPainterPath path;
             heartPath(path);
             stroke(p, c);
             p.drawPath(path);
         }},
        {u"verified"_s,
         [](QPainter &p, const QColor &c) {
             fill(p, c);
             p.drawEllipse(QRectF(2, 2, 20, 20));
             // Fixed to white because the disc already takes the icon's colour, and a mark in that
             // colour would vanish into it.
             QColor mark = Qt::white;
             stroke(p, mark, 2.2);
             p.drawPolyline(QPolygonF({{7.5, 12}, {10.5, 15}, {16.5, 9}}));
         }},
        {u"wifi"_s, wifiArcs},
        {u"wifi_off"_s,
         [](QPainter &p, const QColor &c) {
             wifiArcs(p, c);
             slash(p, c);
         }},
        {u"pause_circle"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
             p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
         }},
        {u"timer"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             p.drawEllipse(QRectF(4, 5, 16, 16));
             p.drawLine(QPointF(12, 13), QPointF(12, 9));
             p.drawLine(QPointF(10, 2.5), QPointF(14, 2.5));
         }},
        {u"warning"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             p.drawPolygon(QPolygonF({{12, 3}, {22, 20}, {2, 20}}));
             p.drawLine(QPointF(12, 9), QPointF(12, 14));
             fill(p, c);
             // The line above ends at y 14 and its round cap reaches 15; the dot starts at 15.8,
             // so the two stay separate.
             p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
         }},
        {u"error"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
             fill(p, c);
             p.drawEllipse(QPointF(12, 16.5), 1.2, 1.2);
         }},
        {u"grid"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             for (const QPointF corner : {QPointF(4, 4), QPointF(13, 4), QPointF(4, 13), QPointF(13, 13)})
                 p.drawRoundedRect(QRectF(corner, QSizeF(7, 7)), 1.5, 1.5);
         }},
        {u"photo_camera"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             QPainterPath body;
             body.moveTo(3, 8.5);
             // Each quadTo uses the square corner as its control point, which rounds the four
             // outer corners while the raised top keeps straight edges.
             body.quadTo(3, 6.5, 5, 6.5);
             body.lineTo(7.5, 6.5);
             body.lineTo(9, 4);
             body.lineTo(15, 4);
             body.lineTo(16.5, 6.5);
             body.lineTo(19, 6.5);
             body.quadTo(21, 6.5, 21, 8.5);
             body.lineTo(21, 17.5);
             body.quadTo(21, 19.5, 19, 19.5);
             body.lineTo(5, 19.5);
             body.quadTo(3, 19.5, 3, 17.5);
             body.closeSubpath();
             p.drawPath(body);
             p.drawEllipse(QPointF(12, 12.8), 3.6, 3.6);
         }},
        {u"check"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c, 2.5);
             p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 7}}));
         }},
        {u"featured_video"_s,
         [](QPainter &p, const QColor &c) {
             stroke(p, c);
             p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
             fill(p, c);
             p.drawRect(QRectF(5.5, 7.5, 8, 6));
         }},
    };
    return table;
}

} // namespace

// The implicit size equals the glyph grid, so an icon given no size of its own is painted at scale
// 1.
CallIcon::CallIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(24, 24);
    setAntialiasing(true);
}

// The names come from a hash, so their order is not fixed; sort them where order matters.
QStringList CallIcon::glyphNames()
{
    return glyphs().keys();
}

void CallIcon::paint(QPainter *painter)
{
    const auto glyph = glyphs().find(_name);
    // An empty or unknown name leaves the item blank.
    if (glyph == glyphs().end())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so glyphs are not stretched: a 60 by 48 item gives side 48,
    // an offset of (6, 0) and scale 2, which turns a stroke of 2 into 4.
    const qreal side = std::min(width(), height());
    // Moved before scaling, so the offset is in item units; in the other order it would be
    // multiplied by the scale too.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 24, side / 24);
    (*glyph)(*painter, _color);
}

// Any name is accepted and is looked up only when painting. Setting the same name again neither
// signals nor repaints.
void CallIcon::setName(const QString &name)
{
    if (_name == name)
        return;
    _name = name;
    Q_EMIT nameChanged();
    update();
}

void CallIcon::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    Q_EMIT colorChanged();
    update();
}

} // namespace tovana
