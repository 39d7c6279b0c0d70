#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tovana {

// One stored message of the conversation thread.
struct ChatItems
{
    std::optional<QString> messageText;
    std::optional<QString> sender;
    // Seconds, or milliseconds when above 1e12, as the backend sent it.
    std::optional<double> timestamp;
    std::optional<double> sentiment;
    std::optional<QString> sessionId;
    std::optional<double> sessionCreationTimestamp;
    std::optional<QString> dayKey;
    std::optional<bool> isDayBoundary;
    std::optional<QString> messageId;
    std::optional<QString> assistantMessageId;
    bool isSaved = false;

    // Raises RecordTypeError when a text field holds another kind or the time
    // is neither a number nor text.
    static ChatItems fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// Points at the next, older page of the thread.
struct ChatNextToken
{
    std::optional<QString> sessionId;
    std::optional<qint64> timestamp; // whole seconds since the epoch
    std::optional<QString> cursor;

    static ChatNextToken fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// One chat session that a thread page spans.
struct ThreadSegment
{
    std::optional<QString> sessionId;
    std::optional<double> creationTimestamp;
    std::optional<double> endTimestamp;
    std::optional<QString> title;
    std::optional<QString> summary;

    static ThreadSegment fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// One page of the conversation thread.
struct GetChatHistoryResponseModel
{
    std::optional<QString> message;
    std::optional<QList<ChatItems>> messages;
    std::optional<ChatNextToken> nextToken;
    std::optional<QString> status;
    std::optional<QList<ThreadSegment>> sessionSegments;

    static GetChatHistoryResponseModel fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace tovana
