#pragma once

#include "memory_graph_view.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRectF>
#include <QTimer>

namespace tovana {

// Every link of the graph as one piece of geometry: a thin quad per link in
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

Q_SIGNALS:
    void graphChanged();
    void strokeColorChanged();
    void strokeWidthChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void _rebuild();

    QPointer<MemoryGraphView> _graph;
    QColor _colour;
    double _width = 1;
    // Two triangles a link, in layout units; copied into the node on sync.
    QList<float> _vertices;
    bool _colourDirty = true;
};

// The graph's nodes in one item: every circle is a quad of one small texture
// of the circles in use (colour, size and outline), drawn as one piece of
// geometry, and every node's name is an item of the `label` component, made
// a few at a time over the first frames and moved by this layer. Nothing
// here is picked: the graph's controller finds the node under the pointer.
class MemoryGraphNodeLayer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::MemoryGraphView *graph READ graph WRITE setGraph NOTIFY graphChanged)
    Q_PROPERTY(QQmlComponent *label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor NOTIFY outlineChanged)
    Q_PROPERTY(
        QColor selectedOutlineColor READ selectedOutlineColor WRITE setSelectedOutlineColor NOTIFY outlineChanged)
    Q_PROPERTY(int labelCount READ labelCount NOTIFY labelCountChanged)

public:
    // A name sits this far below its node's centre, in layout units.
    static constexpr double kLabelOffset = 22;
    // How long one batch of label items may take.
    static constexpr qint64 kLabelBatchNs = 3'000'000;

    explicit MemoryGraphNodeLayer(QQuickItem *parent = nullptr);
    ~MemoryGraphNodeLayer() override;

    [[nodiscard]] MemoryGraphView *graph() const { return _graph; }
    void setGraph(MemoryGraphView *graph);
    [[nodiscard]] QQmlComponent *label() const { return _labelComponent; }
    void setLabel(QQmlComponent *component);
    [[nodiscard]] QColor outlineColor() const { return _outline; }
    void setOutlineColor(const QColor &colour);
    [[nodiscard]] QColor selectedOutlineColor() const { return _selectedOutline; }
    void setSelectedOutlineColor(const QColor &colour);
    // The label items made so far.
    [[nodiscard]] int labelCount() const { return int(_labels.size()); }

Q_SIGNALS:
    void graphChanged();
    void labelChanged();
    void outlineChanged();
    void labelCountChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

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
    void _makeLabels();
    void _placeLabels(int from, int to);
    void _onPositions();
    [[nodiscard]] Sprite _spriteFor(int node) const;
    void _rebuildAtlas();

    QPointer<MemoryGraphView> _graph;
    QPointer<QQmlComponent> _labelComponent;
    QColor _outline{Qt::white};
    QColor _selectedOutline{Qt::blue};
    QList<QQuickItem *> _labels;
    QTimer _labelTimer;

    // The circles' texture: every sprite in use side by side.
    QHash<Sprite, QRectF> _sprites; // in texture coordinates
    QImage _atlas;
    bool _atlasDirty = false;
};

} // namespace tovana
