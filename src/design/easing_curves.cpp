/*
 * Evaluates easing curves, either cubic Béziers chosen by enum or a damped oscillation. ease()
 * takes control points from cubicOf and passes them to CubicCurve::transform, which finds the
 * curve parameter for the given progress and returns the height there. Both kinds clamp progress
 * to 0 to 1 and return the two ends exactly.
 */
#include "easing_curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// One coordinate of a cubic Bézier whose end points are fixed at 0 and 1; a and b are that
// coordinate of the control points. For a = 0, b = 0.58, m = 0.5 it gives 0.3425.
double bezier(double a, double b, double m)
{
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
}

} // namespace

double CubicCurve::transform(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0.0 || t == 1.0)
        return t;
    // x(m) is monotonic on [0, 1] for control points inside the unit square,
    // so bisection always finds the parameter whose x is t.
    double lo = 0.0;
    double hi = 1.0;
    double mid = t;
    // Each pass halves the interval, so the tolerance is met after roughly thirty passes; 64
    // merely bounds the loop.
    for (int i = 0; i < 64; ++i) {
        mid = (lo + hi) / 2;
        const double x = bezier(x1, x2, mid);
        if (std::abs(x - t) < 1e-9)
            break;
        if (x < t)
            lo = mid;
        else
            hi = mid;
    }
    return bezier(y1, y2, mid);
}

CubicCurve cubicOf(Curve curve)
{
    switch (curve) {
    case Curve::EaseInSine:
        return {0.47, 0.0, 0.745, 0.715};
    case Curve::EaseOutSine:
        return {0.39, 0.575, 0.565, 1.0};
    case Curve::EaseInOutSine:
        return {0.445, 0.05, 0.55, 0.95};
    case Curve::EaseInQuad:
        return {0.55, 0.085, 0.68, 0.53};
    case Curve::EaseOutQuad:
        return {0.25, 0.46, 0.45, 0.94};
    case Curve::EaseInOutQuad:
        return {0.455, 0.03, 0.515, 0.955};
    case Curve::EaseInOutCubic:
        return {0.645, 0.045, 0.355, 1.0};
    case Curve::EaseInOutQuart:
        return {0.77, 0.0, 0.175, 1.0};
    case Curve::EaseInOutCirc:
        return {0.785, 0.135, 0.15, 0.86};
    case Curve::LegacyStandard:
        return {0.4, 0.0, 0.2, 1.0};
    case Curve::EaseOut:
        return {0.0, 0.0, 0.58, 1.0};
    }
    // Reached only by a value outside the enumerators.
    return {};
}

double ease(Curve curve, double t)
{
    return cubicOf(curve).transform(t);
}

QString curveName(Curve curve)
{
    switch (curve) {
    case Curve::EaseInSine:
        return u"easeInSine"_s;
    case Curve::EaseOutSine:
        return u"easeOutSine"_s;
    case Curve::EaseInOutSine:
        return u"easeInOutSine"_s;
    case Curve::EaseInQuad:
        return u"easeInQuad"_s;
    case Curve::EaseOutQuad:
        return u"easeOutQuad"_s;
    case Curve::EaseInOutQuad:
        return u"easeInOutQuad"_s;
    case Curve::EaseInOutCubic:
        return u"easeInOutCubic"_s;
    case Curve::EaseInOutQuart:
        return u"easeInOutQuart"_s;
    case Curve::EaseInOutCirc:
        return u"easeInOutCirc"_s;
    case Curve::LegacyStandard:
        return u"legacyStandard"_s;
    case Curve::EaseOut:
        return u"easeOut"_s;
    }
    return {};
}

double elasticOut(double t, double period)
{
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0.0 || t == 1.0)
        return t;
    // A quarter-period shift starts the sine at -1, so the result begins at 0. With period 0.4 it
    // first reaches 1 at t = 0.1, then overshoots.
    const double s = period / 4;
    return std::pow(2.0, -10 * t) * std::sin((t - s) * (2 * std::numbers::pi) / period) + 1;
}

} // namespace tovana
