/*
 * Pairs people who search for a video call and answers the requests that follow a match: status,
 * accept or decline, preview and peep. A join puts a searcher into queue, and runMatching() moves
 * compatible searchers from there into matches; it runs on a join, an unscripted status request or
 * a direct call, so elapsed time takes effect only then. A decline goes through dissolve(), which
 * sends the remaining people back to the queue or, for a party, files the match under
 * failedPartyMatches. Scripted answers are taken after authorization and bypass the engine for
 * that request.
 */
#include "routes_video_matchmaking.h"

#include "record_values.h"

#include "routes_users.h"
#include "routes_video_rooms.h"

#include "platform/clock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {

QString text(const QJsonObject &filters, const QString &key)
{
    return filters.value(key).toString();
}

// The first interest stands for the whole search: ["prayer", "bible_study"] gives "prayer", so the
// second entry does not make it a group search. Missing or empty interests give an empty intent,
// which compatible() does not hold against anyone.
QString intentOf(const QJsonObject &filters)
{
    const auto interests = filters.value(u"interests"_s).toArray();
    return interests.isEmpty() ? QString() : interests.first().toString();
}

// A first interest of "bible_study" makes a group search even when match_mode is absent. Joining,
// pairing and the scripted partner go by this one test, so they agree on what a group is.
bool isGroup(const QJsonObject &filters)
{
    return text(filters, u"match_mode"_s) == u"group"_s || intentOf(filters) == u"bible_study"_s;
}

// One person's preference accepts the other's own value; an unset one accepts anyone.
bool accepts(const QString &preference, const QString &value)
{
    // An unknown value passes as well: a preference of "female" accepts someone whose gender was
    // not sent. Two given values must be the same text, capitals included.
    return preference.isEmpty() || value.isEmpty() || preference == value;
}

} // namespace

// The preview path also fits the rooms area's GET /video/room/{roomId} route; that handler passes
// on the name matchPreviewStatus, which leaves the request to the one registered here.
VideoMatchmakingArea::VideoMatchmakingArea(StandinBackend &backend)
    : _backend(backend)
{
    auto &http = _backend.http();
    http.route("POST", u"/video/matchmaking/join"_s, [this](const Request &r) { return join(r); });
    http.route("GET", u"/video/matchmaking/status"_s, [this](const Request &r) { return status(r); });
    http.route("DELETE", u"/video/matchmaking/leave"_s, [this](const Request &r) { return leave(r); });
    http.route("POST", u"/video/matchmaking/respond"_s, [this](const Request &r) { return respond(r); });
    http.route("GET", u"/video/room/matchPreviewStatus"_s, [this](const Request &r) { return preview(r); });
    http.route("POST", u"/video/room/peepSubscribe"_s, [this](const Request &r) { return peep(r); });
}

void VideoMatchmakingArea::scriptStatus(const QString &userId, const QJsonObject &status, int httpStatus)
{
    _statusScripts[userId].append({httpStatus, status});
}

void VideoMatchmakingArea::scriptRespond(const QString &userId, int httpStatus, const QJsonObject &body)
{
    _respondScripts[userId].append({httpStatus, body});
}

void VideoMatchmakingArea::scriptPreview(const QString &userId, int httpStatus, const QJsonObject &body)
{
    _previewScripts[userId].append({httpStatus, body});
}

void VideoMatchmakingArea::scriptPeep(const QString &userId, int httpStatus, const QJsonObject &body)
{
    _peepScripts[userId].append({httpStatus, body});
}

// Removes and returns the person's oldest scripted answer, or nothing once their list is used up,
// and the caller then falls through to the engine. Using find() keeps people without a script from
// gaining an empty list.
std::optional<VideoMatchmakingArea::Scripted> VideoMatchmakingArea::takeScript(QHash<QString, QList<Scripted>> &scripts,
                                                                               const QString &userId)
{
    auto it = scripts.find(userId);
    if (it == scripts.end() || it->isEmpty())
        return std::nullopt;
    return it->takeFirst();
}

