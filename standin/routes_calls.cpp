#include "routes_calls.h"

#include "record_values.h"
#include "routes_direct_messages.h"
#include "routes_friends.h"
#include "routes_users.h"
#include "routes_video_matchmaking.h"
#include "routes_video_rooms.h"

#include "platform/clock.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStandinCalls, "tovana.standin.calls")

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
const auto kRinging = u"ringing"_s;
} // namespace

CallsArea::CallsArea(StandinBackend &backend)
    : _backend(backend)
{
    auto &http = _backend.http();

    http.route("POST", u"/call/initiate"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const auto calleeId = body.value(u"callee_user_id"_s).toString();
        const auto callType = body.value(u"call_type"_s).toString();
        if (callType != u"video"_s && callType != u"audio"_s)
            return Response::error(400, u"call_type must be \"video\" or \"audio\""_s);
        if (calleeId.isEmpty() || calleeId == who->userId)
            return Response::error(400, u"callee_user_id must name someone else"_s);
        auto *users = _backend.area<UsersArea>();
        if (users && !users->find(calleeId))
            return Response::error(404, u"User not found"_s);
        if (users && users->blockedBetween(who->userId, calleeId))
            return Response::error(403, u"You can't call this user"_s);
        // A stranger's ring would otherwise be anyone's to send.
        if (!mayRing(who->userId, calleeId))
            return Response::error(403, u"You can only call people who have written to you or are your friends"_s);
        const auto now = Clock::instance().nowMs();
        auto &started = _recentCalls[who->userId];
        started.removeIf([now](qint64 at) { return at <= now - kCallWindowMs; });
        if (started.size() >= kCallsPerWindow)
            return Response::error(429, u"Too many calls. Please try again later."_s);
        started.append(now);
        const auto callId = ring(who->userId, calleeId, callType);
        return Response::json(QJsonObject{{u"call_id"_s, callId}, {u"status"_s, kRinging}}, 201);
    });

    http.route("GET", u"/call/status/{callId}"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto it = calls.find(r.params.value(u"callId"_s));
        if (it == calls.end())
            return Response::error(404, u"Call not found"_s);
        if (who->userId != it->callerId && who->userId != it->calleeId)
            return Response::error(403, u"Not your call"_s);
        ++statusReads[it->callId];
        if (statusFailure)
            return Response::error(statusFailure, u"Status unavailable"_s);
        QJsonObject reply{{u"call_id"_s, it->callId},
                          {u"status"_s, it->status},
                          {u"room_id"_s, QJsonValue::Null},
                          {u"chime_credentials"_s, QJsonValue::Null}};
        if (it->status == u"answered"_s && !answerWithoutRoom) {
            reply.insert(u"room_id"_s, it->roomId);
            reply.insert(u"chime_credentials"_s, _credentialsFor(*it, who->userId));
        }
        return Response::json(reply);
    });

    // answer, decline and cancel: who may, and what becomes of a ringing call.
    const auto change = [this](const Request &r, bool byCallee, const std::function<Response(Call &)> &act) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto it = calls.find(r.jsonBody().value(u"call_id"_s).toString());
        if (it == calls.end())
            return Response::error(404, u"Call not found"_s);
        if (who->userId != (byCallee ? it->calleeId : it->callerId))
            return Response::error(403, u"Not your call to change"_s);
        if (it->status != kRinging)
            return Response::error(409, u"The call is "_s + it->status);
        return act(*it);
    };
    http.route("POST", u"/call/answer"_s, [this, change](const Request &r) {
        return change(r, true, [this](Call &call) {
            _answer(call);
            return Response::json(QJsonObject{{u"call_id"_s, call.callId},
                                              {u"room_id"_s, call.roomId},
                                              {u"chime_credentials"_s, _credentialsFor(call, call.calleeId)}});
        });
    });
    http.route("POST", u"/call/decline"_s, [this, change](const Request &r) {
        return change(r, true, [this](Call &call) {
            declines.append(call.callId);
            _finish(call, u"declined"_s);
            return Response::json(QJsonObject{{u"call_id"_s, call.callId}, {u"status"_s, call.status}});
        });
    });
    http.route("POST", u"/call/cancel"_s, [this, change](const Request &r) {
        return change(r, false, [this](Call &call) {
            cancels.append(call.callId);
            _finish(call, u"cancelled"_s);
            return Response::json(QJsonObject{{u"call_id"_s, call.callId}, {u"status"_s, call.status}});
        });
    });
}

