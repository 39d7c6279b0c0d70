/*
 * Turns plain calls into Qt signals on one shared object; slots directly connected to
 * sessionEnding finish before signInRequested is emitted.
 */
#include "navigation_requests.h"

#include "platform/service_parts.h"

namespace tovana {

NavigationRequests &NavigationRequests::instance()
{
    return ServiceParts::current().get<NavigationRequests>(
        [] { return std::unique_ptr<NavigationRequests>(new NavigationRequests()); });
}

void NavigationRequests::reportSessionExpired()
{
    Q_EMIT sessionExpired();
}

void NavigationRequests::requestSignIn()
{
    Q_EMIT sessionEnding();
    Q_EMIT signInRequested();
}

} // namespace tovana
