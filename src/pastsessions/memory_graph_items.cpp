/*
 * Draws the memory graph with two Qt Quick items, one for the links and one for the circles and
 * their names. Both read positions from the graph view's layout, ask for an update when it
 * signals, and fill their scene graph nodes in updatePaintNode(), through a painter or as geometry
 * depending on the graphics API. Circles are copied from an atlas with one sprite per mix of
 * colour, radius and outline. Names are painted in batches by a timer and replace the shown set as
 * a whole; dirty flags carry such changes to the next paint.
 */
#include "memory_graph_items.h"

#include "memory_graph_nodes.h"
#include "memory_graph_view.h"

#include <QElapsedTimer>
#include <QPainter>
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

} // namespace

MemoryGraphLinks::MemoryGraphLinks(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Qt Quick calls updatePaintNode() only for items with this flag.
    setFlag(ItemHasContents);
}

bool MemoryGraphLinks::linksAsLines(double width, double zoom)
{
    // A width of 1 is drawn as lines up to a zoom of 1.5 and as quads beyond it.
    return width * zoom <= 1.5;
}

void MemoryGraphLinks::setGraph(MemoryGraphView *graph)
{
    if (graph == _graph)
        return;
    // Drops both connections to the old graph, the lambda's included, since that one was made with
    // this item as its context.
    if (_graph)
        _graph->disconnect(this);
    _graph = graph;
    if (_graph) {
        connect(_graph, &MemoryGraphView::positionsChanged, this, &QQuickItem::update);
        // Zoomed past the width of a pixel, lines become quads and back.
        connect(_graph, &MemoryGraphView::viewChanged, this, [this] {
            // _asLines holds the choice of the last paint, so zooming within one mode asks for no
            // repaint here.
            if (linksAsLines(_width, _graph->zoom()) != _asLines)
                update();
        });
    }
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
    // The negated test refuses NaN along with zero and negative widths.
    if (width == _width || !(width > 0))
        return;
    _width = width;
    update();
    Q_EMIT strokeWidthChanged();
}

