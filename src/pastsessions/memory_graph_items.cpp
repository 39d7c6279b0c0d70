#include "memory_graph_items.h"

#include "memory_graph_view.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGTexture>
#include <QSGTextureMaterial>

#include <cmath>

namespace tovana {

namespace {

// The circles are drawn this many times larger into their texture, so that
// they stay smooth at the largest zoom.
constexpr double kSpriteScale = 4;
// Transparent pixels around each circle: a circle's quad reaches one unit
// past its rim, and the texture's smaller levels must not mix neighbours.
constexpr double kSpriteMargin = 1;
constexpr int kSpritePadding = 8;

// A geometry node that owns the texture its material draws.
class GraphSpriteNode final : public QSGGeometryNode
{
public:
    GraphSpriteNode()
    {
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0, 0,
                                         QSGGeometry::UnsignedIntType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(geometry);
        auto *material = new QSGTextureMaterial;
        material->setFiltering(QSGTexture::Linear);
        material->setMipmapFiltering(QSGTexture::Nearest);
        setMaterial(material);
        setFlags(OwnsGeometry | OwnsMaterial);
    }
    ~GraphSpriteNode() override { delete texture; }

    void setTexture(QSGTexture *replacement)
    {
        delete texture;
        texture = replacement;
        texture->setFiltering(QSGTexture::Linear);
        texture->setMipmapFiltering(QSGTexture::Nearest);
        static_cast<QSGTextureMaterial *>(material())->setTexture(texture);
        markDirty(DirtyMaterial);
    }

