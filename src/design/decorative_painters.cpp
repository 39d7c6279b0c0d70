/*
 * Draws two scene-graph decorations: a pair of radial glows and a field of drifting dots. In both,
 * setters and size changes record state and call update(); updatePaintNode later turns that state
 * into nodes, at a point where the GUI thread is not changing the members, so it reads them
 * without a lock. The glows take their geometry from layers(), which becomes either
 * vertex-coloured fans or a stretched image, depending on the graphics API. The dots keep their
 * textures from frame to frame, and a new time only moves and fades their nodes.
 */
#include "decorative_painters.h"

#include "tovana_theme.h"

#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTexture>
#include <QSGVertexColorMaterial>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Maps an alignment, -1 to 1 on each axis with 0 in the middle, to a point: (0.8, -0.6) on a 100
// by 200 canvas gives (90, 40).
QPointF alignedPoint(QPointF alignment, QSizeF size)
{
    return {size.width() / 2 * (1 + alignment.x()), size.height() / 2 * (1 + alignment.y())};
}

QColor glowColour(QRgb rgb, double opacity, bool rounded)
{
    QColor c = QColor::fromRgba(rgb);
    if (rounded)
        c.setAlpha(opacityToAlpha(opacity));
    else
        c.setAlphaF(float(opacity));
    return c;
}

// Segments of a glow's fan: the rim's chords stay within a thousandth of
// the radius of the circle, under one step of 8-bit colour.
constexpr int kFanSegments = 96;

// The glows drawn as an image a quarter of the canvas's size, stretched:
// soft gradients look the same and paint in a sixteenth of the time.
constexpr int kGlowImageScale = 4;

// The halo around a dot: a radial fall-off over three sigmas past a rim one
// pixel wider than the dot stands in for a Gaussian edge.
constexpr double kHaloSigma = 3;
constexpr double kHaloOpacity = 0.3;

// One pixel for the rim and nine for the fall-off: a dot of radius 2 has a halo reaching 12.
double haloOuterRadius(double dotRadius)
{
    return dotRadius + 1 + 3 * kHaloSigma;
}

// The tree of a particle field: a dot's image per size, each dot an image
// node under an opacity node. The images belong to the window's scene graph
// and go with the tree.
class ParticleNode : public QSGNode
{
public:
    // Several image nodes may share one texture and none owns it, so the hash deletes each texture
    // once.
    ~ParticleNode() override { qDeleteAll(images); }
    QHash<int, QSGTexture *> images; // by the dot's size in quarter pixels
    qreal devicePixelRatio = 0;
};

// The glows' tree: one node of fans, or the painted image, which the tree
// owns (a repaint replaces it).
class GlowNode : public QSGNode
{
public:
    ~GlowNode() override { delete texture; }
    bool image = false;
    QSGTexture *texture = nullptr;
};

} // namespace

RadialGlowPainter::RadialGlowPainter(QQuickItem *parent)
    : QQuickItem(parent)
    , _dark(TovanaTheme::isDarkNow())
{
    // Without this flag the scene graph does not call updatePaintNode.
    setFlag(ItemHasContents);
}

QList<RadialGlowPainter::Layer> RadialGlowPainter::layers(bool dark, Style style, QSizeF size)
{
    // Radii follow the shorter side, so the glows stay circles on any aspect. A 400 by 800 canvas
    // in the Exact style gets radius 400 at (360, 160) and radius 480 at (60, 720).
    const double shorter = std::min(size.width(), size.height());
    const bool rounded = style == Style::Rounded;
    const bool compact = style == Style::Compact;
    return {
        {alignedPoint({0.8, -0.6}, size), 1.0 * shorter,
         glowColour(palette::brand, TovanaTheme::glowOpacityTopRight(dark), rounded)},
        {alignedPoint({-0.7, compact ? 0.7 : 0.8}, size), (compact ? 1.0 : 1.2) * shorter,
         glowColour(palette::deepBrand, TovanaTheme::glowOpacityBottomLeft(dark), rounded)},
    };
}

