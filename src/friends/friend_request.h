#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tovana {

enum class FriendRequestStatus { pending, accepted, declined, expired };

// The wire text of a status, and the status of a wire text: an exact match,
// pending for anything else.
[[nodiscard]] QString friendRequestStatusText(FriendRequestStatus status);
[[nodiscard]] FriendRequestStatus friendRequestStatusFromString(const QString &text);

// One friend request. fromJson raises FormatException when a required key
// is missing, a value has the wrong type or a time does not parse.
struct FriendRequest
{
    QString requestId;
    QString fromUserId;
    QString fromUserName;
    std::optional<QString> fromUserAvatar;
    QString toUserId;
    QString toUserName;
    std::optional<QString> toUserAvatar;
    FriendRequestStatus status = FriendRequestStatus::pending;
    std::optional<QString> message;
    QDateTime createdAt;
    QDateTime expiresAt;
    std::optional<QDateTime> respondedAt;

    [[nodiscard]] static FriendRequest fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    // Time left before the request lapses, measured on the Clock.
    [[nodiscard]] qint64 timeRemainingMs() const;
    [[nodiscard]] QString timeRemainingFormatted() const;
};

struct FriendInfo
{
    QString userId;
    QString firstName;
    QString lastName;
    std::optional<QString> avatarUrl;

    [[nodiscard]] static FriendInfo fromJson(const QJsonObject &json);
    [[nodiscard]] QString displayName() const;
};

struct FriendsListResponse
{
    QList<FriendInfo> friends;
    qint64 count = 0;

    [[nodiscard]] static FriendsListResponse fromJson(const QJsonObject &json);
};

// The person's pending requests in both directions, each with its status:
// "received" were sent to the person, "sent" are the person's own.
struct FriendRequestsResponse
{
    QList<FriendRequest> received;
    QList<FriendRequest> sent;

    [[nodiscard]] static FriendRequestsResponse fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace tovana