    QSGTexture *texture = nullptr;
};

} // namespace

MemoryGraphLinks::MemoryGraphLinks(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void MemoryGraphLinks::setGraph(MemoryGraphView *graph)
{
    if (graph == _graph)
        return;
    if (_graph)
        _graph->disconnect(this);
    _graph = graph;
    if (_graph)
        connect(_graph, &MemoryGraphView::positionsChanged, this, &QQuickItem::update);
    update();
    Q_EMIT graphChanged();
}

void MemoryGraphLinks::setStrokeColor(const QColor &colour)
{
    if (colour == _colour)
        return;
    _colour = colour;
    _colourDirty = true;
    update();
    Q_EMIT strokeColorChanged();
}

void MemoryGraphLinks::setStrokeWidth(double width)
{
    if (width == _width || !(width > 0))
        return;
    _width = width;
    update();
    Q_EMIT strokeWidthChanged();
}

QSGNode *MemoryGraphLinks::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const qsizetype links = _graph ? _graph->layout().links().size() : 0;
    if (links == 0) {
        delete old;
        _colourDirty = true;
        return nullptr;
    }
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setMaterial(new QSGFlatColorMaterial);
        node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
        _colourDirty = true;
    }
    if (_colourDirty) {
        static_cast<QSGFlatColorMaterial *>(node->material())->setColor(_colour);
        node->markDirty(QSGNode::DirtyMaterial);
        _colourDirty = false;
    }
    // The layout is read while the GUI thread waits for this sync.
    const auto &layout = _graph->layout();
    auto *geometry = node->geometry();
    if (geometry->vertexCount() != links * 6)
        geometry->allocate(int(links * 6));
    auto *v = geometry->vertexDataAsPoint2D();
    const double half = _width / 2;
    for (const auto &link : layout.links()) {
        const QPointF a = layout.position(link.source);
        const QPointF b = layout.position(link.target);
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        // Across the link, half the width each way (nothing for a link of no length).
        const QPointF n = length > 0 ? QPointF(-d.y(), d.x()) * (half / length) : QPointF();
        const QPointF corners[4] = {a + n, a - n, b + n, b - n};
        const int order[6] = {0, 1, 2, 2, 1, 3};
        for (const int c : order)
            (v++)->set(float(corners[c].x()), float(corners[c].y()));
    }
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

MemoryGraphNodeLayer::MemoryGraphNodeLayer(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    _labelTimer.setInterval(0);
    connect(&_labelTimer, &QTimer::timeout, this, &MemoryGraphNodeLayer::_makeLabels);
}

MemoryGraphNodeLayer::~MemoryGraphNodeLayer()
{
    qDeleteAll(_labels);
}

void MemoryGraphNodeLayer::setGraph(MemoryGraphView *graph)
{
    if (graph == _graph)
        return;
    if (_graph) {
        _graph->disconnect(this);
        _graph->nodes()->disconnect(this);
    }
    _graph = graph;
    if (_graph) {
        connect(_graph, &MemoryGraphView::positionsChanged, this, &MemoryGraphNodeLayer::_onPositions);
        connect(_graph->nodes(), &QAbstractItemModel::modelReset, this, &MemoryGraphNodeLayer::_reset);
        // Selection and pins change a circle's outline.
        connect(_graph->nodes(), &QAbstractItemModel::dataChanged, this, &QQuickItem::update);
    }
    _reset();
    Q_EMIT graphChanged();
}

void MemoryGraphNodeLayer::setLabel(QQmlComponent *component)
{
    if (component == _labelComponent)
        return;
    _labelComponent = component;
    _reset();
    Q_EMIT labelChanged();
}

void MemoryGraphNodeLayer::setOutlineColor(const QColor &colour)
{
    if (colour == _outline)
        return;
    _outline = colour;
    _sprites.clear();
    update();
    Q_EMIT outlineChanged();
}

void MemoryGraphNodeLayer::setSelectedOutlineColor(const QColor &colour)
{
    if (colour == _selectedOutline)
        return;
    _selectedOutline = colour;
    _sprites.clear();
    update();
    Q_EMIT outlineChanged();
}

void MemoryGraphNodeLayer::_reset()
{
    _labelTimer.stop();
    const bool had = !_labels.isEmpty();
    qDeleteAll(_labels);
    _labels.clear();
    if (had)
        Q_EMIT labelCountChanged();
    if (_graph && _labelComponent && !_graph->graph().nodes.isEmpty())
        _labelTimer.start();
    update();
}

void MemoryGraphNodeLayer::_makeLabels()
{
    if (!_graph || !_labelComponent || _labelComponent->isLoading()) {
        if (!_labelComponent || !_graph)
            _labelTimer.stop();
        return;
    }
    const auto &nodes = _graph->graph().nodes;
    QElapsedTimer spent;
    spent.start();
    const int from = int(_labels.size());
    // A few at a time, so that the frames while a large graph comes up stay short.
    while (_labels.size() < nodes.size() && (spent.nsecsElapsed() < kLabelBatchNs || _labels.size() == from)) {
        const auto &node = nodes.at(_labels.size());
        QObject *made = _labelComponent->createWithInitialProperties(
            {{QStringLiteral("text"), MemoryGraphData::shortLabel(node.name)}}, qmlContext(this));
        auto *item = qobject_cast<QQuickItem *>(made);
        if (!item) {
            delete made;
            _labelTimer.stop();
            return;
        }
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        item->setParentItem(this);
        _labels.append(item);
    }
    _placeLabels(from, int(_labels.size()));
    if (_labels.size() >= nodes.size())
        _labelTimer.stop();
    Q_EMIT labelCountChanged();
}

void MemoryGraphNodeLayer::_placeLabels(int from, int to)
{
    const auto &layout = _graph->layout();
    for (int i = from; i < to && i < layout.nodeCount(); ++i) {
        auto *label = _labels.at(i);
        const QPointF at = layout.position(i);
        label->setPosition({at.x() - label->width() / 2, at.y() + kLabelOffset - label->height() / 2});
    }
}

void MemoryGraphNodeLayer::_onPositions()
{
    if (_graph)
        _placeLabels(0, int(_labels.size()));
    update();
}

MemoryGraphNodeLayer::Sprite MemoryGraphNodeLayer::_spriteFor(int node) const
{
    const auto &data = _graph->graph().nodes.at(node);
    const auto outline = node == _graph->selectedIndex()   ? Outline::Selected
                         : _graph->layout().isPinned(node) ? Outline::Pinned
                                                           : Outline::Plain;
    return {MemoryGraphData::typeColour(data.type).rgba(), quint8(MemoryGraphData::radiusFor(data.type)), outline};
}

void MemoryGraphNodeLayer::_rebuildAtlas()
{
    // One cell a sprite, side by side, each as large as the largest.
    int largest = 0;
    for (auto it = _sprites.cbegin(); it != _sprites.cend(); ++it)
        largest = std::max(largest, int(it.key().radius));
    const int cell = int(std::ceil(2 * (largest + kSpriteMargin) * kSpriteScale)) + 2 * kSpritePadding;
    _atlas = QImage(cell * int(_sprites.size()), cell, QImage::Format_ARGB32_Premultiplied);
    _atlas.fill(Qt::transparent);
    QPainter painter(&_atlas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    int column = 0;
    for (auto it = _sprites.begin(); it != _sprites.end(); ++it, ++column) {
        const auto &sprite = it.key();
        const double radius = sprite.radius;
        const QPointF centre(column * cell + cell / 2.0, cell / 2.0);
        const double reach = (radius + kSpriteMargin) * kSpriteScale;
        const double border = sprite.outline == Outline::Selected ? 3 : sprite.outline == Outline::Pinned ? 2 : 1.5;
        // The outline inside the circle's edge, as a bordered rectangle draws it.
        painter.setBrush(sprite.outline == Outline::Selected ? _selectedOutline : _outline);
        painter.drawEllipse(centre, radius * kSpriteScale, radius * kSpriteScale);
        painter.setBrush(QColor::fromRgba(sprite.fill));
        painter.drawEllipse(centre, (radius - border) * kSpriteScale, (radius - border) * kSpriteScale);
        const QRectF pixels(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach);
        it.value() = QRectF(pixels.x() / _atlas.width(), pixels.y() / _atlas.height(), pixels.width() / _atlas.width(),
                            pixels.height() / _atlas.height());
    }
    _atlasDirty = true;
}

QSGNode *MemoryGraphNodeLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const int count = _graph ? int(_graph->graph().nodes.size()) : 0;
    if (count == 0 || !window()) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<GraphSpriteNode *>(old);
    if (!node)
        node = new GraphSpriteNode;

    // The sprite of each node; a new kind of circle redraws the texture.
    QList<Sprite> kinds(count);
    bool missing = false;
    for (int i = 0; i < count; ++i) {
        kinds[i] = _spriteFor(i);
        if (!_sprites.contains(kinds[i])) {
            _sprites.insert(kinds[i], {});
            missing = true;
        }
    }
    if (missing)
        _rebuildAtlas();
    if (_atlasDirty || !node->texture) {
        node->setTexture(window()->createTextureFromImage(
            _atlas, QQuickWindow::CreateTextureOptions(QQuickWindow::TextureHasAlphaChannel)
                        | QQuickWindow::TextureHasMipmaps));
        _atlasDirty = false;
    }

    auto *geometry = node->geometry();
    if (geometry->vertexCount() != count * 4)
        geometry->allocate(count * 4, count * 6);
    auto *v = geometry->vertexDataAsTexturedPoint2D();
    auto *index = geometry->indexDataAsUInt();
    const auto &layout = _graph->layout();
    for (int i = 0; i < count; ++i) {
        const QPointF at = layout.position(i);
        const double reach = kinds[i].radius + kSpriteMargin;
        const QRectF t = _sprites.value(kinds[i]);
        const auto x0 = float(at.x() - reach), x1 = float(at.x() + reach);
        const auto y0 = float(at.y() - reach), y1 = float(at.y() + reach);
        v[0].set(x0, y0, float(t.left()), float(t.top()));
        v[1].set(x1, y0, float(t.right()), float(t.top()));
        v[2].set(x0, y1, float(t.left()), float(t.bottom()));
        v[3].set(x1, y1, float(t.right()), float(t.bottom()));
        v += 4;
        const auto first = quint32(i * 4);
        const quint32 quad[6] = {first, first + 1, first + 2, first + 2, first + 1, first + 3};
        std::copy(std::begin(quad), std::end(quad), index);
        index += 6;
    }
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

} // namespace tovana
