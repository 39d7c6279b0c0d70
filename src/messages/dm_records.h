#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovana {

// Every fromJson here raises FormatException when a required key is missing
// or a value has the wrong JSON type.

enum class DMMessageStatus { sending, sent, delivered, read, failed };

struct MessageReaction
{
    QString emoji;
    QStringList userIds;

    [[nodiscard]] static MessageReaction fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// One direct message; the content is plain text or a marker followed by JSON.
struct DMMessage
{
    QString messageId;
    QString channelId;
    QString senderId;
    QString content;
    QDateTime createdAt;
    std::optional<QDateTime> editedAt;
    DMMessageStatus status = DMMessageStatus::sent;
    std::optional<QJsonObject> metadata;
    std::optional<QList<MessageReaction>> reactions;

    [[nodiscard]] static DMMessage fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

struct DMParticipant
{
    QString userId;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    bool isOnline = false;

    [[nodiscard]] static DMParticipant fromJson(const QJsonObject &json);
};

// The last message of a channel as the channel list carries it.
struct DMMessagePreview
{
    QString content;
    QString senderId;

    [[nodiscard]] static DMMessagePreview fromJson(const QJsonObject &json);
};

struct DMChannel
{
    QString channelArn;
    QString channelId;
    std::optional<QString> name;
    bool isGroupChat = false;
    QList<DMParticipant> participants;
    std::optional<DMMessagePreview> lastMessage;
    std::optional<QDateTime> lastMessageAt;
    qint64 unreadCount = 0;
    std::optional<QDateTime> createdAt;

    [[nodiscard]] static DMChannel fromJson(const QJsonObject &json);
    // The channel's title as lists show it.
    [[nodiscard]] QString displayName() const;
};

struct GetChannelsResponse
{
    QList<DMChannel> channels;

    [[nodiscard]] static GetChannelsResponse fromJson(const QJsonObject &json);
};

} // namespace tovana
