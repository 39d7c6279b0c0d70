/*
 * Takes the waiting screen from the search to the video room, moving _state as events arrive.
 * Queue changes enter through _onQueueChanged(), which refreshes the statistics and leads to a
 * match, a time-out or a removal; a one-to-one match is accepted at once, then polled until the
 * partner answers, and ends in videoRoomRequested(). Timers and coroutines run side by side on the
 * event loop, so _state, _acceptInFlight and _navigationStarted decide which may still act.
 * start() must come before firstFrameDrawn(), and dispose() ends both the timers and the search.
 */
#include "matchmaking_waiting_controller.h"

#include "matchmaking_service.h"
#include "video_chat_flow.h"
#include "waiting_text.h"

#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/desktop_background.h"
#include "platform/detach.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcWaiting, "tovana.matchmaking.waiting")

namespace {

const QString kAndroid = u"Android"_s;

// Folds an invalid, a null and an empty value into nullopt, so callers need a single test; an
// empty room id thus counts as no room.
std::optional<QString> nonEmptyText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const auto text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Having no match data and having data without the key look the same to the caller, since value()
// returns an invalid variant for a missing key.
std::optional<QString> detailText(const std::optional<QVariantMap> &details, const QString &key)
{
    return details ? nonEmptyText(details->value(key)) : std::nullopt;
}

// No answer gives an empty text, which matches none of the words it is compared with, so a lost
// reply is treated as "not yet accepted".
QString answerStatus(const std::optional<QJsonObject> &answer)
{
    return answer ? answer->value(u"status"_s).toString() : QString();
}

} // namespace

// The index wraps around the four profiles: 5 % 4 is 1, so index 5 gives the second one again.
QVariantMap MatchmakingWaitingController::mockProfile(int index)
{
    static const QList<QVariantMap> profiles{
        {{u"name"_s, u"Hannah"_s},
         {u"age"_s, 24},
         {u"location"_s, u"Los Angeles, CA"_s},
         {u"imageUrl"_s, u"https://images.unsplash.com/photo-1494790108377-be9c29b29330?w=400"_s}},
        {{u"name"_s, u"Daniel"_s},
         {u"age"_s, 28},
         {u"location"_s, u"New York, NY"_s},
         {u"imageUrl"_s, u"https://images.unsplash.com/photo-1500648767791-00dcc994a43e?w=400"_s}},
        {{u"name"_s, u"Grace"_s},
         {u"age"_s, 22},
         {u"location"_s, u"Chicago, IL"_s},
         {u"imageUrl"_s, u"https://images.unsplash.com/photo-1438761681033-6461ffad8d80?w=400"_s}},
        {{u"name"_s, u"Caleb"_s},
         {u"age"_s, 26},
         {u"location"_s, u"Austin, TX"_s},
         {u"imageUrl"_s, u"https://images.unsplash.com/photo-1506794778202-cad84cf45f1d?w=400"_s}},
    };
    return profiles.at(index % profiles.size());
}

namespace {

// Builds the map that partner() and _navigateToVideoRoom() read. Optional details are left out
// rather than stored empty, because partner() uses the presence of "age" to decide on the label;
// the name and the two flags are there in every case.
QVariantMap detailsFrom(const MatchmakingStatus &s)
{
    QVariantMap d;
    d.insert(u"name"_s, s.partnerName.value_or(u"Someone"_s));
    if (s.partnerAge)
        d.insert(u"age"_s, *s.partnerAge);
    if (s.partnerLocation)
        d.insert(u"location"_s, *s.partnerLocation);
    if (s.partnerImageUrl)
        d.insert(u"imageUrl"_s, *s.partnerImageUrl);
    if (s.roomId)
        d.insert(u"roomId"_s, *s.roomId);
    if (s.partnerUserId)
        d.insert(u"matchedUserId"_s, *s.partnerUserId);
    d.insert(u"isPrivateRoom"_s, s.isPrivateRoom());
    d.insert(u"isVerified"_s, s.partnerIsVerified.value_or(false));
    return d;
}

} // namespace

WaitingScreenParams WaitingScreenParams::fromVariant(const QVariantMap &a)
{
    WaitingScreenParams p;
    p.token = a.value(u"token"_s).toString();
    // A missing or null list stays nullopt, which is kept apart from a list that was given but is
    // empty.
    if (a.contains(u"interests"_s) && !a.value(u"interests"_s).isNull())
        p.interests = a.value(u"interests"_s).toStringList();
    p.mockMode = a.value(u"mockMode"_s).toBool();
    p.isLocalMode = a.value(u"isLocalMode"_s).toBool();
    p.showPartnerNoShowMessage = a.value(u"showPartnerNoShowMessage"_s).toBool();
    p.partyId = nonEmptyText(a.value(u"partyId"_s));
    p.partyCategory = nonEmptyText(a.value(u"partyCategory"_s));
    // Zero, a negative number and text that is no number (toInt() gives 0) are dropped, so a
    // stored group size is at least 1 and the fallbacks used later can step in.
    if (const auto size = a.value(u"groupSize"_s); size.isValid() && !size.isNull() && size.toInt() > 0)
        p.groupSize = size.toInt();
    p.roomId = nonEmptyText(a.value(u"roomId"_s));
    return p;
}

