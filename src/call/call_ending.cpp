/*
 * Takes a person out of a call, either to the results screen, to the app's first page or back into
 * the matchmaking queue. Each way out is a coroutine on shared flags: _isEnding and _isLeaving
 * decide which way may run, while _leftMeeting and _sessionEnded keep the meeting leave and the
 * session end from being repeated when one way falls back on another. The flags are set before the
 * first suspension, so a second tap during a wait finds them set. This object may be destroyed
 * while a coroutine waits, so members are used after a wait only once a QPointer to it has been
 * checked.
 */
#include "call_ending.h"

#include "call_roster.h"
#include "chime_service.h"
#include "video_chat_api.h"
#include "video_room_controller.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "matchmaking/matchmaking_service.h"
#include "matchmaking/time_limit.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/key_value_store.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcCallEnding, "tovana.call.ending")

namespace {

const QString kResultsPage = u"VideoCallResultsScreen"_s;
const QString kWaitingPage = u"MatchmakingWaitingScreen"_s;

// A missing value becomes an invalid QVariant, so the key stays in the map and its reader can tell
// "none" from an empty text.
QVariant optionalVariant(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

namespace {
// Empty text counts as missing, which lets isRealMode() test only for presence: a roomId of ""
// gives a practice call, not a real call with a blank room.
std::optional<QString> argumentText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const auto text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}
} // namespace

CallEndingOptions CallEndingOptions::fromArguments(const QVariantMap &a)
{
    CallEndingOptions o;
    o.roomId = argumentText(a.value(u"roomId"_s));
    o.token = argumentText(a.value(u"token"_s));
    o.matchedUserId = argumentText(a.value(u"matchedUserId"_s));
    o.partnerName = argumentText(a.value(u"partnerName"_s));
    // A present but empty list is kept as an empty list; an absent or null entry leaves interests
    // unset. Requeueing treats both as no interests.
    if (a.contains(u"interests"_s) && !a.value(u"interests"_s).isNull())
        o.interests = a.value(u"interests"_s).toStringList();
    o.isDMCall = a.value(u"isDMCall"_s).toBool();
    o.isGroupRoom = a.value(u"isGroupRoom"_s).toBool();
    o.isPrivateRoom = a.value(u"isPrivateRoom"_s).toBool();
    o.isBibleStudy = a.value(u"isBibleStudy"_s).toBool();
    return o;
}

// The services are held by reference, so they must outlive this object. Durations run from
// construction until markCallStarted() moves the start.
CallEnding::CallEnding(CallEndingServices services, CallEndingOptions options, VideoRoomController *controller,
                       CallRoster *roster, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _options(std::move(options))
    , _controller(controller)
    , _roster(roster)
    , _callStartMs(services.clock.nowMs())
{
}

CallEnding::~CallEnding() = default;

void CallEnding::markCallStarted()
{
    _callStartMs = _services.clock.nowMs();
}

// Null once the controller is gone, or when it has no chime service; callers then skip the meeting
// steps.
ChimeService *CallEnding::_chime() const
{
    return _controller ? _controller->chimeService() : nullptr;
}

// Whole seconds, rounded down: 119,999 ms gives 119. A clock that reads earlier than the start
// gives 0 instead of a negative length.
qint64 CallEnding::_durationSeconds() const
{
    return std::max<qint64>(0, (_services.clock.nowMs() - _callStartMs) / 1000);
}

void CallEnding::_setEnding(bool ending)
{
    if (_isEnding == ending)
        return;
    _isEnding = ending;
    Q_EMIT endingChanged();
}

// Empty and repeated ids are dropped. The list is compared with matchedUserId only when a result
// is built, so blocking someone else in the call does not mark the partner as blocked.
void CallEnding::notePartnerBlocked(const QString &userId)
{
    if (!userId.isEmpty() && !_blockedUserIds.contains(userId))
        _blockedUserIds.append(userId);
}

// The user id is part of the key, so accounts sharing one store keep separate session lists and
// counts.
QString CallEnding::countedSessionsKey(const QString &userId)
{
    return u"counted_sessions_"_s + userId;
}

QString CallEnding::successfulConnectsKey(const QString &userId)
{
    return u"successful_connects_"_s + userId;
}

QVariantMap CallEnding::resultArguments(const VideoSessionResult &result)
{
    return {{u"sessionId"_s, result.sessionId},
            {u"roomId"_s, result.roomId},
            {u"durationMs"_s, qint64(result.duration.count())},
            {u"endReason"_s, sessionEndReasonName(result.reason)},
            {u"participants"_s, result.participants},
            {u"endedAt"_s, result.endedAt},
            {u"partnerId"_s, optionalVariant(result.partnerId)},
            {u"partnerName"_s, optionalVariant(result.partnerName)},
            {u"partnerBlocked"_s, result.partnerBlocked}};
}

// Only a completed or extended session of at least 120 whole seconds counts: 119,999 ms is cut to
// 119 and refused, 120,000 ms passes. The session id is kept in the user's stored list, so the
// same session offered again returns false and leaves the count as it was.
bool CallEnding::countSuccessfulConnection(KeyValueStore &settings, const QString &userId,
                                           const VideoSessionResult &result)
{
    const bool earned = result.reason == SessionEndReason::completed || result.reason == SessionEndReason::extended;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(result.duration).count();
    if (!earned || seconds < kSuccessfulConnectSeconds || userId.isEmpty() || result.sessionId.isEmpty())
        return false;
    auto counted = settings.getStringList(countedSessionsKey(userId)).value_or(QStringList());
    if (counted.contains(result.sessionId))
        return false;
    counted.append(result.sessionId);
    settings.setStringList(countedSessionsKey(userId), counted);
    const auto connects = settings.getInt(successfulConnectsKey(userId)).value_or(0);
    settings.setInt(successfulConnectsKey(userId), connects + 1);
    qCDebug(lcCallEnding) << "✅ Counted a successful connection:" << connects + 1;
    return true;
}

// A real call reads the live meeting, with "Unknown" for a missing or empty username; a practice
// call, or one without a meeting, uses the roster's names. Must run before the meeting is left.
QStringList CallEnding::_resultParticipants() const
{
    auto *chime = _chime();
    if (!_options.isRealMode() || !chime)
        return _roster ? _roster->names() : QStringList();
    QStringList out;
    for (const auto &p : chime->participants())
        out.append(p.username && !p.username->isEmpty() ? *p.username : u"Unknown"_s);
    return out;
}

QCoro::Task<> CallEnding::_leaveMeetingAndRoom()
{
    QPointer<CallEnding> self(this);
    QPointer<ChimeService> chime(_chime());
    if (!_options.isRealMode() || !chime || _leftMeeting)
        co_return;
    // Set before the wait, so another way out that arrives meanwhile does not leave a second time.
    // It stays set even if leaving throws.
    _leftMeeting = true;
    try {
        co_await chime->leaveRoom();
    } catch (const std::exception &e) {
        qCWarning(lcCallEnding) << "Leaving the meeting failed:" << e.what();
    }
    if (!self)
        co_return;
    // The room leave is sent even after a failed meeting leave, and nobody waits for its answer.
    // The lambda captures nothing and takes the texts by value, because its coroutine can run on
    // after both the lambda and this object are gone.
    detach(
        [](VideoChatApi &api, QString roomId, QString token) -> QCoro::Task<> {
            const bool left = co_await api.leaveRoom(roomId, token);
            qCDebug(lcCallEnding) << "Room leave answered:" << left;
        }(_services.api, *_options.roomId, *_options.token),
        lcCallEnding());
}

QCoro::Task<> CallEnding::endSession()
{
    if (!_options.isRealMode() || _options.isDMCall || _sessionEnded)
        co_return;
    // Marked before sending and not cleared on a timeout, so a late or lost answer does not cause
    // a second request. Nothing after the wait touches a member, so no check on this object is
    // needed here.
    _sessionEnded = true;
    // The session end starts the transcript job the results screen waits
    // for; a slow answer must not hold the person on a finished call.
    const auto answer = co_await withTimeLimit(
        _services.api.endSession(_durationSeconds(), *_options.roomId, *_options.token), kSessionEndLimitMs,
        _services.clock, lcCallEnding());
    if (!answer)
        qCDebug(lcCallEnding) << "Session end did not answer in time";
}

void CallEnding::closeWithScreen(bool endSession)
{
    if (!_options.isRealMode())
        return;
    // For a direct call this is false even when endSession is true, yet the room is still left
    // below.
    const bool ending = endSession && !_options.isDMCall && !_sessionEnded;
    const bool leaving = !_leftMeeting;
    // Both flags are raised at once, so a way out still under way sends neither request again.
    _sessionEnded = _sessionEnded || ending;
    _leftMeeting = true;
    auto closing = [](ToastHub *toasts, Clock *clock, qint64 seconds, QString roomId, QString token, bool ending,
                      bool leaving) -> QCoro::Task<> {
        // The coroutine builds its own client, as the screen's may be gone by the time it runs.
        // The toast hub and clock are passed as plain pointers and must outlive both requests.
        VideoChatApi api(toasts, clock);
        if (ending)
            co_await api.endSession(seconds, roomId, token);
        if (leaving)
            co_await api.leaveRoom(roomId, token);
    };
    detach(closing(_services.toasts, &_services.clock, _durationSeconds(), *_options.roomId, *_options.token, ending,
                   leaving),
           lcCallEnding());
}

QCoro::Task<> CallEnding::endCall(SessionEndReason reason, QString notice)
{
    // A call that is being skipped is leaving already; the partner's end
    // message or a second tap must not end it a second way.
    if (_isLeaving)
        co_return;
    co_await _endCall(reason, std::move(notice));
}

// Checks _isEnding but not _isLeaving, because a requeue that cannot go on falls back here with
// _isLeaving already set; endCall() would turn it away.
QCoro::Task<> CallEnding::_endCall(SessionEndReason reason, QString notice)
{
    if (_isEnding)
        co_return;
    _setEnding(true);
    QPointer<CallEnding> self(this);
    const qint64 seconds = _durationSeconds();
    _services.analytics.track(u"video_call_ended"_s, {{u"duration_seconds"_s, seconds},
                                                      {u"end_reason"_s, sessionEndReasonName(reason)},
                                                      {u"extension_count"_s, 0},
                                                      {u"was_extended"_s, false},
                                                      {u"room_id"_s, _options.roomId.value_or(QString())},
                                                      {u"is_private_room"_s, _options.isPrivateRoom},
                                                      {u"is_bible_study"_s, _options.isBibleStudy},
                                                      {u"is_group_room"_s, _options.isGroupRoom},
                                                      {u"is_dm_call"_s, _options.isDMCall},
                                                      {u"partner_name"_s, optionalVariant(_options.partnerName)}});
    // Leaving empties the meeting's participant list, so the result takes
    // it first.
    const auto participants = _resultParticipants();

    QPointer<ChimeService> chime(_chime());
    if (_options.isRealMode() && chime) {
        // After a failed requeue the meeting has been left already, so the end message, the grace
        // wait and the leave are skipped, while the session end below is still sent.
        if (!_leftMeeting) {
            try {
                const bool sent = co_await chime->sendEndCallNotification();
                if (!sent)
                    qCDebug(lcCallEnding) << "The end message was not sent";
            } catch (const std::exception &e) {
                qCWarning(lcCallEnding) << "Sending the end message failed:" << e.what();
            }
            if (!self)
                co_return;
            // Lets the message leave before the meeting closes under it.
            co_await _services.clock.sleep(kEndMessageGraceMs);
            if (!self)
                co_return;
            co_await _leaveMeetingAndRoom();
            if (!self)
                co_return;
        }
        co_await endSession();
    }
    if (!self || !_mounted)
        co_return;
    if (_services.toasts && !notice.isEmpty())
        _services.toasts->showSnackBar(notice);
    // A direct call has no results page and adds nothing to the success count; it goes back to the
    // first page.
    if (_options.isDMCall) {
        _services.navigator.popUntilFirst();
        Q_EMIT navigated();
        co_return;
    }

    auto result = VideoSessionResult::forRoom(_options.roomId, _services.clock.now());
    result.duration = std::chrono::milliseconds(_services.clock.nowMs() - _callStartMs);
    result.reason = reason;
    result.participants = participants;
    result.partnerId = _options.matchedUserId;
    result.partnerName = _options.partnerName;
    result.partnerBlocked = result.partnerId && _blockedUserIds.contains(*result.partnerId);

    const auto userId = co_await _services.preferences.getUserId();
    if (!self)
        co_return;
    // Counted before the second _mounted check: a screen that closes while the user id is being
    // read still gets its connection counted, and only the navigation is dropped.
    if (userId)
        countSuccessfulConnection(_services.settings, *userId, result);
    if (!_mounted)
        co_return;
    _services.navigator.replace(kResultsPage, resultArguments(result));
    Q_EMIT navigated();
}

QCoro::Task<> CallEnding::exitToHome()
{
    if (_isLeaving)
        co_return;
    co_await _leaveWithNotice(QString());
}

// Leaves without the end message, success count or results page. The notice is shown only if the
// screen is still mounted after both waits.
QCoro::Task<> CallEnding::_leaveWithNotice(QString notice)
{
    if (_isEnding)
        co_return;
    _setEnding(true);
    QPointer<CallEnding> self(this);
    co_await _leaveMeetingAndRoom();
    if (!self)
        co_return;
    co_await endSession();
    if (!self || !_mounted)
        co_return;
    if (_services.toasts && !notice.isEmpty())
        _services.toasts->showSnackBar(notice);
    _services.navigator.popUntilFirst();
    Q_EMIT navigated();
}

QCoro::Task<> CallEnding::skipAndRequeue()
{
    if (_isEnding || _isLeaving)
        co_return;
    // Sets _isLeaving and not _isEnding, since requeueForMatchmaking() and its fallback to
    // _endCall() both stop when _isEnding is set.
    _isLeaving = true;
    Q_EMIT endingChanged();
    _services.analytics.track(u"video_call_skipped"_s,
                              {{u"duration_seconds"_s, _controller ? _controller->elapsedSeconds() : 0},
                               {u"room_id"_s, _options.roomId.value_or(QString())},
                               {u"is_group_room"_s, _options.isGroupRoom}});
    // Sent without waiting, so a slow or failed message does not hold up the requeue.
    if (auto *chime = _chime())
        detach(chime->sendDataMessage(u"endCall"_s, {{u"reason"_s, u"skipped"_s}}), lcCallEnding());
    co_await requeueForMatchmaking();
}

QCoro::Task<> CallEnding::handlePartnerNoShow()
{
    if (_isEnding || _isLeaving)
        co_return;
    if (_options.isDMCall) {
        const auto name = _options.partnerName.value_or(u"Your friend"_s);
        co_await _leaveWithNotice(name + u" didn't join the call."_s);
        co_return;
    }
    if (_options.isGroupRoom) {
        co_await _leaveWithNotice(u"No one else joined the room."_s);
        co_return;
    }
    co_await requeueForMatchmaking(true);
}

QCoro::Task<> CallEnding::requeueForMatchmaking(bool showPartnerNoShowMessage)
{
    if (_isEnding || _requeueStarted)
        co_return;
    // Separate from _isLeaving, which a skip has already set before calling here; testing that
    // flag instead would stop every skip at this point.
    _requeueStarted = true;
    if (!_isLeaving) {
        _isLeaving = true;
        Q_EMIT endingChanged();
    }
    QPointer<CallEnding> self(this);
    // A direct call or a room of several is never traded for a random
    // stranger: it just ends.
    if (_options.isDMCall || _options.isGroupRoom) {
        co_await _endCall(SessionEndReason::completed, {});
        co_return;
    }
    co_await _leaveMeetingAndRoom();
    if (!self || !_mounted)
        co_return;
    if (!_options.token || _options.token->isEmpty()) {
        co_await _endCall(SessionEndReason::completed, {});
        co_return;
    }
    // The service has no parent until _handOverQueue(), so each earlier exit must dispose of it
    // and delete it. The guard covers its disappearing during the join.
    auto *service = new MatchmakingService(_services.queueApi, &_services.clock);
    QPointer<MatchmakingService> guard(service);
    MatchmakingJoinRequest request;
    request.interests = _options.interests.value_or(QStringList());
    request.token = *_options.token;
    const auto result = co_await service->startMatchmaking(request);
    if (!self || !_mounted) {
        if (guard) {
            guard->dispose();
            guard->deleteLater();
        }
        co_return;
    }
    if (result != MatchmakingJoinResult::success || !guard) {
        qCDebug(lcCallEnding) << "Requeue failed:" << matchmakingJoinResultText(result);
        if (guard) {
            guard->dispose();
            guard->deleteLater();
        }
        co_await _endCall(SessionEndReason::completed, {});
        co_return;
    }
    _services.navigator.popUntilFirst();
    _services.navigator.push(kWaitingPage, {{u"token"_s, *_options.token},
                                            {u"interests"_s, _options.interests.value_or(QStringList())},
                                            {u"mockMode"_s, false},
                                            {u"isLocalMode"_s, false},
                                            {u"showPartnerNoShowMessage"_s, showPartnerNoShowMessage},
                                            {u"matchmakingService"_s, QVariant::fromValue<QObject *>(service)}});
    // Comes after the push on purpose. If the listener were connected earlier, the stack change
    // from popUntilFirst() would find no page carrying the service and dispose of it.
    _handOverQueue(service);
    Q_EMIT navigated();
}

void CallEnding::_handOverQueue(MatchmakingService *service)
{
    // The waiting screen works with the service but does not own it; it
    // lives beside the navigator until its page is gone.
    service->setParent(&_services.navigator);
    QPointer<MatchmakingService> guard(service);
    auto *navigator = &_services.navigator;
    // The service is the connection's context, so the listener goes when the service is deleted.
    // On each stack change it looks for a route whose arguments still hold this same pointer,
    // under the key used in the push; when none does, the service is disposed of.
    connect(navigator, &AppNavigator::stackChanged, service, [navigator, guard] {
        if (!guard)
            return;
        for (const auto &route : navigator->routes()) {
            if (route.arguments.value(u"matchmakingService"_s).value<QObject *>() == guard.data())
                return;
        }
        guard->dispose();
        guard->deleteLater();
    });
}

} // namespace tovana
