/*
 * Paints a named icon by wrapping its stored path data in a one-path SVG document and rendering
 * that into the item. The setters schedule a repaint when the name or colour changes, and paint()
 * builds the document anew each time. A name without an entry in the table leaves the item empty.
 */
#include "chat_input_bar_glyph.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const QHash<QString, QString> &glyphs()
{
    // Built once, on the first call. Shapes rely on the even-odd fill rule set in paint(): in
    // "keyboard", a point between the keys lies inside the outer and inner outlines (two, so a
    // hole), while a point on a key lies inside three and is filled.
    static const QHash<QString, QString> table{
        {u"add"_s, u"M11 5 H13 V11 H19 V13 H13 V19 H11 V13 H5 V11 H11 Z"_s},
        {u"mic"_s, u"M12 2.5 a3.2 3.2 0 0 0 -3.2 3.2 V11.5 a3.2 3.2 0 0 0 6.4 0 V5.7 a3.2 3.2 0 0 0 -3.2 -3.2 Z "
                   "M5.6 11 H7.6 A4.4 4.4 0 0 0 16.4 11 H18.4 A6.4 6.4 0 0 1 13 17.3 V20.5 H11 V17.3 "
                   "A6.4 6.4 0 0 1 5.6 11 Z"_s},
        {u"keyboard"_s, u"M4 5 H20 a2 2 0 0 1 2 2 V17 a2 2 0 0 1 -2 2 H4 a2 2 0 0 1 -2 -2 V7 a2 2 0 0 1 2 -2 Z "
                        "M4 7 V17 H20 V7 Z M5.5 8.5 H7.5 V10.5 H5.5 Z M8.8 8.5 H10.8 V10.5 H8.8 Z "
                        "M12.1 8.5 H14.1 V10.5 H12.1 Z M15.4 8.5 H18.5 V10.5 H15.4 Z M5.5 11.8 H7.5 V13.8 H5.5 Z "
                        "M8.8 11.8 H10.8 V13.8 H8.8 Z M12.1 11.8 H14.1 V13.8 H12.1 Z M15.4 11.8 H18.5 V13.8 H15.4 Z "
                        "M8 15 H16 V16.2 H8 Z"_s},
        {u"arrow_upward"_s, u"M11 20 V8.8 L6.4 13.4 L5 12 L12 5 L19 12 L17.6 13.4 L13 8.8 V20 Z"_s},
        {u"close"_s, u"M6.4 5 L12 10.6 L17.6 5 L19 6.4 L13.4 12 L19 17.6 L17.6 19 L12 13.4 L6.4 19 L5 17.6 "
                     "L10.6 12 L5 6.4 Z"_s},
        {u"photo_library"_s, u"M8 2 H20 a2 2 0 0 1 2 2 V16 a2 2 0 0 1 -2 2 H8 a2 2 0 0 1 -2 -2 V4 a2 2 0 0 1 2 -2 Z "
                             "M8 4 V16 H20 V4 Z M9.5 14 L12.5 10 L14.8 12.8 L16.5 10.8 L19 14 Z "
                             "M2 6 H4 V20 H18 V22 H4 a2 2 0 0 1 -2 -2 Z"_s},
        {u"camera"_s, u"M9 3 H15 L16.8 5 H20 a2 2 0 0 1 2 2 V19 a2 2 0 0 1 -2 2 H4 a2 2 0 0 1 -2 -2 V7 "
                      "a2 2 0 0 1 2 -2 H7.2 Z M12 7.8 a5 5 0 1 0 0.001 0 Z M12 9.9 a3 3 0 1 1 -0.001 0 Z"_s},
    };
    return table;
}
} // namespace

ChatInputBarGlyph::ChatInputBarGlyph(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Matches the 24-unit grid of the paths, so one unit is one logical pixel unless the item is
    // resized.
    setImplicitSize(24, 24);
}

bool ChatInputBarGlyph::hasGlyph(const QString &name)
{
    return glyphs().contains(name);
}

void ChatInputBarGlyph::setName(const QString &name)
{
    if (_name == name)
        return;
    _name = name;
    Q_EMIT changed();
    // A painted item keeps its last picture until update() asks for a new one; changed() alone
    // would not redraw it.
    update();
}

void ChatInputBarGlyph::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    Q_EMIT changed();
    update();
}

void ChatInputBarGlyph::paint(QPainter *painter)
{
    const auto path = glyphs().value(_name);
    if (path.isEmpty())
        return;
    // HexRgb drops the alpha channel, so opacity travels separately: half-transparent white
    // becomes "#ffffff" with about 0.5. A plain %2 formats the number with a decimal point
    // whatever the locale, as SVG expects.
    const QString svg = u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                        "<path fill=\"%1\" fill-opacity=\"%2\" fill-rule=\"evenodd\" d=\"%3\"/></svg>"_s
                            .arg(_color.name(QColor::HexRgb))
                            .arg(_color.alphaF())
                            .arg(path);
    QSvgRenderer renderer(svg.toUtf8());
    painter->setRenderHint(QPainter::Antialiasing);
    // The largest centred square keeps the proportions: a 40 by 24 item gives side 24, drawn at x
    // 8, y 0.
    const qreal side = std::min(width(), height());
    renderer.render(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace tovana
