/*
 * Draws the logo from a small set of values, and separately a plain ellipse that can be moved by
 * transforms. Setters pass through changed(), which tells listeners and asks for a repaint only if
 * the frame would differ enough from the last one painted. geometry() does the arithmetic without
 * a painter or an item, so the logo controller can use the same numbers without painting.
 */
#include "tovana_logo_painter.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace tovana {

TovanaLogoPainter::TovanaLogoPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

bool TovanaLogoPainter::shouldRepaint(const Values &old, const Values &now)
{
    // The primary colour is left out because paintFrame() does not use it; the discs are always
    // white.
    return std::abs(old.progress - now.progress) > repaintThreshold
           || std::abs(old.widthFactor - now.widthFactor) > repaintThreshold
           || std::abs(old.rotation - now.rotation) > repaintThreshold || old.accentColor != now.accentColor
           || old.direction != now.direction || old.fastSpin != now.fastSpin;
}

TovanaLogoPainter::Geometry TovanaLogoPainter::geometry(const Values &v, QSizeF size)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    Geometry g;
    // Lengths scale with the width alone, while the centre uses both sides, so a canvas that isn't
    // square keeps the logo's proportions.
    g.unit = size.width() / 512.0;
    g.centre = QPointF(size.width() / 2, size.height() / 2);
    // In the turning mode the rotation already holds the eased value once,
    // so one cycle sweeps the ovals through two whole turns.
    g.angle = v.fastSpin ? v.rotation * twoPi : (v.rotation + v.progress * v.direction) * twoPi;
    g.discRadius = 210.5 * g.unit;
    g.ovalWidth = 322 * g.unit;
    // The two sines let the height swing by less than 2 percent around its base; the inner radius
    // below swings by less than 3.7 percent.
    g.ovalHeight = 200 * g.unit * v.widthFactor * (1 + 0.015 * std::sin(g.angle) + 0.005 * std::sin(2 * g.angle));
    // The last term does not repeat with whole turns, so the angle must not be wrapped to one turn
    // before this.
    g.innerRadius = 44 * g.unit * (1 + 0.025 * std::sin(2 * g.angle) + 0.012 * std::sin(1.6180339887 * g.angle));
    return g;
}

void TovanaLogoPainter::paintFrame(QPainter *painter, const Values &values, QSizeF size)
{
    const auto g = geometry(values, size);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);

    painter->setBrush(Qt::white);
    painter->drawEllipse(g.centre, g.discRadius, g.discRadius);

    painter->setBrush(values.accentColor);
    // Centred on the origin, so that moving to the centre first and rotating second turns each
    // oval about its own middle.
    const QRectF oval(-g.ovalWidth / 2, -g.ovalHeight / 2, g.ovalWidth, g.ovalHeight);
    for (const double turn : {0.0, std::numbers::pi / 2}) {
        painter->save();
        painter->translate(g.centre);
        painter->rotate((g.angle + turn) * 180.0 / std::numbers::pi);
        painter->drawEllipse(oval);
        painter->restore();
    }

    // Drawn last, to cover the place where the ovals cross.
    painter->setBrush(Qt::white);
    painter->drawEllipse(g.centre, g.innerRadius, g.innerRadius);
    painter->restore();
}

void TovanaLogoPainter::paint(QPainter *painter)
{
    paintFrame(painter, _values, size());
    // Remembers what is on screen, as changed() measures against this and not against the previous
    // setter call.
    _lastPainted = _values;
    _everPainted = true;
    ++_paintCount;
    Q_EMIT painted();
}

void TovanaLogoPainter::changed()
{
    Q_EMIT valuesChanged();
    // Small steps therefore add up: two moves of 0.00006 each stay below the threshold, but
    // together they pass 0.0001 and repaint.
    if (!_everPainted || shouldRepaint(_lastPainted, _values))
        update();
}

void TovanaLogoPainter::setPrimaryColor(const QColor &c)
{
    if (_values.primaryColor == c)
        return;
    _values.primaryColor = c;
    changed();
}

void TovanaLogoPainter::setAccentColor(const QColor &c)
{
    if (_values.accentColor == c)
        return;
    _values.accentColor = c;
    changed();
}

void TovanaLogoPainter::setProgress(qreal v)
{
    if (_values.progress == v)
        return;
    _values.progress = v;
    changed();
}

void TovanaLogoPainter::setDirection(qreal v)
{
    if (_values.direction == v)
        return;
    _values.direction = v;
    changed();
}

void TovanaLogoPainter::setWidthFactor(qreal v)
{
    if (_values.widthFactor == v)
        return;
    _values.widthFactor = v;
    changed();
}

void TovanaLogoPainter::setTurns(qreal v)
{
    if (_values.rotation == v)
        return;
    _values.rotation = v;
    changed();
}

void TovanaLogoPainter::setFastSpin(bool v)
{
    if (_values.fastSpin == v)
        return;
    _values.fastSpin = v;
    changed();
}

EllipsePainter::EllipsePainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void EllipsePainter::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(_color);
    // Fills the whole item, so an item with unequal sides shows an ellipse and a square one a
    // disc.
    painter->drawEllipse(QRectF(QPointF(0, 0), size()));
}

void EllipsePainter::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    update();
    Q_EMIT colorChanged();
}

} // namespace tovana
