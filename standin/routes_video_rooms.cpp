/*
 * Keeps video rooms from creation to results: it hands out meeting credentials, closes rooms,
 * serves transcripts, history, search and community groups, and tells the meeting relay whom to
 * let in. Rooms come from createRoom(), used by matchmaking, the create route and the seeded
 * groups, or from seedPastRooms(). attendeeCredentials() gives a participant one lasting attendee
 * with a token, which admit() checks later. Leaving notes a person in left without dropping them
 * from participants, so transcript and history stay open to them. The first end of an ordinary
 * room sets ENDED and starts its transcript job.
 */
#include "routes_video_rooms.h"

#include "record_values.h"

#include "foundation/field_limits.h"
#include "platform/clock.h"
#include "routes_clips.h"
#include "routes_users.h"
#include "routes_video_matchmaking.h"

#include <algorithm>

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
// A join token: 32 random bytes, URL-safe.
QString newJoinToken()
{
    // The buffer may start uninitialized because generate() fills it from end to end. 32 bytes
    // encode to 44 Base64 characters with one padding sign; dropping that leaves 43, which can
    // stand in a URL unescaped.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

VideoRoomsArea::VideoRoomsArea(StandinBackend &backend)
    : _backend(backend)
    , _relay(std::make_unique<MeetingRelay>(*this))
{
    // Without a listening relay the port is not set here, and credentialsFor() writes empty
    // addresses for port 0.
    if (_relay->listen())
        setRelayPort(_relay->url().port());
    // Public community groups for the room search, each with three members
    // the relay plays for whoever joins.
    const QList<QStringList> members{{u"Grace"_s, u"Daniel"_s, u"Miriam"_s},
                                     {u"Jonah"_s, u"Priya"_s, u"Leah"_s},
                                     {u"Ruth"_s, u"Samuel"_s, u"Esther"_s}};
    // Each name goes with the row of members at the same index, so a new group name needs a row of
    // its own. These members go into scriptedMembers and not into participants, which starts
    // empty: three of the 12 places are taken and nine remain for people who join.
    for (qsizetype g = 0; g < seededGroupNames().size(); ++g) {
        const auto roomId = createRoom(u"GROUP"_s, {}, seededGroupNames().at(g), true);
        auto &group = rooms[roomId];
        group.maxParticipants = 12;
        for (qsizetype m = 0; m < members.at(g).size(); ++m)
            group.scriptedMembers.append({u"member-%1-%2"_s.arg(g + 1).arg(m + 1), members.at(g).at(m)});
    }

    auto &http = _backend.http();

    http.route("POST", u"/video/room/join"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto roomId = r.jsonBody().value(u"room_id"_s).toString();
        auto it = rooms.find(roomId);
        if (roomId.isEmpty() || it == rooms.end())
            return Response::error(404, u"Room not found"_s);
        // A public community group takes anyone while it has room. Every
        // member holds a place until they leave, joined to the meeting or
        // not yet (the creator), and a member who left takes one again.
        if (isCommunityGroup(*it) && (!it->participants.contains(who->userId) || it->left.contains(who->userId))) {
            // The count covers scripted members and current participants, so a seeded group with
            // its three scripted members refuses the tenth person who joins. Someone already
            // holding a place skips this test and can join again even when the group is full.
            if (currentCountOf(*it) >= maxParticipantsOf(*it))
                return Response::error(403, u"This group is full"_s);
            // Someone who left is still in participants; adding them again would count them twice
            // in currentCountOf() once left is cleared.
            if (!it->participants.contains(who->userId))
                it->participants.append(who->userId);
        }
        // Only the room's own people get its meeting credentials.
        if (!it->participants.contains(who->userId))
            return Response::error(403, u"You are not a participant of this room"_s);
        if (it->status == u"ENDED"_s)
            return Response::error(410, u"This room has ended"_s);
        // Needed for the credentials to work, because admit() refuses anyone in left. The optional
        // returned below holds a value at this point: the room was found, the person is a
        // participant and the room has not ended, which are the conditions attendeeCredentials()
        // tests.
        it->left.removeAll(who->userId);
        return Response::json(*attendeeCredentials(roomId, who->userId));
    });

    http.route("POST", u"/video/room/leave"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto roomId = r.jsonBody().value(u"room_id"_s).toString();
        auto it = rooms.find(roomId);
        if (it == rooms.end())
            return Response::error(404, u"Room not found"_s);
        if (!it->participants.contains(who->userId))
            return Response::error(403, u"You are not a participant of this room"_s);
        // The person stays in participants and is noted here once, however often they leave. This
        // lowers currentCountOf() and closes their meeting credentials, while the room itself
        // stays as it is for the others.
        if (!it->left.contains(who->userId))
            it->left.append(who->userId);
        return Response::json(QJsonObject{{u"success"_s, true}});
    });

    http.route("POST", u"/video/session/end"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const auto roomId = body.value(u"room_id"_s).toString();
        const auto duration = body.value(u"duration_seconds"_s);
        auto it = rooms.find(roomId);
        if (it == rooms.end())
            return Response::error(404, u"Room not found"_s);
        if (!it->participants.contains(who->userId))
            return Response::error(403, u"You are not a participant of this room"_s);
        // Checked before anything changes, so a refused duration leaves the room, its transcript
        // job, the counters and sessionEnds as they were.
        const auto whole = wholeNumber(duration);
        if (!whole || *whole < 0)
            return Response::error(400, u"duration_seconds must be a whole number of seconds"_s);
        const qint64 seconds = *whole;
        // A community group stays open: each end of a round starts its
        // transcript job anew.
        if (isCommunityGroup(*it)) {
            // The job is created or reused, and a reused one keeps its mode: a job set to Failed
            // stays so, and only its timing starts again. The room's status is not touched, so
            // members can join the next round.
            auto &job = transcripts[roomId];
            job.startedAtMs = Clock::instance().nowMs();
            job.delayMs = kTranscriptDelayMs;
            it->endedDurationSeconds = seconds;
        }
        // The first end of a room closes it and counts it once for each person in it.
        else if (it->status != u"ENDED"_s) {
            // A later end of the same room skips this block: it is answered and recorded in
            // sessionEnds, but the stored duration, the counters and the transcript's start stay
            // those of the first. Without that, two people who each end their call would count it
            // twice.
            it->status = u"ENDED"_s;
            it->endedAtMs = Clock::instance().nowMs();
            it->endedDurationSeconds = seconds;
            auto &job = transcripts[roomId];
            job.startedAtMs = it->endedAtMs.value();
            job.delayMs = kTranscriptDelayMs;
            // The duration is the one the first caller sent, not one measured from the room's
            // times. All participants are credited, those who had already left included.
            if (seconds >= kSuccessfulCallSeconds) {
                for (const auto &userId : std::as_const(it->participants))
                    ++successfulConnections[userId];
                // A full call between two people leaves a highlight of it,
                // which both see on their results page.
                auto *clipsArea = _backend.area<ClipsArea>();
                if (clipsArea && it->participants.size() == 2)
                    clipsArea->addClip(roomId, it->participants.at(0), it->participants.at(1),
                                       u"The moment you both laughed"_s);
            }
        }
        auto recorded = body;
        recorded.insert(u"user_id"_s, who->userId);
        sessionEnds.append(recorded);
        return Response::json(QJsonObject{{u"status"_s, u"ended"_s},
                                          {u"room_id"_s, roomId},
                                          {u"duration_seconds"_s, seconds},
                                          {u"transcript_job"_s, u"queued"_s}});
    });

    http.route("GET", u"/video/transcript/{roomId}"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto it = rooms.constFind(r.params.value(u"roomId"_s));
        if (it == rooms.cend())
            return Response::error(404, u"Room not found"_s);
        if (!it->participants.contains(who->userId))
            return Response::error(403, u"You are not a participant of this room"_s);
        // A job appears when a session is ended or a past room is seeded; before that the room is
        // known but its transcript gives 404. The job's mode then decides between a fixed answer
        // and the timed one.
        const auto job = transcripts.constFind(it->roomId);
        if (job == transcripts.cend())
            return Response::error(404, u"No transcript for this room"_s);
        switch (job->mode) {
        case TranscriptJob::Mode::Forbidden:
            return Response::error(403, u"Access denied"_s);
        // Sends a word where transcriptJson() sends a number for progress_percent, which shows how
        // a client copes with an unexpected type.
        case TranscriptJob::Mode::Malformed:
            return Response::text(R"({"status":"processing","progress_percent":"half"})", 200, "application/json");
        case TranscriptJob::Mode::Failed:
            return Response::json(QJsonObject{{u"status"_s, u"failed"_s}, {u"error"_s, u"Transcription failed"_s}});
        case TranscriptJob::Mode::Scripted:
            break;
        }
        return Response::json(transcriptJson(*it, *job, who->userId));
    });

    http.route("GET", u"/video/rooms/search"_s, [this](const Request &r) {
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        const auto query = r.query.queryItemValue(u"q"_s, QUrl::FullyDecoded).trimmed();
        bool ok = false;
        // A missing or non-numeric limit fails the conversion and is refused like 0 or 101.
        const int limit = r.query.queryItemValue(u"limit"_s).toInt(&ok);
        if (!ok || limit <= 0 || limit > 100)
            return Response::error(400, u"limit must be between 1 and 100"_s);
        QJsonArray found;
        for (const auto &room : std::as_const(rooms)) {
            // Private and ended rooms stay out even when the name matches. An empty query, or one
            // of blanks alone since it was trimmed, lists the open public rooms up to the limit.
            if (!room.isPublic || room.status == u"ENDED"_s)
                continue;
            if (!query.isEmpty() && !room.roomName.contains(query, Qt::CaseInsensitive))
                continue;
            if (found.size() < limit)
                found.append(roomJson(room));
        }
        return Response::json(QJsonObject{{u"rooms"_s, found}});
    });

    addHistoryDetailsAndCreation();

    http.route("GET", u"/video/successful-connection-count"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        return Response::json(QJsonObject{{u"successful_connections"_s, successfulConnections.value(who->userId)}});
    });
}

