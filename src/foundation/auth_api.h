#pragma once

#include <QString>

#include <QCoroTask>

namespace tovana {

// The plain identity-session operations of session start and a few clients.
class AuthApi
{
public:
    // The current ID token, also stored. Raises IdentityUnauthorizedException
    // "Failed to refresh token: ..." for any identity failure (a signed-out
    // session included); other failures pass unchanged.
    QCoro::Task<QString> refreshToken();
    // Signs out and clears the stored session, even when the sign-out fails.
    QCoro::Task<> logout();
    // The session's signed-in flag; false on any failure.
    QCoro::Task<bool> isLoggedIn();
};

} // namespace tovana