QSGNode *MemoryGraphLinks::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // The old node belongs to this function, so it is deleted before nullptr is returned. The
    // window is needed below to ask for the graphics API.
    if (!window()) {
        delete old;
        return nullptr;
    }
    const auto *layout = _graph ? &_graph->layout() : nullptr;
    const qsizetype links = layout ? layout->links().size() : 0;
    if (graphPaintsWithPainter(window()->rendererInterface()->graphicsApi())) {
        if (links == 0) {
            delete old;
            return nullptr;
        }
        // The old node is whatever the last call returned, so this cast and the one further down
        // hold only while the window stays with one graphics API.
        auto *node = static_cast<PaintedLinksNode *>(old);
        if (!node)
            node = new PaintedLinksNode(window());
        node->colour = _colour;
        node->width = _width;
        // Two points per link, source then target, so link i has its ends at 2 * i and 2 * i + 1.
        node->ends.resize(links * 2);
        QPointF *end = node->ends.data();
        for (const auto &link : layout->links()) {
            *end++ = layout->position(link.source);
            *end++ = layout->position(link.target);
        }
        // The first point seeds all four edges; starting from zero alone would pull the origin
        // into the bounds of a graph that lies elsewhere.
        double left = 0, top = 0, right = 0, bottom = 0;
        for (qsizetype i = 0; i < node->ends.size(); ++i) {
            const QPointF &p = node->ends.at(i);
            if (i == 0 || p.x() < left)
                left = p.x();
            if (i == 0 || p.x() > right)
                right = p.x();
            if (i == 0 || p.y() < top)
                top = p.y();
            if (i == 0 || p.y() > bottom)
                bottom = p.y();
        }
        // The points are the middle of each stroke, so the bounds grow by more than half the
        // width: 3 units on each side for a width of 2.
        const double reach = _width + 1;
        node->bounds = QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-reach, -reach, reach, reach);
        // The fields were written directly, which the scene graph does not notice; without this
        // mark the old picture could stay.
        node->markDirty(QSGNode::DirtyMaterial);
        return node;
    }

    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setMaterial(new QSGFlatColorMaterial);
        // With these flags, deleting the node frees its geometry and material too.
        node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
        _colourDirty = true;
    }
    // Without links, one invisible line in the links' colour: the first
    // frame makes what drawing them needs.
    QColor colour = _colour;
    if (links == 0)
        colour.setAlpha(0);
    auto *material = static_cast<QSGFlatColorMaterial *>(node->material());
    // The material is compared as well, because links coming or going change the alpha without
    // setting _colourDirty.
    if (_colourDirty || material->color() != colour) {
        material->setColor(colour);
        node->markDirty(QSGNode::DirtyMaterial);
        _colourDirty = false;
    }
    auto *geometry = node->geometry();
    if (links == 0) {
        // Set up once and then kept. A single link drawn as a line leaves the same count and mode
        // behind; its old vertices may stay, since the colour is now fully transparent.
        if (geometry->vertexCount() != 2 || geometry->drawingMode() != QSGGeometry::DrawLines) {
            geometry->allocate(2);
            geometry->setDrawingMode(QSGGeometry::DrawLines);
            geometry->setLineWidth(1);
            geometry->vertexDataAsPoint2D()[0].set(0, 0);
            geometry->vertexDataAsPoint2D()[1].set(1, 0);
            node->markDirty(QSGNode::DirtyGeometry);
        }
        return node;
    }
    // The layout is read while the GUI thread waits for this sync.
    _asLines = linksAsLines(_width, _graph->zoom());
    if (_asLines) {
        // A pixel wide on screen: lines, which a rasteriser on the
        // processor fills for much less than thin triangles.
        if (geometry->vertexCount() != links * 2 || geometry->drawingMode() != QSGGeometry::DrawLines) {
            // Space is allocated again only when the count or the mode changes; moving nodes just
            // overwrite the vertices. Three links take 6 vertices as lines and 18 as quads.
            geometry->allocate(int(links * 2));
            geometry->setDrawingMode(QSGGeometry::DrawLines);
            geometry->setLineWidth(1);
        }
        auto *v = geometry->vertexDataAsPoint2D();
        for (const auto &link : layout->links()) {
            const QPointF a = layout->position(link.source);
            const QPointF b = layout->position(link.target);
            (v++)->set(float(a.x()), float(a.y()));
            (v++)->set(float(b.x()), float(b.y()));
        }
        // Vertices changed in place reach the renderer only through this mark.
        node->markDirty(QSGNode::DirtyGeometry);
        return node;
    }
    if (geometry->vertexCount() != links * 6 || geometry->drawingMode() != QSGGeometry::DrawTriangles) {
        geometry->allocate(int(links * 6));
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    }
    auto *v = geometry->vertexDataAsPoint2D();
    const double half = _width / 2;
    for (const auto &link : layout->links()) {
        const QPointF a = layout->position(link.source);
        const QPointF b = layout->position(link.target);
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        // Across the link, half the width each way (nothing for a link of no length).
        const QPointF n = length > 0 ? QPointF(-d.y(), d.x()) * (half / length) : QPointF();
        // A link from (0, 0) to (10, 0) with width 2 has n = (0, 1), so the corners are (0, 1),
        // (0, -1), (10, 1) and (10, -1). The two triangles share the diagonal between corners 1
        // and 2.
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
    // An interval of 0 fires once per pass of the event loop, so other events get their turn
    // between two batches.
    _labelTimer.setInterval(0);
    connect(&_labelTimer, &QTimer::timeout, this, &MemoryGraphNodeLayer::_paintLabels);
    // Every circle there can be, so that the first nodes need no new texture.
    QStringList types = MemoryGraphData::colouredTypes();
    // Types without a colour of their own share that of the empty type, so this one entry covers
    // them. Eight types with three outlines each make 24 sprites.
    types.append(QString());
    for (const auto &type : std::as_const(types)) {
        for (const auto outline : {Outline::Plain, Outline::Pinned, Outline::Selected})
            _addKind({MemoryGraphData::typeColour(type).rgba(), quint8(MemoryGraphData::radiusFor(type)), outline});
    }
}