// Fills in finished calls of the demo person, so that history and results have content, and
// returns the id of the latest one. Room ids are fixed, so a second call would replace the rooms
// but raise the connection counters again.
QString VideoRoomsArea::seedPastRooms()
{
    const auto &demo = _backend.demo();
    const auto &second = _backend.second();
    const qint64 now = Clock::instance().nowMs();
    constexpr qint64 kMinute = 60'000;
    constexpr qint64 kHour = 60 * kMinute;
    struct Past
    {
        QString roomId;
        QString roomType;
        qint64 startedAgoMs;
        qint64 lastedMs;
        QList<ScriptedMember> others;
    };
    const QList<Past> past{
        {u"past-room-jamie-1"_s, u"1on1"_s, 48 * kHour, 6 * kMinute + 30'000, {{second.userId, second.firstName}}},
        {u"past-room-jamie-2"_s, u"1on1"_s, 5 * kHour, 4 * kMinute + 12'000, {{second.userId, second.firstName}}},
        {u"past-room-maya"_s, u"1on1"_s, 26 * kHour, 9 * kMinute + 5'000, {{u"past-partner-maya"_s, u"Maya"_s}}},
        {u"past-room-brief"_s, u"1on1"_s, 30 * kHour, 45'000, {{u"past-partner-omar"_s, u"Omar"_s}}},
        {u"past-room-group"_s,
         u"group"_s,
         72 * kHour,
         18 * kMinute,
         {{u"past-member-noah"_s, u"Noah"_s},
          {u"past-member-ava"_s, u"Ava"_s},
          {u"past-member-liam"_s, u"Liam"_s},
          {u"past-member-zoe"_s, u"Zoe"_s},
          {u"past-member-ethan"_s, u"Ethan"_s}}},
    };
    for (const auto &seed : past) {
        Room room;
        room.roomId = seed.roomId;
        room.roomType = seed.roomType;
        room.status = u"ENDED"_s;
        // Times are worked back from now: past-room-jamie-2 began five hours ago and lasted 4
        // minutes 12 seconds, so it ends 252,000 ms after its start and stores a duration of 252
        // seconds.
        room.createdAtMs = now - seed.startedAgoMs;
        room.endedAtMs = room.createdAtMs + seed.lastedMs;
        room.endedDurationSeconds = seed.lastedMs / 1000;
        // The demo person is listed both as participant and as scripted member: the first gives
        // access to the room, the second makes roomJson() show them, as a room seeded here has no
        // attendees.
        room.participants = {demo.userId};
        room.scriptedMembers = {{demo.userId, demo.firstName}};
        for (const auto &other : seed.others) {
            room.participants.append(other.userId);
            room.scriptedMembers.append(other);
        }
        rooms.insert(room.roomId, room);
        // Counted as the end of a live call counts them.
        if (seed.lastedMs / 1000 >= kSuccessfulCallSeconds) {
            for (const auto &userId : std::as_const(room.participants))
                ++successfulConnections[userId];
        }
        // The strangers met are people of the backend too (a friend request
        // reaches them).
        if (auto *users = _backend.area<UsersArea>()) {
            for (const auto &other : seed.others) {
                // A partner who already has an account keeps it unchanged; an unknown one gets a
                // bare record, such as Maya with the handle maya.
                if (!users->find(other.userId)) {
                    UsersArea::Person person;
                    person.userId = other.userId;
                    person.firstName = other.name;
                    person.handle = other.name.toLower();
                    users->people.insert(person.userId, person);
                }
            }
        }
        // Calls under a minute get no transcript job, so past-room-brief with its 45 seconds
        // answers 404. For the others the delay counts from the seeding and not from the call, so
        // they can show as processing first.
        if (seed.lastedMs >= 60'000)
            transcripts.insert(room.roomId, TranscriptJob{TranscriptJob::Mode::Scripted, now, kTranscriptDelayMs});
    }
    return u"past-room-jamie-2"_s;
}

void VideoRoomsArea::addHistoryDetailsAndCreation()
{
    auto &http = _backend.http();

    http.route("GET", u"/video/history"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        bool ok = false;
        const int limit = r.query.queryItemValue(u"limit"_s).toInt(&ok);
        if (!ok || limit <= 0 || limit > 100)
            return Response::error(400, u"limit must be between 1 and 100"_s);
        // The pointers lead into rooms and hold because nothing changes that map before the answer
        // is built. Rooms still open are included along with ended ones.
        QList<const Room *> mine;
        for (const auto &room : std::as_const(rooms)) {
            if (room.participants.contains(who->userId))
                mine.append(&room);
        }
        std::sort(mine.begin(), mine.end(),
                  [](const Room *a, const Room *b) { return a->createdAtMs > b->createdAtMs; });
        QJsonArray found;
        for (const auto *room : std::as_const(mine)) {
            // The limit applies after the sort, so the cut drops the oldest rooms. Everyone keeps
            // those who left in the list, as a past call should still name its partner.
            if (found.size() < limit)
                found.append(roomJson(*room, People::Everyone));
        }
        return Response::json(QJsonObject{{u"rooms"_s, found}});
    });

    http.route("GET", u"/video/room/{roomId}"_s, [this](const Request &r) {
        const auto roomId = r.params.value(u"roomId"_s);
        // The named room endpoints answer for themselves.
        if (roomId == u"matchPreviewStatus"_s)
            return Response::pass();
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto it = rooms.constFind(roomId);
        if (it == rooms.cend())
            return Response::error(404, u"Room not found"_s);
        if (!it->isPublic && !it->participants.contains(who->userId))
            return Response::error(403, u"You are not a participant of this room"_s);
        return Response::json(QJsonObject{{u"room"_s, roomJson(*it)}});
    });

    http.route("POST", u"/video/room/create"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const auto name = body.value(u"room_name"_s);
        // The length is measured before trimming, in UTF-16 units, so surrounding blanks use up
        // the limit although the stored name drops them. An emoji outside the basic plane counts
        // as two.
        if (!name.isString() || name.toString().trimmed().isEmpty()
            || name.toString().size() > FieldLimits::kRoomNameChars)
            return Response::error(
                400, u"room_name must be a text of 1 to %1 characters"_s.arg(FieldLimits::kRoomNameChars));
        // The text is case-sensitive: GROUP belongs to community groups, while group in lower case
        // is the type matchmaking gives its rooms.
        if (body.value(u"room_type"_s) != QJsonValue(u"GROUP"_s))
            return Response::error(400, u"room_type must be GROUP"_s);
        const auto max = wholeNumber(body.value(u"max_participants"_s));
        if (!max || *max < 2 || *max > 50)
            return Response::error(400, u"max_participants must be between 2 and 50"_s);
        // is_public counts as true when it is missing or not a boolean. With false the room is no
        // community group, so the join route lets in nobody but its participants, at first the
        // creator.
        const auto roomId = createRoom(u"GROUP"_s, {who->userId}, name.toString().trimmed(),
                                       body.value(u"is_public"_s).toBool(true));
        auto &room = rooms[roomId];
        room.maxParticipants = *max;
        room.creatorUserId = who->userId;
        return Response::json(QJsonObject{{u"room"_s, roomJson(room)}}, 201);
    });
}

const QStringList &VideoRoomsArea::seededGroupNames()
{
    static const QStringList names{u"Morning Bible Study"_s, u"Young Professionals Hangout"_s,
                                   u"Evening Prayer Circle"_s};
    return names;
}

bool VideoRoomsArea::isCommunityGroup(const Room &room)
{
    // Such a room takes in newcomers, stays open after a round ends and lists members who have not
    // joined the meeting yet. A matchmade room has its type in lower case, group, and so gets none
    // of this.
    return room.isPublic && room.roomType == u"GROUP"_s;
}

qint64 VideoRoomsArea::maxParticipantsOf(const Room &room)
{
    // An explicit maximum wins. Otherwise a matchmade group has 8 places and other types, GROUP
    // included, 2, which is why the code that makes a community group sets the maximum right after
    // createRoom().
    if (room.maxParticipants > 0)
        return room.maxParticipants;
    return room.roomType == u"group"_s ? 8 : 2;
}

qint64 VideoRoomsArea::currentCountOf(const Room &room)
{
    // Membership, not presence in the meeting: the creator counts from the
    // start, before joining any round, and a member counts until they leave.
    qint64 count = 0;
    // Scripted members who are participants too are left to the second loop. A past one-to-one
    // room lists both people in both places: the first loop adds 0 and the second 2, giving 2 and
    // not 4.
    for (const auto &member : room.scriptedMembers)
        count += room.participants.contains(member.userId) ? 0 : 1;
    for (const auto &member : room.participants)
        count += room.left.contains(member) ? 0 : 1;
    return count;
}

// Makes the room and its meeting id together but no attendees; those come with the first request
// for credentials. Matchmaking uses the returned id as the match's key.
QString VideoRoomsArea::createRoom(const QString &roomType, const QStringList &participants, const QString &roomName,
                                   bool isPublic)
{
    Room room;
    room.roomId = u"room-"_s + newId();
    room.roomType = roomType;
    room.roomName = roomName;
    room.isPublic = isPublic;
    room.participants = participants;
    room.createdAtMs = Clock::instance().nowMs();
    room.meetingId = newId();
    rooms.insert(room.roomId, room);
    return room.roomId;
}

const VideoRoomsArea::Room *VideoRoomsArea::room(const QString &roomId) const
{
    const auto it = rooms.constFind(roomId);
    return it == rooms.cend() ? nullptr : &it.value();
}

std::optional<VideoRoomsArea::Attendee> VideoRoomsArea::attendeeForToken(const QString &joinToken) const
{
    // An empty token is refused up front, so it cannot equal that of an attendee without one. The
    // search tells whom a token belongs to and does not look at leaves or ended rooms; admit()
    // adds that.
    if (joinToken.isEmpty())
        return std::nullopt;
    for (const auto &room : rooms) {
        for (const auto &attendee : room.attendees) {
            if (attendee.joinToken == joinToken)
                return attendee;
        }
    }
    return std::nullopt;
}

std::optional<QString> VideoRoomsArea::admit(const QString &meetingId, const QString &attendeeId,
                                             const QString &token) const
{
    const auto attendee = attendeeForToken(token);
    // The token must belong to the very meeting and attendee named with it, so a token from one
    // meeting does not open another.
    if (!attendee || attendee->meetingId != meetingId || attendee->attendeeId != attendeeId)
        return std::nullopt;
    // Credentials end with the person's leave and with the room's end; a
    // new join of the room opens them again.
    const auto room = rooms.constFind(attendee->roomId);
    // Tested at admission and not by replacing the token: a stored one stops working as soon as
    // the person leaves and works again after they rejoin.
    if (room == rooms.cend() || room->status == u"ENDED"_s || room->left.contains(attendee->userId))
        return std::nullopt;
    return attendee->userId;
}

// Gives an id just for rooms with the scripted partner. For two real people, or when he is the one
// asked about, the result is empty.
QString VideoRoomsArea::partnerFor(const QString &meetingId, const QString &userId) const
{
    for (const auto &room : rooms) {
        if (room.meetingId != meetingId)
            continue;
        for (const auto &participant : room.participants) {
            if (participant != userId && participant == VideoMatchmakingArea::kScriptedPartnerId)
                return participant;
        }
    }
    return {};
}

// Serves rooms with scripted members, such as the first seeded group, which yields member-1-1 to
// member-1-3. A room without them gets the base class's answer.
QStringList VideoRoomsArea::partnersFor(const QString &meetingId, const QString &userId) const
{
    for (const auto &room : rooms) {
        if (room.meetingId != meetingId || room.scriptedMembers.isEmpty())
            continue;
        QStringList ids;
        for (const auto &member : room.scriptedMembers)
            ids.append(member.userId);
        return ids;
    }
    return MeetingAdmission::partnersFor(meetingId, userId);
}

// Scripted names come first, then the account's first name, and at last the id itself. roomJson()
// compares the result with the id to see whether a name was found, so that fallback must stay.
QString VideoRoomsArea::displayNameOf(const QString &userId) const
{
    for (const auto &room : rooms) {
        for (const auto &member : room.scriptedMembers) {
            if (member.userId == userId)
                return member.name;
        }
    }
    if (auto *users = _backend.area<UsersArea>()) {
        if (const auto *person = users->find(userId); person && !person->firstName.isEmpty())
            return person->firstName;
    }
    return userId;
}

std::optional<QJsonObject> VideoRoomsArea::attendeeCredentials(const QString &roomId, const QString &userId)
{
    auto it = rooms.find(roomId);
    if (it == rooms.end() || !it->participants.contains(userId) || it->status == u"ENDED"_s)
        return std::nullopt;
    // The copy is empty on a first request, and a new attendee is then stored. Later requests
    // return the same attendee id and token, which is how a peep and the join after it share one
    // attendee. A leave is not tested here, since admit() does that.
    auto attendee = it->attendees.value(userId);
    if (attendee.attendeeId.isEmpty()) {
        attendee = Attendee{roomId, it->meetingId, newId(), userId, newJoinToken()};
        it->attendees.insert(userId, attendee);
    }
    return credentialsFor(*it, attendee);
}

QJsonObject VideoRoomsArea::credentialsFor(const Room &room, const Attendee &attendee) const
{
    // The four addresses that are filled in all lead to the one relay on this machine; the others
    // are null. The external ids below carry the backend's own: the room's for the meeting, the
    // person's for the attendee.
    const auto relay = _relayPort ? u"ws://127.0.0.1:%1/"_s.arg(_relayPort) : QString();
    const QJsonObject placement{{u"AudioHostUrl"_s, relay},
                                {u"AudioFallbackUrl"_s, relay},
                                {u"SignalingUrl"_s, relay},
                                {u"TurnControlUrl"_s, relay},
                                {u"ScreenDataUrl"_s, QJsonValue::Null},
                                {u"ScreenSharingUrl"_s, QJsonValue::Null},
                                {u"ScreenViewingUrl"_s, QJsonValue::Null}};
    const QJsonObject meeting{{u"MeetingId"_s, room.meetingId},
                              {u"ExternalMeetingId"_s, room.roomId},
                              {u"MediaRegion"_s, u"local"_s},
                              {u"MediaPlacement"_s, placement}};
    const QJsonObject person{{u"AttendeeId"_s, attendee.attendeeId},
                             {u"ExternalUserId"_s, attendee.userId},
                             {u"JoinToken"_s, attendee.joinToken}};
    return {{u"meeting"_s, meeting}, {u"attendee"_s, person}};
}

// Builds the list of people from scripted members, attendees, the scripted partner and, in a
// community group, participants who have no attendee yet. The last two steps check against
// attendees, so that a person who joined is not shown a second time.
QJsonObject VideoRoomsArea::roomJson(const Room &room, People listed) const
{
    QJsonArray people;
    for (const auto &member : room.scriptedMembers) {
        people.append(QJsonObject{
            {u"user_id"_s, member.userId}, {u"username"_s, member.name}, {u"joined_at"_s, isoUtc(room.createdAtMs)}});
    }
    for (const auto &attendee : room.attendees) {
        // Present drops people who left; Everyone, used by the history, keeps them. The attendee
        // record itself stays in the room, as a rejoin uses it again.
        if (listed == People::Present && room.left.contains(attendee.userId))
            continue;
        QJsonObject person{{u"user_id"_s, attendee.userId},
                           {u"joined_at"_s, isoUtc(room.createdAtMs)},
                           {u"chime_attendee_id"_s, attendee.attendeeId}};
        // The name people know them by; their user id stays out of sight.
        if (const auto name = displayNameOf(attendee.userId); name != attendee.userId)
            person.insert(u"username"_s, name);
        people.append(person);
    }
    // The scripted partner takes part in his matches without joining as an
    // attendee: he is one of the room's people all the same.
    const auto &sam = VideoMatchmakingArea::kScriptedPartnerId;
    const bool samListed = room.attendees.contains(sam)
                           || std::any_of(room.scriptedMembers.cbegin(), room.scriptedMembers.cend(),
                                          [&](const auto &member) { return member.userId == sam; });
    if (room.participants.contains(sam) && !samListed) {
        people.append(QJsonObject{
            {u"user_id"_s, sam}, {u"username"_s, displayNameOf(sam)}, {u"joined_at"_s, isoUtc(room.createdAtMs)}});
    }
    // A group's members who have not joined a round yet (its creator, right
    // after creating it) are its people all the same.
    if (isCommunityGroup(room)) {
        for (const auto &member : room.participants) {
            if (room.attendees.contains(member) || room.left.contains(member))
                continue;
            QJsonObject person{{u"user_id"_s, member}, {u"joined_at"_s, isoUtc(room.createdAtMs)}};
            if (const auto name = displayNameOf(member); name != member)
                person.insert(u"username"_s, name);
            people.append(person);
        }
    }
    // The participant count comes from currentCountOf() and not from the length of the list, so
    // the two can differ: a person who left is in the history's list but not in the count.
    QJsonObject json{{u"room_id"_s, room.roomId},
                     {u"room_type"_s, room.roomType},
                     {u"status"_s, room.status},
                     {u"created_at"_s, isoUtc(room.createdAtMs)},
                     {u"max_participants"_s, maxParticipantsOf(room)},
                     {u"interest_tags"_s, QJsonArray::fromStringList(room.interestTags)},
                     {u"is_public"_s, room.isPublic},
                     {u"current_participant_count"_s, currentCountOf(room)},
                     {u"participants"_s, people},
                     {u"room_name"_s, room.roomName}};
    // An ended room tells how long it ran: from its start to its end.
    if (room.endedAtMs) {
        json.insert(u"started_at"_s, isoUtc(room.createdAtMs));
        json.insert(u"ended_at"_s, isoUtc(*room.endedAtMs));
    }
    return json;
}

QJsonObject VideoRoomsArea::transcriptJson(const Room &room, const TranscriptJob &job, const QString &) const
{
    const qint64 elapsed = Clock::instance().nowMs() - job.startedAtMs;
    // With a delay of 3000 ms, 1000 ms in gives 1000 * 100 / 3000 = 33 percent and (2000 + 999) /
    // 1000 = 2 seconds. The added 999 rounds up, so an unfinished job does not claim 0 seconds.
    // The test for a delay above 0 avoids a division by zero should the clock stand before the
    // job's start.
    if (elapsed < job.delayMs) {
        const qint64 percent = job.delayMs > 0 ? elapsed * 100 / job.delayMs : 0;
        return {{u"status"_s, u"processing"_s},
                {u"progress_percent"_s, percent},
                {u"estimated_remaining_seconds"_s, (job.delayMs - elapsed + 999) / 1000}};
    }
    const auto list = [](std::initializer_list<QString> items) {
        return QJsonArray::fromStringList(QStringList(items));
    };
    // The texts are fixed, so a finished transcript reads the same whatever was said; the one part
    // taken from the room is duration_seconds.
    const QJsonObject insights{
        {u"who_you_met"_s,
         QJsonObject{{u"description"_s, u"A thoughtful listener who lights up when talking about music and travel."_s},
                     {u"what_they_shared"_s, list({u"A recent move to a new city"_s})},
                     {u"what_matters_to_them"_s, list({u"Family"_s, u"Learning new languages"_s})},
                     {u"current_situation"_s, u"Settling into a new job"_s}}},
        {u"how_it_went"_s,
         QJsonObject{{u"story"_s, u"You started with small talk and found common ground in your love of hiking."_s},
                     {u"connection_level"_s, u"moderate"_s},
                     {u"honest_assessment"_s, u"A warm conversation with room to go deeper next time."_s},
                     {u"turning_points"_s, list({u"Sharing a favourite trail"_s})}}},
        {u"what_you_did_well"_s, QJsonObject{{u"description"_s, u"You asked open questions and listened closely."_s},
                                             {u"specific_example"_s, u"You asked what made their last trip special."_s},
                                             {u"why_it_mattered"_s, u"It let them share something personal."_s}}},
        {u"self_discovery"_s,
         QJsonObject{{u"insight"_s, u"You come alive when talking about the outdoors."_s},
                     {u"topics_that_lit_you_up"_s, list({u"Hiking"_s, u"Photography"_s})},
                     {u"pattern_to_notice"_s, u"You sometimes change the subject when it gets personal."_s}}},
        {u"one_thing_to_try"_s,
         QJsonObject{{u"suggestion"_s, u"Share one story of your own before asking the next question."_s},
                     {u"why_this_might_help"_s, u"Openness invites openness."_s}}},
        {u"if_you_connect_again"_s,
         QJsonObject{{u"unexplored_topics"_s, list({u"Favourite books"_s})},
                     {u"questions_to_ask"_s, list({u"How is the new job going?"_s})},
                     {u"threads_to_revisit"_s, list({u"The hiking trip they are planning"_s})}}},
    };
    // For a community group the duration is that of the latest round, since each end overwrites
    // it; a room without a stored one reports 0.
    const QJsonObject transcript{{u"text"_s, u"Hi! Nice to meet you."_s},
                                 {u"summary"_s, u"A friendly first conversation about hiking, music and travel."_s},
                                 {u"key_topics"_s, list({u"Hiking"_s, u"Music"_s, u"Travel"_s})},
                                 {u"action_items"_s, QJsonArray()},
                                 {u"sentiment"_s, QJsonObject{{u"score"_s, 0.8}, {u"overall"_s, u"positive"_s}}},
                                 {u"duration_seconds"_s, room.endedDurationSeconds.value_or(0)}};
    return {{u"status"_s, u"completed"_s},
            {u"progress_percent"_s, 100},
            {u"transcript"_s, transcript},
            {u"conversation_quality"_s, QJsonObject{{u"overall_score"_s, 7.5},
                                                    {u"tier"_s, u"good"_s},
                                                    {u"depth"_s, 6.0},
                                                    {u"engagement"_s, 8.0},
                                                    {u"emotional_depth"_s, 6.5},
                                                    {u"reasoning"_s, u"Both people shared and asked questions."_s}}},
            {u"insights"_s, insights},
            {u"your_observations"_s, list({u"You laughed together often."_s})}};
}

} // namespace tovana::standin
