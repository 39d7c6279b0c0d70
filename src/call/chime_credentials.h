// The meeting credentials a room join hands out (the fields the meeting
// service reads).
#pragma once
#include <QString>
#include <optional>
namespace tovana {
struct MediaPlacement { QString audioHostUrl, audioFallbackUrl, signalingUrl, turnControlUrl; };
struct ChimeMeeting { QString meetingId; std::optional<QString> externalMeetingId; QString mediaRegion; MediaPlacement mediaPlacement; };
struct ChimeAttendee { QString attendeeId; std::optional<QString> externalUserId; QString joinToken; };
struct ChimeCredentials {
    ChimeMeeting meeting; ChimeAttendee attendee;
    QString externalMeetingIdOr(const QString &roomId) const { return meeting.externalMeetingId.value_or(roomId); }
    QString externalUserIdOrDefault() const { return attendee.externalUserId.value_or(QStringLiteral("user")); }
};
}
