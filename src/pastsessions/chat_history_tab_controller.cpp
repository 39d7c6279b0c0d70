/*
 * Reads one past session's messages a single time and hands them to the page as plain maps. load()
 * lets one read through, getChatHistory() waits for it and fills the bubbles, and a single
 * changed() then covers both the loading flag and the list. The services and the session id have
 * to be in place before load(); without services it does nothing and can be called again.
 */
#include "chat_history_tab_controller.h"

#include "foundation/api_requests.h"
#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "past_session_history.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChatHistoryTab, "tovana.pastsessions.messages")

using namespace Qt::StringLiterals;

namespace tovana {

ChatHistoryTabController::ChatHistoryTabController(QObject *parent)
    : QObject(parent)
{
}

ChatHistoryTabController::ChatHistoryTabController(AppServices &services, QString sessionId, QObject *parent)
    : QObject(parent)
    , _services(&services)
    , _sessionId(std::move(sessionId))
{
}

void ChatHistoryTabController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

QVariantList ChatHistoryTabController::bubbleList() const
{
    QVariantList list;
    for (const auto &bubble : _bubbles) {
        const bool mine = !bubble.isAssistant();
        list.append(QVariantMap{{u"mine"_s, mine},
                                {u"text"_s, mine ? *bubble.messageText : bubble.responseText.value_or(QString())}});
    }
    return list;
}

void ChatHistoryTabController::load()
{
    if (_started || !_services)
        return;
    // Not reset after a failed read, so a later load() does nothing.
    _started = true;
    detach(getChatHistory(), lcChatHistoryTab());
}

QCoro::Task<> ChatHistoryTabController::getChatHistory()
{
    // The controller may be destroyed during the wait; the guarded pointer is then null and no
    // member is touched.
    QPointer<ChatHistoryTabController> self(this);
    QPointer<AppServices> services = _services;
    if (!services)
        co_return;
    ApiRequests requests(*services);
    const auto page = co_await PastSessionHistory::read(requests, _sessionId);
    if (!self)
        co_return;
    // Any other status, or a page without messages, ends as an empty list and not as an error.
    _bubbles = page.status == u"true"_s && page.messages ? PastSessionHistory::bubblesOf(*page.messages)
                                                         : QList<ChatDisplayMessagesResponse>();
    _loading = false;
    Q_EMIT changed();
}

void ChatHistoryTabController::continueConversation()
{
    appNavigator().toChatHomeWrapper(QString(), _sessionId);
}

} // namespace tovana
