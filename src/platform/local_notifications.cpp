#include "local_notifications.h"

namespace tovana {

namespace {
int &count()
{
    static int initialized = 0;
    return initialized;
}
} // namespace

LocalNotifications &LocalNotifications::instance()
{
    static LocalNotifications notifications;
    return notifications;
}

bool LocalNotifications::initialize(const Settings &)
{
    ++count();
    return true;
}

void LocalNotifications::loadTimeZoneDatabase()
{
    // Qt carries the system's time-zone database; nothing to load.
}

int LocalNotifications::initializeCount()
{
    return count();
}

} // namespace tovana