void MemoryGraphNodeLayer::setGraph(MemoryGraphView *graph)
{
    if (graph == _graph)
        return;
    // The node model is a sender of its own: disconnecting the view alone would leave the model's
    // signals connected.
    if (_graph) {
        _graph->disconnect(this);
        _graph->nodes()->disconnect(this);
    }
    _graph = graph;
    if (_graph) {
        connect(_graph, &MemoryGraphView::positionsChanged, this, &MemoryGraphNodeLayer::_onPositions);
        // The names sit on whole pixels of the screen: they follow the view.
        connect(_graph, &MemoryGraphView::viewChanged, this, &MemoryGraphNodeLayer::_onView);
        // A reset brings other nodes, so the names are painted anew, whereas a data change only
        // needs a new look at each circle's outline.
        connect(_graph->nodes(), &QAbstractItemModel::modelReset, this, &MemoryGraphNodeLayer::_reset);
        // Selection and pins change a circle's outline.
        connect(_graph->nodes(), &QAbstractItemModel::dataChanged, this, &QQuickItem::update);
    }
    _reset();
    Q_EMIT graphChanged();
}

void MemoryGraphNodeLayer::setLabelFont(const QFont &font)
{
    if (font == _labelFont)
        return;
    _labelFont = font;
    _reset();
    Q_EMIT labelStyleChanged();
}

void MemoryGraphNodeLayer::setLabelColor(const QColor &colour)
{
    if (colour == _labelColour)
        return;
    _labelColour = colour;
    _reset();
    Q_EMIT labelStyleChanged();
}

void MemoryGraphNodeLayer::setOutlineColor(const QColor &colour)
{
    if (colour == _outline)
        return;
    _outline = colour;
    // The outline colours are baked into the sprites, so the atlas has to be drawn again although
    // the kinds stay the same.
    _atlasStale = true;
    update();
    Q_EMIT outlineChanged();
}

void MemoryGraphNodeLayer::setSelectedOutlineColor(const QColor &colour)
{
    if (colour == _selectedOutline)
        return;
    _selectedOutline = colour;
    _atlasStale = true;
    update();
    Q_EMIT outlineChanged();
}

int MemoryGraphNodeLayer::labelCount() const
{
    return _labels.count();
}

QString MemoryGraphNodeLayer::labelText(int node) const
{
    return node >= 0 && node < _labels.count() ? _labels.text(node) : QString();
}

QRectF MemoryGraphNodeLayer::labelRect(int node) const
{
    // The names are finished later than the layout is filled, so the index is checked against
    // both.
    if (!_graph || node < 0 || node >= _labels.count() || node >= _graph->layout().nodeCount())
        return {};
    const QSizeF size = _labels.size(node);
    // The name is centred on a point kLabelOffset below the node's centre.
    const QPointF centre = _graph->layout().position(node) + QPointF(0, kLabelOffset);
    return {centre - QPointF(size.width() / 2, size.height() / 2), size};
}

void MemoryGraphNodeLayer::_reset()
{
    // Read before the clearing. The old names go at once because text or style no longer hold, and
    // labelCountChanged() tells of the drop to none; _paintLabels() signals again when the new set
    // is in.
    const bool had = labelCount() > 0;
    _labels.clear();
    _paintLabelsAt(_labelScale());
    _labelsChanged = true;
    if (had)
        Q_EMIT labelCountChanged();
    update();
}

double MemoryGraphNodeLayer::_labelScale() const
{
    const double pixelRatio = window() ? window()->effectiveDevicePixelRatio() : 1;
    // Past the zoom threshold a screen with a pixel ratio of 2 gets names at scale 4.
    return _graph && _graph->zoom() > kSharperLabelsZoom ? 2 * pixelRatio : pixelRatio;
}

void MemoryGraphNodeLayer::_paintLabelsAt(double scale)
{
    // Any half-painted set is dropped, so there is one at most in the making. Without nodes the
    // timer stays stopped.
    _labelTimer.stop();
    _painting.clear();
    if (!_graph || _graph->graph().nodes.isEmpty())
        return;
    QStringList names;
    names.reserve(_graph->graph().nodes.size());
    for (const auto &node : _graph->graph().nodes)
        names.append(MemoryGraphData::shortLabel(node.name));
    _painting.reset(names, _labelFont, _labelColour, scale);
    _labelTimer.start();
}

