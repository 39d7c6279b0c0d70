#pragma once

#include "auth_api.h"
#include "chat_service_result.h"

#include <QString>

#include <QCoroTask>

#include <memory>

namespace tovana {

// The token refresh as a result instead of an exception, for screens that
// retry after it.
class AuthService
{
public:
    static AuthService &instance();
    static void resetForTesting();

    // Never raises.
    QCoro::Task<ChatServiceResult<QString>> refreshToken();

private:
    AuthApi _authApi;
};

} // namespace tovana
