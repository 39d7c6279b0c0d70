#pragma once

#include <QString>

namespace tovana {

// A cubic Bézier easing from (0, 0) to (1, 1) through two control points.
struct CubicCurve
{
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    [[nodiscard]] double transform(double t) const;
};

// The easing set the brand logo draws from.
enum class Curve {
    EaseInSine,
    EaseOutSine,
    EaseInOutSine,
    EaseInQuad,
    EaseOutQuad,
    EaseInOutQuad,
    EaseInOutCubic,
    EaseInOutQuart,
    EaseInOutCirc,
    LegacyStandard,
    EaseOut,
};

[[nodiscard]] CubicCurve cubicOf(Curve curve);
[[nodiscard]] double ease(Curve curve, double t);
[[nodiscard]] QString curveName(Curve curve);

// Springs past the end and settles: 2^(-10t) * sin((t - period/4) * 2pi / period) + 1.
[[nodiscard]] double elasticOut(double t, double period = 0.4);

} // namespace tovana
