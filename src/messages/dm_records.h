#pragma once

#include <QByteArray>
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

// One direct message; the content is plain text or a structured message
// (structured_message.h). Times are read leniently: a missing or unreadable
// "created_at" is now, an unreadable "edited_at" is none. The backend writes
// microseconds, which a QDateTime cannot hold; the text received is kept so
// that toJson (and an edit's expected time) sends back exactly that text.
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
    // The texts the times were read from, when they were read from text.
    QString createdAtText;
    std::optional<QString> editedAtText;

    [[nodiscard]] static DMMessage fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    // The edited time as the backend wrote it (none for a message never
    // edited): what an edit sends as the time it expects.
    [[nodiscard]] std::optional<QString> editedAtIso() const;
    // A copy with the given values; a value not given keeps the old one.
    [[nodiscard]] DMMessage copyWith(std::optional<QString> newContent, std::optional<QDateTime> newEditedAt = {},
                                     std::optional<QList<MessageReaction>> newReactions = {}) const;
    [[nodiscard]] bool isFromMe(const QString &userId) const { return senderId == userId; }
    [[nodiscard]] bool hasReactions() const { return reactions && !reactions->isEmpty(); }
    // None without a reaction list; else the first reaction with that emoji,
    // or a new empty one (not added to the message).
    [[nodiscard]] std::optional<MessageReaction> getReaction(const QString &emoji) const;
};

[[nodiscard]] QString dmMessageStatusName(DMMessageStatus status);

struct DMParticipant
{
    QString userId;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    bool isOnline = false;

    [[nodiscard]] static DMParticipant fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// The last message of a channel as the channel list carries it.
struct DMMessagePreview
{
    QString content;
    QString senderId;

    [[nodiscard]] static DMMessagePreview fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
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
    // All nine keys; missing values as null.
    [[nodiscard]] QJsonObject toJson() const;
    // The channel's title as lists show it: a group's name ("Group Chat"
    // without one); any other channel is named after its people, whatever
    // name it carries, so no one can dress a conversation up as another.
    [[nodiscard]] QString displayName() const;
    // The name as this person sees it: a one-to-one channel is named after
    // the others in it, not after the person themselves (only a channel of
    // theirs alone, a note to self, bears their own name).
    [[nodiscard]] QString displayNameFor(const QString &myUserId) const;
};

// "next_token" may come with either list; the client never pages.
struct GetChannelsResponse
{
    QList<DMChannel> channels;

    [[nodiscard]] static GetChannelsResponse fromJson(const QJsonObject &json);
};

// Newest first, as the backend sends them.
struct GetMessagesResponse
{
    QList<DMMessage> messages;

    [[nodiscard]] static GetMessagesResponse fromJson(const QJsonObject &json);
};

// The body of a channel creation: "name" only when one is given.
struct CreateChannelRequest
{
    QStringList participantIds;
    std::optional<QString> name;
    bool isGroupChat = false;

    [[nodiscard]] QJsonObject toJson() const;
    // The same body as bytes, keys in the order the backend documents.
    [[nodiscard]] QByteArray toOrderedJson() const;
};

// The person as a user of the messaging service.
struct DMUserInfo
{
    QString userId;
    QString appInstanceUserArn;
    bool isNewUser = false;

    [[nodiscard]] static DMUserInfo fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// Temporary credentials for one attempt to open the realtime socket. They
// are never stored or logged; whoever holds them drops them once the
// attempt is over.
struct DMWebSocketCredentials
{
    QString endpoint; // with or without a scheme
    QString userArn;
    std::optional<QString> accessKeyId;
    std::optional<QString> secretAccessKey;
    std::optional<QString> sessionToken;
    std::optional<QDateTime> expiration;

    [[nodiscard]] static DMWebSocketCredentials fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    // False without an expiration; else whether the Clock is past it.
    [[nodiscard]] bool isExpired() const;
    // All three signing values are there.
    [[nodiscard]] bool isComplete() const { return accessKeyId && secretAccessKey && sessionToken; }
};

// What the socket's typing stream carries; nothing creates one yet.
struct TypingEvent
{
};

} // namespace tovana
