#pragma once

namespace tovana {

// The span the age slider shows: wide enough around the chosen range to move
// it comfortably, never outside 18 to 65, and growing as a thumb nears an end.
struct AgeWindow
{
    static constexpr int kMin = 18;
    static constexpr int kMax = 65;

    int low = kMin;
    int high = kMax;

    [[nodiscard]] static AgeWindow around(int minimum, int maximum);
    // After the slider moved to minimum..maximum: three more years at an end
    // a thumb came within a year of.
    [[nodiscard]] AgeWindow afterSlide(int minimum, int maximum) const;
    // After a stepper moved a bound outside the window: two years beyond it.
    [[nodiscard]] AgeWindow afterStep(int minimum, int maximum) const;

    bool operator==(const AgeWindow &) const = default;
};

} // namespace tovana
