#pragma once

#include <QColor>
#include <QList>

namespace tovana::contrast {

// Relative luminance of an opaque colour, 0 (black) to 1 (white), on the
// usual sRGB curve.
[[nodiscard]] double relativeLuminance(const QColor &color);
// Contrast ratio of two opaque colours, 1 to 21, in either order.
[[nodiscard]] double ratio(const QColor &a, const QColor &b);
// `top` painted over an opaque `under` (source-over); the result is opaque.
[[nodiscard]] QColor over(const QColor &top, const QColor &under);
// The colour a pixel ends up with when `layers` are painted in order over
// `base`, the first layer lowest.
[[nodiscard]] QColor flatten(const QColor &base, const QList<QColor> &layers);

} // namespace tovana::contrast
