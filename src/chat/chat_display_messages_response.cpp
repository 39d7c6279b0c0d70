#include "chat_display_messages_response.h"

#include "json_reading.h"

using namespace Qt::StringLiterals;

namespace tovana {

using json_reading::nullable;

std::optional<double> ChatDisplayMessagesResponse::timestampMs() const
{
    if (!timestamp)
        return std::nullopt;
    return *timestamp > kMillisecondsThreshold ? *timestamp : *timestamp * 1000.0;
}

QJsonObject ChatDisplayMessagesResponse::toJson() const
{
    return QJsonObject{
        {u"message_text"_s, nullable(messageText)},
        {u"responseText"_s, nullable(responseText)},
        {u"timestamp"_s, nullable(timestamp)},
        {u"hasAnimated"_s, nullable(hasAnimated)},
        {u"assistant_message_id"_s, nullable(assistantMessageId)},
        {u"status"_s, nullable(status)},
        {u"thinking_text"_s, nullable(thinkingText)},
        {u"full_text"_s, nullable(fullText)},
        {u"message_id"_s, nullable(messageId)},
        {u"session_id"_s, nullable(sessionId)},
        {u"is_saved"_s, isSaved},
    };
}

} // namespace tovana
