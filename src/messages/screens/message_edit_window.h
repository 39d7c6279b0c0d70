#pragma once

namespace tovana {

// How long after sending a message its author may still edit it.
inline constexpr int kMessageEditWindowMinutes = 15;

} // namespace tovana