Response VideoMatchmakingArea::join(const Request &r)
{
    Response rejection;
    const auto who = _backend.authorizeOwn(r, &rejection);
    if (!who)
        return rejection;
    const auto body = r.jsonBody();
    if (!isTextList(body.value(u"interests"_s)))
        return Response::error(400, u"interests must be a list of texts"_s);
    // Recorded before the refusals below, so joinBodies also shows joins that end in 403 or 409.
    // The authorized id overwrites any user_id in the body, because dissolve() finds a person's
    // filters by it.
    auto recorded = body;
    recorded.insert(u"user_id"_s, who->userId);
    joinBodies.append(recorded);

    if (restricted.contains(who->userId))
        return Response::json(QJsonObject{{u"error"_s, u"account_restricted"_s}}, 403);
    if (soloUnavailable.contains(who->userId) && !isGroup(body))
        return Response::json(QJsonObject{{u"error"_s, u"solo_matching_unavailable"_s}}, 403);

    const bool force = body.value(u"force"_s).toBool();
    auto *match = matchOf(who->userId);
    // A match both sides accepted is a call under way: it no longer holds
    // the person in the queue.
    const bool confirmed = match && match->responses.size() == match->userIds.size();
    // Still searching means queued, or in a match somebody has yet to accept. Without force such a
    // join gets 409 and changes neither queue nor matches; with force it replaces the old search.
    const bool searching = queue.contains(who->userId) || (match && !confirmed);
    if (searching && !force)
        return Response::json(QJsonObject{{u"error"_s, u"already_in_queue"_s}}, 409);
    // The old match has to go before the new search starts, or statusFor() would keep reporting it
    // ahead of the queue entry. An open one is dissolved, so that the partner returns to the queue
    // and learns of the skip.
    if (match && confirmed)
        matches.remove(match->roomId);
    else if (match)
        dissolve(match->roomId, who->userId);

    Searcher searcher;
    searcher.userId = who->userId;
    searcher.queueSessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    searcher.filters = body;
    searcher.joinedAtMs = Clock::instance().nowMs();
    queue.insert(who->userId, searcher);
    reasonByUser.remove(who->userId);
    timedOut.remove(who->userId);
    // Matching runs before the answer is built, so a join comes back as MATCHED at once when a
    // compatible person is already waiting.
    runMatching();
    return Response::json(statusFor(who->userId));
}

Response VideoMatchmakingArea::status(const Request &r)
{
    Response rejection;
    const auto who = _backend.authorize(r, &rejection);
    if (!who)
        return rejection;
    // A scripted answer leaves the engine alone: this request pairs nobody, times nobody out and
    // does not use up a one-time notice.
    if (const auto scripted = takeScript(_statusScripts, who->userId))
        return Response::json(scripted->body, scripted->status);
    runMatching();
    return Response::json(statusFor(who->userId));
}

Response VideoMatchmakingArea::leave(const Request &r)
{
    Response rejection;
    const auto who = _backend.authorize(r, &rejection);
    if (!who)
        return rejection;
    const auto body = r.jsonBody();
    if (!body.value(u"reason"_s).isString())
        return Response::error(400, u"reason is required"_s);
    auto recorded = body;
    recorded.insert(u"user_id"_s, who->userId);
    leaveBodies.append(recorded);

    // A leave for an older queue entry must not end a newer search.
    const auto session = body.value(u"queue_session_id"_s);
    // The ids are compared while a queue entry exists. After a forced second join, a late leave
    // with the first id gets left: false and the new search goes on; without a queue entry the id
    // is not looked at.
    const auto current = queue.constFind(who->userId);
    if (session.isString() && current != queue.cend() && current->queueSessionId != session.toString())
        return Response::json(QJsonObject{{u"left"_s, false}});
    queue.remove(who->userId);
    // An open match ends with the leave and its other people search again. One that everyone
    // accepted stays in matches, as the call is under way.
    if (auto *match = matchOf(who->userId)) {
        if (match->responses.size() < match->userIds.size())
            dissolve(match->roomId, who->userId);
    }
    reasonByUser.insert(who->userId, u"cancelled"_s);
    return Response::json(QJsonObject{{u"left"_s, true}});
}

