/*
 * Keeps friend requests and friendships in memory and serves them over HTTP. A request is one JSON
 * object in `requests`, stored in the form clients receive; it starts as pending and is changed in
 * place when someone accepts, declines or cancels it, or when the other person asks back.
 * Accepting writes the pair into `friends`, which the status and list routes read. The seed
 * methods put requests straight into the list, without the checks of the send route. User records,
 * where that area is registered, supply the names, avatars and blocks.
 */
#include "routes_friends.h"

#include "record_values.h"

#include "routes_users.h"
#include "routes_video_matchmaking.h"

#include "foundation/field_limits.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
// Comes to 604,800,000 ms. The weekly limit looks back this far from the current moment, so it is
// a sliding window and not a calendar week.
constexpr qint64 kWeekMs = 7LL * 24 * 3600 * 1000;
} // namespace

// Registers the routes on the backend's HTTP server. The handlers capture `this`, so the area must
// outlive them and stay at its address.
FriendsArea::FriendsArea(StandinBackend &backend)
    : _backend(backend)
{
    // The demo account already knows Ada.
    makeFriends(backend.demo().userId, u"2b1e4c55-7a0d-4f3e-8c61-1d2a3b4c5d6e"_s);

    auto &http = _backend.http();

    // The order of the checks decides which error a client sees: form of the body, asking oneself,
    // unknown person, block, existing friendship, crossing request, open duplicate, and last the
    // weekly limit.
    http.route("POST", u"/friend-request/send"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        // toString() yields an empty string for a missing or non-text value, so the one isEmpty()
        // check covers these too. An explicit null for message or source is refused, because a
        // JSON null is not a string.
        const auto to = body.value(u"to_user_id"_s).toString();
        if (to.isEmpty() || (body.contains(u"message"_s) && !body.value(u"message"_s).isString())
            || (body.contains(u"source"_s) && !body.value(u"source"_s).isString()))
            return Response::error(400, u"to_user_id is required; message and source are texts"_s);
        // size() counts UTF-16 units, so an emoji outside the basic plane counts as two. A message
        // of exactly the limit passes.
        if (body.value(u"message"_s).toString().size() > FieldLimits::kFriendRequestMessageChars)
            return Response::error(
                400, u"message is longer than %1 characters"_s.arg(FieldLimits::kFriendRequestMessageChars));
        if (to == who->userId)
            return Response::error(400, u"You cannot send a friend request to yourself"_s);
        // Without a registered users area the existence and block checks are skipped and any other
        // id is accepted.
        if (auto *users = _backend.area<UsersArea>()) {
            if (!users->find(to))
                return Response::error(404, u"User not found"_s);
            if (users->blockedBetween(who->userId, to))
                return Response::error(403, u"You cannot send this person a friend request"_s);
        }
        // value() reads without adding an empty entry for a person who has no friends yet, which
        // operator[] would do.
        if (friends.value(who->userId).contains(to))
            return Response::error(409, u"You are already friends"_s);
        const auto now = Clock::instance().nowMs();
        // Two people who ask each other agree: the crossing request is the
        // other's, accepted, and they are friends.
        for (auto &crossing : requests) {
            if (crossing.value(u"from_user_id"_s).toString() == to
                && crossing.value(u"to_user_id"_s).toString() == who->userId
                && crossing.value(u"status"_s) == u"pending"_s) {
                // The loop variable is a reference, so this edits the stored request. Returning
                // here appends no second request and spends nothing of the sender's weekly limit,
                // and the 201 matches the answer to a newly made request.
                crossing.insert(u"status"_s, u"accepted"_s);
                crossing.insert(u"responded_at"_s, isoUtc(now));
                makeFriends(to, who->userId);
                return Response::json(crossing, 201);
            }
        }
        // Counts the sender's requests whatever became of them, so cancelling one does not give
        // the allowance back. An open request to the same person returns 409 from inside the loop,
        // ahead of the limit's 429.
        int sentThisWeek = 0;
        for (const auto &request : std::as_const(requests)) {
            if (request.value(u"from_user_id"_s).toString() != who->userId)
                continue;
            if (request.value(u"to_user_id"_s).toString() == to && request.value(u"status"_s) == u"pending"_s)
                return Response::error(409, u"A friend request is already pending"_s);
            // A request made exactly a week ago no longer counts. With a limit of 5 and five
            // requests in the last six days the next is refused; if one of the five is eight days
            // old, the count is 4 and it goes through.
            if (QDateTime::fromString(request.value(u"created_at"_s).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch()
                > now - kWeekMs)
                ++sentThisWeek;
        }
        if (sentThisWeek >= weeklyLimit)
            return Response::json(QJsonObject{{u"error"_s, u"Weekly limit reached"_s},
                                              {u"weekly_limit_exceeded"_s, true},
                                              {u"weekly_requests_limit"_s, weeklyLimit}},
                                  429);
        // Names and avatars are copied in now, so a later profile change does not alter the
        // request. A missing message and the open responded_at are stored as JSON null, which
        // keeps the keys present for clients.
        QJsonObject request{
            {u"request_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {u"from_user_id"_s, who->userId},
            {u"from_user_name"_s, nameOf(who->userId)},
            {u"from_user_avatar"_s, friendJson(who->userId).value(u"avatar_url"_s)},
            {u"to_user_id"_s, to},
            {u"to_user_name"_s, nameOf(to)},
            {u"to_user_avatar"_s, friendJson(to).value(u"avatar_url"_s)},
            {u"status"_s, u"pending"_s},
            {u"message"_s, body.value(u"message"_s).isString() ? body.value(u"message"_s) : QJsonValue()},
            {u"created_at"_s, isoUtc(now)},
            {u"expires_at"_s, isoUtc(now + kRequestLifetimeMs)},
            {u"responded_at"_s, QJsonValue()}};
        requests.append(request);
        return Response::json(request, 201);
    });

    http.route("GET", u"/friend-request/status/{userId}"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto other = r.params.value(u"userId"_s);
        // Friendship is looked up first, so friends made without any request, such as the seeded
        // pair, also read as accepted.
        if (friends.value(who->userId).contains(other))
            return Response::json(QJsonObject{{u"status"_s, u"accepted"_s}});
        // Stays null when neither has asked the other. The loop runs on without a break because
        // new requests are appended: after a declined request and a newer pending one, the answer
        // is pending.
        QJsonValue status;
        for (const auto &request : std::as_const(requests)) {
            const auto from = request.value(u"from_user_id"_s).toString();
            const auto to = request.value(u"to_user_id"_s).toString();
            if ((from == who->userId && to == other) || (from == other && to == who->userId))
                status = request.value(u"status"_s);
        }
        return Response::json(QJsonObject{{u"status"_s, status}});
    });

    http.route("GET", u"/friends"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        QJsonArray list;
        // The ids come from a QSet, so the order of the list is unspecified and may differ between
        // runs.
        for (const auto &id : friends.value(who->userId))
            list.append(friendJson(id));
        return Response::json(QJsonObject{{u"friends"_s, list}, {u"count"_s, list.size()}});
    });

    http.route("GET", u"/friend-requests"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        QJsonArray received;
        QJsonArray sent;
        for (const auto &request : std::as_const(requests)) {
            if (request.value(u"status"_s) != u"pending"_s)
                continue;
            // The send route refuses requests to oneself, so one made there fits at most one of
            // the two lists.
            if (request.value(u"to_user_id"_s).toString() == who->userId)
                received.append(request);
            else if (request.value(u"from_user_id"_s).toString() == who->userId)
                sent.append(request);
        }
        return Response::json(QJsonObject{{u"received"_s, received}, {u"sent"_s, sent}});
    });

    // Accept and decline belong to the recipient, cancel to the sender; each
    // answers with the request as it now stands.
    for (const auto &verb : {u"accept"_s, u"decline"_s, u"cancel"_s}) {
        // The verb is captured by value because the handler runs long after this loop and its
        // temporary list are gone.
        http.route("POST", u"/friend-request/%1/{requestId}"_s.arg(verb), [this, verb](const Request &r) {
            Response rejection;
            const auto who = _backend.authorizeOwn(r, &rejection);
            if (!who)
                return rejection;
            for (auto &request : requests) {
                if (request.value(u"request_id"_s).toString() != r.params.value(u"requestId"_s))
                    continue;
                // Ownership is checked before the status, so an outsider gets 403 whether or not
                // the request is still open.
                const auto owner = request.value(verb == u"cancel"_s ? u"from_user_id"_s : u"to_user_id"_s).toString();
                if (owner != who->userId)
                    return Response::error(403, u"This request is not yours to %1"_s.arg(verb));
                // Pending is the one state that can be left through these routes. A second accept
                // therefore gets 409 and does not overwrite responded_at.
                if (request.value(u"status"_s) != u"pending"_s)
                    return Response::error(409, u"This request was already answered"_s);
                // A cancelled request reads as declined: the status has no word of its own for it.
                request.insert(u"status"_s, verb == u"accept"_s ? u"accepted"_s : u"declined"_s);
                request.insert(u"responded_at"_s, isoUtc(Clock::instance().nowMs()));
                if (verb == u"accept"_s)
                    makeFriends(request.value(u"from_user_id"_s).toString(), request.value(u"to_user_id"_s).toString());
                return Response::json(request);
            }
            return Response::error(404, u"Friend request not found"_s);
        });
    }

    // Either friend may end the friendship without the other's consent. The requests between them
    // stay in the list.
    http.route("DELETE", u"/friends/{userId}"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto other = r.params.value(u"userId"_s);
        if (!friends.value(who->userId).contains(other))
            return Response::error(404, u"Not friends"_s);
        // Both directions have to go, since makeFriends() stores the pair twice; removing one side
        // would leave the other person still listing a friend.
        friends[who->userId].remove(other);
        friends[other].remove(who->userId);
        return Response::json(QJsonObject{{u"success"_s, true}});
    });
}

