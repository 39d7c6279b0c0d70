/*
 * Packs each distinct text into rows of one shared image and paints the pieces in slices. reset()
 * measures and places everything and allocates the image, then repeated paintSome() calls fill it
 * until isComplete(). _slotOf maps a text's index to its slot, and _painted counts the finished
 * slots from the front, so slots are painted in placement order.
 */
#include "graph_label_atlas.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tovana {

void GraphLabelAtlas::clear()
{
    _slots.clear();
    _slotOf.clear();
    _painted = 0;
    _image = QImage();
}

void GraphLabelAtlas::reset(const QStringList &texts, const QFont &font, const QColor &colour, double scale)
{
    clear();
    _font = font;
    _colour = colour;
    _scale = scale > 0 ? scale : 1;
    const QFontMetricsF metrics(font);
    _ascent = metrics.ascent();
    const double height = metrics.height();
    const int rowHeight = int(std::ceil(height * _scale)) + 2 * kPadding;

    // Shelves of one row height, left to right.
    QHash<QString, int> slotFor;
    int x = 0;
    int y = 0;
    _slotOf.reserve(texts.size());
    for (const auto &text : texts) {
        const auto found = slotFor.constFind(text);
        if (found != slotFor.cend()) {
            _slotOf.append(*found);
            continue;
        }
        const double width = metrics.horizontalAdvance(text);
        const int pixels = std::min(kWidth, int(std::ceil(width * _scale)) + 2 * kPadding);
        // With 1500 pixels already used, a 600 pixel piece moves to x = 0 one row down. The cap at
        // kWidth means a piece fits on an empty row.
        if (x + pixels > kWidth) {
            x = 0;
            y += rowHeight;
        }
        slotFor.insert(text, int(_slots.size()));
        _slotOf.append(int(_slots.size()));
        _slots.append({text, QRect(x, y, pixels, rowHeight), QSizeF(width, height)});
        x += pixels;
    }
    // Without slots the image stays null, and isComplete() holds at once, so paintSome() returns
    // before opening a painter on it.
    if (_slots.isEmpty())
        return;
    _image = QImage(kWidth, y + rowHeight, QImage::Format_ARGB32_Premultiplied);
    _image.fill(Qt::transparent);
}

bool GraphLabelAtlas::paintSome(qint64 budgetNs)
{
    if (isComplete())
        return true;
    QElapsedTimer spent;
    spent.start();
    QPainter painter(&_image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(_font);
    painter.setPen(_colour);
    const qsizetype from = _painted;
    // The first comparison lets one piece through even when the budget is zero, so repeated calls
    // finish.
    while (_painted < _slots.size() && (_painted == from || spent.nsecsElapsed() < budgetNs)) {
        const auto &slot = _slots.at(_painted++);
        painter.setTransform(
            QTransform::fromTranslate(slot.pixels.x() + kPadding, slot.pixels.y() + kPadding).scale(_scale, _scale));
        painter.drawText(QPointF(0, _ascent), slot.text);
    }
    return isComplete();
}

} // namespace tovana