Response VideoMatchmakingArea::respond(const Request &r)
{
    Response rejection;
    const auto who = _backend.authorize(r, &rejection);
    if (!who)
        return rejection;
    if (const auto scripted = takeScript(_respondScripts, who->userId))
        return Response::json(scripted->body, scripted->status);
    const auto body = r.jsonBody();
    const auto roomId = body.value(u"room_id"_s).toString();
    const auto answer = body.value(u"response"_s).toString();
    if (answer != u"accept"_s && answer != u"decline"_s)
        return Response::error(400, u"response must be accept or decline"_s);
    // Looked up first, since dissolve() has moved a failed party match out of matches and the
    // lookup below would answer match_not_found. A late accept is told match_failed, a late
    // decline declined; neither is written into the stored match.
    if (const auto failed = failedPartyMatches.constFind(roomId);
        failed != failedPartyMatches.cend() && failed->userIds.contains(who->userId)) {
        return Response::json(QJsonObject{{u"status"_s, answer == u"decline"_s ? u"declined"_s : u"match_failed"_s},
                                          {u"room_id"_s, roomId}});
    }
    auto it = matches.find(roomId);
    if (it == matches.end() || !it->userIds.contains(who->userId))
        return Response::json(QJsonObject{{u"reason_code"_s, u"match_not_found"_s}}, 409);
    if (answer == u"decline"_s) {
        dissolve(roomId, who->userId);
        reasonByUser.insert(who->userId, u"cancelled"_s);
        return Response::json(QJsonObject{{u"status"_s, u"declined"_s}, {u"room_id"_s, roomId}});
    }
    // Stored by user id, so accepting twice counts once. With the scripted partner the map already
    // holds one of two answers, and the person's accept makes it both_accepted. Between two real
    // people the first accept gives accepted_count 1 and waiting_for_partner.
    it->responses.insert(who->userId, answer);
    const bool all = it->responses.size() == it->userIds.size();
    const auto done = it->groupMode ? u"all_accepted"_s : u"both_accepted"_s;
    return Response::json(QJsonObject{{u"status"_s, all ? done : u"waiting_for_partner"_s},
                                      {u"room_id"_s, roomId},
                                      {u"accepted_count"_s, it->responses.size()},
                                      {u"total_participants"_s, it->userIds.size()}});
}

Response VideoMatchmakingArea::preview(const Request &r)
{
    Response rejection;
    const auto who = _backend.authorize(r, &rejection);
    if (!who)
        return rejection;
    if (const auto scripted = takeScript(_previewScripts, who->userId))
        return Response::json(scripted->body, scripted->status);
    const auto roomId = r.query.queryItemValue(u"room_id"_s, QUrl::FullyDecoded);
    const Match *match = nullptr;
    bool failed = false;
    // The pointer leads into the map itself, so nothing may be inserted into or removed from it
    // until the answer is built.
    if (const auto live = matches.constFind(roomId); live != matches.cend()) {
        match = &*live;
    } else if (const auto off = failedPartyMatches.constFind(roomId); off != failedPartyMatches.cend()) {
        match = &*off;
        failed = true;
    }
    if (!match || !match->userIds.contains(who->userId))
        return Response::error(404, u"Match not found"_s);
    // True until another person is found who has not accepted. In a match of three where one of
    // the other two has accepted, the missing one turns it false; the caller's own answer plays no
    // part. A failed match starts false and stays so.
    bool partnerAccepted = !failed;
    int accepted = 0;
    QJsonArray members;
    for (const auto &userId : match->userIds) {
        const auto said = match->responses.value(userId);
        accepted += said == u"accept"_s ? 1 : 0;
        if (userId != who->userId && said != u"accept"_s)
            partnerAccepted = false;
        auto member = person(userId);
        member.insert(u"accepted"_s, said == u"accept"_s);
        member.insert(u"declined"_s, said == u"decline"_s);
        member.insert(u"is_current_user"_s, userId == who->userId);
        members.append(member);
    }
    QJsonObject answer{{u"partner_accepted"_s, partnerAccepted},
                       {u"partner_declined"_s, failed},
                       {u"partner_peeped"_s, false},
                       {u"group_members"_s, members},
                       {u"accepted_count"_s, accepted},
                       {u"total_participants"_s, match->userIds.size()}};
    if (failed)
        answer.insert(u"status"_s, u"match_failed"_s);
    return Response::json(answer);
}

