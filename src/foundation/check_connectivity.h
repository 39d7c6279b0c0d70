#pragma once

#include <QCoroTask>

namespace tovana {

// Whether any network is available.
class CheckConnectivity
{
public:
    // True when the platform lists an active connection whose first kind is
    // not "none"; false otherwise, and when the platform cannot be asked.
    static QCoro::Task<bool> isNetworkConnected();
};

} // namespace tovana
