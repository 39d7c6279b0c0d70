#pragma once

#include "chat/chat_display_messages_response.h"
#include "chat/get_chat_history_response_model.h"

#include <QCoro/QCoroTask>

namespace tovana {

class ApiRequests;

// The messages of one past session as the overview screen shows them.
class PastSessionHistory
{
public:
    // The session's page: status "true" with its messages, "false" with the
    // failure text, or an empty status when offline. Never raises.
    static QCoro::Task<GetChatHistoryResponseModel> read(ApiRequests &requests, QString sessionId, QString token);
    // The same with the stored token (the empty one, which is refused, when
    // none is stored).
    static QCoro::Task<GetChatHistoryResponseModel> read(ApiRequests &requests, QString sessionId);

    // One bubble per message of the person (with text) or of the companion
    // (an empty text becomes the greeting); other senders leave none.
    [[nodiscard]] static QList<ChatDisplayMessagesResponse> bubblesOf(const QList<ChatItems> &messages);

    static inline const QString kGreeting = QStringLiteral("Hi! I'm Tovana. How are you feeling today?");
};

} // namespace tovana
