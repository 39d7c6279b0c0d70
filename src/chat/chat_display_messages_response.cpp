/*
 * Turns a bubble's mixed time units into milliseconds and writes part of its fields as JSON.
 */
#include "chat_display_messages_response.h"

#include "foundation/json_read.h"

using namespace Qt::StringLiterals;

namespace tovana {

// 1700000000 counts as seconds and gives 1700000000000; a value above the threshold is returned
// unchanged.
std::optional<double> ChatDisplayMessagesResponse::timestampMs() const
{
    if (!timestamp)
        return std::nullopt;
    return *timestamp > kMillisecondsThreshold ? *timestamp : *timestamp * 1000.0;
}

// Leaves out bubbleId, imagePath, cutOff and the reported, deleting and saving flags, so a reader
// needing those must add them, as ChatConversation::forView() does with the id.
QJsonObject ChatDisplayMessagesResponse::toJson() const
{
    return QJsonObject{
        {u"message_text"_s, JsonRead::orNull(messageText)},
        {u"responseText"_s, JsonRead::orNull(responseText)},
        {u"timestamp"_s, JsonRead::orNull(timestamp)},
        {u"hasAnimated"_s, JsonRead::orNull(hasAnimated)},
        {u"assistant_message_id"_s, JsonRead::orNull(assistantMessageId)},
        {u"status"_s, JsonRead::orNull(status)},
        {u"thinking_text"_s, JsonRead::orNull(thinkingText)},
        {u"full_text"_s, JsonRead::orNull(fullText)},
        {u"message_id"_s, JsonRead::orNull(messageId)},
        {u"session_id"_s, JsonRead::orNull(sessionId)},
        {u"is_saved"_s, isSaved},
    };
}

} // namespace tovana