Response VideoMatchmakingArea::peep(const Request &r)
{
    Response rejection;
    const auto who = _backend.authorize(r, &rejection);
    if (!who)
        return rejection;
    if (const auto scripted = takeScript(_peepScripts, who->userId))
        return Response::json(scripted->body, scripted->status);
    const auto roomId = r.jsonBody().value(u"room_id"_s).toString();
    const auto it = matches.constFind(roomId);
    if (it == matches.cend() || !it->userIds.contains(who->userId))
        return Response::error(404, u"Match not found"_s);
    // Checked before credentials are asked for, and the count rises only after they were obtained,
    // so a failed peep costs nothing. With dailyPeeps 3 the first peep reports 2 remaining, the
    // third 0, and the fourth gets the 429.
    if (peepsUsed.value(who->userId) >= dailyPeeps)
        return Response::json(QJsonObject{{u"reason_code"_s, u"daily_peep_limit_reached"_s}, {u"retryable"_s, false}},
                              429);
    // The peep watches the room's meeting receive-only, as the person's own
    // attendee: the join that follows the match reuses it.
    auto *rooms = _backend.area<VideoRoomsArea>();
    const auto credentials = rooms ? rooms->attendeeCredentials(roomId, who->userId) : std::nullopt;
    if (!credentials)
        return Response::error(404, u"Match not found"_s);
    ++peepsUsed[who->userId];
    return Response::json(QJsonObject{{u"status"_s, u"subscribed"_s},
                                      {u"peeps_remaining_today"_s, dailyPeeps - peepsUsed.value(who->userId)},
                                      {u"chime_credentials"_s, *credentials}});
}

VideoMatchmakingArea::Match *VideoMatchmakingArea::matchOf(const QString &userId)
{
    for (auto it = matches.begin(); it != matches.end(); ++it) {
        if (!it->forParty && it->userIds.contains(userId))
            return &it.value();
    }
    return nullptr;
}

// Both sides must agree on group or solo, then on intent, gender in both directions and language.
// An empty intent is no obstacle: a search with match_mode "group" and no interests fits one for
// "bible_study", as both count as groups.
bool VideoMatchmakingArea::compatible(const Searcher &a, const Searcher &b) const
{
    const auto &fa = a.filters;
    const auto &fb = b.filters;
    if (isGroup(fa) != isGroup(fb))
        return false;
    const auto intentA = intentOf(fa);
    const auto intentB = intentOf(fb);
    if (!intentA.isEmpty() && !intentB.isEmpty() && intentA != intentB)
        return false;
    if (!accepts(text(fa, u"gender_preference"_s), text(fb, u"user_gender"_s))
        || !accepts(text(fb, u"gender_preference"_s), text(fa, u"user_gender"_s)))
        return false;
    // One call covers both directions, because the same field is compared on each side and
    // accepts() gives the same result with its arguments swapped.
    return accepts(text(fa, u"preferred_language"_s), text(fb, u"preferred_language"_s));
}

// Works on a copy of the queue, since pair() and the timeout remove entries from the real one. The
// first pass is greedy: the longest waiting person takes the earliest compatible partner after
// them. The second goes through those left over and brings in the scripted partner or ends the
// search.
void VideoMatchmakingArea::runMatching()
{
    const auto now = Clock::instance().nowMs();
    // Earliest searchers first, so whoever waited longest is served first.
    QList<Searcher> waiting = queue.values();
    std::sort(waiting.begin(), waiting.end(),
              [](const Searcher &a, const Searcher &b) { return a.joinedAtMs < b.joinedAtMs; });
    QSet<QString> taken;
    for (int i = 0; i < waiting.size(); ++i) {
        if (taken.contains(waiting[i].userId))
            continue;
        for (int j = i + 1; j < waiting.size(); ++j) {
            if (!taken.contains(waiting[j].userId) && compatible(waiting[i], waiting[j])) {
                taken.insert(waiting[i].userId);
                taken.insert(waiting[j].userId);
                pair({waiting[i].userId, waiting[j].userId}, isGroup(waiting[i].filters));
                break;
            }
        }
    }
    for (const auto &searcher : std::as_const(waiting)) {
        if (taken.contains(searcher.userId))
            continue;
        const auto waited = now - searcher.joinedAtMs;
        // The partner is tried before the timeout: with the defaults a lone solo search is paired
        // at the first run after 5 seconds, and the 5 minute limit matters for group searches or
        // when scriptedPartnerAfterMs is negative.
        if (scriptedPartnerAfterMs >= 0 && waited >= scriptedPartnerAfterMs && !isGroup(searcher.filters)) {
            pair({searcher.userId, kScriptedPartnerId}, false);
        } else if (waited >= searchTimeoutMs) {
            queue.remove(searcher.userId);
            timedOut.insert(searcher.userId);
        }
    }
}