// A null connectivity or background falls back to the shared instance, while a null queue stays
// null and is tested before use. The clock and the toast hub are kept as addresses taken from
// services, so they must outlive the controller.
MatchmakingWaitingController::MatchmakingWaitingController(WaitingScreenParams params, AppServices &services,
                                                           MatchAnswerApi &api, MatchmakingService *queue,
                                                           Connectivity *connectivity, DesktopBackground *background,
                                                           PeepViewer *peepViewer, QObject *parent)
    : QObject(parent)
    , _params(std::move(params))
    , _services(services)
    , _api(api)
    , _queue(queue)
    , _clock(&services.clock())
    , _connectivity(connectivity ? connectivity : &Connectivity::instance())
    , _background(background ? background : &DesktopBackground::instance())
    , _toasts(&services.toastHub())
    , _peepViewer(peepViewer)
{
}

MatchmakingWaitingController::~MatchmakingWaitingController()
{
    // dispose() returns early on a second call, so an owner may have called it already.
    dispose();
}

// ---- start-up ----------------------------------------------------------

void MatchmakingWaitingController::start()
{
    // Runs once; a second call would take the camera flow again and double the timers and
    // connections.
    if (_started || _disposed)
        return;
    _started = true;
    // The camera is ours now: the connect tab keeps its preview off until
    // this screen gives the flow back.
    VideoChatFlow::instance().takeOver();
    // Only a minimised or hidden window pauses the search; losing the focus
    // leaves it running.
    connect(_background, &DesktopBackground::pausedChanged, this, &MatchmakingWaitingController::_onBackgroundChanged);

    const auto interests = _params.interests.value_or(QStringList());
    const bool groupMode = _queue && _queue->currentStatus() && _queue->currentStatus()->groupMode;
    // value(0) gives an empty text for an empty list, where at(0) would assert.
    _tips = WaitingText::searchingTips(interests.value(0), groupMode, _params.isLocalMode);
    Q_EMIT currentTipChanged();
    _startElapsedTimer();
    _tipTimer = _periodic(kTipRotationMs);
    connect(_tipTimer, &ClockTimer::timeout, this, [this] {
        // The test for an empty list also guards the modulo below against a division by zero. With
        // three tips the index goes 0, 1, 2 and then (2 + 1) % 3 = 0.
        if (!_mounted() || _state != MatchmakingState::searching || _tips.isEmpty())
            return;
        _tipIndex = (_tipIndex + 1) % int(_tips.size());
        Q_EMIT currentTipChanged();
    });
    _initConnectivityMonitoring();
    detach(_initMirrorCamera(), lcWaiting());

    _track(u"matchmaking_started"_s, {{u"interests"_s, interests}, {u"mock_mode"_s, _params.mockMode}});

    // A party screen that was given its room has nothing to search for, so it does not listen to
    // the queue; firstFrameDrawn() raises its match instead.
    if (_params.mockMode)
        _simulateMockMatchmaking();
    else if (!_params.partyCategory || !_params.roomId)
        _listenForMatch();
}

void MatchmakingWaitingController::firstFrameDrawn()
{
    if (_firstFrameSeen || !_started || !_mounted())
        return;
    _firstFrameSeen = true;
    // The known room goes down the same road as a match from the queue. A group size of 0 stands
    // for "not given".
    if (!_params.mockMode && _params.partyCategory && _params.roomId)
        _onMatchFound({{u"roomId"_s, *_params.roomId}, {u"groupSize"_s, _params.groupSize.value_or(0)}});
    if (_params.showPartnerNoShowMessage) {
        _requeueNoticeVisible = true;
        Q_EMIT requeueNoticeVisibleChanged();
        // If the person closes the notice earlier, this late call finds it hidden and does
        // nothing.
        _requeueNoticeTimer = _clock->singleShot(kRequeueNoticeMs, this, [this] { dismissRequeueNotice(); });
    }
}

void MatchmakingWaitingController::dismissRequeueNotice()
{
    if (!_requeueNoticeVisible)
        return;
    _requeueNoticeVisible = false;
    Q_EMIT requeueNoticeVisibleChanged();
}

// ---- small helpers -----------------------------------------------------

bool MatchmakingWaitingController::_isMeetChristians() const
{
    return _params.partyCategory == u"make_friends"_s;
}

bool MatchmakingWaitingController::_isBibleStudy() const
{
    return _params.partyCategory == u"bible_study"_s;
}

QString MatchmakingWaitingController::partyTitle() const
{
    return _isBibleStudy() ? u"Bible Study Group"_s : u"Meet Christians"_s;
}

std::optional<QString> MatchmakingWaitingController::_partyRoomId() const
{
    // A room given to the screen wins over the one in the match data.
    return _params.roomId ? _params.roomId : detailText(_matchData, u"roomId"_s);
}

MatchmakingJoinRequest MatchmakingWaitingController::_rejoinRequest(bool force) const
{
    // The first try goes without force; _rejoin() asks with force only after hearing that an entry
    // already exists.
    MatchmakingJoinRequest r;
    r.interests = _params.interests.value_or(QStringList());
    r.token = _params.token;
    r.maxGroupSizePreference = 2;
    r.force = force;
    return r;
}

