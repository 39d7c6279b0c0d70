/*
 * Turns one backend page of thread items into display bubbles and derives the token for the page
 * after it. Both functions depend only on the response passed in, so they can be called in either
 * order. Message actions also use the bubble list to find an answer's stored id.
 */
#include "history_page.h"

#include "chat_home_logging.h"

#include "voice/chat_text_rendering_service.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

QList<ChatDisplayMessagesResponse> HistoryPage::bubblesOf(const GetChatHistoryResponseModel &page)
{
    QList<ChatDisplayMessagesResponse> bubbles;
    for (const auto &item : page.messages.value_or(QList<ChatItems>())) {
        const auto sender = item.sender.value_or(QString());
        if (item.timestamp && *item.timestamp > ChatDisplayMessagesResponse::kMillisecondsThreshold)
            qCWarning(lcChatHome) << "Thread item time looks like milliseconds:" << *item.timestamp;
        ChatDisplayMessagesResponse bubble;
        if (sender == u"assistant"_s) {
            const auto parts = ChatTextRenderingService::instance().parseThinkingContent(
                item.messageText.value_or(QString()));
            bubble.messageText = QString();
            bubble.responseText = parts.response;
            bubble.thinkingText = parts.thinking;
            bubble.fullText = parts.full;
            bubble.assistantMessageId = item.assistantMessageId;
        } else if (sender == u"user"_s) {
            bubble.messageText = item.messageText.value_or(QString());
            bubble.responseText = QString();
        } else {
            continue;
        }
        bubble.timestamp = item.timestamp;
        bubble.messageId = item.messageId;
        bubble.sessionId = item.sessionId;
        bubble.isSaved = item.isSaved;
        bubble.hasAnimated = true;
        bubbles.append(bubble);
    }
    // A bubble without a timestamp counts as 0 and so lands at the front. Equal times are ordered
    // by id as text, so "a10" comes before "a2"; if the ids match too, the stable sort keeps the
    // backend's order.
    std::stable_sort(bubbles.begin(), bubbles.end(), [](const auto &a, const auto &b) {
        const double ta = a.timestamp.value_or(0);
        const double tb = b.timestamp.value_or(0);
        if (ta != tb)
            return ta < tb;
        const auto ida = a.messageId ? *a.messageId : a.assistantMessageId.value_or(QString());
        const auto idb = b.messageId ? *b.messageId : b.assistantMessageId.value_or(QString());
        return ida < idb;
    });
    return bubbles;
}

std::optional<QString> HistoryPage::nextCursor(const GetChatHistoryResponseModel &page)
{
    std::optional<QString> next;
    // A present cursor wins over the session id even when it is empty: cursor "" with session "s1"
    // gives no next page, because the empty check below clears the chosen value without trying the
    // other one.
    if (page.nextToken)
        next = page.nextToken->cursor ? page.nextToken->cursor : page.nextToken->sessionId;
    if (next && next->isEmpty())
        next.reset();
    return next;
}

} // namespace tovana
