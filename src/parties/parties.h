#pragma once

namespace tovana {

// The intent a party is opened with when none is given.
inline constexpr auto kDefaultPartyIntent = "make_friends";

} // namespace tovana
