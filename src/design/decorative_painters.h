#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// Two soft brand glows in opposite corners, behind decorated screens: brand
// in the upper right, deep brand in the lower left.
class RadialGlowPainter : public QQuickPaintedItem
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
    void paint(QPainter *painter) override;

    [[nodiscard]] bool dark() const { return _dark; }
    void setDark(bool dark);
    [[nodiscard]] Style glowStyle() const { return _style; }
    void setGlowStyle(Style style);

Q_SIGNALS:
    void changed();

private:
    bool _dark = true;
    Style _style = Style::Exact;
};

// White dots drifting upwards; the host animates `time` from 0 to 1 in a loop.
class ParticlePainter : public QQuickPaintedItem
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
        int haloAlpha8 = 0;
    };

    explicit ParticlePainter(QQuickItem *parent = nullptr);

    [[nodiscard]] static Dot dotAt(const Particle &particle, double time, QSizeF size);
    void paint(QPainter *painter) override;

    [[nodiscard]] QVariantList particlesVariant() const;
    void setParticles(const QVariantList &particles);
    [[nodiscard]] qreal time() const { return _time; }
    // Repaints only when the value actually changes.
    void setTime(qreal time);

Q_SIGNALS:
    void particlesChanged();
    void timeChanged();

private:
    QList<Particle> _particles;
    qreal _time = 0;
};

} // namespace tovana
