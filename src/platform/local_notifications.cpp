#include "local_notifications.h"

#include "service_parts.h"

namespace tovana {

LocalNotifications &LocalNotifications::instance()
{
    return ServiceParts::current().get<LocalNotifications>(
        [] { return std::unique_ptr<LocalNotifications>(new LocalNotifications()); });
}

bool LocalNotifications::initialize(const Settings &)
{
    ++instance()._initializeCount;
    return true;
}

void LocalNotifications::loadTimeZoneDatabase()
{
    // Qt carries the system's time-zone database; nothing to load.
}

int LocalNotifications::initializeCount()
{
    return instance()._initializeCount;
}

} // namespace tovana