void MatchmakingWaitingController::_setState(MatchmakingState state)
{
    // The state is stored before the signal, so slots read the new value, and setting the same
    // state again wakes nobody.
    if (_state == state)
        return;
    _state = state;
    Q_EMIT stateChanged();
}

void MatchmakingWaitingController::_setAllowPop()
{
    // A latch with effects elsewhere: once it is set, backRequested() and _onBackgroundChanged()
    // do nothing and dispose() sends no leave.
    if (_allowPop)
        return;
    _allowPop = true;
    Q_EMIT allowPopChanged();
}

void MatchmakingWaitingController::_close()
{
    // Several roads lead here, such as the delayed close after a removal and the check on resume;
    // _closed lets the first one through and keeps closeRequested() to a single signal.
    if (_closed || !_mounted())
        return;
    _closed = true;
    Q_EMIT closeRequested();
}

void MatchmakingWaitingController::_toast(const QString &text)
{
    _toasts->showToast(text);
}

void MatchmakingWaitingController::_track(const QString &event, const QVariantMap &properties) const
{
    _services.productAnalytics().track(event, properties);
}

ClockTimer *MatchmakingWaitingController::_periodic(qint64 ms)
{
    auto *timer = _clock->createTimer(this);
    timer->setSingleShot(false);
    timer->start(ms);
    return timer;
}

void MatchmakingWaitingController::_cancel(QPointer<ClockTimer> &timer)
{
    // deleteLater() is needed because a timer may be cancelled from its own timeout handler, as
    // the confirmation poll does; deleting it there would destroy the sender in mid-signal. The
    // reference parameter lets the member itself be cleared, and a timer that is already null is
    // skipped.
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer = nullptr;
}

bool MatchmakingWaitingController::isRingtoneRunning() const
{
    return _ringtoneTimer && _ringtoneTimer->isActive();
}

QString MatchmakingWaitingController::viewIdentity() const
{
    // A one-to-one wait and a party wait share one state but get different names here.
    switch (_state) {
    case MatchmakingState::searching:
        return u"searching"_s;
    case MatchmakingState::matchPreview:
        return u"party_match_preview"_s;
    case MatchmakingState::waitingForPartner:
        return isPartyMatch() ? u"party_waiting"_s : u"waitingForPartner"_s;
    case MatchmakingState::matchFound:
        return u"matchFound"_s;
    case MatchmakingState::timeout:
        return u"timeout"_s;
    case MatchmakingState::error:
        return u"error"_s;
    }
    return u"searching"_s;
}

QString MatchmakingWaitingController::elapsedText() const
{
    return WaitingText::formatElapsedTime(_elapsedSeconds);
}

QString MatchmakingWaitingController::estimatedWaitText() const
{
    return WaitingText::formatEstimatedWait(_elapsedSeconds, _waitEstimate, _hasWaitData, _estimatedWaitSeconds)
        .value_or(QString());
}

QVariantMap MatchmakingWaitingController::partner() const
{
    if (!_matchData)
        return {};
    const auto name = nonEmptyText(_matchData->value(u"name"_s)).value_or(u"Someone"_s);
    auto label = WaitingText::formatDisplayName(name);
    // An age of 24 appends " - 24"; without an age the label is the formatted name alone.
    if (_matchData->contains(u"age"_s))
        label += u" - "_s + _matchData->value(u"age"_s).toString();
    return {
        {u"name"_s, name},
        {u"label"_s, label},
        {u"firstName"_s, WaitingText::firstWord(name)},
        {u"imageUrl"_s, _matchData->value(u"imageUrl"_s).toString()},
    };
}

QVariantList MatchmakingWaitingController::groupMembers() const
{
    QVariantList out;
    for (const auto &m : _groupMembers)
        out.append(m.toVariant());
    return out;
}

QString MatchmakingWaitingController::partyProgressText() const
{
    int accepted = 0;
    for (const auto &m : _groupMembers)
        accepted += m.accepted ? 1 : 0;
    // Before any member is known the total comes from the participant count. Three members of whom
    // two have accepted give 2 and 3; an empty list gives 0 and the count.
    const int total = _groupMembers.isEmpty() ? _totalParticipantCount : int(_groupMembers.size());
    return WaitingText::partyProgress(accepted, total);
}

// ---- the queue ---------------------------------------------------------

void MatchmakingWaitingController::_listenForMatch()
{
    if (!_queue)
        return;
    // The join happened before this screen connected, so its changed() signal has been missed; the
    // status it left is copied by hand.
    if (_queue->currentStatus())
        _copyStatistics();
    connect(_queue, &MatchmakingService::changed, this, &MatchmakingWaitingController::_onQueueChanged);
}

void MatchmakingWaitingController::_copyStatistics()
{
    // Needs a status to be present; both callers test for one first.
    const auto &s = *_queue->currentStatus();
    _estimatedWaitSeconds = s.estimatedWaitSeconds;
    _hasWaitData = s.hasWaitData;
    _waitEstimate = s.waitEstimate;
    _totalChatting = s.totalChatting;
    _totalSearching = s.totalSearching;
    _queueSearching = s.queueSearching;
    Q_EMIT statisticsChanged();
}