QImage RadialGlowPainter::paintedImage(bool dark, Style style, QSizeF size, QSize imageSize)
{
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An empty canvas would make the scale below divide by zero.
    if (size.isEmpty() || imageSize.isEmpty())
        return image;
    QPainter painter(&image);
    // The painter works in canvas coordinates, so the layers' centres and radii apply unchanged
    // whatever the image's resolution.
    painter.scale(imageSize.width() / size.width(), imageSize.height() / size.height());
    const QRectF rect(QPointF(0, 0), size);
    for (const auto &layer : layers(dark, style, size)) {
        if (layer.radius <= 0)
            continue;
        QRadialGradient gradient(layer.centre, layer.radius);
        // The outer stop keeps the layer's hue and drops only its alpha, so the fade does not
        // drift towards another colour.
        QColor clear = layer.color;
        clear.setAlpha(0);
        gradient.setColorAt(0, layer.color);
        gradient.setColorAt(1, clear);
        gradient.setSpread(QGradient::PadSpread);
        painter.fillRect(rect, gradient);
    }
    return image;
}

void RadialGlowPainter::fillFans(const QList<Layer> &layers, QSGGeometry *geometry)
{
    constexpr int perFan = kFanSegments + 1;
    // Allocation must come before the data pointers are taken, as it replaces the buffers. Two
    // layers need 2 * 97 = 194 vertices and 2 * 96 * 3 = 576 indices, well within 16-bit indices.
    geometry->allocate(int(layers.size()) * perFan, int(layers.size()) * kFanSegments * 3);
    auto *points = geometry->vertexDataAsColoredPoint2D();
    auto *indices = geometry->indexDataAsUShort();
    constexpr double step = 2 * std::numbers::pi / kFanSegments;
    for (qsizetype fan = 0; fan < layers.size(); ++fan) {
        const auto &layer = layers.at(fan);
        const float alpha = layer.color.alphaF();
        // Premultiplies a channel: 200 at alpha 0.5 is stored as 100.
        const auto channel = [alpha](int value) { return uchar(std::lround(value * alpha)); };
        auto *centre = points + fan * perFan;
        centre->set(float(layer.centre.x()), float(layer.centre.y()), channel(layer.color.red()),
                    channel(layer.color.green()), channel(layer.color.blue()), uchar(layer.color.alpha()));
        for (int i = 0; i < kFanSegments; ++i) {
            // Rim vertices are zero in all four channels, which is transparent in premultiplied
            // form, so interpolation from the centre makes the fall-off.
            centre[1 + i].set(float(layer.centre.x() + layer.radius * std::cos(i * step)),
                              float(layer.centre.y() + layer.radius * std::sin(i * step)), 0, 0, 0, 0);
            // The modulo closes the circle: for i = 95 the third index wraps back to the fan's
            // first rim vertex.
            const auto first = quint16(fan * perFan);
            *indices++ = first;
            *indices++ = quint16(first + 1 + i);
            *indices++ = quint16(first + 1 + (i + 1) % kFanSegments);
        }
    }
}

bool RadialGlowPainter::drawnAsImage(QSGRendererInterface::GraphicsApi api)
{
    return api == QSGRendererInterface::Software || api == QSGRendererInterface::OpenVG;
}

