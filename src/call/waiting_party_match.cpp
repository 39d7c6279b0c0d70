/*
 * Runs a group match from its preview to the group's final answer. begin() opens the preview with
 * members, countdown and status poll; accept() sends the person's answer and either finishes or
 * moves on to waiting, where a second poll goes on until the group is complete or has failed.
 * _phase ties the steps together: the polls, the countdown and the time limit check it and do
 * nothing once it has moved on. The owner learns of each turn by a signal.
 */
#include "waiting_party_match.h"

#include "matchmaking_api.h"
#include "waiting_text.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcWaiting)

namespace {

bool isReady(const QString &status)
{
    return status == u"ready_to_join"_s || status == u"all_accepted"_s;
}

std::optional<int> answerInt(const QJsonObject &answer, const QString &key)
{
    // A missing key or another kind gives none, so the caller can keep its own value instead of
    // taking 0. Clamping comes before the cast because converting a double outside int's range is
    // undefined: 1e12 becomes 10000 and -3 becomes 0.
    const auto value = answer.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return int(std::clamp(value.toDouble(), 0.0, 10'000.0));
}

} // namespace

void declineMatch(MatchAnswerApi &api, const QString &roomId, const QString &token)
{
    // Not awaited: the screen goes on whatever the answer.
    auto decline = [](MatchAnswerApi *api, QString room, QString token) -> QCoro::Task<> {
        auto respond = api->respondToMatch(u"decline"_s, room, token, std::nullopt);
        co_await respond;
    };
    // Everything is passed as a parameter, not captured: the lambda ends with this function, while
    // the coroutine's frame keeps its parameters. The api is only pointed to, so it must outlive
    // the request.
    detach(decline(&api, roomId, token), lcWaiting());
}

WaitingPartyMatch::WaitingPartyMatch(WaitingPartyOptions options, AppServices &services, MatchAnswerApi &api,
                                     QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
    , _services(services)
    , _api(api)
{
}

ClockTimer *WaitingPartyMatch::_periodic(qint64 ms)
{
    auto *timer = _services.clock().createTimer(this);
    timer->setSingleShot(false);
    timer->start(ms);
    return timer;
}

void WaitingPartyMatch::_cancel(QPointer<ClockTimer> &timer)
{
    // The timer may be the one whose slot is running, as when a poll cancels itself, hence
    // deleteLater.
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer = nullptr;
}

std::optional<QString> WaitingPartyMatch::roomId() const
{
    // The room from the options wins over the one in the match details. With neither, no poll is
    // started and no decline is sent.
    return _options.roomId ? _options.roomId : _matchRoomId;
}

bool WaitingPartyMatch::isRingtoneRunning() const
{
    return _ringtoneTimer && _ringtoneTimer->isActive();
}

QVariantList WaitingPartyMatch::membersVariant() const
{
    QVariantList out;
    for (const auto &m : _members)
        out.append(m.toVariant());
    return out;
}

QString WaitingPartyMatch::progressText() const
{
    int accepted = 0;
    for (const auto &m : _members)
        accepted += m.accepted ? 1 : 0;
    const int total = _members.isEmpty() ? _totalParticipantCount : int(_members.size());
    return WaitingText::partyProgress(accepted, total);
}

void WaitingPartyMatch::begin(const QVariantMap &details)
{
    qCDebug(lcWaiting).noquote() << u"🎉 MatchmakingWaitingScreen: Showing the party match preview"_s;
    const auto room = details.value(u"roomId"_s).toString();
    _matchRoomId = room.isEmpty() ? std::nullopt : std::optional(room);
    // Desktop has no haptics and the ringtone plays no sound: the beat only
    // paces the preview while it is open.
    _cancel(_ringtoneTimer);
    _ringtoneTimer = _periodic(kRingtoneMs);
    _initMembers(details);
    // Without this option the seconds stay 0 and the preview has no time limit of its own.
    _countdownSeconds = _options.isMeetChristians ? kCountdownSeconds : 0;
    Q_EMIT countdownSecondsChanged();
    // Left set from an earlier match, this would make accept() ignore the new one.
    if (_hasAccepted) {
        _hasAccepted = false;
        Q_EMIT hasAcceptedChanged();
    }
    // Set before the countdown and the poll start, as both give up outside the preview.
    _phase = Phase::preview;
    Q_EMIT previewOpened();
    if (_options.isMeetChristians) {
        // Counted from now until the backend says when it offered the match.
        _deadlineMs = _services.clock().nowMs() + kCountdownSeconds * 1000;
        // Has to run before the offer time is asked for: _countToOfferDeadline() drops its reading
        // when no countdown timer exists.
        _runCountdown();
        if (const auto room = roomId(); room && !_options.mockMode)
            detach(_countToOfferDeadline(*room), lcWaiting());
    }
    if (const auto room = roomId(); room && !_options.mockMode)
        _startPreviewPolling(*room);
}

QCoro::Task<> WaitingPartyMatch::_countToOfferDeadline(QString roomId)
{
    QPointer<WaitingPartyMatch> self(this);
    auto reading = _api.matchOfferedAt(roomId, _options.token);
    const auto offeredAt = co_await std::move(reading);
    // accept() cancels the countdown while the phase is still preview, until its reply comes. A
    // missing timer therefore means the person has answered, and a late offer time must not start
    // the countdown again.
    if (!self || _stopped || !offeredAt || _phase != Phase::preview || !_countdownTimer)
        co_return;
    // Each member notices the match at its own moment; the offer's time is
    // the same for all. An offer time ahead of this clock counts as now.
    const qint64 now = _services.clock().nowMs();
    const qint64 deadline = std::min(offeredAt->toMSecsSinceEpoch(), now) + kCountdownSeconds * 1000;
    // An offer made 4 s ago leaves 4 s less to answer, but someone who sees the match very late
    // still gets kLeastCountdownMs.
    _deadlineMs = std::max(deadline, now + kLeastCountdownMs);
    _runCountdown();
}

void WaitingPartyMatch::_runCountdown()
{
    _cancel(_countdownTimer);
    if (_stopped || _phase != Phase::preview)
        return;
    const qint64 left = _deadlineMs - _services.clock().nowMs();
    // Rounds up, so 4001 ms left shows 5 and 4000 ms shows 4; 0 appears only when the time is
    // over.
    const int seconds = int(std::clamp<qint64>((left + 999) / 1000, 0, kCountdownSeconds));
    if (seconds != _countdownSeconds) {
        _countdownSeconds = seconds;
        Q_EMIT countdownSecondsChanged();
    }
    // With time left, the timer below waits just until the shown number changes: 1 ms when 4001
    // are left, 1000 ms when 4000 are.
    if (left <= 0) {
        _autoSkip();
        return;
    }
    // The next look is when the shown second changes.
    _countdownTimer = _services.clock().singleShot((left - 1) % 1000 + 1, this, [this] { _runCountdown(); });
}

void WaitingPartyMatch::_initMembers(const QVariantMap &details)
{
    // The size serves only the placeholders; a member list in the details is taken as it is. A
    // missing size reads as 0 and becomes 4.
    int groupSize = _options.groupSize.value_or(details.value(u"groupSize"_s).toInt());
    if (groupSize <= 0)
        groupSize = 4;
    auto members = GroupMatchMember::listFrom(QJsonObject::fromVariantMap(details));
    if (members.isEmpty()) {
        const auto &prefs = _services.preferences();
        members = GroupMatchMember::placeholders(groupSize, prefs.getString(u"user_name"_s).value_or(u"You"_s),
                                                 prefs.getString(u"profile_image_url"_s),
                                                 prefs.getString(u"user_id"_s).value_or(u"self"_s));
    }
    _members = members;
    Q_EMIT membersChanged();
}

void WaitingPartyMatch::_updateFromAnswer(const QJsonObject &answer)
{
    const auto members = GroupMatchMember::listFrom(answer);
    // A member list outranks the count fields, and both counts are taken from it so that they
    // agree with the members shown: four members, three of them accepted, give 3 and 4. Without a
    // list each count keeps its old value when its field is absent.
    if (!members.isEmpty()) {
        _acceptedCount = int(std::count_if(members.cbegin(), members.cend(), [](const auto &m) { return m.accepted; }));
        _totalParticipantCount = int(members.size());
        _members = members;
        Q_EMIT membersChanged();
    } else {
        _acceptedCount = answerInt(answer, u"accepted_count"_s).value_or(_acceptedCount);
        _totalParticipantCount = answerInt(answer, u"total_participants"_s).value_or(_totalParticipantCount);
    }
    Q_EMIT countsChanged();
}

void WaitingPartyMatch::_startPreviewPolling(const QString &roomId)
{
    // A new match must not leave the poll of the previous room running.
    _cancel(_previewPollTimer);
    _previewPollTimer = _periodic(kPollMs);
    connect(_previewPollTimer, &ClockTimer::timeout, this, [this, roomId] {
        // _accept() does not cancel this poll; the first tick after the phase has changed does.
        if (_stopped || _phase != Phase::preview) {
            _cancel(_previewPollTimer);
            return;
        }
        detach(_previewTick(roomId), lcWaiting());
    });
}

QCoro::Task<> WaitingPartyMatch::_previewTick(QString roomId)
{
    QPointer<WaitingPartyMatch> self(this);
    auto previewTask = _api.matchPreviewStatus(roomId, _options.token);
    const auto answer = co_await previewTask;
    // A reply that arrives after the preview has ended is dropped, as its counts could overwrite
    // newer ones.
    if (!self || _stopped || !answer || _phase != Phase::preview)
        co_return;
    _updateFromAnswer(*answer);
    // Someone declined while the person still looks: the group is off, and
    // waiting out the countdown would only delay the way back.
    if (answer->value(u"status"_s).toString() == u"match_failed"_s) {
        // Ends the countdown and the beat as well, which _finish() would leave running.
        stop();
        _finish(u"Someone declined. Returning to party..."_s);
    }
}

void WaitingPartyMatch::_startConfirmationPolling(const QString &roomId)
{
    _cancel(_confirmationPollTimer);
    _confirmationPollTimer = _periodic(kPollMs);
    connect(_confirmationPollTimer, &ClockTimer::timeout, this, [this, roomId] {
        if (_stopped || _phase != Phase::waiting) {
            _cancel(_confirmationPollTimer);
            return;
        }
        detach(_confirmationTick(roomId), lcWaiting());
    });
}

QCoro::Task<> WaitingPartyMatch::_confirmationTick(QString roomId)
{
    QPointer<WaitingPartyMatch> self(this);
    // Asks by repeating the acceptance, so a first request that failed is also made good here.
    auto respondTask = _api.respondToMatch(u"accept"_s, roomId, _options.token, std::nullopt);
    const auto answer = co_await respondTask;
    if (!self || _stopped || _phase != Phase::waiting)
        co_return;
    // A failed request does not end the wait; the next tick tries again.
    if (!answer) {
        Q_EMIT countsChanged();
        co_return;
    }
    _updateFromAnswer(*answer);
    const auto status = answer->value(u"status"_s).toString();
    if (isReady(status)) {
        // The time limit goes together with the poll, as it would otherwise send a decline for a
        // group that is confirmed.
        _cancel(_confirmationPollTimer);
        _cancel(_responseTimer);
        _phase = Phase::done;
        Q_EMIT confirmedWhileWaiting();
    } else if (status == u"match_failed"_s) {
        _cancel(_confirmationPollTimer);
        _cancel(_responseTimer);
        _finish(u"Match didn't go through. Returning to party..."_s);
    }
}

void WaitingPartyMatch::accept()
{
    if (_hasAccepted || _phase != Phase::preview)
        return;
    detach(_accept(), lcWaiting());
}

QCoro::Task<> WaitingPartyMatch::_accept()
{
    QPointer<WaitingPartyMatch> self(this);
    _cancel(_ringtoneTimer);
    // Stopped before the request is sent: the phase stays preview until the reply, and a countdown
    // still running could expire meanwhile and decline the match.
    _cancel(_countdownTimer);
    Q_EMIT tracked(u"match_accepted"_s, {{u"countdown_remaining"_s, _countdownSeconds}});
    const auto roomId = _matchRoomId.value_or(QString());
    // With no room in the match details, or in mock mode, nothing is sent and the match counts as
    // accepted at once.
    if (roomId.isEmpty() || _options.mockMode) {
        _phase = Phase::done;
        Q_EMIT acceptedOnAccept();
        co_return;
    }
    // A second tap while the answer is awaited sends nothing more.
    _hasAccepted = true;
    Q_EMIT hasAcceptedChanged();
    auto respondTask = _api.respondToMatch(u"accept"_s, roomId, _options.token, std::nullopt);
    const auto answer = co_await respondTask;
    if (!self || _stopped)
        co_return;
    for (auto &member : _members) {
        if (member.isCurrentUser)
            member = member.copyWith();
    }
    Q_EMIT membersChanged();
    if (answer)
        _updateFromAnswer(*answer);
    const auto status = answer ? answer->value(u"status"_s).toString() : QString();
    if (isReady(status)) {
        _phase = Phase::done;
        Q_EMIT acceptedOnAccept();
        co_return;
    }
    if (status == u"match_failed"_s) {
        _finish(u"Someone declined. Returning to party..."_s);
        co_return;
    }
    // Reached with an undecided status and also when the request failed. Without a count the
    // person's own acceptance gives 1; without a total the group size is used, or 0 if that is
    // unknown too.
    _acceptedCount = answer ? answerInt(*answer, u"accepted_count"_s).value_or(1) : 1;
    _totalParticipantCount =
        (answer ? answerInt(*answer, u"total_participants"_s) : std::nullopt).value_or(_options.groupSize.value_or(0));
    Q_EMIT countsChanged();
    // Comes before the signal and the poll, whose ticks cancel it in any other phase.
    _phase = Phase::waiting;
    Q_EMIT waitingForOthers();
    _startConfirmationPolling(roomId);
    // Without this option the wait has no limit here: it lasts until a poll brings a final status
    // or the owner stops it.
    if (_options.isMeetChristians) {
        _cancel(_responseTimer);
        _responseTimer = _services.clock().singleShot(kResponseMs, this, [this] {
            if (_stopped || _phase != Phase::waiting)
                return;
            _cancel(_confirmationPollTimer);
            // The person gives the group up: the backend hears it, so the
            // party is not left matched to a room nobody enters.
            sendDecline();
            _finish(u"Not everyone accepted. Returning to party..."_s);
        });
    }
}

void WaitingPartyMatch::_autoSkip()
{
    _cancel(_ringtoneTimer);
    _cancel(_countdownTimer);
    // Letting the time run out is sent to the backend as a decline, like an active no.
    sendDecline();
    _finish(u"Time expired. Returning to party..."_s);
}

void WaitingPartyMatch::sendDecline()
{
    if (const auto room = roomId(); room && !_options.mockMode)
        declineMatch(_api, *room, _options.token);
}

void WaitingPartyMatch::_finish(const QString &notice)
{
    // The phase changes before the signal, so a handler already finds the match done. Timers are
    // not touched: callers cancel those that matter, and a poll left running ends itself at its
    // next tick.
    _phase = Phase::done;
    Q_EMIT returnToPartyRequested(notice);
}

void WaitingPartyMatch::resetCountdown()
{
    // Changes only the number shown; the deadline stays as it is and no timer is started.
    _countdownSeconds = kCountdownSeconds;
    Q_EMIT countdownSecondsChanged();
}

void WaitingPartyMatch::dispose()
{
    // Goes further than stop(), which only cancels timers: the coroutines check this flag after
    // their waits, so replies still under way are dropped too.
    _stopped = true;
    stop();
}

void WaitingPartyMatch::stop()
{
    for (auto *timer :
         {&_countdownTimer, &_ringtoneTimer, &_previewPollTimer, &_confirmationPollTimer, &_responseTimer})
        _cancel(*timer);
}

} // namespace tovana
