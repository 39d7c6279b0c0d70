/*
 * Turns the backend's JSON for rooms and their participants into values and back. A parse checks
 * each key as it reads it, fills some missing keys with defaults and leaves others unset, and the
 * first unacceptable value ends the whole parse with an exception. A room parses its participants
 * through their own fromJson, so one bad participant costs the entire room. Writing keeps the keys
 * of unset fields in the object.
 */
#include "video_room.h"

#include "foundation/field_limits.h"

#include "matchmaking/record_read.h"

using namespace Qt::StringLiterals;

namespace tovana {

using records::listOrNull;
using records::requiredText;
using records::strictDateTime;
using records::timeOrNull;

namespace {
// Turns an empty result of strictDateTime into a FormatException that names the key, so joinedAt
// and createdAt are filled whenever a parse returns.
QDateTime requiredTime(const QJsonObject &json, const QString &key)
{
    const auto time = strictDateTime(json, key);
    if (!time)
        throw FormatException(u"\"%1\" is required"_s.arg(key));
    return *time;
}
} // namespace

VideoParticipant VideoParticipant::fromJson(const QJsonObject &json)
{
    VideoParticipant p;
    p.userId = requiredText(json, u"user_id"_s);
    // Names others chose: read bounded, as every name.
    if (const auto name = JsonRead::text(json, u"username"_s))
        p.username = name->left(FieldLimits::kDisplayNameChars);
    p.avatarUrl = JsonRead::text(json, u"avatar_url"_s);
    p.joinedAt = requiredTime(json, u"joined_at"_s);
    // Goes through strictDateTime directly, so a missing time stays unset here, where requiredTime
    // would raise.
    p.leftAt = strictDateTime(json, u"left_at"_s);
    p.durationSeconds = JsonRead::integer(json, u"duration_seconds"_s);
    p.chimeAttendeeId = JsonRead::text(json, u"chime_attendee_id"_s);
    p.isHost = JsonRead::flag(json, u"is_host"_s).value_or(false);
    p.isMuted = JsonRead::flag(json, u"is_muted"_s).value_or(false);
    // The one flag of the four that falls back to true; the fallbacks repeat the member defaults
    // of the struct.
    p.isVideoEnabled = JsonRead::flag(json, u"is_video_enabled"_s).value_or(true);
    p.isVerified = JsonRead::flag(json, u"is_verified"_s).value_or(false);
    return p;
}

QJsonObject VideoParticipant::toJson() const
{
    return {{u"user_id"_s, userId},
            {u"username"_s, JsonRead::orNull(username)},
            {u"avatar_url"_s, JsonRead::orNull(avatarUrl)},
            {u"joined_at"_s, JsonRead::isoText(joinedAt)},
            {u"left_at"_s, timeOrNull(leftAt)},
            {u"duration_seconds"_s, JsonRead::orNull(durationSeconds)},
            {u"chime_attendee_id"_s, JsonRead::orNull(chimeAttendeeId)},
            {u"is_host"_s, isHost},
            {u"is_muted"_s, isMuted},
            {u"is_video_enabled"_s, isVideoEnabled},
            {u"is_verified"_s, isVerified}};
}

VideoRoom VideoRoom::fromJson(const QJsonObject &json)
{
    VideoRoom r;
    r.roomId = requiredText(json, u"room_id"_s);
    r.roomType = requiredText(json, u"room_type"_s);
    // A room without a status reads as ENDED, so it is never mistaken for a running one.
    r.status = JsonRead::text(json, u"status"_s).value_or(u"ENDED"_s);
    r.createdAt = requiredTime(json, u"created_at"_s);
    r.startedAt = strictDateTime(json, u"started_at"_s);
    r.endedAt = strictDateTime(json, u"ended_at"_s);
    r.maxParticipants = JsonRead::integer(json, u"max_participants"_s).value_or(10);
    r.interestTags = records::textList(json, u"interest_tags"_s);
    r.creatorUserId = JsonRead::text(json, u"creator_user_id"_s);
    r.inviteCode = JsonRead::text(json, u"invite_code"_s);
    r.chimeMeetingId = JsonRead::text(json, u"chime_meeting_id"_s);
    r.recordingEnabled = JsonRead::flag(json, u"recording_enabled"_s).value_or(false);
    r.isPublic = JsonRead::flag(json, u"is_public"_s).value_or(true);
    // Taken as sent: it is not compared with the length of participants, so the two may differ.
    r.currentParticipantCount = JsonRead::integer(json, u"current_participant_count"_s).value_or(0);
    // A missing key and an explicit null both leave participants unset, while [] gives a list that
    // is set and empty. Callers can tell "not sent" from "nobody there".
    const auto participants = json.value(u"participants"_s);
    if (!participants.isUndefined() && !participants.isNull()) {
        if (!participants.isArray())
            throw FormatException(u"\"participants\" is not a list"_s);
        QList<VideoParticipant> list;
        for (const auto &element : participants.toArray()) {
            // A wrong element raises and is not skipped, so a list that is set holds as many
            // people as the JSON did.
            if (!element.isObject())
                throw FormatException(u"\"participants\" holds an element that is not an object"_s);
            list.append(VideoParticipant::fromJson(element.toObject()));
        }
        r.participants = list;
    }
    // left() hands a shorter name back whole; only the excess over the limit is dropped, and a
    // long name never fails the parse.
    if (const auto name = JsonRead::text(json, u"room_name"_s))
        r.roomName = name->left(FieldLimits::kRoomNameChars);
    return r;
}

QJsonObject VideoRoom::toJson() const
{
    // Keeps the distinction fromJson makes: an unset list goes out as null, an empty one as [].
    QJsonValue people(QJsonValue::Null);
    if (participants) {
        QJsonArray list;
        for (const auto &p : *participants)
            list.append(p.toJson());
        people = list;
    }
    return {{u"room_id"_s, roomId},
            {u"room_type"_s, roomType},
            {u"status"_s, status},
            {u"created_at"_s, JsonRead::isoText(createdAt)},
            {u"started_at"_s, timeOrNull(startedAt)},
            {u"ended_at"_s, timeOrNull(endedAt)},
            {u"max_participants"_s, maxParticipants},
            {u"interest_tags"_s, listOrNull(interestTags)},
            {u"creator_user_id"_s, JsonRead::orNull(creatorUserId)},
            {u"invite_code"_s, JsonRead::orNull(inviteCode)},
            {u"chime_meeting_id"_s, JsonRead::orNull(chimeMeetingId)},
            {u"recording_enabled"_s, recordingEnabled},
            {u"is_public"_s, isPublic},
            {u"current_participant_count"_s, currentParticipantCount},
            {u"participants"_s, people},
            {u"room_name"_s, JsonRead::orNull(roomName)}};
}

} // namespace tovana
