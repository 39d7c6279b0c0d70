/*
 * Turns the backend's JSON into typed meeting credentials and back, and the credentials into the
 * configuration the meeting platform takes. Parsing nests: ChimeCredentials reads the meeting and
 * the attendee, and the meeting reads its media placement. A FormatException from the innermost
 * field therefore ends the whole parse, and no half-filled object comes out.
 */
#include "chime_credentials.h"

#include "matchmaking/record_read.h"

using namespace Qt::StringLiterals;

namespace tovana {

using records::requiredText;

namespace {
// An empty result from JsonRead::object becomes an exception that names the key, so callers can
// use the returned object without a check of their own.
QJsonObject requiredObject(const QJsonObject &json, const QString &key)
{
    const auto value = JsonRead::object(json, key);
    if (!value)
        throw FormatException(u"\"%1\" is required"_s.arg(key));
    return *value;
}
} // namespace

// The audio, signalling and TURN addresses must be present; the three screen addresses are
// optional and do not stop a meeting from being parsed.
MediaPlacement MediaPlacement::fromJson(const QJsonObject &json)
{
    MediaPlacement p;
    p.audioHostUrl = requiredText(json, u"AudioHostUrl"_s);
    p.audioFallbackUrl = requiredText(json, u"AudioFallbackUrl"_s);
    p.signalingUrl = requiredText(json, u"SignalingUrl"_s);
    p.turnControlUrl = requiredText(json, u"TurnControlUrl"_s);
    p.screenDataUrl = JsonRead::text(json, u"ScreenDataUrl"_s);
    p.screenSharingUrl = JsonRead::text(json, u"ScreenSharingUrl"_s);
    p.screenViewingUrl = JsonRead::text(json, u"ScreenViewingUrl"_s);
    return p;
}

QJsonObject MediaPlacement::toJson() const
{
    return {{u"AudioHostUrl"_s, audioHostUrl},
            {u"AudioFallbackUrl"_s, audioFallbackUrl},
            {u"SignalingUrl"_s, signalingUrl},
            {u"TurnControlUrl"_s, turnControlUrl},
            {u"ScreenDataUrl"_s, JsonRead::orNull(screenDataUrl)},
            {u"ScreenSharingUrl"_s, JsonRead::orNull(screenSharingUrl)},
            {u"ScreenViewingUrl"_s, JsonRead::orNull(screenViewingUrl)}};
}

ChimeMeeting ChimeMeeting::fromJson(const QJsonObject &json)
{
    ChimeMeeting m;
    m.meetingId = requiredText(json, u"MeetingId"_s);
    m.externalMeetingId = JsonRead::text(json, u"ExternalMeetingId"_s);
    m.mediaRegion = requiredText(json, u"MediaRegion"_s);
    m.mediaPlacement = MediaPlacement::fromJson(requiredObject(json, u"MediaPlacement"_s));
    return m;
}

QJsonObject ChimeMeeting::toJson() const
{
    return {{u"MeetingId"_s, meetingId},
            {u"ExternalMeetingId"_s, JsonRead::orNull(externalMeetingId)},
            {u"MediaRegion"_s, mediaRegion},
            {u"MediaPlacement"_s, mediaPlacement.toJson()}};
}

ChimeAttendee ChimeAttendee::fromJson(const QJsonObject &json)
{
    ChimeAttendee a;
    a.attendeeId = requiredText(json, u"AttendeeId"_s);
    a.externalUserId = JsonRead::text(json, u"ExternalUserId"_s);
    a.joinToken = requiredText(json, u"JoinToken"_s);
    return a;
}

// The result contains the join token in plain text, so it has to be kept out of logs like the
// token itself.
QJsonObject ChimeAttendee::toJson() const
{
    return {{u"AttendeeId"_s, attendeeId},
            {u"ExternalUserId"_s, JsonRead::orNull(externalUserId)},
            {u"JoinToken"_s, joinToken}};
}

ChimeCredentials ChimeCredentials::fromJson(const QJsonObject &json)
{
    // Braced initialisers run left to right, so when both objects are missing the exception names
    // the meeting.
    return {ChimeMeeting::fromJson(requiredObject(json, u"meeting"_s)),
            ChimeAttendee::fromJson(requiredObject(json, u"attendee"_s))};
}

QJsonObject ChimeCredentials::toJson() const
{
    return {{u"meeting"_s, meeting.toJson()}, {u"attendee"_s, attendee.toJson()}};
}

// The screen addresses are not carried over, and soundOnly is not set here:
// ChimeService::_configure adds it afterwards.
MeetingConfiguration ChimeCredentials::meetingConfiguration(const QString &roomId, const QString &displayName) const
{
    MeetingConfiguration c;
    c.displayName = displayName;
    c.meetingId = meeting.meetingId;
    // Falls back to the room ID, so the configuration has an external meeting ID even when the
    // backend sent none.
    c.externalMeetingId = externalMeetingIdOr(roomId);
    c.mediaRegion = meeting.mediaRegion;
    c.audioHostUrl = meeting.mediaPlacement.audioHostUrl;
    c.audioFallbackUrl = meeting.mediaPlacement.audioFallbackUrl;
    c.signalingUrl = meeting.mediaPlacement.signalingUrl;
    c.turnControlUrl = meeting.mediaPlacement.turnControlUrl;
    c.attendeeId = attendee.attendeeId;
    c.externalUserId = externalUserIdOrDefault();
    c.joinToken = attendee.joinToken;
    return c;
}

} // namespace tovana
