#pragma once

#include "platform/meeting_platform.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana {

// The media endpoints of a meeting.
struct MediaPlacement
{
    QString audioHostUrl;
    QString audioFallbackUrl;
    QString signalingUrl;
    QString turnControlUrl;
    std::optional<QString> screenDataUrl;
    std::optional<QString> screenSharingUrl;
    std::optional<QString> screenViewingUrl;

    [[nodiscard]] static MediaPlacement fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

struct ChimeMeeting
{
    QString meetingId;
    std::optional<QString> externalMeetingId;
    QString mediaRegion;
    MediaPlacement mediaPlacement;

    [[nodiscard]] static ChimeMeeting fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// One attendee of a meeting. The join token is a secret: it goes to the
// meeting service and nowhere else (no log line, toast or setting).
struct ChimeAttendee
{
    QString attendeeId;
    std::optional<QString> externalUserId;
    QString joinToken;

    [[nodiscard]] static ChimeAttendee fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// What the backend hands out to enter a room's meeting. Every parse raises
// FormatException when a required key is missing or a value has the wrong
// JSON type; keys it does not name are ignored. The JSON keys are
// capitalised, as the meeting service's own objects are.
struct ChimeCredentials
{
    ChimeMeeting meeting;
    ChimeAttendee attendee;

    [[nodiscard]] static ChimeCredentials fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    // What the meeting service joins with when the backend leaves them out.
    [[nodiscard]] QString externalMeetingIdOr(const QString &roomId) const
    {
        return meeting.externalMeetingId.value_or(roomId);
    }
    [[nodiscard]] QString externalUserIdOrDefault() const
    {
        return attendee.externalUserId.value_or(QStringLiteral("user"));
    }
    // What the meeting platform is configured with; it carries the join
    // token, so it is passed on and never logged.
    [[nodiscard]] MeetingConfiguration meetingConfiguration(const QString &roomId, const QString &displayName) const;
};

} // namespace tovana
