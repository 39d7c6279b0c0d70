#pragma once

#include <QString>

#include <QCoroTask>

namespace tovana {

// A synchronous cache of the stored token and user id for the layered chat
// package, refreshed whenever Preferences writes either.
class AuthBridge
{
public:
    static QCoro::Task<> initialize();
    static QCoro::Task<> refresh();
    [[nodiscard]] static QString getAuthToken();
    [[nodiscard]] static QString getUserId();
    // Forgets both cached values (sign-out: the next person never inherits the token).
    static void clear();
};

} // namespace tovana
