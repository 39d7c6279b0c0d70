#pragma once

#include "foundation/api_base_service.h"
#include "foundation/authentication_service.h"
#include "foundation/sessions_response.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// Fetches the person's past AI chat sessions for the previous-chats list.
class SessionService : public ApiBaseService
{
public:
    // None on any failure or non-200 answer, and when no valid token can be
    // had (the token check has then sent the person to sign-in). Never raises.
    // With a limit, asks for that many sessions starting at `offset`.
    QCoro::Task<std::optional<SessionsResponse>> getPastSessions(QPointer<QObject> context, QString userId,
                                                                 QString token, int offset = 0, int limit = 0);

private:
    AuthenticationService _authenticationService;
};

} // namespace tovana
