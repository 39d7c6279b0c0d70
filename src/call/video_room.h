#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovana {

// One person in a room, past or present. Parses raise FormatException when
// a required key is missing, a value has the wrong JSON type (a fraction
// where an integer stands included) or a date-time does not parse.
struct VideoParticipant
{
    QString userId;
    std::optional<QString> username;
    std::optional<QString> avatarUrl;
    QDateTime joinedAt;
    std::optional<QDateTime> leftAt;
    std::optional<qint64> durationSeconds;
    std::optional<QString> chimeAttendeeId;
    bool isHost = false;
    bool isMuted = false;
    bool isVideoEnabled = true;
    bool isVerified = false;

    [[nodiscard]] static VideoParticipant fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// One attendee as a meeting service mirrors it (the lobby and group rooms
// read names and tiles by attendee).
struct ParticipantInfo
{
    QString externalUserId;
    QString displayName;
    bool muted = true;
    std::optional<int> tileId;
};

struct VideoRoom
{
    QString roomId;
    QString roomType;
    QString status = QStringLiteral("ENDED");
    QDateTime createdAt;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> endedAt;
    qint64 maxParticipants = 10;
    std::optional<QStringList> interestTags;
    std::optional<QString> creatorUserId;
    std::optional<QString> inviteCode;
    std::optional<QString> chimeMeetingId;
    bool recordingEnabled = false;
    bool isPublic = true;
    qint64 currentParticipantCount = 0;
    std::optional<QList<VideoParticipant>> participants;
    std::optional<QString> roomName;

    [[nodiscard]] static VideoRoom fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace tovana
