/*
 * Draws the graph in two ways: as textured triangles held in a geometry node, or with a painter
 * when the scene graph is the software one. For the geometry, a texture is handed over, room is
 * made with resize, and each quad is then written in place. The painted nodes read the public
 * lists and images set on them, and each render call borrows the renderer's painter through
 * beginPainting and restores it at the end.
 */
#include "memory_graph_nodes.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGTexture>
#include <QSGTextureMaterial>

#include <cmath>

namespace tovana {

// The painter the software scene graph draws with, set up for this node:
// its clip and the node's transform and opacity.
QPainter *PainterGraphNode::beginPainting(const RenderState *state)
{
    auto *painter = static_cast<QPainter *>(
        _window->rendererInterface()->getResource(_window, QSGRendererInterface::PainterResource));
    if (!painter)
        return nullptr;
    painter->save();
    const QRegion *clip = state->clipRegion();
    // The clip goes in before the transform, since the painter reads a region in its current
    // coordinates and would otherwise pan and zoom it with the node.
    if (clip && !clip->isEmpty())
        painter->setClipRegion(*clip, Qt::ReplaceClip);
    painter->setTransform(matrix()->toTransform());
    painter->setOpacity(inheritedOpacity());
    return painter;
}

bool graphPaintsWithPainter(QSGRendererInterface::GraphicsApi api)
{
    return api == QSGRendererInterface::Software;
}

TexturedQuadsNode::TexturedQuadsNode(bool mipmapped)
    : _mipmapped(mipmapped)
{
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0, 0,
                                     QSGGeometry::UnsignedIntType);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(geometry);
    auto *material = new QSGTextureMaterial;
    material->setFiltering(QSGTexture::Linear);
    material->setMipmapFiltering(mipmapped ? QSGTexture::Nearest : QSGTexture::None);
    setMaterial(material);
    // These flags cover the geometry and the material but not the texture, which the destructor
    // deletes itself.
    setFlags(OwnsGeometry | OwnsMaterial);
}

TexturedQuadsNode::~TexturedQuadsNode()
{
    delete _texture;
}

void TexturedQuadsNode::setTexture(QSGTexture *texture)
{
    if (texture == _texture)
        return;
    delete _texture;
    _texture = texture;
    if (_texture) {
        _texture->setFiltering(QSGTexture::Linear);
        _texture->setMipmapFiltering(_mipmapped ? QSGTexture::Nearest : QSGTexture::None);
    }
    static_cast<QSGTextureMaterial *>(material())->setTexture(_texture);
    markDirty(DirtyMaterial);
}

void TexturedQuadsNode::resize(int quads)
{
    // A new count allocates fresh storage with undefined contents, so every quad must be written
    // again. With the same count the old vertices stay and can be overwritten. The node is marked
    // dirty here because setQuad marks nothing.
    if (geometry()->vertexCount() != quads * 4)
        geometry()->allocate(quads * 4, quads * 6);
    markDirty(DirtyGeometry);
}

void TexturedQuadsNode::setQuad(int quad, const QRectF &target, const QRectF &source)
{
    auto *v = geometry()->vertexDataAsTexturedPoint2D() + 4 * quad;
    const auto x0 = float(target.left()), x1 = float(target.right());
    const auto y0 = float(target.top()), y1 = float(target.bottom());
    const auto s0 = float(source.left()), s1 = float(source.right());
    const auto t0 = float(source.top()), t1 = float(source.bottom());
    v[0].set(x0, y0, s0, t0);
    v[1].set(x1, y0, s1, t0);
    v[2].set(x0, y1, s0, t1);
    v[3].set(x1, y1, s1, t1);
    // Two triangles share the diagonal from top right to bottom left. Quad 2 owns vertices 8 to 11
    // and writes 8, 9, 10, 10, 9, 11 into index slots 12 to 17.
    const auto first = quint32(quad * 4);
    const quint32 corners[6] = {first, first + 1, first + 2, first + 2, first + 1, first + 3};
    std::copy(std::begin(corners), std::end(corners), geometry()->indexDataAsUInt() + 6 * quad);
}

void PaintedLinksNode::render(const RenderState *state)
{
    QPainter *painter = beginPainting(state);
    if (!painter)
        return;
    // Plain lines as the triangles draw them on a graphics card; a line a
    // pixel wide on screen takes the painter's fastest way.
    const double onScreen = width * std::sqrt(std::abs(painter->transform().determinant()));
    // A pen of width 0 is one pixel wide whatever the transform. A link 2 units wide at zoom 0.5
    // covers 1 pixel and takes it; at zoom 1 it covers 2 and keeps its width in units.
    QPen pen(colour, onScreen < 1.5 ? 0 : width);
    pen.setCapStyle(Qt::FlatCap);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(pen);
    painter->drawLines(ends.constData(), int(ends.size() / 2));
    painter->restore();
}

void PaintedNodesNode::render(const RenderState *state)
{
    QPainter *painter = beginPainting(state);
    if (!painter)
        return;
    const QTransform transform = painter->transform();
    // The world only pans and zooms: one scale both ways.
    const double scale = std::sqrt(std::abs(transform.determinant()));
    // Panning leaves the scale alone, so the scaled circles are reused until a zoom or a new
    // image. The stored scale starts at 0.
    if (spritesChanged || scale != _screenScale) {
        _screenScale = scale;
        spritesChanged = false;
        _screenSprites.clear();
        for (qsizetype k = 0; k < spritePieces.size(); ++k) {
            // A reach of 10 units at scale 1.5 gives a side of 30 pixels. The minimum of 1 keeps a
            // far zoomed out circle from becoming an empty image.
            const int side = std::max(1, int(std::lround(2 * spriteReaches.at(k) * scale)));
            _screenSprites.append(sprites.copy(spritePieces.at(k).toAlignedRect())
                                      .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
    // Copied pixel for pixel at whole pixels of the screen.
    painter->resetTransform();
    // Entry i of kinds belongs to entry i of centres and must index a piece. Circles come first so
    // that names lie over them.
    for (qsizetype i = 0; i < centres.size(); ++i) {
        const QImage &sprite = _screenSprites.at(kinds.at(i));
        const QPointF at = transform.map(centres.at(i));
        painter->drawImage(
            QPoint(int(std::lround(at.x() - sprite.width() / 2.0)), int(std::lround(at.y() - sprite.height() / 2.0))),
            sprite);
    }
    if (!labels.isNull()) {
        // When the names' image already has the screen's scale, its pieces are copied without
        // resampling, which keeps the text sharp. Otherwise each piece is stretched smoothly to
        // its box on screen.
        if (std::abs(scale - labelScale) < 1e-3) {
            for (qsizetype i = 0; i < labelTargets.size(); ++i) {
                const QPointF at = transform.map(labelTargets.at(i).topLeft());
                painter->drawImage(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), labels,
                                   labelSources.at(i));
            }
        } else {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            for (qsizetype i = 0; i < labelTargets.size(); ++i)
                painter->drawImage(transform.mapRect(labelTargets.at(i)), labels, labelSources.at(i));
        }
    }
    painter->restore();
}

} // namespace tovana