void MemoryGraphNodeLayer::_onView()
{
    // Zoomed in, the names are painted again at twice the pixels; the ones
    // drawn so far stay until then.
    const double scale = _labelScale();
    // Compares with the set in the making when there is one. Comparing with the shown set would
    // start the painting over on each view change until it was done.
    const double target = _painting.isEmpty() ? _labels.scale() : _painting.scale();
    if ((!_labels.isEmpty() || !_painting.isEmpty()) && scale != target)
        _paintLabelsAt(scale);
    // Needed even at the same scale, because the names are placed on whole screen pixels again for
    // the new view.
    update();
}

void MemoryGraphNodeLayer::itemChange(ItemChange change, const ItemChangeData &value)
{
    // On another screen the names are painted for its pixels.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        _onView();
    QQuickItem::itemChange(change, value);
}

void MemoryGraphNodeLayer::_paintLabels()
{
    // A few at a time, so that the frames while a large graph comes up stay short.
    if (_painting.paintSome(kLabelBatchNs)) {
        _labelTimer.stop();
        const bool had = labelCount() > 0;
        _labels = std::move(_painting);
        // A moved-from object has no promised content, and _onView() asks whether this one is
        // empty.
        _painting.clear();
        _labelsChanged = true;
        update();
        // A repaint at another scale leaves the count as it was, so only the step up from none is
        // signalled.
        if (!had)
            Q_EMIT labelCountChanged();
    }
}

void MemoryGraphNodeLayer::_onPositions()
{
    update();
}

MemoryGraphNodeLayer::Sprite MemoryGraphNodeLayer::_spriteFor(int node) const
{
    const auto &data = _graph->graph().nodes.at(node);
    // A node that is both selected and pinned shows as selected.
    const auto outline = node == _graph->selectedIndex()   ? Outline::Selected
                         : _graph->layout().isPinned(node) ? Outline::Pinned
                                                           : Outline::Plain;
    return {MemoryGraphData::typeColour(data.type).rgba(), quint8(MemoryGraphData::radiusFor(data.type)), outline};
}

void MemoryGraphNodeLayer::_addKind(const Sprite &sprite)
{
    // The size before the append is the index the sprite gets. Kinds are only ever appended, so
    // indices handed out earlier stay valid.
    _spriteIndex.insert(sprite, int(_spriteKinds.size()));
    _spriteKinds.append(sprite);
    _atlasStale = true;
}

QList<int> MemoryGraphNodeLayer::_kinds()
{
    const int count = _graph ? int(_graph->graph().nodes.size()) : 0;
    QList<int> kinds(count);
    for (int i = 0; i < count; ++i) {
        const Sprite sprite = _spriteFor(i);
        const auto found = _spriteIndex.constFind(sprite);
        if (found != _spriteIndex.cend()) {
            kinds[i] = *found;
        } else {
            kinds[i] = int(_spriteKinds.size());
            _addKind(sprite);
        }
    }
    return kinds;
}

void MemoryGraphNodeLayer::_rebuildAtlas()
{
    // One cell a sprite, side by side, each as large as the largest.
    int largest = 0;
    for (const auto &sprite : std::as_const(_spriteKinds))
        largest = std::max(largest, int(sprite.radius));
    // With a largest radius of 12 a cell is 2 * 13 * 4 = 104 pixels plus 16 of padding, 120 in
    // all; 24 sprites make an atlas 2880 pixels wide.
    const int cell = int(std::ceil(2 * (largest + kSpriteMargin) * kSpriteScale)) + 2 * kSpritePadding;
    _atlas = QImage(cell * int(_spriteKinds.size()), cell, QImage::Format_ARGB32_Premultiplied);
    _atlas.fill(Qt::transparent);
    _spritePieces.clear();
    QPainter painter(&_atlas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int column = 0; column < _spriteKinds.size(); ++column) {
        const auto &sprite = _spriteKinds.at(column);
        const double radius = sprite.radius;
        const QPointF centre(column * cell + cell / 2.0, cell / 2.0);
        const double reach = (radius + kSpriteMargin) * kSpriteScale;
        // The border is in graph units. A plain circle of radius 10 is a disc of 40 pixels in the
        // outline colour with one of 34 in the fill colour on top.
        const double border = sprite.outline == Outline::Selected ? 3 : sprite.outline == Outline::Pinned ? 2 : 1.5;
        // The outline inside the circle's edge, as a bordered rectangle draws it.
        painter.setBrush(sprite.outline == Outline::Selected ? _selectedOutline : _outline);
        painter.drawEllipse(centre, radius * kSpriteScale, radius * kSpriteScale);
        painter.setBrush(QColor::fromRgba(sprite.fill));
        painter.drawEllipse(centre, (radius - border) * kSpriteScale, (radius - border) * kSpriteScale);
        // The piece covers radius plus margin but not the padding. It must match the reach used
        // for the quads, or the circle would be drawn at the wrong size: radius 10 gives 88 pixels
        // for 22 units.
        _spritePieces.append(QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach));
    }
    // Stale means that the image has to be drawn again, dirty that the scene graph still holds the
    // previous one.
    _atlasStale = false;
    _atlasDirty = true;
}

