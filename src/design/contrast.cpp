/*
 * Measures the contrast of opaque colours and blends translucent layers into one opaque colour, so
 * a stack can be flattened first and then measured.
 */
#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace tovana::contrast {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor &color)
{
    const QColor c = color.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double ratio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor &top, const QColor &under)
{
    const QColor t = top.toRgb();
    const QColor u = under.toRgb();
    const double a = t.alphaF();
    return QColor::fromRgbF(float(t.redF() * a + u.redF() * (1 - a)), float(t.greenF() * a + u.greenF() * (1 - a)),
                            float(t.blueF() * a + u.blueF() * (1 - a)));
}

QColor flatten(const QColor &base, const QList<QColor> &layers)
{
    QColor result = base;
    // over() ignores the lower colour's alpha and returns an opaque result, so the base is made
    // opaque to match.
    result.setAlpha(255);
    for (const auto &layer : layers)
        result = over(layer, result);
    return result;
}

} // namespace tovana::contrast