void VideoMatchmakingArea::pair(const QStringList &userIds, bool groupMode)
{
    // The room comes first because its id becomes the match's key, so one id names the match here
    // and the room in the rooms area. Without that area a random id is used.
    auto *rooms = _backend.area<VideoRoomsArea>();
    Match match;
    match.roomId = rooms ? rooms->createRoom(groupMode ? u"group"_s : u"1on1"_s, userIds)
                         : u"room-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    match.userIds = userIds;
    match.groupMode = groupMode;
    for (const auto &userId : userIds) {
        // The session id must be read before the entry is removed. The match keeps it for the
        // matched status and for dissolve(), which gives it back to a person who returns to the
        // queue.
        match.queueSessionIds.insert(userId, queue.value(userId).queueSessionId);
        queue.remove(userId);
    }
    // The scripted partner says yes at once.
    if (userIds.contains(kScriptedPartnerId))
        match.responses.insert(kScriptedPartnerId, u"accept"_s);
    matches.insert(match.roomId, match);
}

void VideoMatchmakingArea::dissolve(const QString &roomId, const QString &decliningUser)
{
    // Taking the match out ends the validity of any pointer or reference the caller holds into
    // that entry. An unknown room id yields an empty match with nobody to send back, so the call
    // then does nothing.
    auto match = matches.take(roomId);
    if (match.forParty) {
        // The party's members were never in the queue: their group is off,
        // and each learns it from their next answer about the room.
        match.responses.insert(decliningUser, u"decline"_s);
        failedPartyMatches.insert(roomId, match);
        return;
    }
    // The others go back to searching, told once that the partner skipped.
    for (const auto &userId : match.userIds) {
        if (userId == decliningUser || userId == kScriptedPartnerId)
            continue;
        Searcher searcher;
        searcher.userId = userId;
        // The old session id is kept, so a leave that carries it still applies. The waiting time
        // starts anew: the scripted partner and the timeout count from this moment, and the person
        // queues behind those already waiting.
        searcher.queueSessionId = match.queueSessionIds.value(userId);
        searcher.joinedAtMs = Clock::instance().nowMs();
        searcher.partnerDeclined = true;
        // There is no break, so the latest recorded join of this person supplies the filters.
        for (const auto &body : std::as_const(joinBodies)) {
            if (body.value(u"user_id"_s).toString() == userId)
                searcher.filters = body;
        }
        queue.insert(userId, searcher);
    }
}

// The first state that applies wins: match, queue entry, timeout, then the reason for the last
// exit. Asking can change state, because the skip notice and the timeout are each told once, so
// call it once per answer.
QJsonObject VideoMatchmakingArea::statusFor(const QString &userId)
{
    if (const auto *match = matchOf(userId))
        return matchedStatus(*match, userId);
    auto it = queue.find(userId);
    if (it != queue.end()) {
        auto status = searchingStatus(*it);
        it->partnerDeclined = false;
        return status;
    }
    // remove() reports whether the id was there, which tests and clears in one step: the first
    // status after a timeout says TIMEOUT, the next NOT_IN_QUEUE.
    if (timedOut.remove(userId))
        return {{u"status"_s, u"TIMEOUT"_s}};
    const auto reason = reasonByUser.value(userId);
    return {{u"status"_s, u"NOT_IN_QUEUE"_s}, {u"reason_code"_s, reason.isEmpty() ? QJsonValue() : reason}};
}