bool MemoryGraphNodeLayer::_labelsDrawn() const
{
    return _graph && !_labels.isEmpty() && labelsShownAt(_graph->zoom());
}

QTransform MemoryGraphNodeLayer::_toScreen() const
{
    const double pixelRatio = window()->effectiveDevicePixelRatio();
    // Item to scene first, then scene to device pixels; the factors apply from left to right.
    return itemTransform(nullptr, nullptr) * QTransform::fromScale(pixelRatio, pixelRatio);
}

QRectF MemoryGraphNodeLayer::_labelTarget(int node, const QTransform &toScreen, const QTransform &fromScreen) const
{
    const QRect source = _labels.source(node);
    const double scale = _labels.scale();
    // The atlas pads each name, so the corner moves out by that padding, converted from pixels to
    // units.
    const double padding = GraphLabelAtlas::kPadding / scale;
    const QPointF corner = labelRect(node).topLeft() - QPointF(padding, padding);
    const QPointF onScreen = toScreen.map(corner);
    // Rounded in device pixels and mapped back: a corner at 100.4 is drawn at 100. Between two
    // pixels the text would be blurred.
    const QPointF snapped = fromScreen.map(QPointF(std::round(onScreen.x()), std::round(onScreen.y())));
    return {snapped, QSizeF(source.width() / scale, source.height() / scale)};
}

QSGNode *MemoryGraphNodeLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (!window()) {
        delete old;
        return nullptr;
    }
    // Has to come before the test of _atlasStale, because it can meet a new kind and make the
    // atlas stale.
    const QList<int> kinds = _kinds();
    if (_atlasStale)
        _rebuildAtlas();
    return graphPaintsWithPainter(window()->rendererInterface()->graphicsApi()) ? _updatePainted(old, kinds)
                                                                                : _updateGeometry(old, kinds);
}