QString MatchmakingWaitingController::unreachableNotice() const
{
    return _serviceReachable ? QString() : u"Can't reach the service. Trying again…"_s;
}

void MatchmakingWaitingController::_onQueueChanged()
{
    if (!_mounted() || !_queue)
        return;
    // Handled before the status is looked at, because the service also emits changed() when only
    // its reachability flips, and there may be no status then.
    if (_queue->isReachable() != _serviceReachable) {
        _serviceReachable = _queue->isReachable();
        Q_EMIT serviceReachableChanged();
    }
    if (!_queue->currentStatus())
        return;
    _copyStatistics();
    // A copy, not a reference: the handlers below can start a new join, which replaces the status
    // inside the service.
    const auto s = *_queue->currentStatus();
    // While the partner's answer is awaited, a matched status is news about the same match, so it
    // is read for its confirmation and never treated as a new match.
    if (_state == MatchmakingState::waitingForPartner && s.isMatched()) {
        switch (s.confirmation()) {
        case MatchmakingStatus::Confirmation::BothAccepted:
            _cancel(_partnerResponseTimer);
            _cancel(_confirmationPollTimer);
            _setState(MatchmakingState::matchFound);
            _startPhotoRevealAndNavigate();
            break;
        case MatchmakingStatus::Confirmation::PartnerDeclined:
            _cancel(_partnerResponseTimer);
            _toast(u"Partner skipped. Finding another match..."_s);
            skipAndContinueSearching();
            break;
        case MatchmakingStatus::Confirmation::Other:
            break;
        }
        return;
    }
    // The same status can pass here more than once, so each branch guards itself: the duplicate
    // test in _onMatchFound(), _kickedShown for a removal, and the searching state for a time-out.
    if (s.isMatched())
        _onMatchFound(detailsFrom(s));
    else if (s.isNotInQueue())
        _stopPollingAndShowKickedMessage(s.reasonCode);
    else if (s.isTimeout() && _state == MatchmakingState::searching)
        _onTimeout();
}

void MatchmakingWaitingController::_onMatchFound(const QVariantMap &details)
{
    // The service signals an ending status twice. For a one-to-one match the first signal sets
    // _acceptInFlight before its coroutine first waits, so the second stops here and no second
    // accept is sent.
    if (_state == MatchmakingState::matchPreview || _state == MatchmakingState::waitingForPartner
        || _state == MatchmakingState::matchFound || _acceptInFlight) {
        qCDebug(lcWaiting).noquote() << u"⚠️ MatchmakingWaitingScreen: Duplicate match event ignored"_s;
        return;
    }
    _track(u"match_found"_s, {{u"wait_time_seconds"_s, _elapsedSeconds},
                              {u"mock_mode"_s, _params.mockMode},
                              {u"is_party"_s, _params.partyId.has_value()}});
    _releaseMirror();
    _matchData = details;
    Q_EMIT partnerChanged();
    if (_params.partyCategory)
        _onPartyMatchFound(details);
    else
        detach(_autoAcceptAndNavigate(details), lcWaiting());
}

// Takes the details by value, as the caller's map may be gone when the coroutine resumes.
QCoro::Task<> MatchmakingWaitingController::_autoAcceptAndNavigate(QVariantMap details)
{
    const auto roomId = nonEmptyText(details.value(u"roomId"_s));
    _track(u"match_auto_accepted"_s, {{u"platform"_s, kAndroid}, {u"room_id"_s, roomId.value_or(QString())}});
    if (_params.mockMode) {
        _setState(MatchmakingState::matchFound);
        co_await _navigateToVideoRoom();
        co_return;
    }
    if (!roomId) {
        // A match the screen cannot open: go back to searching with a fresh
        // queue entry rather than sit in a state with no way out.
        qCWarning(lcWaiting).noquote() << u"❌ MatchmakingWaitingScreen: roomId is null, cannot navigate"_s;
        co_await _skipAndContinueSearching();
        co_return;
    }
    QPointer<MatchmakingWaitingController> self(this);
    // Set before the request is made: _state still says searching during the wait, so this flag
    // alone keeps a repeated match event out.
    _acceptInFlight = true;
    auto answerTask = _api.respondToMatch(u"accept"_s, *roomId, _params.token, std::nullopt);
    const auto answer = co_await answerTask;
    if (!self || !_mounted())
        co_return;
    _acceptInFlight = false;
    // Only "both_accepted" opens the room straight away. Any other word, and no answer at all,
    // leads to the wait below, where the polls find out how things stand.
    if (answerStatus(answer) == u"both_accepted"_s) {
        _setState(MatchmakingState::matchFound);
        // Claims the hand-over, so that a delayed navigation still pending finds it taken.
        _navigationStarted = true;
        co_await _navigateToVideoRoom();
        co_return;
    }
    // The state comes first because the poll and the response timer both give up when they fire in
    // any state but waitingForPartner.
    _setState(MatchmakingState::waitingForPartner);
    _startConfirmationPolling(*roomId);
    _startPartnerResponseTimer(false);
}