QJsonObject VideoMatchmakingArea::searchingStatus(const Searcher &searcher) const
{
    QList<qint64> joined;
    int sameIntent = 0;
    for (const auto &other : queue) {
        joined.append(other.joinedAtMs);
        if (intentOf(other.filters) == intentOf(searcher.filters))
            ++sameIntent;
    }
    std::sort(joined.begin(), joined.end());
    // Position is the first place in the sorted join times that holds this searcher's time, plus
    // one. With times 1000, 2000 and 2000 the first person is at 1 and both others at 2.
    const auto position = joined.indexOf(searcher.joinedAtMs) + 1;
    const auto now = Clock::instance().nowMs();
    QJsonObject status{{u"status"_s, u"SEARCHING"_s},
                       {u"queue_position"_s, position},
                       {u"estimated_wait_seconds"_s, 5},
                       {u"queue_size"_s, queue.size()},
                       {u"joined_at"_s, isoUtc(searcher.joinedAtMs)},
                       {u"interests"_s, searcher.filters.value(u"interests"_s)},
                       {u"total_chatting"_s, matches.size() * 2},
                       {u"total_searching"_s, queue.size()},
                       {u"queue_searching"_s, sameIntent},
                       {u"has_wait_data"_s, true},
                       {u"wait_estimate"_s, QJsonObject{{u"p50_seconds"_s, 5},
                                                        {u"p75_seconds"_s, 12},
                                                        {u"estimate_source"_s, u"recent_matches"_s},
                                                        {u"confidence"_s, u"medium"_s},
                                                        {u"stats_as_of"_s, isoUtc(now)},
                                                        {u"version"_s, u"1"_s}}},
                       {u"queue_session_id"_s, searcher.queueSessionId},
                       {u"peeps_remaining_today"_s, dailyPeeps - peepsUsed.value(searcher.userId)},
                       {u"group_mode"_s, isGroup(searcher.filters)}};
    if (searcher.partnerDeclined)
        status.insert(u"confirmation_status"_s, u"partner_declined"_s);
    return status;
}

QJsonObject VideoMatchmakingArea::matchedStatus(const Match &match, const QString &userId) const
{
    QString partnerId;
    for (const auto &other : match.userIds) {
        if (other != userId) {
            partnerId = other;
            break;
        }
    }
    const auto partner = person(partnerId);
    const bool all = match.responses.size() == match.userIds.size();
    // With the scripted partner one of two answers is in from the start and it is not the
    // person's, so they begin at pending and their accept leads straight to both_accepted.
    // waiting_for_partner appears when they accept before a real partner does.
    const auto confirmation = all                                ? u"both_accepted"_s
                              : match.responses.contains(userId) ? u"waiting_for_partner"_s
                                                                 : u"pending"_s;
    return {{u"status"_s, u"MATCHED"_s},
            {u"room_id"_s, match.roomId},
            {u"partner_name"_s, partner.value(u"name"_s)},
            {u"partner_age"_s, partnerId == kScriptedPartnerId ? QJsonValue(29) : QJsonValue()},
            {u"partner_location"_s, partnerId == kScriptedPartnerId ? QJsonValue(u"Austin, TX"_s) : QJsonValue()},
            {u"partner_image_url"_s, partner.value(u"image_url"_s)},
            {u"partner_user_id"_s, partnerId},
            {u"partner_is_verified"_s, false},
            {u"confirmation_status"_s, confirmation},
            {u"queue_session_id"_s, match.queueSessionIds.value(userId)},
            {u"group_mode"_s, match.groupMode}};
}

QJsonObject VideoMatchmakingArea::person(const QString &userId) const
{
    QJsonObject out{{u"user_id"_s, userId}, {u"name"_s, kScriptedPartnerName}, {u"image_url"_s, QJsonValue()}};
    if (userId == kScriptedPartnerId)
        return out;
    if (const auto *users = _backend.area<UsersArea>()) {
        if (const auto it = users->people.constFind(userId); it != users->people.cend()) {
            out.insert(u"name"_s, it->firstName);
            out.insert(u"image_url"_s, it->avatarUrl.isEmpty() ? QJsonValue() : QJsonValue(it->avatarUrl));
            return out;
        }
    }
    out.insert(u"name"_s, u"Someone"_s);
    return out;
}

} // namespace tovana::standin