// Uses the partner's constants and not nameOf(), so the name is filled in even without a users
// area. Call it once: the id is fixed, and the answering routes act on the first request with a
// matching id.
void FriendsArea::seedRequestFromSam()
{
    const auto now = Clock::instance().nowMs();
    requests.append(QJsonObject{{u"request_id"_s, u"seed-request-sam"_s},
                                {u"from_user_id"_s, VideoMatchmakingArea::kScriptedPartnerId},
                                {u"from_user_name"_s, VideoMatchmakingArea::kScriptedPartnerName},
                                {u"from_user_avatar"_s, QJsonValue()},
                                {u"to_user_id"_s, _backend.demo().userId},
                                {u"to_user_name"_s, _backend.demo().firstName + u' ' + _backend.demo().lastName},
                                {u"to_user_avatar"_s, QJsonValue()},
                                {u"status"_s, u"pending"_s},
                                {u"message"_s, u"Great chatting with you!"_s},
                                {u"created_at"_s, isoUtc(now)},
                                {u"expires_at"_s, isoUtc(now + kRequestLifetimeMs)},
                                {u"responded_at"_s, QJsonValue()}});
}

// Builds the object without storing it or checking for blocks, duplicates or the limit; the caller
// appends it to `requests`. An id the users area does not know gets an empty name and a null
// avatar.
QJsonObject FriendsArea::pendingRequest(const QString &id, const QString &from, const QString &to) const
{
    const auto now = Clock::instance().nowMs();
    return QJsonObject{{u"request_id"_s, id},
                       {u"from_user_id"_s, from},
                       {u"from_user_name"_s, nameOf(from)},
                       {u"from_user_avatar"_s, friendJson(from).value(u"avatar_url"_s)},
                       {u"to_user_id"_s, to},
                       {u"to_user_name"_s, nameOf(to)},
                       {u"to_user_avatar"_s, friendJson(to).value(u"avatar_url"_s)},
                       {u"status"_s, u"pending"_s},
                       {u"message"_s, QJsonValue()},
                       {u"created_at"_s, isoUtc(now)},
                       {u"expires_at"_s, isoUtc(now + kRequestLifetimeMs)},
                       {u"responded_at"_s, QJsonValue()}};
}

