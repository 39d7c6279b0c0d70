#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSGGeometryNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>

class QQuickWindow;
class QSGTexture;

namespace tovana {

// Whether the graph draws itself with a painter: the software scene graph
// draws no custom geometry (no flat colour, no textured triangles), only the
// nodes it knows and render nodes, which are handed its painter.
[[nodiscard]] bool graphPaintsWithPainter(QSGRendererInterface::GraphicsApi api);

// Textured quads in one piece of geometry, owning the texture they draw.
class TexturedQuadsNode final : public QSGGeometryNode
{
public:
    explicit TexturedQuadsNode(bool mipmapped);
    ~TexturedQuadsNode() override;
    TexturedQuadsNode(const TexturedQuadsNode &) = delete;
    TexturedQuadsNode &operator=(const TexturedQuadsNode &) = delete;

    // Takes the texture over; the one before is deleted.
    void setTexture(QSGTexture *texture);
    [[nodiscard]] QSGTexture *texture() const { return _texture; }
    // Room for `quads` quads; their vertices and indices are written by setQuad.
    void resize(int quads);
    // One quad: `target` in the item's units, `source` in texture coordinates.
    void setQuad(int quad, const QRectF &target, const QRectF &source);

private:
    QSGTexture *_texture = nullptr;
    bool _mipmapped;
};

// A node the software scene graph draws with its painter, within bounds.
class PainterGraphNode : public QSGRenderNode
{
public:
    explicit PainterGraphNode(QQuickWindow *window)
        : _window(window)
    {
    }

    QRectF bounds;

    [[nodiscard]] StateFlags changedStates() const override { return {}; }
    [[nodiscard]] RenderingFlags flags() const override { return BoundedRectRendering; }
    [[nodiscard]] QRectF rect() const override { return bounds; }

protected:
    // The renderer's painter set up for this node (saved: restore it after),
    // or null when there is none.
    [[nodiscard]] QPainter *beginPainting(const RenderState *state);

private:
    QQuickWindow *_window;
};

// The links under the software scene graph: lines drawn by its painter.
class PaintedLinksNode final : public PainterGraphNode
{
public:
    using PainterGraphNode::PainterGraphNode;

    // End points two a link, in the item's units.
    QList<QPointF> ends;
    QColor colour;
    // The lines' width in the item's units.
    double width = 1;

    void render(const RenderState *state) override;
};

// The circles and names under the software scene graph: pieces of the
// circles' and the names' images, copied by its painter. The circles are
// drawn again at the size they take on screen whenever that changes, so that
// each is copied pixel for pixel.
class PaintedNodesNode final : public PainterGraphNode
{
public:
    using PainterGraphNode::PainterGraphNode;

    // The circles' image; each kind of circle's piece of it (in its pixels)
    // and half its quad's side (in units); each node's kind and centre.
    QImage sprites;
    QList<QRectF> spritePieces;
    QList<double> spriteReaches;
    QList<int> kinds;
    QList<QPointF> centres;
    // The names' image at labelScale pixels a unit; each name's box and piece.
    QImage labels;
    double labelScale = 1;
    QList<QRectF> labelTargets;
    QList<QRect> labelSources;
    // Set when the circles' image changed: the ones drawn for the screen are made again.
    bool spritesChanged = true;

    void render(const RenderState *state) override;

private:
    // The circles at the scale last drawn on screen, one image per piece.
    double _screenScale = 0;
    QList<QImage> _screenSprites;
};

} // namespace tovana
