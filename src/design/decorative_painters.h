#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QSGGeometry;

namespace tovana {

// Two soft brand glows in opposite corners, behind decorated screens: brand
// in the upper right, deep brand in the lower left.
//
// Drawn as coloured triangle fans: the colour runs from the centre to the
// rim, so nothing is painted and no texture is sampled. A screen redraws its
// whole window for any change (a counter, a caret), which a rasteriser that
// runs on the CPU pays at every pixel the glows cover. The software scene
// graph, which draws no geometry, gets the glows painted into an image.
class RadialGlowPainter : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(Style glowStyle READ glowStyle WRITE setGlowStyle NOTIFY changed)
public:
    // Exact: opacities applied as exact fractions. Rounded: opacities rounded
    // to an 8-bit alpha first. Compact: exact, with a smaller, higher second glow.
    enum class Style { Exact, Rounded, Compact };
    Q_ENUM(Style)

    struct Layer
    {
        QPointF centre;
        double radius = 0;
        QColor color;
    };

    explicit RadialGlowPainter(QQuickItem *parent = nullptr);

    // The glows in painting order for a canvas of `size`: each goes from its
    // colour at the centre to transparent at the radius.
    [[nodiscard]] static QList<Layer> layers(bool dark, Style style, QSizeF size);
    // The glows of a canvas of `size` painted into an image of `imageSize`.
    [[nodiscard]] static QImage paintedImage(bool dark, Style style, QSizeF size, QSize imageSize);
    // The fans of `layers` into `geometry` (coloured points, triangles), in
    // painting order. Its colours are premultiplied, as the vertex colour
    // material blends them.
    static void fillFans(const QList<Layer> &layers, QSGGeometry *geometry);
    // Whether the glows come as a painted image: only where the scene graph
    // draws no geometry.
    [[nodiscard]] static bool drawnAsImage(QSGRendererInterface::GraphicsApi api);

    [[nodiscard]] bool dark() const { return _dark; }
    void setDark(bool dark);
    [[nodiscard]] Style glowStyle() const { return _style; }
    void setGlowStyle(Style style);

Q_SIGNALS:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void _changed();

    bool _dark = true;
    Style _style = Style::Exact;
    // The image the software scene graph draws is out of date.
    bool _imageStale = true;
};

// White dots drifting upwards; the host animates `time` from 0 to 1 in a loop.
// Each dot with its halo is a small image of its own, painted once per size
// and moved and faded by the scene graph: the window-sized canvas a moving
// dot would repaint costs a full window of blending in every frame.
class ParticlePainter : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // Each particle a map of x, size, speed, opacity and phase.
    Q_PROPERTY(QVariantList particles READ particlesVariant WRITE setParticles NOTIFY particlesChanged)
    Q_PROPERTY(qreal time READ time WRITE setTime NOTIFY timeChanged)
public:
    struct Particle
    {
        double x = 0;     // fraction of the width
        double size = 0;  // diameter in pixels
        double speed = 0; // fraction of the height travelled per pass
        double opacity = 0;
        double phase = 0;
    };

    struct Dot
    {
        QPointF centre;
        double radius = 0;
        double alpha = 0; // 0..1
        int alpha8 = 0;   // rounded to 8 bits
    };

    explicit ParticlePainter(QQuickItem *parent = nullptr);

    [[nodiscard]] static Dot dotAt(const Particle &particle, double time, QSizeF size);
    // A dot of `particle`'s size at full opacity with its halo, centred in
    // a square image of `side` pixels scaled by `devicePixelRatio`.
    [[nodiscard]] static QImage dotImage(const Particle &particle, double devicePixelRatio);
    // The side of that square in pixels before scaling.
    [[nodiscard]] static double dotImageSide(const Particle &particle);

    [[nodiscard]] QVariantList particlesVariant() const;
    void setParticles(const QVariantList &particles);
    [[nodiscard]] qreal time() const { return _time; }
    // Repaints only when the value actually changes.
    void setTime(qreal time);

Q_SIGNALS:
    void particlesChanged();
    void timeChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // The dots' nodes no longer match the list of particles.
    bool _particlesChanged = true;
    QList<Particle> _particles;
    qreal _time = 0;
};

} // namespace tovana
