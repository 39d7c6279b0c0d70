#pragma once

namespace tovana {

// Whether an HTTP status is a success (2xx). The one reading of the range below
// `foundation`; above it, clients decide on `StatusTable` and `ApiError` kinds.
[[nodiscard]] constexpr bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace tovana