void MatchmakingWaitingController::_startPartnerResponseTimer(bool party)
{
    _cancel(_partnerResponseTimer);
    _partnerResponseTimer = _clock->singleShot(kPartnerResponseMs, this, [this, party] {
        if (!_mounted() || _state != MatchmakingState::waitingForPartner)
            return;
        // The wait is over for both kinds of match, so the poll stops before the ways part: a
        // party closes the screen, a one-to-one match goes back to searching.
        _cancel(_confirmationPollTimer);
        if (party) {
            _toast(u"Not everyone accepted. Returning to party..."_s);
            _setAllowPop();
            _close();
            return;
        }
        _toast(u"Partner didn't respond. Finding another match..."_s);
        skipAndContinueSearching();
    });
}

void MatchmakingWaitingController::_startConfirmationPolling(const QString &roomId)
{
    _cancel(_confirmationPollTimer);
    // Ticks do not wait for one another's answers, so _confirmationTick() has to cope with several
    // requests under way.
    _confirmationPollTimer = _periodic(kConfirmationPollMs);
    connect(_confirmationPollTimer, &ClockTimer::timeout, this, [this, roomId] {
        if (!_mounted() || _state != MatchmakingState::waitingForPartner) {
            _cancel(_confirmationPollTimer);
            return;
        }
        detach(_confirmationTick(roomId), lcWaiting());
    });
}

QCoro::Task<> MatchmakingWaitingController::_confirmationTick(QString roomId)
{
    QPointer<MatchmakingWaitingController> self(this);
    auto previewTask = _api.matchPreviewStatus(roomId, _params.token);
    const auto answer = co_await previewTask;
    // Sorts out overlapping ticks: when one answer has moved the state to matchFound, a second
    // answer arriving later ends here and schedules nothing.
    if (!self || !_mounted() || _state != MatchmakingState::waitingForPartner)
        co_return;
    // A missing answer, a missing key and a value that is no boolean all read as false, so a
    // failed request changes nothing and the next tick asks again.
    const auto flag = [&](const QString &key) { return answer && answer->value(key).toBool(false); };
    if (flag(u"partner_peeped"_s) && !_partnerPeepSubscribed) {
        // Set before the wait, otherwise an overlapping tick would see it false and subscribe a
        // second time.
        _partnerPeepSubscribed = true;
        co_await _subscribeToPeepVideo(roomId);
        // The subscription waits too, and the partner timer or the person may have ended this
        // match meanwhile.
        if (!self || !_mounted() || _state != MatchmakingState::waitingForPartner)
            co_return;
    }
    if (flag(u"partner_accepted"_s)) {
        _cancel(_confirmationPollTimer);
        _cancel(_partnerResponseTimer);
        _setState(MatchmakingState::matchFound);
        _scheduleNavigation(kConfirmedHandOverMs);
    } else if (flag(u"partner_declined"_s)) {
        _cancel(_confirmationPollTimer);
        _cancel(_partnerResponseTimer);
        _toast(u"Partner skipped. Finding another match..."_s);
        co_await _skipAndContinueSearching();
    }
}

void MatchmakingWaitingController::_scheduleNavigation(qint64 delayMs)
{
    // This timer is not kept, so it cannot be cancelled; it checks when it fires whether the
    // screen still stands and whether another road has begun the hand-over.
    _clock->singleShot(delayMs, this, [this] {
        if (!_mounted() || _navigationStarted)
            return;
        _navigationStarted = true;
        detach(_navigateToVideoRoom(), lcWaiting());
    });
}

void MatchmakingWaitingController::skipAndContinueSearching()
{
    detach(_skipAndContinueSearching(), lcWaiting());
}

void MatchmakingWaitingController::cancelWaitingForPartner()
{
    // Goes out before the skip, which clears _matchData and with it the room id.
    if (!_params.mockMode)
        _sendDecline(detailText(_matchData, u"roomId"_s));
    skipAndContinueSearching();
}

QCoro::Task<> MatchmakingWaitingController::_skipAndContinueSearching()
{
    if (!_mounted())
        co_return;
    QPointer<MatchmakingWaitingController> self(this);
    // Stopped before the first wait, so that none of them fires into a match that is being given
    // up.
    _cancel(_countdownTimer);
    _cancel(_partnerResponseTimer);
    _cancel(_confirmationPollTimer);
    _cancel(_partyPreviewPollTimer);
    co_await _disconnectPeepChime();
    if (!self || !_mounted())
        co_return;
    // Both flags must be cleared for the next match: a leftover _acceptInFlight would make
    // _onMatchFound() ignore it, and a leftover _navigationStarted would block the delayed
    // hand-over.
    _navigationStarted = false;
    _acceptInFlight = false;
    _matchData.reset();
    Q_EMIT partnerChanged();
    _countdownSeconds = kPreviewCountdownSeconds;
    Q_EMIT countdownSecondsChanged();
    _partnerPeepSubscribed = false;
    // The self-view, given up for the match and any peep, stays closed: the
    // camera is opened once per screen and never retried.
    _setState(MatchmakingState::searching);
    _track(u"match_skipped"_s, {{u"was_auto_skip"_s, false}});
    if (_params.mockMode)
        _simulateMockMatchmaking();
    else
        co_await _rejoin();
}