QSGNode *RadialGlowPainter::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const bool image = drawnAsImage(window()->rendererInterface()->graphicsApi());
    auto *root = static_cast<GlowNode *>(old);
    // The root's child is an image node or a geometry node according to this flag, and the casts
    // below rely on it, so a change of mode rebuilds the tree.
    if (root && root->image != image) {
        delete root;
        root = nullptr;
    }
    if (size().isEmpty()) {
        delete root;
        return nullptr;
    }
    if (!root) {
        root = new GlowNode;
        root->image = image;
        // A new root has no texture yet, so the image must be painted even if no property changed
        // since the last one.
        _imageStale = true;
        if (image) {
            auto *node = window()->createImageNode();
            node->setFiltering(QSGTexture::Linear);
            root->appendChildNode(node);
        } else {
            auto *node = new QSGGeometryNode;
            // The index type has to match the quint16 values fillFans writes. The counts start at
            // zero because fillFans allocates on each update.
            auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0,
                                             QSGGeometry::UnsignedShortType);
            geometry->setDrawingMode(QSGGeometry::DrawTriangles);
            node->setGeometry(geometry);
            node->setFlag(QSGNode::OwnsGeometry);
            node->setMaterial(new QSGVertexColorMaterial);
            node->setFlag(QSGNode::OwnsMaterial);
            root->appendChildNode(node);
        }
    }
    if (image) {
        auto *node = static_cast<QSGImageNode *>(root->firstChild());
        if (_imageStale) {
            // Rounding up keeps at least one pixel per side for a non-empty item: 401 by 10
            // becomes 101 by 3.
            const QSize imageSize(int(std::ceil(width() / kGlowImageScale)),
                                  int(std::ceil(height() / kGlowImageScale)));
            QSGTexture *painted = window()->createTextureFromImage(paintedImage(_dark, _style, size(), imageSize));
            // The node is switched to the new texture before the old one is deleted, so it is not
            // left pointing at freed memory.
            node->setTexture(painted);
            delete root->texture;
            root->texture = painted;
            _imageStale = false;
        }
        node->setRect(boundingRect());
    } else {
        auto *node = static_cast<QSGGeometryNode *>(root->firstChild());
        fillFans(layers(_dark, _style, size()), node->geometry());
        // The vertices were rewritten in place, which the renderer notices only through this mark.
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return root;
}

void RadialGlowPainter::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the glows valid, since they are computed in the item's own coordinates.
    if (newGeometry.size() != oldGeometry.size())
        _changed();
}

void RadialGlowPainter::_changed()
{
    _imageStale = true;
    update();
}

void RadialGlowPainter::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    _changed();
    Q_EMIT changed();
}

void RadialGlowPainter::setGlowStyle(Style style)
{
    if (_style == style)
        return;
    _style = style;
    _changed();
    Q_EMIT changed();
}

ParticlePainter::ParticlePainter(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

// Places a dot for one moment of its pass. With time 0.9 and phase 0.25 the progress p is 0.15; at
// speed 0.5 the dot is then 0.075 of the height above the bottom edge.
ParticlePainter::Dot ParticlePainter::dotAt(const Particle &particle, double time, QSizeF size)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    double p = std::fmod(time + particle.phase, 1.0);
    // fmod keeps the sign of its first argument, so -0.25 has to become 0.75.
    if (p < 0)
        p += 1.0;
    Dot dot;
    // The sideways sway spans 25 pixels either way and completes one cycle per pass; the phase
    // also shifts it, so dots do not swing in step.
    dot.centre = QPointF(particle.x * size.width() + 25 * std::sin(twoPi * p + 10 * particle.phase),
                         (1 - particle.speed * p) * size.height());
    double alpha = particle.opacity;
    // The dot fades in over the first tenth and out over the last fifth, reaching zero at both
    // ends. That hides the jump back to the bottom when p wraps. At p = 0.05 or p = 0.9 it has
    // half its opacity.
    if (p < 0.1)
        alpha *= p / 0.1;
    else if (p > 0.8)
        alpha *= (1 - p) / 0.2;
    dot.alpha = std::clamp(alpha, 0.0, 1.0);
    dot.alpha8 = opacityToAlpha(dot.alpha);
    dot.radius = particle.size / 2;
    return dot;
}

double ParticlePainter::dotImageSide(const Particle &particle)
{
    // The extra 2 leaves at least a pixel of clear margin per side for smooth edges: size 4 gives
    // ceil(24) + 2 = 26.
    return std::ceil(2 * haloOuterRadius(particle.size / 2)) + 2;
}

