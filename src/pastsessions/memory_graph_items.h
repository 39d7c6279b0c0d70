#pragma once

#include "graph_label_atlas.h"
#include "memory_graph_view.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QTimer>

namespace tovana {

// Every link of the graph as one piece of geometry: a line per link, or a
// thin quad when zoomed in far enough for a link to be wider than a pixel, in
// layout units, rebuilt from the layout's positions when they move. The
// world's transform pans and zooms it like the nodes.
class MemoryGraphLinks : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::MemoryGraphView *graph READ graph WRITE setGraph NOTIFY graphChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY strokeColorChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)

public:
    explicit MemoryGraphLinks(QQuickItem *parent = nullptr);

    [[nodiscard]] MemoryGraphView *graph() const { return _graph; }
    void setGraph(MemoryGraphView *graph);
    [[nodiscard]] QColor strokeColor() const { return _colour; }
    void setStrokeColor(const QColor &colour);
    [[nodiscard]] double strokeWidth() const { return _width; }
    void setStrokeWidth(double width);
    // Whether links of a width (in layout units) are drawn as lines at a
    // zoom: when about a pixel wide on screen.
    [[nodiscard]] static bool linksAsLines(double width, double zoom);

Q_SIGNALS:
    void graphChanged();
    void strokeColorChanged();
    void strokeWidthChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QPointer<MemoryGraphView> _graph;
    QColor _colour;
    double _width = 1;
    bool _colourDirty = true;
    // Whether the links were last drawn as lines.
    bool _asLines = true;
};

// The graph's nodes in one item: every circle is a quad of one small texture
// of the circles (colour, size and outline), and every node's name a quad of
// one image of the names (GraphLabelAtlas), each drawn as one piece of
// geometry. Under the software scene graph a render node copies the same
// pictures with the scene's painter. From the first frame the layer draws
// what it needs invisibly, so that the graph's first frame with data makes
// no shader and uploads no circles. Names are hidden when zoomed out too far
// to read them, and painted again at twice the pixels when zoomed in.
// Nothing here is picked: the graph's controller finds the node under the
// pointer.
class MemoryGraphNodeLayer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::MemoryGraphView *graph READ graph WRITE setGraph NOTIFY graphChanged)
    Q_PROPERTY(QFont labelFont READ labelFont WRITE setLabelFont NOTIFY labelStyleChanged)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY labelStyleChanged)
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor NOTIFY outlineChanged)
    Q_PROPERTY(
        QColor selectedOutlineColor READ selectedOutlineColor WRITE setSelectedOutlineColor NOTIFY outlineChanged)
    Q_PROPERTY(int labelCount READ labelCount NOTIFY labelCountChanged)

public:
    // A name sits this far below its node's centre, in layout units.
    static constexpr double kLabelOffset = 22;
    // How long one batch of painting names may take.
    static constexpr qint64 kLabelBatchNs = 3'000'000;
    // Below this zoom the names are too small to read and are not drawn.
    static constexpr double kLabelMinZoom = 0.5;
    // Above this zoom the names are painted at twice the pixels.
    static constexpr double kSharperLabelsZoom = 1.2;

    explicit MemoryGraphNodeLayer(QQuickItem *parent = nullptr);

    [[nodiscard]] MemoryGraphView *graph() const { return _graph; }
    void setGraph(MemoryGraphView *graph);
    [[nodiscard]] QFont labelFont() const { return _labelFont; }
    void setLabelFont(const QFont &font);
    [[nodiscard]] QColor labelColor() const { return _labelColour; }
    void setLabelColor(const QColor &colour);
    [[nodiscard]] QColor outlineColor() const { return _outline; }
    void setOutlineColor(const QColor &colour);
    [[nodiscard]] QColor selectedOutlineColor() const { return _selectedOutline; }
    void setSelectedOutlineColor(const QColor &colour);
    // The names ready to be drawn (all of them, or none before they are first painted).
    [[nodiscard]] int labelCount() const;
    // A node's name and the box it is drawn centred in, in layout units.
    [[nodiscard]] Q_INVOKABLE QString labelText(int node) const;
    [[nodiscard]] Q_INVOKABLE QRectF labelRect(int node) const;
    // Whether names are drawn at a zoom.
    [[nodiscard]] static bool labelsShownAt(double zoom) { return zoom >= kLabelMinZoom; }

Q_SIGNALS:
    void graphChanged();
    void labelStyleChanged();
    void outlineChanged();
    void labelCountChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    enum class Outline : quint8 { Plain, Pinned, Selected };
    struct Sprite
    {
        QRgb fill = 0;
        quint8 radius = 0;
        Outline outline = Outline::Plain;
        friend bool operator==(const Sprite &, const Sprite &) = default;
        friend size_t qHash(const Sprite &s, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, s.fill, s.radius, quint8(s.outline));
        }
    };

    void _reset();
    void _paintLabels();
    void _paintLabelsAt(double scale);
    void _onView();
    [[nodiscard]] double _labelScale() const;
    void _onPositions();
    [[nodiscard]] Sprite _spriteFor(int node) const;
    // The kind of circle of each node; adds kinds not drawn yet.
    [[nodiscard]] QList<int> _kinds();
    void _addKind(const Sprite &sprite);
    void _rebuildAtlas();
    // From the item's units to the window's pixels.
    [[nodiscard]] QTransform _toScreen() const;
    // A name's quad in layout units, its corner on a whole pixel of the screen.
    [[nodiscard]] QRectF _labelTarget(int node, const QTransform &toScreen, const QTransform &fromScreen) const;
    [[nodiscard]] bool _labelsDrawn() const;
    QSGNode *_updateGeometry(QSGNode *old, const QList<int> &kinds);
    QSGNode *_updatePainted(QSGNode *old, const QList<int> &kinds);

    QPointer<MemoryGraphView> _graph;
    QFont _labelFont;
    QColor _labelColour{Qt::black};
    QColor _outline{Qt::white};
    QColor _selectedOutline{Qt::blue};
    // The names drawn, all painted, and the ones being painted.
    GraphLabelAtlas _labels;
    GraphLabelAtlas _painting;
    QTimer _labelTimer;
    bool _labelsChanged = false;

    // The circles' texture: every kind of circle side by side.
    QHash<Sprite, int> _spriteIndex;
    QList<Sprite> _spriteKinds;
    QList<QRectF> _spritePieces; // in the texture's pixels
    QImage _atlas;
    bool _atlasDirty = false;
    bool _atlasStale = true;
};

} // namespace tovana
