#pragma once

#include <QCoroTask>

namespace tovana {

class Clock;

// The search's ping, played once on a player of its own. A player that
// cannot start in time or fails is let go silently.
QCoro::Task<> playPartySearchPing(Clock &clock);

} // namespace tovana
