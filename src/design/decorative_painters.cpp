#include "decorative_painters.h"

#include "tovana_theme.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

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

} // namespace

RadialGlowPainter::RadialGlowPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , _dark(TovanaTheme::isDarkNow())
{
    setAntialiasing(true);
}

QList<RadialGlowPainter::Layer> RadialGlowPainter::layers(bool dark, Style style, QSizeF size)
{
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

void RadialGlowPainter::paint(QPainter *painter)
{
    const QRectF rect(QPointF(0, 0), size());
    for (const auto &layer : layers(_dark, _style, size())) {
        if (layer.radius <= 0)
            continue;
        QRadialGradient gradient(layer.centre, layer.radius);
        QColor clear = layer.color;
        clear.setAlpha(0);
        gradient.setColorAt(0, layer.color);
        gradient.setColorAt(1, clear);
        gradient.setSpread(QGradient::PadSpread);
        painter->fillRect(rect, gradient);
    }
}

void RadialGlowPainter::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    update();
    Q_EMIT changed();
}

void RadialGlowPainter::setGlowStyle(Style style)
{
    if (_style == style)
        return;
    _style = style;
    update();
    Q_EMIT changed();
}

ParticlePainter::ParticlePainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

ParticlePainter::Dot ParticlePainter::dotAt(const Particle &particle, double time, QSizeF size)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    double p = std::fmod(time + particle.phase, 1.0);
    if (p < 0)
        p += 1.0;
    Dot dot;
    dot.centre = QPointF(particle.x * size.width() + 25 * std::sin(twoPi * p + 10 * particle.phase),
                         (1 - particle.speed * p) * size.height());
    double alpha = particle.opacity;
    if (p < 0.1)
        alpha *= p / 0.1;
    else if (p > 0.8)
        alpha *= (1 - p) / 0.2;
    dot.alpha = std::clamp(alpha, 0.0, 1.0);
    dot.alpha8 = opacityToAlpha(dot.alpha);
    dot.haloAlpha8 = opacityToAlpha(dot.alpha * 0.3);
    dot.radius = particle.size / 2;
    return dot;
}

void ParticlePainter::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    constexpr double haloSigma = 3;
    for (const auto &particle : std::as_const(_particles)) {
        const auto dot = dotAt(particle, _time, size());
        painter->setBrush(QColor(255, 255, 255, dot.alpha8));
        painter->drawEllipse(dot.centre, dot.radius, dot.radius);

        // A soft halo one pixel wider; QPainter has no blur mask, so a radial
        // fall-off over three sigmas stands in for the Gaussian edge.
        const double haloRadius = dot.radius + 1;
        const double outer = haloRadius + 3 * haloSigma;
        QRadialGradient halo(dot.centre, outer);
        const double edge = haloRadius / outer;
        halo.setColorAt(0, QColor(255, 255, 255, dot.haloAlpha8));
        halo.setColorAt(edge, QColor(255, 255, 255, dot.haloAlpha8 / 2));
        halo.setColorAt(1, QColor(255, 255, 255, 0));
        painter->setBrush(halo);
        painter->drawEllipse(dot.centre, outer, outer);
    }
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

void ParticlePainter::setParticles(const QVariantList &particles)
{
    _particles.clear();
    for (const auto &v : particles) {
        const auto m = v.toMap();
        _particles.append({m.value(u"x"_s).toDouble(), m.value(u"size"_s).toDouble(), m.value(u"speed"_s).toDouble(),
                           m.value(u"opacity"_s).toDouble(), m.value(u"phase"_s).toDouble()});
    }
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