QCoro::Task<> MatchmakingWaitingController::_rejoin()
{
    if (!_queue)
        co_return;
    QPointer<MatchmakingWaitingController> self(this);
    // The service is watched apart from the controller, since either may be destroyed while the
    // join is awaited.
    QPointer<MatchmakingService> queue(_queue);
    auto joinTask = queue->startMatchmaking(_rejoinRequest(false));
    auto result = co_await joinTask;
    if (!self || !_mounted() || !queue)
        co_return;
    if (result == MatchmakingJoinResult::alreadyInQueue) {
        // The backend still holds the old entry and the service would follow
        // nothing: replace the entry so that a poll runs again.
        qCDebug(lcWaiting).noquote() << u"🔁 MatchmakingWaitingScreen: Already in queue, forcing the re-join"_s;
        auto forced = queue->startMatchmaking(_rejoinRequest(true));
        result = co_await forced;
        if (!self || !_mounted() || !queue)
            co_return;
    }
    // Only alreadyInQueue earns the forced second try; a plain failure comes straight here. The
    // state is tested because the screen may have left the search during the wait, and an error
    // would then cover the newer state.
    if (result != MatchmakingJoinResult::success && _state == MatchmakingState::searching) {
        qCWarning(lcWaiting).noquote() << u"❌ MatchmakingWaitingScreen: Re-join failed: "_s
                                       << matchmakingJoinResultText(result);
        _onError(std::nullopt);
    }
}

void MatchmakingWaitingController::_stopPollingAndShowKickedMessage(const std::optional<QString> &reasonCode)
{
    // The removal status can be signalled repeatedly; this shows one message and starts one
    // closing timer.
    if (!_mounted() || _kickedShown)
        return;
    _kickedShown = true;
    // A search the service forgot while it could not be reached is lost:
    // the page says so and stays, with its retry, instead of closing.
    if (_queue && _queue->wasUnreachable()) {
        _onError(u"Your search was lost while the service couldn't be reached."_s);
        return;
    }
    _toast(MatchmakingStatus::notInQueueMessage(reasonCode));
    _clock->singleShot(kKickedCloseMs, this, [this] { _close(); });
}

void MatchmakingWaitingController::_onTimeout()
{
    _setState(MatchmakingState::timeout);
}

void MatchmakingWaitingController::retry()
{
    detach(_retry(), lcWaiting());
}

QCoro::Task<> MatchmakingWaitingController::_retry()
{
    QPointer<MatchmakingWaitingController> self(this);
    auto check = _connectivity->checkConnectivity();
    const auto kinds = co_await check;
    if (!self || !_mounted())
        co_return;
    // Asked before anything is reset, so an offline retry keeps the elapsed time and stays on the
    // error page with a message that fits.
    if (!Connectivity::isOnline(kinds)) {
        _onError(u"No internet connection. Please check your network."_s);
        co_return;
    }
    _elapsedSeconds = 0;
    Q_EMIT elapsedSecondsChanged();
    // Elapsed time is measured from this point, so moving it restarts the count.
    _searchStartMs = _clock->nowMs();
    if (_errorMessage) {
        _errorMessage.reset();
        Q_EMIT errorMessageChanged();
    }
    // The check has just shown a connection, so the flag is corrected without waiting for a change
    // signal.
    if (!_isOnline) {
        _isOnline = true;
        Q_EMIT isOnlineChanged();
    }
    // Has to come before the re-join, because _rejoin() reports a failure only while the state is
    // searching.
    _setState(MatchmakingState::searching);
    if (_params.mockMode)
        _simulateMockMatchmaking();
    else
        co_await _rejoin();
}

void MatchmakingWaitingController::_onError(std::optional<QString> message)
{
    // The message is in place before the state changes, so a view that switches to the error page
    // reads the right text. An empty message clears an old one.
    if (_errorMessage != message) {
        _errorMessage = std::move(message);
        Q_EMIT errorMessageChanged();
    }
    _setState(MatchmakingState::error);
}

void MatchmakingWaitingController::cancelMatchmaking()
{
    detach(_cancelMatchmaking(), lcWaiting());
}

void MatchmakingWaitingController::backRequested()
{
    if (_allowPop)
        return;
    // Back on a party preview declines that match and nothing more, while back during a search or
    // a wait cancels it all. In matchFound, timeout and error it does nothing here.
    if (_state == MatchmakingState::matchPreview && isPartyMatch())
        skipMatch();
    else if (_state == MatchmakingState::searching || _state == MatchmakingState::waitingForPartner)
        cancelMatchmaking();
}

QCoro::Task<> MatchmakingWaitingController::_cancelMatchmaking()
{
    QPointer<MatchmakingWaitingController> self(this);
    _stopMatchRingtone();
    _cancel(_partnerResponseTimer);
    _cancel(_confirmationPollTimer);
    _cancel(_partyPreviewPollTimer);
    co_await _disconnectPeepChime();
    if (!self)
        co_return;
    const auto roomId = isPartyMatch() ? _partyRoomId() : detailText(_matchData, u"roomId"_s);
    // A decline is sent only in the two states where a match is still open for an answer.
    if (!_params.mockMode
        && (_state == MatchmakingState::waitingForPartner || _state == MatchmakingState::matchPreview))
        _sendDecline(roomId);
    if (!_params.mockMode && !isPartyMatch() && _queue) {
        // Set before the wait, so that a disposal meanwhile does not send a
        // second leave with another reason.
        _setAllowPop();
        auto stop = _queue->stopMatchmaking(u"user_cancelled"_s, _params.token);
        co_await stop;
        if (!self)
            co_return;
    }
    // Stands outside the test below so that the flag is cleared even if the screen was closed
    // during the wait.
    setVideoChatFlowActive(false);
    if (_mounted()) {
        // Repeats the earlier call for mock and party screens, which skipped the branch above; for
        // the others it has no effect.
        _setAllowPop();
        _close();
    }
}

