/*
 * Implements the shell's past-sessions interface on top of the chat clients, so code that holds
 * the interface needs no chat header.
 */
#pragma once

#include "chat/session_service.h"
#include "shell/past_sessions_provider.h"

namespace tovana {

// The previous-chats drawer's sessions from the chat clients.
class ChatPastSessionsProvider final : public PastSessionsProvider
{
public:
    QCoro::Task<std::optional<SessionsResponse>> getPastSessions(QPointer<QObject> context, QString userId,
                                                                 QString token, int offset, int limit) override;
    QCoro::Task<> initializeSessionManagement() override;
    ListenerId addSessionListener(std::function<void()> listener) override;
    void removeSessionListener(ListenerId id) override;

private:
    // Serves the page fetches only; listeners sit in the shared manager and are not dropped with
    // this object.
    SessionService _sessionService;
};

} // namespace tovana