QString CallsArea::ring(const QString &callerId, const QString &calleeId, const QString &callType)
{
    Call call;
    call.callId = newId();
    call.callerId = callerId;
    call.calleeId = calleeId;
    call.callType = callType;
    call.createdAtMs = Clock::instance().nowMs();
    calls.insert(call.callId, call);
    qCInfo(lcStandinCalls).noquote() << u"calls: %1 call %2 from %3 to %4"_s.arg(callType, call.callId, callerId,
                                                                                 calleeId);
    _push(calleeId, u"incoming"_s, call);
    const auto callId = call.callId;
    Clock::instance().singleShot(ringTimeoutMs, &_backend, [this, callId] {
        if (auto it = calls.find(callId); it != calls.end() && it->status == kRinging)
            _finish(*it, u"timed_out"_s);
    });
    if (calleeId == VideoMatchmakingArea::kScriptedPartnerId)
        _samTakes(callId);
    return callId;
}

bool CallsArea::mayRing(const QString &callerId, const QString &calleeId) const
{
    if (const auto *friends = _backend.area<FriendsArea>();
        friends && friends->friends.value(callerId).contains(calleeId))
        return true;
    if (const auto *rooms = _backend.area<VideoRoomsArea>()) {
        for (const auto &room : rooms->rooms) {
            if (room.roomType == u"1on1"_s && room.participants.contains(callerId)
                && room.participants.contains(calleeId))
                return true;
        }
    }
    const auto *messages = _backend.area<DirectMessagesArea>();
    if (!messages)
        return true;
    for (const auto &channel : messages->channels) {
        if (!channel.participants.contains(callerId) || !channel.participants.contains(calleeId))
            continue;
        for (const auto &message : channel.messages) {
            if (message.value(u"sender_id"_s).toString() == calleeId)
                return true;
        }
    }
    return false;
}

const CallsArea::Call *CallsArea::call(const QString &callId) const
{
    const auto it = calls.constFind(callId);
    return it == calls.cend() ? nullptr : &*it;
}

void CallsArea::samCalls(const QString &calleeId, const QString &callType)
{
    Clock::instance().singleShot(kSamCallDelayMs, &_backend, [this, calleeId, callType] {
        ring(VideoMatchmakingArea::kScriptedPartnerId, calleeId, callType);
    });
}

void CallsArea::_samTakes(const QString &callId)
{
    auto reply = samReply;
    if (reply == SamReply::Alternate) {
        reply = _samAnswersNext ? SamReply::Answer : SamReply::Decline;
        _samAnswersNext = !_samAnswersNext;
    }
    if (reply == SamReply::Ignore)
        return;
    Clock::instance().singleShot(kSamReplyDelayMs, &_backend, [this, callId, reply] {
        auto it = calls.find(callId);
        if (it == calls.end() || it->status != kRinging)
            return;
        if (reply == SamReply::Answer) {
            _answer(*it);
        } else {
            declines.append(callId);
            _finish(*it, u"declined"_s);
        }
    });
}

void CallsArea::_answer(Call &call)
{
    auto *rooms = _backend.area<VideoRoomsArea>();
    if (rooms)
        call.roomId = rooms->createRoom(u"1on1"_s, {call.callerId, call.calleeId});
    call.status = u"answered"_s;
    qCInfo(lcStandinCalls).noquote() << u"calls: call %1 answered in room %2"_s.arg(call.callId, call.roomId);
    _push(call.callerId, call.status, call);
    _push(call.calleeId, call.status, call);
}

void CallsArea::_finish(Call &call, const QString &status)
{
    call.status = status;
    qCInfo(lcStandinCalls).noquote() << u"calls: call %1 %2"_s.arg(call.callId, status);
    // Whoever still rings stops.
    _push(call.calleeId, status, call);
}

QJsonObject CallsArea::_credentialsFor(const Call &call, const QString &userId)
{
    auto *rooms = _backend.area<VideoRoomsArea>();
    if (!rooms)
        return {};
    return rooms->attendeeCredentials(call.roomId, userId).value_or(QJsonObject());
}

void CallsArea::_push(const QString &userId, const QString &event, const Call &call)
{
    auto *messages = _backend.area<DirectMessagesArea>();
    if (!messages)
        return;
    QString callerName = call.callerId;
    QString callerAvatar;
    if (auto *users = _backend.area<UsersArea>()) {
        if (const auto *person = users->find(call.callerId)) {
            callerName = (person->firstName + u' ' + person->lastName).trimmed();
            callerAvatar = person->avatarUrl;
        }
    }
    const QJsonObject frame{{u"type"_s, u"CALL_EVENT"_s},
                            {u"event"_s, event},
                            {u"call"_s, QJsonObject{{u"call_id"_s, call.callId},
                                                    {u"caller_id"_s, call.callerId},
                                                    {u"caller_name"_s, callerName},
                                                    {u"caller_avatar"_s, callerAvatar},
                                                    {u"call_type"_s, call.callType}}}};
    messages->socket().pushTo(userId, QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

} // namespace tovana::standin