QImage ParticlePainter::dotImage(const Particle &particle, double devicePixelRatio)
{
    const double side = dotImageSide(particle);
    const int pixels = int(std::ceil(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Scaling by the rounded pixel count makes the square fill the image exactly: side 26 at ratio
    // 1.25 gives 33 pixels, so the factor is 33 / 26.
    painter.scale(pixels / side, pixels / side);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const QPointF centre(side / 2, side / 2);
    const double radius = particle.size / 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, radius, radius);
    const double haloRadius = radius + 1;
    const double outer = haloOuterRadius(radius);
    const int haloAlpha = opacityToAlpha(kHaloOpacity);
    QRadialGradient halo(centre, outer);
    halo.setColorAt(0, QColor(255, 255, 255, haloAlpha));
    // The halo is down to half its alpha at the rim and to zero at the outer radius; for a dot of
    // radius 2 the rim's stop lies at 3 / 12 = 0.25.
    halo.setColorAt(haloRadius / outer, QColor(255, 255, 255, haloAlpha / 2));
    halo.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(halo);
    painter.drawEllipse(centre, outer, outer);
    return image;
}

QSGNode *ParticlePainter::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *root = static_cast<ParticleNode *>(old);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    // The images are painted for one pixel ratio and the nodes match one list, so a change in
    // either discards the whole tree.
    if (root && (_particlesChanged || root->devicePixelRatio != ratio)) {
        delete root;
        root = nullptr;
    }
    _particlesChanged = false;
    // No tree is lost here: setParticles raised the flag when the list became empty, so an earlier
    // root has already been deleted.
    if (_particles.isEmpty())
        return nullptr;
    if (!root) {
        root = new ParticleNode;
        root->devicePixelRatio = ratio;
        for (const auto &particle : std::as_const(_particles)) {
            // Sizes are keyed in quarter pixels, so 2.0 and 2.1 both give 8 and share the image
            // painted for the first of them.
            const int key = int(std::lround(particle.size * 4));
            // This is a reference into the hash, so assigning the texture also stores it there for
            // later dots and for deletion.
            QSGTexture *&texture = root->images[key];
            if (!texture)
                texture = window()->createTextureFromImage(dotImage(particle, ratio));
            auto *fade = new QSGOpacityNode;
            auto *dot = window()->createImageNode();
            dot->setTexture(texture);
            dot->setFiltering(QSGTexture::Linear);
            fade->appendChildNode(dot);
            root->appendChildNode(fade);
        }
    }
    // Opacity nodes were appended in list order, one per particle, so nodes and particles can be
    // walked in step. The rebuild on a changed list keeps the two counts equal.
    auto *fade = static_cast<QSGOpacityNode *>(root->firstChild());
    for (const auto &particle : std::as_const(_particles)) {
        const auto dot = dotAt(particle, _time, size());
        const double side = dotImageSide(particle);
        fade->setOpacity(dot.alpha);
        static_cast<QSGImageNode *>(fade->firstChild())
            ->setRect(QRectF(dot.centre - QPointF(side / 2, side / 2), QSizeF(side, side)));
        fade = static_cast<QSGOpacityNode *>(fade->nextSibling());
    }
    return root;
}

void ParticlePainter::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Dot sizes do not depend on the item's size, so new positions are enough and the images stay.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QVariantList ParticlePainter::particlesVariant() const
{
    QVariantList list;
    for (const auto &p : _particles) {
        list << QVariantMap{{u"x"_s, p.x},
                            {u"size"_s, p.size},
                            {u"speed"_s, p.speed},
                            {u"opacity"_s, p.opacity},
                            {u"phase"_s, p.phase}};
    }
    return list;
}

// Replaces the whole list without comparing, so each call rebuilds the nodes and their images. A
// key absent from a map reads as 0.
void ParticlePainter::setParticles(const QVariantList &particles)
{
    _particles.clear();
    for (const auto &v : particles) {
        const auto m = v.toMap();
        _particles.append({m.value(u"x"_s).toDouble(), m.value(u"size"_s).toDouble(), m.value(u"speed"_s).toDouble(),
                           m.value(u"opacity"_s).toDouble(), m.value(u"phase"_s).toDouble()});
    }
    _particlesChanged = true;
    update();
    Q_EMIT particlesChanged();
}

void ParticlePainter::setTime(qreal time)
{
    if (_time == time)
        return;
    _time = time;
    update();
    Q_EMIT timeChanged();
}

} // namespace tovana