// ---- hand-over ---------------------------------------------------------

void MatchmakingWaitingController::_startPhotoRevealAndNavigate()
{
    _photoRevealRunning = true;
    Q_EMIT photoRevealRunningChanged();
    _cancel(_photoRevealTimer);
    // Two delays in a row, the reveal and then a short rest. Each step checks again whether
    // another road has started the hand-over, as the inner timer is not kept and cannot be
    // cancelled.
    _photoRevealTimer = _clock->singleShot(kPhotoRevealMs, this, [this] {
        _photoRevealRunning = false;
        Q_EMIT photoRevealRunningChanged();
        if (!_mounted() || _navigationStarted)
            return;
        _clock->singleShot(kAfterRevealMs, this, [this] {
            if (!_mounted() || _navigationStarted)
                return;
            _navigationStarted = true;
            detach(_navigateToVideoRoom(), lcWaiting());
        });
    });
}

QCoro::Task<> MatchmakingWaitingController::_navigateToVideoRoom()
{
    QPointer<MatchmakingWaitingController> self(this);
    // Set before the wait, so that a disposal during it keeps the video chat flag for the call.
    _navigatedToRoom = true;
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Read before the wait, so the event below reports whether a peep was running when the
    // hand-over began; the stopwatch covers the time spent ending it.
    const bool hadPeep = _peepActive;
    if (hadPeep)
        _track(u"peep_leave_start"_s, {{u"platform"_s, kAndroid}});
    co_await _disconnectPeepChime();
    if (!self || !_mounted())
        co_return;
    _track(u"video_room_navigate"_s, {{u"platform"_s, kAndroid},
                                      {u"had_peep"_s, hadPeep},
                                      {u"preconnected_handoff_eligible"_s, false},
                                      {u"peep_to_room_handoff_ms"_s, stopwatch.elapsed()},
                                      {u"room_id"_s, detailText(_matchData, u"roomId"_s).value_or(QString())}});
    _cancel(_partyPreviewPollTimer);

    QVariantMap args;
    if (_params.mockMode) {
        Q_EMIT videoRoomRequested(args);
        co_return;
    }
    if (isPartyMatch()) {
        const auto roomId = _partyRoomId();
        if (!roomId)
            co_return;
        // The known count wins, then the group size, then 2. A count of 0 with a group size of 3
        // gives 3.
        const int count = _totalParticipantCount > 0 ? _totalParticipantCount : _params.groupSize.value_or(2);
        args = {{u"roomId"_s, *roomId},
                {u"token"_s, _params.token},
                {u"isGroupRoom"_s, true},
                {u"isBibleStudy"_s, _isBibleStudy()},
                {u"isTeamMode"_s, _isMeetChristians()},
                {u"participantCount"_s, count}};
    } else {
        // A room id found here also proves that _matchData is set, which the direct reads below
        // rely on.
        const auto roomId = detailText(_matchData, u"roomId"_s);
        if (!roomId) {
            qCWarning(lcWaiting).noquote() << u"❌ MatchmakingWaitingScreen: roomId is null, cannot navigate"_s;
            co_return;
        }
        const auto name = detailText(_matchData, u"name"_s);
        args = {{u"roomId"_s, *roomId},
                {u"token"_s, _params.token},
                {u"matchedUserId"_s, _matchData->value(u"matchedUserId"_s)},
                {u"partnerName"_s, name ? QVariant(WaitingText::firstWord(*name)) : QVariant()},
                {u"partnerIsVerified"_s, _matchData->value(u"isVerified"_s, false).toBool()},
                {u"isPrivateRoom"_s, _matchData->value(u"isPrivateRoom"_s, false).toBool()},
                {u"interests"_s, _params.interests.value_or(QStringList())}};
    }
    Q_EMIT videoRoomRequested(args);
}

// ---- elapsed wait, connectivity, background ----------------------------

void MatchmakingWaitingController::_startElapsedTimer()
{
    // An existing start time is kept, so restarting the timer after a pause does not restart the
    // count.
    if (!_searchStartMs)
        _searchStartMs = _clock->nowMs();
    _cancel(_elapsedTimer);
    _elapsedTimer = _periodic(1000);
    connect(_elapsedTimer, &ClockTimer::timeout, this, [this] {
        if (_mounted() && _state == MatchmakingState::searching && _searchStartMs)
            _updateElapsed();
    });
}

void MatchmakingWaitingController::_updateElapsed()
{
    // Taken from the clock instead of counting ticks, so late or paused ticks lose nothing: 10
    // seconds before a pause and 30 hidden show as 40. The division drops fractions, so 2500 ms is
    // 2.
    const auto seconds = (_clock->nowMs() - *_searchStartMs) / 1000;
    if (seconds == _elapsedSeconds)
        return;
    _elapsedSeconds = seconds;
    Q_EMIT elapsedSecondsChanged();
    Q_EMIT statisticsChanged(); // the estimate chip depends on the elapsed wait
}

