/*
 * Computes the span of an age slider as plain values: around builds a window from a chosen range,
 * and afterSlide and afterStep return a changed copy of an existing one. The receiver is never
 * modified, so a caller has to keep the returned window. Growth stops at kMin and kMax, and
 * neither after-method narrows the window.
 */
#include "age_window.h"

#include <algorithm>
#include <cmath>

namespace tovana {

AgeWindow AgeWindow::around(int minimum, int maximum)
{
    if (minimum == kMin && maximum == kMax)
        return {kMin, kMax};
    // The margin is 60 percent of the chosen span, held between 3 and 10 years: 25 to 35 gives 6,
    // so the window is 19 to 41.
    const double margin = std::clamp(0.6 * (maximum - minimum), 3.0, 10.0);
    double lo = std::floor(std::clamp(minimum - margin, double(kMin), double(kMax - 1)));
    double hi = std::ceil(std::clamp(maximum + margin, double(kMin + 1), double(kMax)));
    // Narrow choices are widened to ten years around the middle: 30 to 32 gives 27 to 35, then 26
    // to 36. The limits 55 and 28 lie ten years inside kMax and kMin, so there is room at the ends
    // too: 18 to 20 becomes 18 to 28.
    if (hi - lo < 10) {
        lo = std::floor(std::clamp((lo + hi) / 2 - 5, double(kMin), 55.0));
        hi = std::ceil(std::clamp(lo + 10, 28.0, double(kMax)));
    }
    return {int(lo), int(hi)};
}

AgeWindow AgeWindow::afterSlide(int minimum, int maximum) const
{
    AgeWindow next = *this;
    // The ends are tested separately against the old window, so one slide can widen both. With low
    // at 20, a minimum of 21 asks for 17 and gets 18.
    if (minimum <= low + 1 && low > kMin)
        next.low = std::max(kMin, low - 3);
    if (maximum >= high - 1 && high < kMax)
        next.high = std::min(kMax, high + 3);
    return next;
}

// Reacts only to a bound that has left the window, unlike afterSlide, which widens before the end
// is reached. With low at 30, a minimum of 29 moves low to 27, while 30 changes nothing.
AgeWindow AgeWindow::afterStep(int minimum, int maximum) const
{
    AgeWindow next = *this;
    if (minimum < low)
        next.low = std::max(kMin, minimum - 2);
    if (maximum > high)
        next.high = std::min(kMax, maximum + 2);
    return next;
}

} // namespace tovana
