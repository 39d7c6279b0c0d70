#include "message_dto.h"

#include "foundation/json_read.h"
#include "foundation/network_failure.h"
#include "foundation/ordered_json.h"
#include "platform/clock.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

namespace {
// The widest span of milliseconds a date-time of this client represents.
constexpr double kMaxEpochMs = 8.64e15;
} // namespace

MessageDTO MessageDTO::fromJson(const QJsonObject &json)
{
    MessageDTO dto;
    dto.messageId = JsonRead::text(json, u"message_id"_s, JsonRead::Wording::NotA);
    dto.assistantMessageId = JsonRead::text(json, u"assistant_message_id"_s, JsonRead::Wording::NotA);
    dto.sessionId = JsonRead::text(json, u"session_id"_s, JsonRead::Wording::NotA);
    dto.messageText = JsonRead::text(json, u"message_text"_s, JsonRead::Wording::NotA);
    dto.responseText = JsonRead::text(json, u"response_text"_s, JsonRead::Wording::NotA);
    dto.thinkingText = JsonRead::text(json, u"thinking_text"_s, JsonRead::Wording::NotA);
    dto.fullText = JsonRead::text(json, u"full_text"_s, JsonRead::Wording::NotA);
    dto.sender = JsonRead::text(json, u"sender"_s, JsonRead::Wording::NotA);
    dto.timestamp = JsonRead::number(json, u"timestamp"_s, JsonRead::Wording::NotA);
    dto.isSaved = JsonRead::flag(json, u"is_saved"_s, JsonRead::Wording::NotA);
    dto.status = JsonRead::text(json, u"status"_s, JsonRead::Wording::NotA);
    return dto;
}

QByteArray MessageDTO::toJson() const
{
    return orderedJsonObject({{u"message_id"_s, JsonRead::orNull(messageId)},
                              {u"assistant_message_id"_s, JsonRead::orNull(assistantMessageId)},
                              {u"session_id"_s, JsonRead::orNull(sessionId)},
                              {u"message_text"_s, JsonRead::orNull(messageText)},
                              {u"response_text"_s, JsonRead::orNull(responseText)},
                              {u"thinking_text"_s, JsonRead::orNull(thinkingText)},
                              {u"full_text"_s, JsonRead::orNull(fullText)},
                              {u"sender"_s, JsonRead::orNull(sender)},
                              {u"timestamp"_s, JsonRead::orNull(timestamp)},
                              {u"is_saved"_s, JsonRead::orNull(isSaved)},
                              {u"status"_s, JsonRead::orNull(status)}});
}

// Matches without regard to case, so "SUCCESS" and "true" both give Completed. Unknown text gives
// no status instead of an error, which makes it indistinguishable from a missing one.
std::optional<MessageStatus> MessageDTO::mapStatus(const std::optional<QString> &status)
{
    if (!status)
        return std::nullopt;
    const auto lower = status->toLower();
    if (lower == u"processing"_s)
        return MessageStatus::Streaming;
    if (lower == u"success"_s || lower == u"true"_s)
        return MessageStatus::Completed;
    if (lower == u"failed"_s || lower == u"false"_s)
        return MessageStatus::Failed;
    return std::nullopt;
}

Message MessageDTO::toDomain() const
{
    Message message;
    // The assistant id is only a fallback: a message_id that is present but empty still wins.
    message.id = messageId ? *messageId : assistantMessageId.value_or(QString());
    message.sessionId = sessionId.value_or(QString());
    // The match is exact. A missing sender, or "User" with a capital, is treated as the assistant,
    // and the content then comes from responseText instead of messageText.
    if (sender && *sender == u"user"_s) {
        message.sender = MessageSender::User;
        message.content = messageText.value_or(QString());
    } else {
        message.sender = MessageSender::Assistant;
        message.content = responseText.value_or(QString());
    }
    if (!timestamp) {
        // Without a time stamp the message takes the current time, so converting the same record
        // twice can give different times.
        message.timestamp = Clock::instance().now();
    } else {
        // Seconds become whole milliseconds with the rest dropped: 1700000000.1239 gives
        // 1700000000123.
        const double ms = std::trunc(*timestamp * 1000.0);
        // This check must come before the cast below, because converting a double outside the
        // range of qint64 is undefined behaviour. The isfinite test is needed for NaN, which would
        // pass the comparison with the limit.
        if (!std::isfinite(ms) || std::abs(ms) > kMaxEpochMs)
            throw FormatException(u"Timestamp out of range: %1"_s.arg(*timestamp));
        message.timestamp = QDateTime::fromMSecsSinceEpoch(qint64(ms));
    }
    message.thinkingContent = thinkingText;
    message.isSaved = isSaved.value_or(false);
    message.status = mapStatus(status);
    return message;
}

} // namespace tovana::chatpackage
