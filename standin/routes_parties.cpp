/*
 * Runs the life of a party: it gathers in a lobby, is queued by its leader, is matched into a
 * group room and may fall back to the lobby, or ends when the leader goes. No timer drives this.
 * Time-based changes are worked out while a request is answered, mainly in statusJson, which first
 * advances the search and then drops members who stopped asking. The handlers change membership
 * through addMember and removeMember, which also update the lobby's video room. Other areas are
 * looked up at each use, and the steps that need one are skipped or replaced when it is absent.
 */
#include "routes_parties.h"

#include "record_values.h"

#include "routes_direct_messages.h"
#include "routes_friends.h"
#include "routes_users.h"
#include "routes_video_matchmaking.h"
#include "routes_video_rooms.h"

#include "foundation/field_limits.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>

Q_LOGGING_CATEGORY(lcStandinParties, "tovana.standin.parties")

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {

// The two final statuses: a party in either takes no members and is hidden from share code
// lookups, though it stays in parties and its status can still be read.
bool partyOver(const QString &status)
{
    return status == u"disbanded"_s || status == u"expired"_s;
}

// One JSON value in its compact text (a string quoted and escaped).
QString jsonText(const QJsonValue &value)
{
    // A JSON document holds an array or object at its top, so the value is wrapped in an array and
    // the brackets are cut off again: ["a"] is 5 bytes, and the 3 from index 1 are "a" with its
    // quotes.
    const auto array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

PartiesArea::PartiesArea(StandinBackend &backend)
    : _backend(backend)
{
    registerMemberRoutes();
    registerLeaderRoutes();
    registerScriptRoutes();
}

void PartiesArea::registerMemberRoutes()
{
    auto &http = _backend.http();

    http.route("POST", u"/party/create"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto intent = r.jsonBody().value(u"intent"_s);
        if (!intent.isString() || intent.toString().isEmpty())
            return Response::error(400, u"intent is required"_s);
        // size() counts UTF-16 units, so an emoji outside the basic plane uses two of the allowed
        // characters. An intent of exactly the limit passes.
        if (intent.toString().size() > FieldLimits::kPartyIntentChars)
            return Response::error(400, u"intent is longer than %1 characters"_s.arg(FieldLimits::kPartyIntentChars));
        // The dereference holds because createParty has just inserted the party under the id it
        // returns.
        auto &created = *party(createParty(who->userId, intent.toString()));
        // Creating counts as the leader's first sign of presence; from here on they must keep
        // asking for the status or the party lapses.
        noteSeen(created, who->userId);
        return Response::json(QJsonObject{{u"party_id"_s, created.partyId},
                                          {u"share_code"_s, created.shareCode},
                                          {u"lobby_room_id"_s, created.lobbyRoomId},
                                          {u"members"_s, membersJson(created)}},
                              201);
    });

    http.route("POST", u"/party/{partyId}/join"_s, [this](const Request &r) {
        Response rejection;
        const auto [who, found] = callerAndParty(r, &rejection);
        if (!found)
            return rejection;
        if (partyOver(found->status))
            return Response::error(410, u"This party has ended"_s);
        // Joining again is harmless for a member, even once the party is queued or matched, and
        // simply returns the lobby again. Only newcomers face the checks below, which mirror those
        // in addMember so that each refusal gets its own message.
        if (!found->members.contains(who->userId)) {
            if (found->status != u"lobby"_s)
                return Response::error(409, u"This party has already started matchmaking"_s);
            if (found->members.size() >= kMaxPartySize)
                return Response::error(409, u"This party is full"_s);
            addMember(found->partyId, who->userId);
        }
        noteSeen(*found, who->userId);
        return Response::json(QJsonObject{{u"lobby_room_id"_s, found->lobbyRoomId},
                                          {u"is_leader"_s, found->leaderId == who->userId},
                                          {u"members"_s, membersJson(*found)}});
    });

    // Anyone signed in who knows the id may look: an invitation or a link
    // shows the party before the person decides to join.
    http.route("GET", u"/party/{partyId}/status"_s, [this](const Request &r) {
        Response rejection;
        const auto [who, found] = callerAndParty(r, &rejection);
        if (!found)
            return rejection;
        // A member's lobby asks every few seconds: that is their presence.
        if (found->members.contains(who->userId))
            noteSeen(*found, who->userId);
        return Response::json(statusJson(*found));
    });

    http.route("POST", u"/party/{partyId}/invite"_s, [this](const Request &r) {
        Response rejection;
        const auto [who, found] = callerAndParty(r, &rejection);
        if (!found)
            return rejection;
        if (!found->members.contains(who->userId))
            return Response::error(403, u"Only members can invite to this party"_s);
        if (found->status != u"lobby"_s)
            return Response::error(409, u"This party is no longer gathering"_s);
        const auto friendId = r.jsonBody().value(u"friend_user_id"_s);
        if (!friendId.isString() || friendId.toString().isEmpty())
            return Response::error(400, u"friend_user_id is required"_s);
        const auto to = friendId.toString();
        // Without a users area the id is taken as given, and without a friends area the friendship
        // check is skipped.
        auto *users = _backend.area<UsersArea>();
        if (users && !users->find(to))
            return Response::error(404, u"User not found"_s);
        if (auto *friends = _backend.area<FriendsArea>(); friends && !friends->friends.value(who->userId).contains(to))
            return Response::error(403, u"You can only invite your friends"_s);
        if (users && users->blockedBetween(who->userId, to))
            return Response::error(403, u"You cannot invite this person"_s);
        // Counted last, after the other checks, so an invite refused for another reason never
        // reaches the limiter.
        if (!_invitesSent.take(who->userId, Clock::instance().nowMs()))
            return Response::error(429, u"Too many invites. Please try again later."_s);
        sendInvite(*found, who->userId, to);
        return Response::json(QJsonObject{{u"success"_s, true}});
    });

    http.route("POST", u"/party/{partyId}/leave"_s, [this](const Request &r) {
        Response rejection;
        const auto [who, found] = callerAndParty(r, &rejection);
        if (!found)
            return rejection;
        if (!found->members.contains(who->userId))
            return Response::error(403, u"You are not a member of this party"_s);
        // Only the leader's going ends the party; removeMember takes the same decision from the
        // same comparison.
        const bool disbands = found->leaderId == who->userId;
        removeMember(found->partyId, who->userId);
        return Response::json(QJsonObject{{u"success"_s, true}, {u"disbanded"_s, disbands}});
    });

    // Without a token: a party link may be opened before signing in. It
    // answers only what opening the link needs, never for a party that is
    // over, and only a few unknown codes a minute from each caller, so that
    // codes cannot be found by trying them.
    http.route("GET", u"/party/info/{shareCode}"_s, [this](const Request &r) {
        const auto now = Clock::instance().nowMs();
        const auto caller = _backend.callerKey(r);
        // Only misses are recorded, so opening valid links does not bring a caller nearer the
        // limit. Once it is reached, valid codes are refused as well.
        if (!_lookupMisses.allows(caller, now))
            return Response::error(429, u"Too many lookups, try again later"_s);
        auto *found = partyByShareCode(r.params.value(u"shareCode"_s));
        // Must come before the status check: if the leader's presence has lapsed, this disbands
        // the party and the lookup then answers 404.
        if (found)
            dropLapsedMembers(*found);
        // An ended party gets the same answer as an unknown code and also counts as a miss.
        if (!found || partyOver(found->status)) {
            _lookupMisses.record(caller, now);
            return Response::error(404, u"Party not found"_s);
        }
        return Response::json(QJsonObject{{u"party_id"_s, found->partyId}, {u"intent"_s, found->intent}});
    });
}

// Shared opening of the routes that name a party. A null party means refusal is already filled, by
// authorize or with a 404, so handlers test only the party and may then dereference the caller.
// Membership and leadership are left for each handler to check, and a party that is over is still
// returned.
std::pair<std::optional<StandinBackend::Caller>, PartiesArea::Party *> PartiesArea::callerAndParty(const Request &r,
                                                                                                   Response *refusal)
{
    auto who = _backend.authorize(r, refusal);
    if (!who)
        return {std::nullopt, nullptr};
    auto *found = party(r.params.value(u"partyId"_s));
    if (!found)
        *refusal = Response::error(404, u"Party not found"_s);
    return {who, found};
}

void PartiesArea::registerLeaderRoutes()
{
    auto &http = _backend.http();

    http.route("POST", u"/party/{partyId}/matchmaking"_s, [this](const Request &r) {
        Response rejection;
        const auto [who, found] = callerAndParty(r, &rejection);
        if (!found)
            return rejection;
        if (found->leaderId != who->userId)
            return Response::error(403, u"Only the party leader can start matchmaking"_s);
        if (found->status != u"lobby"_s)
            return Response::error(409, u"This party is not in its lobby"_s);
        found->status = u"queued"_s;
        // The wait in advanceSearch is measured from this moment, so it has to be set together
        // with the status.
        found->queuedAtMs = Clock::instance().nowMs();
        return Response::json(QJsonObject{{u"party_id"_s, found->partyId}, {u"status"_s, found->status}});
    });

    http.route("POST", u"/party/{partyId}/mute-member"_s, [this](const Request &r) {
        Response rejection;
        const auto [who, found] = callerAndParty(r, &rejection);
        if (!found)
            return rejection;
        if (found->leaderId != who->userId)
            return Response::error(403, u"Only the party leader can mute members"_s);
        const auto body = r.jsonBody();
        const auto member = body.value(u"member_user_id"_s).toString();
        const auto mute = body.value(u"mute"_s);
        // mute must be a real boolean; a missing value is refused rather than read as unmute.
        if (member.isEmpty() || !mute.isBool())
            return Response::error(400, u"member_user_id and mute are required"_s);
        if (!found->members.contains(member))
            return Response::error(404, u"Not a member of this party"_s);
        // Removing first covers both cases: unmuting ends here, and muting twice still leaves a
        // single entry.
        found->muted.removeAll(member);
        if (mute.toBool())
            found->muted.append(member);
        // The lobby's meeting holds the member silent until the leader lets go,
        // so the others stop hearing them whatever their own client does.
        if (auto *rooms = _backend.area<VideoRoomsArea>()) {
            // A lobby without a meeting id has no meeting to hold the member silent in, so only
            // the party's own list changes.
            if (const auto *lobby = rooms->room(found->lobbyRoomId); lobby && !lobby->meetingId.isEmpty())
                rooms->meetingRelay().holdMuted(lobby->meetingId, member, mute.toBool());
        }
        return Response::json(
            QJsonObject{{u"success"_s, true}, {u"muted_members"_s, QJsonArray::fromStringList(found->muted)}});
    });
}

void PartiesArea::registerScriptRoutes()
{
    auto &http = _backend.http();

    // The leader seats a seeded person (Sam when no id is given).
    http.route("POST", u"/standin/parties/{partyId}/members"_s, [this](const Request &r) {
        Response rejection;
        const auto [who, found] = callerAndParty(r, &rejection);
        if (!found)
            return rejection;
        if (found->leaderId != who->userId)
            return Response::error(403, u"Only the party leader can seat someone"_s);
        const auto given = r.jsonBody().value(u"user_id"_s).toString();
        const auto userId = given.isEmpty() ? VideoMatchmakingArea::kScriptedPartnerId : given;
        // True also for someone already seated, so repeating the call is no error. A person seated
        // this way has no entry in seenAtMs, and therefore does not lapse until they join or ask
        // for the status themselves.
        if (!addMember(found->partyId, userId))
            return Response::error(409, u"The party takes no one now"_s);
        return Response::json(statusJson(*party(found->partyId)));
    });

    // A member leaves: the leader may send anyone out, anyone else only themselves.
    http.route("POST", u"/standin/parties/{partyId}/members/{userId}/leave"_s, [this](const Request &r) {
        Response rejection;
        const auto [who, found] = callerAndParty(r, &rejection);
        if (!found)
            return rejection;
        const auto userId = r.params.value(u"userId"_s);
        if (found->leaderId != who->userId && userId != who->userId)
            return Response::error(403, u"Only the party leader can remove someone else"_s);
        if (!found->members.contains(userId))
            return Response::error(404, u"No such member"_s);
        // When the leader is the one removed, the party is disbanded and keeps its member list, so
        // the answer still shows everyone.
        removeMember(found->partyId, userId);
        return Response::json(statusJson(*found));
    });

    // The leader sets the party's status as it stands.
    http.route("POST", u"/standin/parties/{partyId}/state"_s, [this](const Request &r) {
        Response rejection;
        const auto [who, found] = callerAndParty(r, &rejection);
        if (!found)
            return rejection;
        if (found->leaderId != who->userId)
            return Response::error(403, u"Only the party leader can set its state"_s);
        const auto body = r.jsonBody();
        // Any string is accepted and no transition is checked; a status the code does not know
        // matches none of its branches.
        if (body.value(u"status"_s).isString())
            found->status = body.value(u"status"_s).toString();
        // Being present is enough: a null or other non-string value becomes an empty string and
        // clears the room id, which statusJson then omits.
        if (body.contains(u"room_id"_s))
            found->roomId = body.value(u"room_id"_s).toString();
        if (body.contains(u"total_participants"_s)) {
            const auto total = wholeNumber(body.value(u"total_participants"_s));
            // A value that wholeNumber does not accept clears the count instead of failing the
            // request.
            found->totalParticipants = total ? std::optional<int>(int(*total)) : std::nullopt;
        }
        // The wait restarts whenever the party is queued after this call, even if the body changed
        // only another field. As the answer goes through statusJson, a matchAfterMs of 0 can turn
        // queued into matched in this same response.
        if (found->status == u"queued"_s)
            found->queuedAtMs = Clock::instance().nowMs();
        return Response::json(statusJson(*found));
    });
}

// Builds the party, stores it and returns its id. The lobby room is created first, with the leader
// already in it; without a rooms area no lobby id is set.
QString PartiesArea::createParty(const QString &leaderId, const QString &intent)
{
    Party created;
    created.partyId = newId();
    created.shareCode = newShareCode();
    created.intent = intent;
    created.leaderId = leaderId;
    if (auto *rooms = _backend.area<VideoRoomsArea>())
        created.lobbyRoomId = rooms->createRoom(u"group"_s, {leaderId}, u"Party lobby"_s);
    // Insert before seating: addMember finds the party by id and would return false for one not
    // yet stored. Going through it also records when the leader joined.
    parties.insert(created.partyId, created);
    addMember(created.partyId, leaderId);
    qCInfo(lcStandinParties).noquote() << u"party %1 created"_s.arg(created.partyId);
    return created.partyId;
}

// Returns whether the user is a member afterwards, not whether they were added. That is why the
// membership test comes before the size and status tests: a member of a full or queued party still
// gets true, while a newcomer needs a free seat and a party in its lobby.
bool PartiesArea::addMember(const QString &partyId, const QString &userId)
{
    auto *found = party(partyId);
    if (!found || partyOver(found->status))
        return false;
    if (found->members.contains(userId))
        return true;
    if (found->members.size() >= kMaxPartySize || found->status != u"lobby"_s)
        return false;
    found->members.append(userId);
    found->joinedAtMs.insert(userId, Clock::instance().nowMs());
    // Members talk in the lobby room's meeting.
    if (auto *rooms = _backend.area<VideoRoomsArea>()) {
        auto room = rooms->rooms.find(found->lobbyRoomId);
        // The leader is already a participant from createRoom, so this check prevents a second
        // entry.
        if (room != rooms->rooms.end() && !room->participants.contains(userId))
            room->participants.append(userId);
    }
    return true;
}

// Takes a member out, or ends the party when that member is the leader. The early return on
// disbanding leaves members, mutes and times in place, so the ended party can still be described.
// Any status is accepted, and an unknown party is ignored.
void PartiesArea::removeMember(const QString &partyId, const QString &userId)
{
    auto *found = party(partyId);
    if (!found)
        return;
    if (found->leaderId == userId) {
        found->status = u"disbanded"_s;
        // contains() guards the subscript here and below, since operator[] would create an empty
        // room for an unknown id.
        if (auto *rooms = _backend.area<VideoRoomsArea>(); rooms && rooms->rooms.contains(found->lobbyRoomId))
            rooms->rooms[found->lobbyRoomId].status = u"ENDED"_s;
        return;
    }
    found->members.removeAll(userId);
    found->muted.removeAll(userId);
    found->joinedAtMs.remove(userId);
    found->seenAtMs.remove(userId);
    // A party down to its leader is no group to match: its search ends.
    if (found->status == u"queued"_s && found->members.size() < 2) {
        qCInfo(lcStandinParties).noquote() << u"party %1: only the leader is left, the search ends"_s.arg(partyId);
        found->status = u"lobby"_s;
    }
    if (auto *rooms = _backend.area<VideoRoomsArea>(); rooms && rooms->rooms.contains(found->lobbyRoomId)) {
        // The person is noted as having left and stays among the room's participants.
        auto &left = rooms->rooms[found->lobbyRoomId].left;
        if (!left.contains(userId))
            left.append(userId);
    }
}

// The pointer leads to the stored party, not a copy, so changes made through it last. Null for an
// unknown id.
PartiesArea::Party *PartiesArea::party(const QString &partyId)
{
    const auto it = parties.find(partyId);
    return it == parties.end() ? nullptr : &it.value();
}

PartiesArea::Party *PartiesArea::partyByShareCode(const QString &shareCode)
{
    // Goes through all parties, ended ones included, so callers must check the status themselves.
    // Letter case counts, and an empty code finds nothing.
    for (auto &candidate : parties) {
        if (!shareCode.isEmpty() && candidate.shareCode == shareCode)
            return &candidate;
    }
    return nullptr;
}

QString PartiesArea::nameOf(const QString &userId) const
{
    // The scripted partner is named first, so the name holds even without a users area or an entry
    // for them there.
    if (userId == VideoMatchmakingArea::kScriptedPartnerId)
        return VideoMatchmakingArea::kScriptedPartnerName;
    if (const auto *users = _backend.area<UsersArea>()) {
        // Trimming removes the space left over when either name is empty.
        if (const auto it = users->people.constFind(userId); it != users->people.cend())
            return (it->firstName + u' ' + it->lastName).trimmed();
    }
    return u"Someone"_s;
}

QJsonObject PartiesArea::memberJson(const Party &party, const QString &userId) const
{
    // A default QJsonValue is null, which is what the answer carries when the person is unknown or
    // has no picture.
    QJsonValue avatar;
    if (const auto *users = _backend.area<UsersArea>()) {
        if (const auto it = users->people.constFind(userId); it != users->people.cend() && !it->avatarUrl.isEmpty())
            avatar = it->avatarUrl;
    }
    return {{u"user_id"_s, userId},
            {u"display_name"_s, nameOf(userId)},
            {u"avatar_url"_s, avatar},
            {u"joined_at"_s, isoUtc(party.joinedAtMs.value(userId))},
            {u"is_guest"_s, false}};
}

QJsonArray PartiesArea::membersJson(const Party &party) const
{
    QJsonArray list;
    // Members are listed in joining order, which puts the leader first because createParty seats
    // them before anyone else.
    for (const auto &userId : party.members)
        list.append(memberJson(party, userId));
    return list;
}

// Describes the party after bringing it up to date, so asking can change it: this is where a due
// search is settled and lapsed members go. Handlers note the caller's own presence beforehand, or
// a late poll could remove the very person asking.
QJsonObject PartiesArea::statusJson(Party &party)
{
    // The search is settled first. A party matched by this call is then past the presence check
    // below and keeps its members, including any who had gone quiet.
    advanceSearch(party);
    dropLapsedMembers(party);
    QJsonObject json{{u"party_id"_s, party.partyId},
                     {u"status"_s, party.status},
                     {u"members"_s, membersJson(party)},
                     {u"share_code"_s, party.shareCode},
                     {u"muted_members"_s, QJsonArray::fromStringList(party.muted)},
                     {u"intent"_s, party.intent},
                     {u"leader_id"_s, party.leaderId},
                     {u"max_size"_s, kMaxPartySize}};
    // The room id and the participant count are left out, not sent as null, while they are unset.
    if (!party.roomId.isEmpty())
        json.insert(u"room_id"_s, party.roomId);
    if (party.totalParticipants)
        json.insert(u"total_participants"_s, *party.totalParticipants);
    return json;
}

void PartiesArea::noteSeen(Party &party, const QString &userId)
{
    // The membership test keeps strangers who look at a party out of seenAtMs; otherwise their
    // silence would later be handled as a member leaving.
    if (party.members.contains(userId))
        party.seenAtMs.insert(userId, Clock::instance().nowMs());
}

// Removes members who have been silent for longer than presenceLapseMs. Only people with an entry
// in seenAtMs can lapse. With a limit of 30000 and a last sign at 100000, a member stays at 130000
// and goes at 130001.
void PartiesArea::dropLapsedMembers(Party &party)
{
    // Only while the party gathers or searches: a matched party's members
    // are deciding on or in their group call, not in the lobby.
    if (party.status != u"lobby"_s && party.status != u"queued"_s)
        return;
    const auto now = Clock::instance().nowMs();
    // Ids are collected first because removeMember deletes from seenAtMs, which must not happen
    // while it is being iterated.
    QStringList lapsed;
    for (auto it = party.seenAtMs.cbegin(); it != party.seenAtMs.cend(); ++it) {
        if (now - it.value() > presenceLapseMs)
            lapsed.append(it.key());
    }
    // The leader last: their going ends the party for everyone.
    std::stable_partition(lapsed.begin(), lapsed.end(), [&](const QString &id) { return id != party.leaderId; });
    for (const auto &userId : std::as_const(lapsed)) {
        // The status is read again on each round since removeMember may change it. Falling from
        // queued to lobby lets the loop go on; disbanding stops it.
        if (party.status != u"lobby"_s && party.status != u"queued"_s)
            break;
        qCInfo(lcStandinParties).noquote() << u"party %1: a member's presence lapsed"_s.arg(party.partyId);
        removeMember(party.partyId, userId);
    }
}

// Draws six characters from 32, about 1.07 billion combinations, leaving out I, O, 0 and 1, which
// are easily misread. It draws again while any known party has the code. Nothing reserves the
// result, so the caller has to store the party before asking for another.
QString PartiesArea::newShareCode()
{
    static const QString alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s;
    QString code;
    do {
        code.clear();
        for (int i = 0; i < 6; ++i)
            code.append(alphabet.at(int(QRandomGenerator::global()->bounded(alphabet.size()))));
    } while (partyByShareCode(code));
    return code;
}

// Settles what time or other people's answers have decided since the last look. A matched party
// returns to its lobby if its match failed; a queued one gets the scripted outcome once its wait
// is over; any other status is left alone.
void PartiesArea::advanceSearch(Party &party)
{
    if (party.status == u"matched"_s) {
        // Someone declined the group: the party gathers again, and nobody
        // counts as gone for the time they spent deciding.
        auto *matching = _backend.area<VideoMatchmakingArea>();
        // Failed matches are looked up by room id, so this must run before roomId is cleared.
        if (matching && matching->failedPartyMatches.contains(party.roomId)) {
            qCInfo(lcStandinParties).noquote() << u"party %1's match failed, back to its lobby"_s.arg(party.partyId);
            party.status = u"lobby"_s;
            party.roomId.clear();
            party.totalParticipants.reset();
            const auto now = Clock::instance().nowMs();
            // Presence was not checked while the party was matched, so these times may be old.
            // Without the reset, dropLapsedMembers, which runs next in statusJson, could remove
            // members at once or disband the party.
            for (auto it = party.seenAtMs.begin(); it != party.seenAtMs.end(); ++it)
                it.value() = now;
        }
        return;
    }
    // A negative matchAfterMs keeps the party queued for good.
    if (party.status != u"queued"_s || matchAfterMs < 0)
        return;
    // Queued at 1000 with a wait of 3000, the party is still searching at 3999 and settled by the
    // first request at 4000 or later.
    if (Clock::instance().nowMs() - party.queuedAtMs < matchAfterMs)
        return;
    switch (searchOutcome) {
    case SearchOutcome::Match:
        matchParty(party);
        break;
    case SearchOutcome::BackToLobby:
        party.status = u"lobby"_s;
        break;
    // The party stays queued, and the outcome is read again at the next request, so a changed
    // searchOutcome takes effect then.
    case SearchOutcome::KeepSearching:
        break;
    }
}

void PartiesArea::matchParty(Party &party)
{
    // The party meets Sam, who has said yes already.
    auto people = party.members;
    // Added to a copy: the partner belongs to the room and the match but not to party.members. A
    // party of two therefore gives a totalParticipants of 3.
    people.append(VideoMatchmakingArea::kScriptedPartnerId);
    auto *rooms = _backend.area<VideoRoomsArea>();
    // Without a rooms area a made-up id stands in, so a matched party still has a room id to
    // report.
    party.roomId = rooms ? rooms->createRoom(u"group"_s, people) : u"room-"_s + newId();
    if (auto *matching = _backend.area<VideoMatchmakingArea>()) {
        VideoMatchmakingArea::Match match;
        match.roomId = party.roomId;
        match.userIds = people;
        match.groupMode = true;
        match.forParty = true;
        // Only the partner's answer is filled in; the party's members still have to give theirs.
        // The match is stored under the id kept in party.roomId, the one advanceSearch later looks
        // for among the failed matches.
        match.responses.insert(VideoMatchmakingArea::kScriptedPartnerId, u"accept"_s);
        matching->matches.insert(match.roomId, match);
    }
    party.status = u"matched"_s;
    party.totalParticipants = int(people.size());
    qCInfo(lcStandinParties).noquote() << u"party %1 matched into room %2"_s.arg(party.partyId, party.roomId);
}

void PartiesArea::sendInvite(const Party &party, const QString &fromId, const QString &toId)
{
    // Recorded before the messages area is looked up, so the invite is listed even when no message
    // can be posted.
    invites.append(QJsonObject{{u"party_id"_s, party.partyId}, {u"from"_s, fromId}, {u"to"_s, toId}});
    auto *messages = _backend.area<DirectMessagesArea>();
    if (!messages)
        return;
    // The keys in the order the client's writer uses.
    const QString content = u"__PARTY_INVITE__{\"party_id\":"_s + jsonText(party.partyId) + u",\"intent\":"_s
                            + jsonText(party.intent) + u",\"inviter_name\":"_s + jsonText(nameOf(fromId))
                            + u",\"member_count\":"_s + QString::number(party.members.size()) + u",\"max_size\":"_s
                            + QString::number(kMaxPartySize) + u'}';
    messages->post(messages->directChannel(fromId, toId), fromId, content);
}

} // namespace tovana::standin
