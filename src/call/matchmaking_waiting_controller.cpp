/*
 * Runs the waiting screen from the search for a partner to the hand-over into the call. Matches
 * come from the queue's changes, from the mock match, or from the room a party already has; all go
 * through _onMatchFound, which starts either the party or the pair flow. Those parts report back
 * by signals that move the shared state and start the hand-over, or return to searching. Call
 * start first, then firstFrameDrawn; dispose ends it all. Since many steps wait in coroutines,
 * they check after a wait that the controller still exists.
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
#include "platform/meeting_platform.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcWaiting, "tovana.matchmaking.waiting")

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
    _createParts();
}

// The parts do not know each other's signals: they are joined here, so this is the place to see
// what an answer leads to. Where a match is confirmed, the state changes before the hand-over is
// started.
void MatchmakingWaitingController::_createParts()
{
    _search = new WaitingSearch(*_clock, *_connectivity, this);
    _mirror = new WaitingMirror(*_clock, this);
    connect(_mirror, &WaitingMirror::readyChanged, this, &MatchmakingWaitingController::mirrorReadyChanged);

    _party = new WaitingPartyMatch(
        {_params.token, _params.mockMode, _params.isMeetChristians(), _params.groupSize, _params.roomId}, _services,
        _api, this);
    connect(_party, &WaitingPartyMatch::tracked, this, &MatchmakingWaitingController::_track);
    connect(_party, &WaitingPartyMatch::previewOpened, this, [this] { _setState(MatchmakingState::matchPreview); });
    connect(_party, &WaitingPartyMatch::waitingForOthers, this,
            [this] { _setState(MatchmakingState::waitingForPartner); });
    connect(_party, &WaitingPartyMatch::acceptedOnAccept, this, [this] {
        _setState(MatchmakingState::matchFound);
        _handOver->revealThenGo();
    });
    connect(_party, &WaitingPartyMatch::confirmedWhileWaiting, this, [this] {
        _setState(MatchmakingState::matchFound);
        _handOver->goAfter(kConfirmedHandOverMs);
    });
    connect(_party, &WaitingPartyMatch::returnToPartyRequested, this, &MatchmakingWaitingController::_returnToParty);

    _pair = new WaitingPairMatch(_params.token, _services, _api, _peepViewer, this);
    connect(_pair, &WaitingPairMatch::tracked, this, &MatchmakingWaitingController::_track);
    connect(_pair, &WaitingPairMatch::peepStarting, this, [this] { _mirror->release(); });
    connect(_pair, &WaitingPairMatch::bothAccepted, this, [this] {
        _setState(MatchmakingState::matchFound);
        _handOver->goNow();
        detach(_handOver->go(), lcWaiting());
    });
    connect(_pair, &WaitingPairMatch::waitingForPartner, this,
            [this] { _setState(MatchmakingState::waitingForPartner); });
    connect(_pair, &WaitingPairMatch::partnerAccepted, this, [this] {
        _setState(MatchmakingState::matchFound);
        _handOver->goAfter(kConfirmedHandOverMs);
    });
    connect(_pair, &WaitingPairMatch::partnerDeclined, this, [this] {
        _toast(u"Partner skipped. Finding another match..."_s);
        detach(_skipAndContinueSearching(), lcWaiting());
    });
    connect(_pair, &WaitingPairMatch::noResponse, this, [this] {
        _toast(u"Partner didn't respond. Finding another match..."_s);
        skipAndContinueSearching();
    });

    _mockMatch = new WaitingMockMatch(*_clock, this);
    connect(_mockMatch, &WaitingMockMatch::matchFound, this, [this](const QVariantMap &profile) {
        // The match may come after the screen has moved on from searching; it is then dropped.
        if (_mounted() && _state == MatchmakingState::searching)
            _onMatchFound(profile);
    });

    // Made last, because it takes references to the pair and party parts created above.
    _handOver = new WaitingHandOver(_params, _services, *_pair, *_party, this);
    connect(_handOver, &WaitingHandOver::tracked, this, &MatchmakingWaitingController::_track);
    connect(_handOver, &WaitingHandOver::revealRunningChanged, this,
            &MatchmakingWaitingController::photoRevealRunningChanged);
    connect(_handOver, &WaitingHandOver::videoRoomRequested, this, [this](const QVariantMap &arguments) {
        if (_mounted())
            Q_EMIT videoRoomRequested(arguments);
    });
}

void MatchmakingWaitingController::_returnToParty(const QString &notice)
{
    if (!notice.isEmpty())
        _toast(notice);
    // More than a permission for the page to go: with this set, backRequested and background
    // changes do nothing, and dispose sends no leave to the queue.
    _setAllowPop();
    // The lobby gave its place to this page: the way back to the party is
    // its lobby again, not the page the lobby was opened from.
    if (_params.partyId && !_closed && _mounted()) {
        // The same flag that _close checks, so the page asks for one way out: the lobby or a plain
        // close, not both. Without a party id the code falls through to the plain close.
        _closed = true;
        Q_EMIT partyLobbyRequested(
            {{u"intent"_s, _params.partyCategory.value_or(u"make_friends"_s)}, {u"partyId"_s, *_params.partyId}});
        return;
    }
    _close();
}

void MatchmakingWaitingController::acceptMatch()
{
    _party->accept();
}

void MatchmakingWaitingController::skipMatch()
{
    _party->stop();
    detach(_pair->stopPeep(), lcWaiting());
    _party->sendDecline();
    _returnToParty({});
}

void MatchmakingWaitingController::cancelPartyWaiting()
{
    _party->sendDecline();
    _party->stop();
    _returnToParty({});
}

void MatchmakingWaitingController::_sendDecline(const std::optional<QString> &roomId)
{
    if (roomId)
        declineMatch(_api, *roomId, _params.token);
}

MatchmakingWaitingController::~MatchmakingWaitingController()
{
    // The parts were made with this object as parent, and QObject deletes children only after this
    // body has run, so dispose can still use them. After an earlier explicit dispose this does
    // nothing.
    dispose();
}

// ---- start-up ----------------------------------------------------------

void MatchmakingWaitingController::start()
{
    if (_started || _disposed)
        return;
    _started = true;
    // The camera is ours now: the connect tab keeps its preview off until
    // this screen gives the flow back.
    VideoChatFlow::instance().takeOver();
    // A partner may be found at the next poll: the call's media is made
    // while we wait, so that only the connection itself follows the match.
    MeetingPlatform::instance().prepareMedia();
    // Only a minimised or hidden window pauses the search; losing the focus
    // leaves it running.
    connect(_background, &DesktopBackground::pausedChanged, this, &MatchmakingWaitingController::_onBackgroundChanged);

    // Both values have a fallback: value(0) of an empty list is an empty string, and without a
    // queue or a status yet the tips are those for a search outside group mode.
    const auto interests = _params.interests.value_or(QStringList());
    const bool groupMode = _queue && _queue->currentStatus() && _queue->currentStatus()->groupMode;
    _search->start(WaitingText::searchingTips(interests.value(0), groupMode, _params.isLocalMode));
    if (_mounted())
        detach(_mirror->start(), lcWaiting());

    _track(u"matchmaking_started"_s, {{u"interests"_s, interests}, {u"mock_mode"_s, _params.mockMode}});

    // Three cases: mock mode makes its own match; a party that already has a room waits for
    // firstFrameDrawn, which opens that match; anything else follows the queue. A party category
    // without a room therefore still listens to the queue.
    if (_params.mockMode)
        _mockMatch->start();
    else if (!_params.partyCategory || !_params.roomId)
        _listenForMatch();
}

void MatchmakingWaitingController::firstFrameDrawn()
{
    // Has no effect before start, and is not remembered: the flag is set only past this check, so
    // a later call after start still does the work. Further calls are then ignored, which keeps
    // the party match from being opened twice.
    if (_firstFrameSeen || !_started || !_mounted())
        return;
    _firstFrameSeen = true;
    if (!_params.mockMode && _params.partyCategory && _params.roomId)
        _onMatchFound({{u"roomId"_s, *_params.roomId}, {u"groupSize"_s, _params.groupSize.value_or(0)}});
    if (_params.showPartnerNoShowMessage) {
        _requeueNoticeVisible = true;
        Q_EMIT requeueNoticeVisibleChanged();
        // The timer is not stopped when the notice is dismissed early; it then finds the notice
        // hidden and dismissRequeueNotice returns without a signal.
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

MatchmakingJoinRequest MatchmakingWaitingController::_rejoinRequest(bool force) const
{
    // Built from the screen's own parameters, so a re-join after a skip or a retry asks with the
    // same interests and token as before. The two requests _rejoin makes differ in force alone.
    MatchmakingJoinRequest r;
    r.interests = _params.interests.value_or(QStringList());
    r.token = _params.token;
    r.maxGroupSizePreference = 2;
    r.force = force;
    return r;
}

void MatchmakingWaitingController::_setState(MatchmakingState state)
{
    if (_state == state)
        return;
    _state = state;
    // The search part learns of the change before the signal goes out, so a slot of stateChanged
    // finds it already in step. Setting the present state again returns above and disturbs
    // neither.
    _search->setSearching(state == MatchmakingState::searching);
    Q_EMIT stateChanged();
}

void MatchmakingWaitingController::_setAllowPop()
{
    if (_allowPop)
        return;
    _allowPop = true;
    Q_EMIT allowPopChanged();
}

void MatchmakingWaitingController::_close()
{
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

// Takes the pointer by reference to clear the caller's field. As a QPointer it reads null if the
// timer was deleted elsewhere, so cancelling twice, or cancelling a timer that was never made,
// does no harm.
void MatchmakingWaitingController::_cancel(QPointer<ClockTimer> &timer)
{
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer = nullptr;
}

QString MatchmakingWaitingController::viewIdentity() const
{
    switch (_state) {
    case MatchmakingState::searching:
        return u"searching"_s;
    case MatchmakingState::matchPreview:
        return u"party_match_preview"_s;
    case MatchmakingState::waitingForPartner:
        // One state, two views: a party waits for several people and a pair for one, so the
        // identity differs although _state does not.
        return isPartyMatch() ? u"party_waiting"_s : u"waitingForPartner"_s;
    case MatchmakingState::matchFound:
        return u"matchFound"_s;
    case MatchmakingState::timeout:
        return u"timeout"_s;
    case MatchmakingState::error:
        return u"error"_s;
    }
    // Reached only for a value outside the enumeration; leaving default out of the switch lets the
    // compiler warn when a new state has no case.
    return u"searching"_s;
}

QVariantMap MatchmakingWaitingController::partner() const
{
    return partnerCard(_matchData);
}

// ---- the queue ---------------------------------------------------------

void MatchmakingWaitingController::_listenForMatch()
{
    if (!_queue)
        return;
    // The changed signal tells of later changes only, so a status the queue already has is copied
    // now.
    if (_queue->currentStatus())
        _search->copyStatistics(*_queue->currentStatus());
    connect(_queue, &MatchmakingService::changed, this, &MatchmakingWaitingController::_onQueueChanged);
}

void MatchmakingWaitingController::_onQueueChanged()
{
    if (!_mounted() || !_queue)
        return;
    // Passed on before the status is looked at, so that losing the service shows even while the
    // queue has no status.
    _search->setServiceReachable(_queue->isReachable());
    if (!_queue->currentStatus())
        return;
    _search->copyStatistics(*_queue->currentStatus());
    // A copy: the steps below can start a new join on the queue, and the checks should go on
    // reading the status they began with.
    const auto s = *_queue->currentStatus();
    // While waiting for the partner, a matched status is news about their answer, not a new match.
    // It ends here whatever the answer; otherwise _onMatchFound would discard it as a duplicate.
    if (_state == MatchmakingState::waitingForPartner && s.isMatched()) {
        switch (s.confirmation()) {
        case MatchmakingStatus::Confirmation::BothAccepted:
            _pair->stop();
            _setState(MatchmakingState::matchFound);
            _handOver->revealThenGo();
            break;
        case MatchmakingStatus::Confirmation::PartnerDeclined:
            _pair->stop();
            _toast(u"Partner skipped. Finding another match..."_s);
            skipAndContinueSearching();
            break;
        case MatchmakingStatus::Confirmation::Other:
            break;
        }
        return;
    }
    if (s.isMatched())
        _onMatchFound(matchDetailsFrom(s));
    else if (s.isNotInQueue())
        _stopPollingAndShowKickedMessage(s.reasonCode);
    else if (s.isTimeout() && _state == MatchmakingState::searching)
        _onTimeout();
}

void MatchmakingWaitingController::_onMatchFound(const QVariantMap &details)
{
    // The queue can report the same match with several changes. The states cover most of that
    // time, but a pair match stays in searching while its accept is under way, and isAccepting
    // closes that gap.
    if (_state == MatchmakingState::matchPreview || _state == MatchmakingState::waitingForPartner
        || _state == MatchmakingState::matchFound || _pair->isAccepting()) {
        qCDebug(lcWaiting).noquote() << u"⚠️ MatchmakingWaitingScreen: Duplicate match event ignored"_s;
        return;
    }
    _track(u"match_found"_s, {{u"wait_time_seconds"_s, _search->elapsedSeconds()},
                              {u"mock_mode"_s, _params.mockMode},
                              {u"is_party"_s, _params.partyId.has_value()}});
    _mirror->release();
    _matchData = details;
    // The hand-over gets the match before either flow starts, since an answer from the flow may
    // send it straight on to the call.
    _handOver->setMatch(_matchData);
    Q_EMIT partnerChanged();
    if (_params.partyCategory)
        _party->begin(details);
    else
        detach(_autoAcceptAndNavigate(details), lcWaiting());
}

// Takes the details by value: a coroutine's frame keeps its own copy, where a reference could
// outlive the caller's map once the coroutine waits.
QCoro::Task<> MatchmakingWaitingController::_autoAcceptAndNavigate(QVariantMap details)
{
    const auto roomId = matchText(details, u"roomId"_s);
    _track(u"match_auto_accepted"_s, {{u"platform"_s, u"Android"_s}, {u"room_id"_s, roomId.value_or(QString())}});
    if (_params.mockMode) {
        // Mock mode has no partner to ask, so the match counts as found at once and no accept is
        // sent.
        _setState(MatchmakingState::matchFound);
        co_await _handOver->go();
        co_return;
    }
    if (!roomId) {
        // A match the screen cannot open: go back to searching with a fresh
        // queue entry rather than sit in a state with no way out.
        qCWarning(lcWaiting).noquote() << u"❌ MatchmakingWaitingScreen: roomId is null, cannot navigate"_s;
        co_await _skipAndContinueSearching();
        co_return;
    }
    co_await _pair->accept(*roomId);
}

void MatchmakingWaitingController::skipAndContinueSearching()
{
    detach(_skipAndContinueSearching(), lcWaiting());
}

void MatchmakingWaitingController::cancelWaitingForPartner()
{
    // Sent before the skip, which clears _matchData and with it the room id. Without a room id
    // _sendDecline does nothing.
    if (!_params.mockMode)
        _sendDecline(matchText(_matchData, u"roomId"_s));
    skipAndContinueSearching();
}

QCoro::Task<> MatchmakingWaitingController::_skipAndContinueSearching()
{
    if (!_mounted())
        co_return;
    // The page may be closed and this object deleted during a wait. Testing self first matters, as
    // _mounted may only be called on a living object.
    QPointer<MatchmakingWaitingController> self(this);
    _party->stop();
    _pair->stop();
    co_await _pair->stopPeep();
    if (!self || !_mounted())
        co_return;
    // The old match is cleared from the hand-over, the pair and this object before the state
    // returns to searching, so that the next match starts from nothing and the view no longer
    // shows the last partner.
    _handOver->reset();
    _pair->reset();
    _matchData.reset();
    _handOver->setMatch(_matchData);
    Q_EMIT partnerChanged();
    _party->resetCountdown();
    // The self-view, given up for the match and any peep, stays closed: the
    // camera is opened once per screen and never retried.
    _setState(MatchmakingState::searching);
    _track(u"match_skipped"_s, {{u"was_auto_skip"_s, false}});
    if (_params.mockMode)
        _mockMatch->start();
    else
        co_await _rejoin();
}

QCoro::Task<> MatchmakingWaitingController::_rejoin()
{
    if (!_queue)
        co_return;
    QPointer<MatchmakingWaitingController> self(this);
    // The queue is not owned here and may go away during the join, so it is watched separately
    // from this object.
    QPointer<MatchmakingService> queue(_queue);
    auto joinTask = queue->startMatchmaking(_rejoinRequest(false));
    auto result = co_await joinTask;
    if (!self || !_mounted() || !queue)
        co_return;
    // For example: a join answers alreadyInQueue, the second one goes out with force set and
    // answers success, and nothing more is done. If the forced join also fails, even with
    // alreadyInQueue, the error below is shown.
    if (result == MatchmakingJoinResult::alreadyInQueue) {
        // The backend still holds the old entry and the service would follow
        // nothing: replace the entry so that a poll runs again.
        qCDebug(lcWaiting).noquote() << u"🔁 MatchmakingWaitingScreen: Already in queue, forcing the re-join"_s;
        auto forced = queue->startMatchmaking(_rejoinRequest(true));
        result = co_await forced;
        if (!self || !_mounted() || !queue)
            co_return;
    }
    // During the join a queue change may already have moved the screen on, to a match for
    // instance; a failed answer must not replace that with an error.
    if (result != MatchmakingJoinResult::success && _state == MatchmakingState::searching) {
        qCWarning(lcWaiting).noquote() << u"❌ MatchmakingWaitingScreen: Re-join failed: "_s
                                       << matchmakingJoinResultText(result);
        _onError(std::nullopt);
    }
}

void MatchmakingWaitingController::_stopPollingAndShowKickedMessage(const std::optional<QString> &reasonCode)
{
    // The queue may report the same status again; the flag keeps a second toast and a second
    // closing timer from being made.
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
    // The page may be left by other means before this fires; _close then finds the flag set, or
    // the screen gone, and asks for nothing.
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
    // Asked before anything is reset: when offline, the page keeps its error state with the
    // network message, and neither the search nor the queue is touched.
    auto check = _connectivity->checkConnectivity();
    const auto kinds = co_await check;
    if (!self || !_mounted())
        co_return;
    if (!Connectivity::isOnline(kinds)) {
        _onError(u"No internet connection. Please check your network."_s);
        co_return;
    }
    _search->restart();
    if (_errorMessage) {
        _errorMessage.reset();
        Q_EMIT errorMessageChanged();
    }
    _setState(MatchmakingState::searching);
    if (_params.mockMode)
        _mockMatch->start();
    else
        co_await _rejoin();
}

// The message is stored and announced before the state, so that a slot reacting to the error state
// reads the text that belongs to it. No value clears an earlier message.
void MatchmakingWaitingController::_onError(std::optional<QString> message)
{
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
    // A party preview is declined, while a search or a wait is cancelled as a whole. In the
    // remaining states, such as matchFound or error, a back request changes nothing here.
    if (_state == MatchmakingState::matchPreview && isPartyMatch())
        skipMatch();
    else if (_state == MatchmakingState::searching || _state == MatchmakingState::waitingForPartner)
        cancelMatchmaking();
}

QCoro::Task<> MatchmakingWaitingController::_cancelMatchmaking()
{
    QPointer<MatchmakingWaitingController> self(this);
    // Both flows are stopped before the first wait, so that they are not left running while the
    // peep is being closed.
    _party->stop();
    _pair->stop();
    co_await _pair->stopPeep();
    if (!self)
        co_return;
    // The two flows keep their room in different places. The decline goes out only in the two
    // states in which a match is still open; during a plain search there is nobody to answer.
    const auto roomId = isPartyMatch() ? _party->roomId() : matchText(_matchData, u"roomId"_s);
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
    // Cleared before the page is asked to close, and also when it is no longer mounted. A party
    // then returns to its lobby, while a pair search just closes.
    setVideoChatFlowActive(false);
    if (_mounted()) {
        _setAllowPop();
        if (isPartyMatch())
            _returnToParty({});
        else
            _close();
    }
}

// ---- background ---------------------------------------------------------

void MatchmakingWaitingController::_onBackgroundChanged(bool paused)
{
    // Once the way out is open the search is ending, and a window shown again must not start it
    // anew.
    if (!_mounted() || _params.mockMode || _allowPop)
        return;
    if (paused) {
        qCDebug(lcWaiting).noquote() << u"⏸️ MatchmakingWaitingScreen: App paused, pausing the search"_s;
        _search->pause();
        if (_queue)
            _queue->pausePolling();
        return;
    }
    // Pausing applies in any state, but a search is resumed only if the screen is still searching.
    if (_state != MatchmakingState::searching)
        return;
    qCDebug(lcWaiting).noquote() << u"▶️ MatchmakingWaitingScreen: App resumed, resuming the search"_s;
    _search->resume();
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
    // The entry may have ended while polling was paused. The page then closes, and allowing the
    // pop first keeps dispose from sending a leave for an entry that no longer exists.
    const auto &status = queue->currentStatus();
    if (status && (status->isNotInQueue() || status->isTimeout())) {
        qCDebug(lcWaiting).noquote() << u"🧹 MatchmakingWaitingScreen: Stale queue found on resume, closing"_s;
        _search->pause();
        _setAllowPop();
        _close();
    }
}

// ---- disposal ----------------------------------------------------------

void MatchmakingWaitingController::dispose()
{
    if (_disposed)
        return;
    // Set before the parts are shut down, so that a call coming back from one of them finds the
    // disposal already under way.
    _disposed = true;
    _party->dispose();
    _pair->dispose();
    _mirror->release();
    disconnect(_background, nullptr, this, nullptr);
    _mockMatch->stop();
    _search->stop();
    _handOver->dispose();
    _cancel(_requeueNoticeTimer);
    // Without a start this screen took over neither the camera flow nor the queue, so there is
    // nothing to give back.
    if (!_started)
        return;
    if (_handOver->wentToCall())
        qCDebug(lcWaiting).noquote() << u"🎥 MatchmakingWaitingScreen: Keeping the video chat flag for the call"_s;
    else
        setVideoChatFlowActive(false);
    // Leaves the queue only when no other way out was taken: _cancelMatchmaking sets _allowPop
    // before its own leave, so the two do not both send one. A party search is left out here as it
    // is there.
    if (!_params.mockMode && !_allowPop && !isPartyMatch() && _queue) {
        qCDebug(lcWaiting).noquote() << u"🚪 MatchmakingWaitingScreen: Leaving the queue on disposal"_s;
        detach(_queue->stopMatchmaking(u"screen_disposed"_s, _params.token), lcWaiting());
    }
}

} // namespace tovana
