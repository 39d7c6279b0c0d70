/*
 * Keeps the latest reported lifecycle state in one shared instance and passes each report on to
 * listeners by signal.
 */
#include "app_lifecycle.h"

#include "service_parts.h"

namespace tovana {

AppLifecycle &AppLifecycle::instance()
{
    return ServiceParts::current().get<AppLifecycle>([] { return std::unique_ptr<AppLifecycle>(new AppLifecycle()); });
}

void AppLifecycle::report(State state)
{
    // Stored before the signal, so a slot that calls current() already reads the new state.
    _current = state;
    Q_EMIT stateChanged(state);
}

const char *AppLifecycle::stateName(State state)
{
    switch (state) {
    case State::Detached:
        return "detached";
    case State::Resumed:
        return "resumed";
    case State::Inactive:
        return "inactive";
    case State::Hidden:
        return "hidden";
    case State::Paused:
        return "paused";
    }
    return "unknown";
}

} // namespace tovana
