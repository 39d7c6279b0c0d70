// The party path, the peep and mock matching of the waiting screen.

#include "matchmaking_waiting_controller.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcWaiting)

namespace {

// Either word counts as a confirmed match, both for the first accept and for the later
// confirmation polls.
bool isReady(const QString &status)
{
    return status == u"ready_to_join"_s || status == u"all_accepted"_s;
}

std::optional<int> answerInt(const QJsonObject &answer, const QString &key)
{
    // A missing or non-numeric value gives nullopt, so each caller picks its own fallback.
    // Clamping comes before the conversion because casting an out-of-range double to int is
    // undefined: -3 becomes 0, 2.7 becomes 2 and 25000 becomes 10000.
    const auto value = answer.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return int(std::clamp(value.toDouble(), 0.0, 10'000.0));
}

} // namespace

void MatchmakingWaitingController::_onPartyMatchFound(const QVariantMap &details)
{
    qCDebug(lcWaiting).noquote() << u"🎉 MatchmakingWaitingScreen: Showing the party match preview"_s;
    _startMatchRingtone();
    _initGroupMembers(details);
    // Only this mode has a time limit on the preview; otherwise the count is 0 and no countdown
    // timer is started below.
    _countdownSeconds = _isMeetChristians() ? kPreviewCountdownSeconds : 0;
    Q_EMIT countdownSecondsChanged();
    if (_hasAccepted) {
        _hasAccepted = false;
        Q_EMIT hasAcceptedChanged();
    }
    _setState(MatchmakingState::matchPreview);
    if (_isMeetChristians()) {
        _cancel(_countdownTimer);
        _countdownTimer = _periodic(1000);
        connect(_countdownTimer, &ClockTimer::timeout, this, [this] {
            if (!_mounted()) {
                _cancel(_countdownTimer);
                return;
            }
            // The skip comes on the tick that reaches zero: a count of 3 shows 2, 1, 0 and skips
            // after three seconds. The timer is cancelled first, so the count cannot run on below
            // zero.
            --_countdownSeconds;
            Q_EMIT countdownSecondsChanged();
            if (_countdownSeconds < 1) {
                _cancel(_countdownTimer);
                _handleAutoSkip();
            }
        });
    }
    if (const auto roomId = _partyRoomId(); roomId && !_params.mockMode)
        _startPartyPreviewPolling(*roomId);
}

void MatchmakingWaitingController::_initGroupMembers(const QVariantMap &details)
{
    // The size given to the screen wins over the one in the match details. A missing or unusable
    // size reads as 0 and becomes 4. It matters only for the placeholders, since a real member
    // list brings its own length.
    int groupSize = _params.groupSize.value_or(details.value(u"groupSize"_s).toInt());
    if (groupSize <= 0)
        groupSize = 4;
    auto members = GroupMatchMember::listFrom(QJsonObject::fromVariantMap(details));
    if (members.isEmpty()) {
        const auto &prefs = _services.preferences();
        members = GroupMatchMember::placeholders(groupSize, prefs.getString(u"user_name"_s).value_or(u"You"_s),
                                                 prefs.getString(u"profile_image_url"_s),
                                                 prefs.getString(u"user_id"_s).value_or(u"self"_s));
    }
    _groupMembers = members;
    Q_EMIT groupMembersChanged();
}

// A member list in the answer outranks its count fields: four members of whom two accepted give 2
// of 4, whatever the fields say. Without a list the members shown stay, and a count that is
// missing keeps its previous value.
void MatchmakingWaitingController::_updateGroupMembersFromPolling(const QJsonObject &answer)
{
    const auto members = GroupMatchMember::listFrom(answer);
    if (!members.isEmpty()) {
        _acceptedCount = int(std::count_if(members.cbegin(), members.cend(), [](const auto &m) { return m.accepted; }));
        _totalParticipantCount = int(members.size());
        _groupMembers = members;
        Q_EMIT groupMembersChanged();
    } else {
        _acceptedCount = answerInt(answer, u"accepted_count"_s).value_or(_acceptedCount);
        _totalParticipantCount = answerInt(answer, u"total_participants"_s).value_or(_totalParticipantCount);
    }
    Q_EMIT countsChanged();
}

void MatchmakingWaitingController::_startPartyPreviewPolling(const QString &roomId)
{
    _cancel(_partyPreviewPollTimer);
    _partyPreviewPollTimer = _periodic(kConfirmationPollMs);
    // Each tick checks the state again and ends the polling itself, so accepting need not cancel
    // this timer: once the preview state is left, the next tick does it.
    connect(_partyPreviewPollTimer, &ClockTimer::timeout, this, [this, roomId] {
        if (!_mounted() || _state != MatchmakingState::matchPreview || !isPartyMatch()) {
            _cancel(_partyPreviewPollTimer);
            return;
        }
        detach(_partyPreviewTick(roomId), lcWaiting());
    });
}

// The room id is taken by value because the coroutine frame must own it across the await; a
// reference could outlive the caller's string.
QCoro::Task<> MatchmakingWaitingController::_partyPreviewTick(QString roomId)
{
    QPointer<MatchmakingWaitingController> self(this);
    auto previewTask = _api.matchPreviewStatus(roomId, _params.token);
    const auto answer = co_await previewTask;
    if (self && _mounted() && answer)
        _updateGroupMembersFromPolling(*answer);
}

void MatchmakingWaitingController::_startPartyConfirmationPolling(const QString &roomId)
{
    _cancel(_confirmationPollTimer);
    _confirmationPollTimer = _periodic(kConfirmationPollMs);
    connect(_confirmationPollTimer, &ClockTimer::timeout, this, [this, roomId] {
        if (!_mounted() || _state != MatchmakingState::waitingForPartner) {
            _cancel(_confirmationPollTimer);
            return;
        }
        detach(_partyConfirmationTick(roomId), lcWaiting());
    });
}

QCoro::Task<> MatchmakingWaitingController::_partyConfirmationTick(QString roomId)
{
    QPointer<MatchmakingWaitingController> self(this);
    // The poll repeats the accept call itself, and its reply carries the current status and
    // counts.
    auto respondTask = _api.respondToMatch(u"accept"_s, roomId, _params.token, std::nullopt);
    const auto answer = co_await respondTask;
    // Ticks do not wait for one another, so an earlier answer may already have confirmed or ended
    // the match. Checking the state after the await keeps a late answer from handing over or
    // closing a second time.
    if (!self || !_mounted() || _state != MatchmakingState::waitingForPartner)
        co_return;
    // A missing answer is not taken as a decline: the counts stay and the next tick asks again.
    if (!answer) {
        Q_EMIT countsChanged();
        co_return;
    }
    _updateGroupMembersFromPolling(*answer);
    const auto status = answer->value(u"status"_s).toString();
    if (isReady(status)) {
        _cancel(_confirmationPollTimer);
        _cancel(_partnerResponseTimer);
        _setState(MatchmakingState::matchFound);
        _scheduleNavigation(kConfirmedHandOverMs);
    } else if (status == u"match_failed"_s) {
        // Both timers stop before the screen closes, so neither can act on a match that has
        // already failed.
        _cancel(_confirmationPollTimer);
        _cancel(_partnerResponseTimer);
        _toast(u"Match didn't go through. Returning to party..."_s);
        _setAllowPop();
        _close();
    }
}

void MatchmakingWaitingController::acceptMatch()
{
    // Acceptance counts only once and only from the preview, so a tap that arrives after the state
    // has moved on does nothing.
    if (_hasAccepted || _state != MatchmakingState::matchPreview)
        return;
    detach(_acceptMatch(), lcWaiting());
}

QCoro::Task<> MatchmakingWaitingController::_acceptMatch()
{
    QPointer<MatchmakingWaitingController> self(this);
    _stopMatchRingtone();
    // Stopped before the request is awaited; otherwise the countdown could run out meanwhile and
    // send a decline for a match being accepted.
    _cancel(_countdownTimer);
    _track(u"match_accepted"_s, {{u"countdown_remaining"_s, _countdownSeconds}});
    const auto roomId = _matchData ? _matchData->value(u"roomId"_s).toString() : QString();
    // With no room to answer for, or in mock mode, no request is sent and the match counts as
    // found at once.
    if (roomId.isEmpty() || _params.mockMode) {
        _setState(MatchmakingState::matchFound);
        _startPhotoRevealAndNavigate();
        co_return;
    }
    // A second tap while the answer is awaited sends nothing more.
    _hasAccepted = true;
    Q_EMIT hasAcceptedChanged();
    auto respondTask = _api.respondToMatch(u"accept"_s, roomId, _params.token, std::nullopt);
    const auto answer = co_await respondTask;
    if (!self || !_mounted())
        co_return;
    for (auto &member : _groupMembers) {
        if (member.isCurrentUser)
            member = member.copyWith();
    }
    Q_EMIT groupMembersChanged();
    if (answer)
        _updateGroupMembersFromPolling(*answer);
    // No answer leaves the status empty, which matches neither outcome below. The screen then goes
    // on to wait, and the confirmation poll sends the accept again.
    const auto status = answer ? answer->value(u"status"_s).toString() : QString();
    if (isReady(status)) {
        _setState(MatchmakingState::matchFound);
        _startPhotoRevealAndNavigate();
        co_return;
    }
    if (status == u"match_failed"_s) {
        _toast(u"Someone declined. Returning to party..."_s);
        _setAllowPop();
        _close();
        co_return;
    }
    // Without a usable count the person's own acceptance stands as 1. The total falls back to the
    // group size given to the screen, then to 0.
    _acceptedCount = answer ? answerInt(*answer, u"accepted_count"_s).value_or(1) : 1;
    _totalParticipantCount =
        (answer ? answerInt(*answer, u"total_participants"_s) : std::nullopt).value_or(_params.groupSize.value_or(0));
    Q_EMIT countsChanged();
    // The state has to change before the first poll tick, which cancels its timer when it finds
    // any state but waitingForPartner.
    _setState(MatchmakingState::waitingForPartner);
    _startPartyConfirmationPolling(roomId);
    if (_isMeetChristians())
        _startPartnerResponseTimer(true);
}

void MatchmakingWaitingController::skipMatch()
{
    _stopMatchRingtone();
    _cancel(_partyPreviewPollTimer);
    _cancel(_countdownTimer);
    // Runs on its own, so closing the screen does not wait for the viewer to stop.
    detach(_disconnectPeepChime(), lcWaiting());
    if (!_params.mockMode)
        _sendDecline(_partyRoomId());
    _setAllowPop();
    _close();
}

void MatchmakingWaitingController::cancelPartyWaiting()
{
    if (!_params.mockMode)
        _sendDecline(_partyRoomId());
    _cancel(_partnerResponseTimer);
    _cancel(_confirmationPollTimer);
    _setAllowPop();
    _close();
}

// Running out of time is answered to the backend like a skip, with a decline, but the person is
// also told why the screen closes.
void MatchmakingWaitingController::_handleAutoSkip()
{
    _stopMatchRingtone();
    _cancel(_countdownTimer);
    if (!_params.mockMode)
        _sendDecline(_partyRoomId());
    _toast(u"Time expired. Returning to party..."_s);
    _setAllowPop();
    _close();
}

void MatchmakingWaitingController::_sendDecline(const std::optional<QString> &roomId)
{
    if (!roomId)
        return;
    // Not awaited: the screen goes on whatever the answer.
    auto decline = [](MatchAnswerApi *api, QString room, QString token) -> QCoro::Task<> {
        // The values arrive as parameters, not captures: the coroutine frame keeps its parameters,
        // while the lambda object is gone once _sendDecline returns and the answer may still be
        // pending.
        auto respond = api->respondToMatch(u"decline"_s, room, token, std::nullopt);
        co_await respond;
    };
    detach(decline(&_api, *roomId, _params.token), lcWaiting());
}

void MatchmakingWaitingController::_startMatchRingtone()
{
    // Desktop has no haptics and the ringtone plays no sound: the beat only
    // paces the preview while it is open.
    _cancel(_ringtoneTimer);
    _ringtoneTimer = _periodic(kRingtoneMs);
}

void MatchmakingWaitingController::_stopMatchRingtone()
{
    _cancel(_ringtoneTimer);
}

QCoro::Task<> MatchmakingWaitingController::_subscribeToPeepVideo(QString roomId)
{
    QPointer<MatchmakingWaitingController> self(this);
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto subscribe = _api.peepSubscribe(roomId, _params.token);
    const auto answer = co_await subscribe;
    if (!self || !_mounted() || !answer || !answer->value(u"chime_credentials"_s).isObject())
        co_return;
    // The mirror is given up only once credentials have arrived, so a failed subscription leaves
    // the self-view running.
    _releaseMirror();
    bool started = false;
    if (_peepViewer) {
        // Set before the start is awaited, so that a _disconnectPeepChime called meanwhile passes
        // its check and stops the viewer.
        _peepActive = true;
        auto start = _peepViewer->start(answer->value(u"chime_credentials"_s).toObject());
        started = co_await start;
        if (!self)
            co_return;
    }
    if (!started) {
        _peepActive = false;
        qCWarning(lcWaiting).noquote()
            << u"❌ MatchmakingWaitingScreen: Confirmation poll error: peep viewer unavailable"_s;
        co_return;
    }
    // The time runs from before the subscribe request until the viewer has started, so it covers
    // both waits.
    _track(u"peep_subscribe_connected"_s,
           {{u"platform"_s, u"Android"_s}, {u"mode"_s, u"subscribe"_s}, {u"peep_connected_ms"_s, stopwatch.elapsed()}});
}

QCoro::Task<> MatchmakingWaitingController::_disconnectPeepChime()
{
    if (!_peepActive || !_peepViewer)
        co_return;
    QPointer<MatchmakingWaitingController> self(this);
    auto stop = _peepViewer->stop();
    co_await stop;
    if (!self)
        co_return;
    // The peep still counts as active for 300 ms after the viewer has stopped, and the object may
    // go away during this sleep too.
    co_await _clock->sleep(300);
    if (self)
        _peepActive = false;
}

void MatchmakingWaitingController::_simulateMockMatchmaking()
{
    const auto second = [this] { return int(_clock->now().time().second()); };
    _cancel(_mockMatchTimer);
    // The delay is 3 to 5 seconds, and the profile index, 0 to 3, is read from the clock again
    // when the timer fires. Started at second 10, it waits 10 % 3 + 3 = 4 seconds, then picks 14 %
    // 4 = 2. A search that has ended by then gets no match.
    _mockMatchTimer = _clock->singleShot((second() % 3 + 3) * 1000, this, [this, second] {
        if (_mounted() && _state == MatchmakingState::searching)
            _onMatchFound(mockProfile(second() % 4));
    });
}

} // namespace tovana
