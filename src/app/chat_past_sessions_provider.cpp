/*
 * Answers the drawer's requests by forwarding them: page fetches go to this object's own session
 * client, while set-up and listeners go to the one shared session manager. A listener id is
 * therefore the manager's, and any provider instance can remove it.
 */
#include "chat_past_sessions_provider.h"

#include "chat/session_management_service.h"

namespace tovana {

QCoro::Task<std::optional<SessionsResponse>> ChatPastSessionsProvider::getPastSessions(QPointer<QObject> context,
                                                                                       QString userId, QString token,
                                                                                       int offset, int limit)
{
    // The parameters are taken by value, so the coroutine keeps its own copies while it is
    // suspended.
    auto request = _sessionService.getPastSessions(context, userId, token, offset, limit);
    co_return co_await std::move(request);
}

QCoro::Task<> ChatPastSessionsProvider::initializeSessionManagement()
{
    co_await SessionManagementService::instance().initialize();
}

PastSessionsProvider::ListenerId ChatPastSessionsProvider::addSessionListener(std::function<void()> listener)
{
    return SessionManagementService::instance().addListener(std::move(listener));
}

void ChatPastSessionsProvider::removeSessionListener(ListenerId id)
{
    SessionManagementService::instance().removeListener(id);
}

} // namespace tovana
