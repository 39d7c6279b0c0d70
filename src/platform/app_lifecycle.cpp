#include "app_lifecycle.h"

namespace tovana {

AppLifecycle &AppLifecycle::instance()
{
    static AppLifecycle lifecycle;
    return lifecycle;
}

void AppLifecycle::report(State state)
{
    _current = state;
    Q_EMIT stateChanged(state);
}

} // namespace tovana
