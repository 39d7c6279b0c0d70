#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QStringList>

namespace tovana {

// The names of a graph's nodes, each painted once into one image that the
// scene draws from: a quad a name on the graphics card, a copied piece of the
// image under the software scene graph. Equal names share one piece. The
// pieces are placed at once; painting them is spread over calls of paintSome
// so that no single call holds the main thread long.
class GraphLabelAtlas
{
public:
    // The image's width in pixels.
    static constexpr int kWidth = 2048;
    // Transparent pixels around each piece, so that filtering never mixes
    // two names.
    static constexpr int kPadding = 1;

    // Places the texts at `scale` pixels per unit; nothing painted yet.
    void reset(const QStringList &texts, const QFont &font, const QColor &colour, double scale);
    void clear();
    // Paints pieces until about budgetNs passed (at least one); true once all are painted.
    bool paintSome(qint64 budgetNs);

    [[nodiscard]] bool isEmpty() const { return _slotOf.isEmpty(); }
    [[nodiscard]] bool isComplete() const { return _painted >= _slots.size(); }
    [[nodiscard]] int paintedSlots() const { return int(_painted); }
    [[nodiscard]] double scale() const { return _scale; }
    [[nodiscard]] const QImage &image() const { return _image; }

    // The i-th text's piece: its pixels in the image, its size in units and
    // the text itself.
    [[nodiscard]] QRect source(int text) const { return _slots.at(_slotOf.at(text)).pixels; }
    [[nodiscard]] QSizeF size(int text) const { return _slots.at(_slotOf.at(text)).size; }
    [[nodiscard]] QString text(int text) const { return _slots.at(_slotOf.at(text)).text; }
    // Whether the i-th text's piece is painted yet.
    [[nodiscard]] bool isPainted(int text) const { return _slotOf.at(text) < _painted; }
    [[nodiscard]] int count() const { return int(_slotOf.size()); }

private:
    struct Slot
    {
        QString text;
        QRect pixels;
        QSizeF size; // the text's box in units, as a Text item of this font sizes it
    };

    QFont _font;
    QColor _colour;
    double _scale = 1;
    double _ascent = 0;
    QList<Slot> _slots;
    QList<int> _slotOf;
    qsizetype _painted = 0;
    QImage _image;
};

} // namespace tovana
