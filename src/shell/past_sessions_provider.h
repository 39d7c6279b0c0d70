#pragma once

#include "foundation/sessions_response.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovana {

// What the previous-chats drawer needs of the chat sessions: a page of past
// sessions and the active-session changes. The app installs the chat
// clients' implementation; without one the drawer lists nothing.
class PastSessionsProvider
{
public:
    using ListenerId = quint64;

    virtual ~PastSessionsProvider() = default;

    // A page of past sessions starting at `offset`; none on any failure.
    virtual QCoro::Task<std::optional<SessionsResponse>> getPastSessions(QPointer<QObject> context, QString userId,
                                                                         QString token, int offset, int limit);
    virtual QCoro::Task<> initializeSessionManagement();
    virtual ListenerId addSessionListener(std::function<void()> listener);
    virtual void removeSessionListener(ListenerId id);

    // getPastSessions() for the signed-in person with the stored token;
    // signedIn is false, and nothing is asked, when no token is stored.
    struct Page
    {
        bool signedIn = false;
        std::optional<SessionsResponse> answer;
    };
    QCoro::Task<Page> pastSessionsPage(QPointer<QObject> context, QString userId, int offset, int limit);

    static PastSessionsProvider &instance();
    // nullptr restores the empty provider.
    static void setInstance(std::shared_ptr<PastSessionsProvider> provider);
};

} // namespace tovana
