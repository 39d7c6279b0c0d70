/*
 * Reads one session's chat history through ApiRequests and reduces each reply to a page whose
 * status tells the outcome. Both read() variants wait for the reply and hand it to pageOf(), which
 * also turns a parsing failure into a page. bubblesOf() is a separate step that converts a page's
 * messages into display bubbles in the same order.
 */
#include "past_session_history.h"

#include "foundation/api_requests.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPastSessionHistory, "tovana.pastsessions.history")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Only a reply with status "true" has its JSON parsed. If parsing throws, the result is a "false"
// page with a failure text, so the caller handles it like any refused request.
GetChatHistoryResponseModel pageOf(const ChatHistoryReply &reply)
{
    GetChatHistoryResponseModel page;
    if (reply.status == u"true"_s) {
        try {
            page = GetChatHistoryResponseModel::fromJson(reply.page);
        } catch (const std::exception &e) {
            page = {};
            page.status = u"false"_s;
            // failureText() is given the exception in flight, so this call has to stay inside the
            // handler.
            page.message = ApiRequests::failureText(std::current_exception());
            qCInfo(lcPastSessionHistory).noquote() << u"Unreadable chat history: "_s + QString::fromUtf8(e.what());
            return page;
        }
    }
    // The reply's status replaces whatever the parsed page carried. For other statuses the page
    // holds nothing but that status and the reply's message.
    page.status = reply.status;
    if (reply.status != u"true"_s)
        page.message = reply.message;
    return page;
}
} // namespace

// The strings are taken by value so that they live in the coroutine across the wait; requests is a
// reference and must outlive the call.
QCoro::Task<GetChatHistoryResponseModel> PastSessionHistory::read(ApiRequests &requests, QString sessionId,
                                                                  QString token)
{
    auto reading = requests.getChatHistory(sessionId, token);
    const auto reply = co_await std::move(reading);
    co_return pageOf(reply);
}

QCoro::Task<GetChatHistoryResponseModel> PastSessionHistory::read(ApiRequests &requests, QString sessionId)
{
    auto reading = requests.getChatHistory(sessionId);
    const auto reply = co_await std::move(reading);
    co_return pageOf(reply);
}

QList<ChatDisplayMessagesResponse> PastSessionHistory::bubblesOf(const QList<ChatItems> &messages)
{
    QList<ChatDisplayMessagesResponse> bubbles;
    for (const auto &message : messages) {
        // A missing sender becomes an empty string, which matches neither role, so the message is
        // dropped.
        const QString sender = message.sender.value_or(QString());
        const QString text = message.messageText.value_or(QString());
        ChatDisplayMessagesResponse bubble;
        bubble.timestamp = message.timestamp;
        bubble.hasAnimated = false;
        if (sender == u"user"_s) {
            if (text.isEmpty())
                continue;
            bubble.messageText = text;
            bubble.responseText = QString();
        } else if (sender == u"assistant"_s) {
            bubble.messageText = QString();
            // A bubble fills either messageText or responseText and leaves the other empty, so the
            // filled one tells whose message it is.
            bubble.responseText = text.isEmpty() ? kGreeting : text;
        } else {
            continue;
        }
        bubbles.append(bubble);
    }
    return bubbles;
}

} // namespace tovana
