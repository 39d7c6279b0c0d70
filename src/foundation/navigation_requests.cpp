#include "navigation_requests.h"

namespace tovana {

NavigationRequests &NavigationRequests::instance()
{
    static NavigationRequests requests;
    return requests;
}

void NavigationRequests::reportSessionExpired()
{
    Q_EMIT sessionExpired();
}

void NavigationRequests::requestSignIn()
{
    Q_EMIT signInRequested();
}

} // namespace tovana