void MatchmakingWaitingController::_initConnectivityMonitoring()
{
    // The screen counts as online until the delayed subscription reports otherwise.
    _isOnline = true;
    _clock->singleShot(kConnectivityDelayMs, this, [this] {
        if (!_mounted())
            return;
        _connectivity->watchChanges();
        _connectivitySubscription = connect(_connectivity, &Connectivity::changed, this,
                                            &MatchmakingWaitingController::_handleConnectivityChange);
    });
}

void MatchmakingWaitingController::_handleConnectivityChange(const QStringList &kinds)
{
    if (!_mounted())
        return;
    const bool online = Connectivity::isOnline(kinds);
    // A loss is noted only during a search, a return whenever a loss was noted. A connection that
    // drops while the partner is awaited leaves the flag true, so its return signals nothing.
    if (_isOnline && !online && _state == MatchmakingState::searching) {
        _isOnline = false;
        qCDebug(lcWaiting).noquote() << u"📡 MatchmakingWaitingScreen: Connection lost while searching"_s;
        Q_EMIT isOnlineChanged();
    } else if (!_isOnline && online) {
        _isOnline = true;
        qCDebug(lcWaiting).noquote() << u"📡 MatchmakingWaitingScreen: Connection restored"_s;
        Q_EMIT isOnlineChanged();
    }
}

void MatchmakingWaitingController::_onBackgroundChanged(bool paused)
{
    if (!_mounted() || _params.mockMode || _allowPop)
        return;
    // Pausing applies in every state, but only a search is resumed below.
    if (paused) {
        qCDebug(lcWaiting).noquote() << u"⏸️ MatchmakingWaitingScreen: App paused, pausing the search"_s;
        _cancel(_elapsedTimer);
        if (_queue)
            _queue->pausePolling();
        return;
    }
    if (_state != MatchmakingState::searching)
        return;
    qCDebug(lcWaiting).noquote() << u"▶️ MatchmakingWaitingScreen: App resumed, resuming the search"_s;
    // Brings the shown time up to date now rather than at the first tick a second later.
    if (_searchStartMs)
        _updateElapsed();
    _startElapsedTimer();
    detach(_resumeAndGuard(), lcWaiting());
}

QCoro::Task<> MatchmakingWaitingController::_resumeAndGuard()
{
    if (!_queue)
        co_return;
    QPointer<MatchmakingWaitingController> self(this);
    QPointer<MatchmakingService> queue(_queue);
    auto resume = queue->resumePolling(_params.token);
    co_await resume;
    if (!self || !_mounted() || !queue)
        co_return;
    // The check inside resumePolling() has already sent this status through changed(), so any
    // message has been shown; the screen closes here because the queue entry ended while the app
    // was away.
    const auto &status = queue->currentStatus();
    if (status && (status->isNotInQueue() || status->isTimeout())) {
        qCDebug(lcWaiting).noquote() << u"🧹 MatchmakingWaitingScreen: Stale queue found on resume, closing"_s;
        _cancel(_elapsedTimer);
        _setAllowPop();
        _close();
    }
}

// ---- disposal ----------------------------------------------------------

void MatchmakingWaitingController::dispose()
{
    if (_disposed)
        return;
    // Set before anything is torn down, so a nested or later call returns at once.
    _disposed = true;
    _stopMatchRingtone();
    _releaseMirror();
    _cancel(_partyPreviewPollTimer);
    if (_peepActive && _peepViewer)
        detach(_peepViewer->stop(), lcWaiting());
    _peepActive = false;
    // The background watcher may be the shared instance, which lives on after this screen.
    disconnect(_background, nullptr, this, nullptr);
    // The list holds the addresses of the members, so that _cancel() clears the pointers
    // themselves and not copies.
    for (auto *timer : {&_elapsedTimer, &_tipTimer, &_countdownTimer, &_partnerResponseTimer, &_confirmationPollTimer,
                        &_photoRevealTimer, &_requeueNoticeTimer, &_mockMatchTimer})
        _cancel(*timer);
    disconnect(_connectivitySubscription);
    // A screen that never started has not taken the camera flow, so it must not clear the flag or
    // leave the queue.
    if (!_started)
        return;
    if (_navigatedToRoom)
        qCDebug(lcWaiting).noquote() << u"🎥 MatchmakingWaitingScreen: Keeping the video chat flag for the call"_s;
    else
        setVideoChatFlowActive(false);
    // The leave is skipped when _allowPop is set, as _cancelMatchmaking() has sent its own by then
    // or the entry has already ended. The coroutine belongs to the queue service, so it can finish
    // without this controller.
    if (!_params.mockMode && !_allowPop && !isPartyMatch() && _queue) {
        qCDebug(lcWaiting).noquote() << u"🚪 MatchmakingWaitingScreen: Leaving the queue on disposal"_s;
        detach(_queue->stopMatchmaking(u"screen_disposed"_s, _params.token), lcWaiting());
    }
}

} // namespace tovana