QSGNode *MemoryGraphNodeLayer::_updateGeometry(QSGNode *old, const QList<int> &kinds)
{
    // The circles, then the names above them.
    QSGNode *root = old;
    if (!root) {
        root = new QSGNode;
        // Children are drawn in order, and the code below fetches them as first and last, so the
        // order of these two appends matters.
        root->appendChildNode(new TexturedQuadsNode(true));
        root->appendChildNode(new TexturedQuadsNode(false));
        _labelsChanged = true;
    }
    auto *circles = static_cast<TexturedQuadsNode *>(root->firstChild());
    auto *names = static_cast<TexturedQuadsNode *>(root->lastChild());
    // A fresh node has no texture even when the flag was cleared for an earlier one.
    if (_atlasDirty || !circles->texture()) {
        circles->setTexture(window()->createTextureFromImage(
            _atlas, QQuickWindow::CreateTextureOptions(QQuickWindow::TextureHasAlphaChannel)
                        | QQuickWindow::TextureHasMipmaps));
        _atlasDirty = false;
    }
    const QSizeF atlasSize = _atlas.size();
    const auto inTexture = [&](const QRectF &pixels) {
        return QRectF(pixels.x() / atlasSize.width(), pixels.y() / atlasSize.height(),
                      pixels.width() / atlasSize.width(), pixels.height() / atlasSize.height());
    };
    if (kinds.isEmpty()) {
        // Nothing to show yet: one invisible unit square of each, so that
        // the first frame makes what drawing them needs.
        circles->resize(1);
        // The atlas corner lies in the transparent padding, so the square shows nothing.
        circles->setQuad(0, QRectF(0, 0, 1, 1), inTexture(QRectF(0, 0, 1, 1)));
    } else {
        circles->resize(int(kinds.size()));
        const auto &layout = _graph->layout();
        for (int i = 0; i < kinds.size(); ++i) {
            const QPointF at = layout.position(i);
            const double reach = _spriteKinds.at(kinds.at(i)).radius + kSpriteMargin;
            circles->setQuad(i, QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach),
                             inTexture(_spritePieces.at(kinds.at(i))));
        }
    }

    if (_labelsChanged || !names->texture()) {
        QImage image = _labels.image();
        // Before any name is painted, a small transparent image gives the node a texture all the
        // same.
        if (image.isNull()) {
            image = QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        names->setTexture(window()->createTextureFromImage(
            image, QQuickWindow::CreateTextureOptions(QQuickWindow::TextureHasAlphaChannel)));
        _labelsChanged = false;
    }
    // While the names are hidden the texture stays, so showing them again only takes setting their
    // quads.
    if (!_labelsDrawn()) {
        names->resize(1);
        names->setQuad(0, QRectF(0, 0, 1, 1), QRectF());
        return root;
    }
    const int count = _labels.count();
    names->resize(count);
    const QTransform toScreen = _toScreen();
    const QTransform fromScreen = toScreen.inverted();
    const QSizeF imageSize = _labels.image().size();
    for (int i = 0; i < count; ++i) {
        const QRectF source = _labels.source(i);
        names->setQuad(i, _labelTarget(i, toScreen, fromScreen),
                       QRectF(source.x() / imageSize.width(), source.y() / imageSize.height(),
                              source.width() / imageSize.width(), source.height() / imageSize.height()));
    }
    return root;
}

QSGNode *MemoryGraphNodeLayer::_updatePainted(QSGNode *old, const QList<int> &kinds)
{
    const int count = int(kinds.size());
    if (count == 0) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<PaintedNodesNode *>(old);
    if (!node) {
        node = new PaintedNodesNode(window());
        // A new node holds no sprites yet, so they must be handed over even if the atlas has not
        // changed.
        _atlasDirty = true;
        _labelsChanged = true;
    }
    node->kinds = kinds;
    if (_atlasDirty) {
        node->sprites = _atlas;
        node->spritePieces = _spritePieces;
        // Kept parallel to the sprites and in graph units, so a node's kind finds both its piece
        // and its reach.
        node->spriteReaches.clear();
        for (const auto &sprite : std::as_const(_spriteKinds))
            node->spriteReaches.append(sprite.radius + kSpriteMargin);
        node->spritesChanged = true;
        _atlasDirty = false;
    }
    const auto &layout = _graph->layout();
    node->centres.resize(count);
    QRectF bounds;
    for (int i = 0; i < count; ++i) {
        node->centres[i] = layout.position(i);
        const double reach = node->spriteReaches.at(node->kinds.at(i));
        bounds |= QRectF(node->centres[i] - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    }
    const bool labelsDrawn = _labelsDrawn();
    // QImage shares its pixels, so handing it over on each paint copies none.
    node->labels = labelsDrawn ? _labels.image() : QImage();
    node->labelScale = _labels.scale();
    node->labelTargets.resize(labelsDrawn ? count : 0);
    node->labelSources.resize(labelsDrawn ? count : 0);
    if (labelsDrawn) {
        const QTransform toScreen = _toScreen();
        const QTransform fromScreen = toScreen.inverted();
        for (int i = 0; i < count; ++i) {
            node->labelTargets[i] = _labelTarget(i, toScreen, fromScreen);
            node->labelSources[i] = _labels.source(i);
            // Names reach beyond the circles; without them in the bounds they could be cut off or
            // left behind.
            bounds |= node->labelTargets[i];
        }
    }
    // The image is set on each paint here, so the flag has nothing more to tell.
    _labelsChanged = false;
    node->bounds = bounds;
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

} // namespace tovana
