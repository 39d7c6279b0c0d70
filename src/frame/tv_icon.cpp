/*
 * Draws one named glyph as a scalable icon by wrapping stored SVG path data in a small document
 * and rendering it into the item. Each setter ignores an unchanged value, stores a new one and
 * then signals. Name and colour also ask for a repaint, while the size only moves the implicit
 * size. Painting looks the name up in a table shared by all icons, and a name without an entry
 * leaves the item blank.
 */
#include "tv_icon.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

Q_LOGGING_CATEGORY(lcIcon, "tovana.frame.icon")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Path data on a 24 by 24 grid, filled with the even-odd rule so inner
// shapes cut out of outer ones.
const QHash<QString, QString> &glyphs()
{
    // SVG drops an arc whose two ends coincide, so each circle ends 0.001 away from its start.
    // Radius 10 with radius 8 inside leaves a band 2 units wide.
    static const QString ring = u"M12 2a10 10 0 1 0 0.001 0z M12 4a8 8 0 1 1 -0.001 0z "_s;
    static const QString disc = u"M12 2a10 10 0 1 0 0.001 0z "_s;
    static const QString check = u"M10.3 16.4 L6.2 12.3 L7.6 10.9 L10.3 13.6 L16.4 7.5 L17.8 8.9 Z"_s;
    static const QString bang = u"M11 6.5 H13 V13.5 H11 Z M11 15.5 H13 V17.5 H11 Z"_s;
    static const QString dotI = u"M11 10.5 H13 V17.5 H11 Z M11 6.5 H13 V8.5 H11 Z"_s;
    static const QString triangle = u"M12 2.6 L22.6 21 H1.4 Z "_s;
    static const QString triangleHole = u"M12 6.6 L19.1 19 H4.9 Z "_s;
    static const QString triBang = u"M11 9.5 H13 V14.5 H11 Z M11 15.8 H13 V17.8 H11 Z"_s;
    static const QString eye = u"M12 5 C6.6 5 2.8 8.5 1 12 C2.8 15.5 6.6 19 12 19 C17.4 19 21.2 15.5 23 12 "
                               "C21.2 8.5 17.4 5 12 5 Z M12 7.5 a4.5 4.5 0 1 0 0.001 0z "
                               "M12 9.5 a2.5 2.5 0 1 1 -0.001 0z"_s;
    // Nesting depth decides what is filled: the check lies one level deep in disc and is cut out,
    // but two levels deep in ring, so there it is filled.
    static const QHash<QString, QString> table = {
        {u"arrow_back"_s, u"M20 10.9 H8.2 L13.4 5.7 L12 4.2 L4.2 12 L12 19.8 L13.4 18.3 L8.2 13.1 H20 Z"_s},
        {u"chevron_right"_s, u"M9.2 6.3 L10.6 4.9 L17.7 12 L10.6 19.1 L9.2 17.7 L14.9 12 Z"_s},
        {u"check_circle"_s, disc + check},
        {u"error_circle"_s, disc + bang},
        {u"info_circle"_s, disc + dotI},
        {u"warning"_s, triangle + triBang},
        {u"check_circle_outline"_s, ring + check},
        {u"error_outline"_s, ring + bang},
        {u"warning_outline"_s, triangle + triangleHole + triBang},
        {u"eye"_s, eye},
        {u"eye_off"_s, eye + u" M3.4 2 L22 20.6 L20.6 22 L2 3.4 Z"_s},
        {u"more_vert"_s, u"M12 4a2 2 0 1 0 0.001 0z M12 10a2 2 0 1 0 0.001 0z M12 16a2 2 0 1 0 0.001 0z"_s},
    };
    return table;
}

} // namespace

TvIcon::TvIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(_size, _size);
}

bool TvIcon::hasGlyph(const QString &name)
{
    return glyphs().contains(name);
}

QStringList TvIcon::glyphNames()
{
    // A hash gives its keys in no fixed order; sorting makes the answer repeatable.
    auto names = glyphs().keys();
    names.sort();
    return names;
}

void TvIcon::paint(QPainter *painter)
{
    const auto path = glyphs().value(_name);
    if (path.isEmpty())
        return;
    // HexRgb leaves out the alpha, so it goes separately into fill-opacity.
    const auto svg = u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                     "<path fill-rule=\"evenodd\" fill=\"%1\" fill-opacity=\"%2\" d=\"%3\"/></svg>"_s
                         .arg(_color.name(QColor::HexRgb))
                         .arg(_color.alphaF())
                         .arg(path);
    QSvgRenderer renderer(svg.toUtf8());
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The glyph keeps its shape in the largest centred square: an item 30 by 24 gets side 24 at x
    // 3, y 0.
    const qreal side = std::min(width(), height());
    renderer.render(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

void TvIcon::setName(const QString &name)
{
    if (_name == name)
        return;
    if (!name.isEmpty() && !hasGlyph(name))
        qCWarning(lcIcon) << "no glyph named" << name;
    // A name without a glyph is stored and signalled all the same, so the warning is its only
    // trace besides the blank icon.
    _name = name;
    update();
    Q_EMIT nameChanged();
}

void TvIcon::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    update();
    Q_EMIT colorChanged();
}

void TvIcon::setIconSize(qreal size)
{
    if (_size == size)
        return;
    _size = size;
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
}

} // namespace tovana