// Both ids are fixed, so one call is enough. Rex's request is appended directly, which lets it
// stand beside the block set below.
void FriendsArea::seedRequestsBothWays()
{
    const auto me = _backend.demo().userId;
    const QString priya = QLatin1StringView(kPriyaId);
    const QString rex = QLatin1StringView(kRexId);
    requests.append(pendingRequest(u"seed-request-to-priya"_s, me, priya));
    requests.append(pendingRequest(u"seed-request-from-rex"_s, rex, me));
    // The block is filed under the person who blocks, here the demo account. Without a users area
    // the requests are still added, but no block is.
    if (auto *users = _backend.area<UsersArea>())
        users->blocked[me].insert(rex);
}

// Stores the friendship under both ids so that either side can be looked up directly. The sets
// make a repeated call harmless, and the order of the arguments does not matter.
void FriendsArea::makeFriends(const QString &a, const QString &b)
{
    friends[a].insert(b);
    friends[b].insert(a);
}

// trimmed() drops the joining space when one of the names is missing, and leaves an empty string
// for an unknown person.
QString FriendsArea::nameOf(const QString &userId) const
{
    const auto json = friendJson(userId);
    return (json.value(u"first_name"_s).toString() + u' ' + json.value(u"last_name"_s).toString()).trimmed();
}

QJsonObject FriendsArea::friendJson(const QString &userId) const
{
    // Starts with blanks and nulls so that clients find the same keys for an unknown id as for a
    // known one.
    QJsonObject out{{u"user_id"_s, userId},
                    {u"first_name"_s, u""_s},
                    {u"last_name"_s, u""_s},
                    {u"avatar_url"_s, QJsonValue()},
                    {u"created_at"_s, QJsonValue()}};
    if (const auto *users = _backend.area<UsersArea>()) {
        if (const auto it = users->people.constFind(userId); it != users->people.cend()) {
            out.insert(u"first_name"_s, it->firstName);
            out.insert(u"last_name"_s, it->lastName);
            // A missing picture is sent as null, not as an empty address.
            out.insert(u"avatar_url"_s, it->avatarUrl.isEmpty() ? QJsonValue() : QJsonValue(it->avatarUrl));
        }
    }
    return out;
}

} // namespace tovana::standin
