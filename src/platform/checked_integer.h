#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace tovana {

// A number from the network as an integer of type Int, its fraction cut off:
// nothing when it is not finite or does not fit Int. Converting a double
// outside the target's range is undefined behaviour, so every double that
// becomes an integer goes through here (above this library, through
// JsonRead::checkedInteger, which is this).
template<typename Int>
[[nodiscard]] std::optional<Int> checkedIntegerOf(double value)
{
    static_assert(std::is_integral_v<Int> && std::is_signed_v<Int>);
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // -2^(n-1) and 2^(n-1) are both exact doubles.
    constexpr double lowest = double(std::numeric_limits<Int>::min());
    if (whole < lowest || whole >= -lowest)
        return std::nullopt;
    return static_cast<Int>(whole);
}

} // namespace tovana
