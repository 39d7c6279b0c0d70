/*
 * Takes one match request from the start button to the queue or the party lobby. run() is a
 * coroutine that passes the gates in a fixed order: intake, profile photo, permissions,
 * guidelines. It then plays a sound and joins the queue, or opens the lobby. Each question to the
 * user goes through _ask(), which publishes a prompt and sleeps until answerPrompt() delivers the
 * reply. The screen can be destroyed at any suspension, so the object is checked again after a
 * wait before its members are used. The process-wide VideoChatFlow flag and its owner token decide
 * who holds the camera meanwhile.
 */
#include "connect_match_flow.h"

#include "matchmaking_service.h"
#include "ping_sound.h"
#include "profile_photo_upload.h"
#include "time_limit.h"
#include "video_chat_flow.h"
#include "video_permissions_helper.h"

#include "foundation/app_services.h"
#include "foundation/auth_service.h"
#include "foundation/intake_service.h"
#include "foundation/meta_sdk_service.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/profile_image_service.h"
#include "foundation/token_provider.h"
#include "intake/intake_completion.h"
#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/haptics.h"
#include "shell/app_navigator.h"

#include <QDateTime>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcMatchFlow, "tovana.matchmaking.connect.flow")

namespace {

// The name is the value the view sees as the current prompt. For the intake it is also the page
// handed to the navigator, and _answerWithRouteResult() compares the two, so both uses must keep
// the same string.
const QString kPromptIntake = u"IntakeWizard"_s;
const QString kPromptPhoto = u"ProfilePhotoGate"_s;
const QString kPromptGuidelines = u"CommunityGuidelines"_s;
const QString kPromptAlreadySearching = u"AlreadySearching"_s;
const QString kPromptUnavailable = u"MatchmakingUnavailable"_s;
const QString kPromptSessionExpired = u"SessionExpired"_s;
const QString kPromptWaiting = u"MatchmakingWaitingScreen"_s;
const QString kPromptPartyLobby = u"PartyLobbyScreen"_s;

// Built outside the coroutines: GCC 12 miscompiles initializer lists held
// across a suspension point.
QVariantMap pair(const QString &key, const QVariant &value)
{
    return QVariantMap{{key, value}};
}

QVariantMap intakeArguments(const QString &origin, int phase)
{
    return QVariantMap{{u"origin"_s, origin}, {u"phase"_s, phase}};
}

QVariantMap dialogArguments(const QString &title, const QString &text)
{
    return QVariantMap{{u"title"_s, title}, {u"text"_s, text}};
}

// The single intention travels as a one-entry list under "interests". Mock and real searches share
// this builder, so the waiting screen gets the same keys in both cases.
QVariantMap waitingArguments(const QString &token, const QString &intention, bool mock, bool localMode)
{
    return QVariantMap{{u"token"_s, token},
                       {u"interests"_s, QStringList{intention}},
                       {u"mockMode"_s, mock},
                       {u"isLocalMode"_s, localMode},
                       {u"showPartnerNoShowMessage"_s, false}};
}

} // namespace

// _root() and clock() read _services while _photo is being built, so _services has to be declared
// before _photo in the class.
ConnectMatchFlow::ConnectMatchFlow(ConnectServices services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _photo(new ProfilePhotoUpload(_root().preferences(), clock(), this))
{
    connect(_photo, &ProfilePhotoUpload::snackRequested, this, &ConnectMatchFlow::snackRequested);
    connect(_photo, &ProfilePhotoUpload::uploaded, this, [this] {
        // An upload can finish while no photo question is open, or while another one is. Without
        // this test it would answer the wrong prompt with yes.
        if (_prompt == kPromptPhoto)
            answerPrompt(true);
    });
    // Derived from three values, so it is recomputed on the change signal of each. With _starting
    // true and no prompt it is true; when the guidelines prompt opens it turns false, and it turns
    // true again once that prompt is cleared.
    const auto update = [this] {
        const bool shows = (_starting || _joining) && _prompt.isEmpty();
        if (shows == _showsProgress)
            return;
        _showsProgress = shows;
        Q_EMIT showsProgressChanged();
    };
    connect(this, &ConnectMatchFlow::startingChanged, this, update);
    connect(this, &ConnectMatchFlow::joiningChanged, this, update);
    connect(this, &ConnectMatchFlow::promptChanged, this, update);
}

ConnectMatchFlow::~ConnectMatchFlow()
{
    // A prompt still open when the screen goes: let the waiting flow end.
    _closing = true;
    // A QPointer to this object is cleared only in the QObject destructor, which runs later, so
    // whatever this signal wakes still sees a non-null self. _closing, set beforehand, is what
    // marks the object as going. The empty answer reads as false in the yes-or-no prompts.
    if (!_prompt.isEmpty())
        Q_EMIT promptAnswered({});
}

Preferences &ConnectMatchFlow::_store() const
{
    return _services.root ? _services.root->preferences() : AppServices::current().preferences();
}

// Falls back to the shared clock when none was supplied. Other calls here pass _services.clock on
// as it is, so they may hand over a null pointer.
Clock &ConnectMatchFlow::clock() const
{
    return _services.clock ? *_services.clock : Clock::instance();
}

QObject *ConnectMatchFlow::waitingService() const
{
    return _waitingService.data();
}

// The user id is part of the key, so accounts sharing a device keep separate flags: user "42" gets
// "intake_phase1_complete_42".
QString ConnectMatchFlow::phase1Key(const QString &userId)
{
    return u"intake_phase1_complete_"_s + userId;
}

QString ConnectMatchFlow::connectsKey(const QString &userId)
{
    return u"successful_connects_"_s + userId;
}

QString ConnectMatchFlow::phase2PromptedKey(const QString &userId)
{
    return u"phase2_last_prompted_"_s + userId;
}

// Emits only on a real change, so the exits of the flow may reset the state again without extra
// notifications.
void ConnectMatchFlow::_setStarting(bool starting)
{
    if (_starting == starting)
        return;
    _starting = starting;
    Q_EMIT startingChanged();
}

void ConnectMatchFlow::_setJoining(bool joining)
{
    if (_joining == joining)
        return;
    _joining = joining;
    Q_EMIT joiningChanged();
}

// Shows one prompt and returns its answer. All prompts share the promptAnswered signal, so two
// open questions would both take the same reply; the flow must ask one at a time. The arguments
// are taken by value because they have to outlive the caller's temporaries across the suspension.
QCoro::Task<QVariant> ConnectMatchFlow::_ask(QString kind, QVariantMap arguments)
{
    _prompt = kind;
    _promptArguments = arguments;
    // The wait for the answer is connected only after this signal returns. A handler that answered
    // directly from promptChanged would be too early, and the flow would go on waiting.
    Q_EMIT promptChanged();
    QPointer<ConnectMatchFlow> self(this);
    const auto answer = co_await qCoro(this, &ConnectMatchFlow::promptAnswered);
    // Only the prompt that was asked here is cleared. If another kind has been opened in the
    // meantime, it stays.
    if (self && _prompt == kind) {
        _prompt.clear();
        _promptArguments.clear();
        Q_EMIT promptChanged();
    }
    co_return answer;
}

AppServices &ConnectMatchFlow::_root() const
{
    return _services.root ? *_services.root : AppServices::current();
}

// With a navigator the questionnaire is pushed as a route and its result becomes the answer;
// without one, the answer has to come through answerPrompt().
QCoro::Task<bool> ConnectMatchFlow::_askIntake(QString origin, int phase)
{
    const auto arguments = intakeArguments(origin, phase);
    if (_root().navigator())
        detach(_answerWithRouteResult(kPromptIntake, arguments), lcMatchFlow());
    const auto answer = co_await _ask(kPromptIntake, arguments);
    // Only a real boolean true counts as completed. A route may return any value, and QVariant
    // would convert the string "true" or the number 1 to true as well.
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

QCoro::Task<> ConnectMatchFlow::_answerWithRouteResult(QString page, QVariantMap arguments)
{
    QPointer<ConnectMatchFlow> self(this);
    auto *navigator = _root().navigator();
    const auto result = co_await navigator->pushForResult(page, arguments);
    // The route may close after its prompt was already answered another way. The comparison drops
    // that late result instead of giving it to the next question.
    if (self && _prompt == page)
        answerPrompt(result);
}

void ConnectMatchFlow::answerPrompt(const QVariant &answer)
{
    if (_prompt.isEmpty())
        return;
    Q_EMIT promptAnswered(answer);
}

// Returns at once while the flow runs on by itself. An empty mode string becomes "no mode", so
// run() does not have to tell the two apart.
void ConnectMatchFlow::startMatchFlow(bool solo, const QString &matchMode)
{
    detach(run(solo, matchMode.isEmpty() ? std::nullopt : std::optional<QString>(matchMode)), lcMatchFlow());
}

// Reads _choices and _matchMode at the moment of the call. That is how a retry picks up the group
// mode set by _attemptWithRefresh() without another parameter.
MatchmakingJoinRequest ConnectMatchFlow::joinRequest(const QString &token, const QString &intention, bool force) const
{
    return joinRequestFor(_choices, token, intention, force, _matchMode);
}

// --- The flow --------------------------------------------------------------------

QCoro::Task<> ConnectMatchFlow::run(bool solo, std::optional<QString> matchMode)
{
    // Nothing suspends between this test and _setStarting(true), so a second tap on the same
    // thread cannot slip in a parallel run.
    if (_starting || _joining || _choices.intention.isEmpty())
        co_return;
    QPointer<ConnectMatchFlow> self(this);
    // Copied because _choices can be replaced while the flow is suspended; the gates, the lobby
    // and the queue all work with the intention chosen at the start.
    const auto intention = _choices.intention;
    // Set anew on each run, so a group fallback from an earlier search does not carry over.
    _matchMode = matchMode;
    _root().productAnalytics().track(u"matchmaking_flow_started"_s,
                                     flowStartedProperties(intention, solo, matchMode, _choices.preferences));
    _setStarting(true);
    // Answers an earlier questionnaire could not deliver are sent again.
    detach(IntakeCompletion::resendPending(_root(), this), lcMatchFlow());

    // Phase 1.
    const bool phase1 = co_await _checkPhase1OrShowGate();
    if (!_live(self))
        co_return;
    if (!phase1) {
        _setStarting(false);
        co_return;
    }

    // Phase 2 only asks; the flow goes on whatever the answer.
    if (co_await _shouldShowPhase2Gate()) {
        if (!_live(self))
            co_return;
        const auto userId = co_await _store().getUserId();
        // Stored before the question is shown, so the quiet period starts even if the user
        // dismisses it or leaves the screen midway.
        if (userId)
            _store().setString(phase2PromptedKey(*userId), clock().now().toLocalTime().toString(Qt::ISODate));
        if (!_live(self))
            co_return;
        co_await _askIntake(u"genderPreferenceGate"_s, 2);
    }
    // Needed on both paths: after the gate check that said no, and after the questionnaire
    // returned.
    if (!_live(self))
        co_return;

    // Profile photo.
    // A photo kept on this device only is none the backend could show.
    if (!ProfileImageService::hasBackendPhoto(_store())) {
        const auto added = co_await _ask(kPromptPhoto);
        if (!_live(self))
            co_return;
        if (!added.toBool()) {
            _setStarting(false);
            co_return;
        }
    }

    // Camera and microphone.
    if (!co_await _passPermissionGate()) {
        // The gate has already told the user why it refused, so only the starting state is undone
        // here.
        if (self)
            _setStarting(false);
        co_return;
    }
    if (!_live(self))
        co_return;

    // The release comes first, then the flag, then the pause, so the preview has time to let go of
    // the camera before the flow moves on.
    Q_EMIT cameraReleaseRequested();
    qCDebug(lcMatchFlow) << "ConnectHome: ENTERING VIDEO CHAT FLOW";
    setVideoChatFlowActive(true);

    co_await clock().sleep(kBeforeQueueDelayMs);
    const bool mock = _store().getMockMatchingMode();
    // An owner token of 0 means that no waiting or call screen has claimed the flag. With another
    // token it belongs to someone else and must stay set.
    if (!_live(self)) {
        // Nobody will take the flow over now: give the camera back.
        if (VideoChatFlow::instance().isActive() && VideoChatFlow::instance().ownerToken() == 0)
            setVideoChatFlowActive(false);
        co_return;
    }

    // Guidelines, once per device.
    if (!_choices.preferences.guidelinesAcknowledged) {
        const auto accepted = co_await _ask(kPromptGuidelines);
        if (!_live(self))
            co_return;
        // The flag was set before this question, so declining has to clear it as well as the
        // starting state; the earlier gates only needed the latter.
        if (!accepted.toBool()) {
            setVideoChatFlowActive(false);
            _setStarting(false);
            co_return;
        }
        // Acceptance is only reported. The flow keeps no record of its own and reads the answer
        // from _choices on the next run.
        Q_EMIT guidelinesAccepted();
    }

    if (solo) {
        co_await _playPing();
        if (!_live(self))
            co_return;
        // Does not return when the queue is joined but when the waiting screen or the last dialog
        // has closed, so the code below runs after the whole search.
        co_await _startSoloMatchmaking(intention, mock);
    } else {
        co_await _ask(kPromptPartyLobby, pair(u"intent"_s, intention));
    }
    if (!self)
        co_return;

    auto &flow = VideoChatFlow::instance();
    // Being active is not enough to leave the flag alone: this flow set it too. Only a non-zero
    // token shows that a video room has taken over.
    if (flow.isActive() && flow.ownerToken() != 0) {
        qCDebug(lcMatchFlow) << "ConnectHome: Nav returned but video chat flow still active (video room owns flag) — "
                                "skipping camera re-init";
    } else {
        qCDebug(lcMatchFlow) << "ConnectHome: EXITING VIDEO CHAT FLOW - resetting flag";
        // No waiting or call screen took the flow over (a failed join, a lobby
        // left without a match): the flag would otherwise keep the camera off.
        if (flow.isActive())
            setVideoChatFlowActive(false);
    }
    if (!_live(self))
        co_return;
    // The state is cleared before returned() is emitted, so a listener finds the flow idle and
    // could start it again.
    _setStarting(false);
    Q_EMIT returned();
}

// Asks the cheapest source first: the stored flag, then the backend, then the user. A positive
// backend answer is stored, so later runs stop at the first step. The result is false both when
// the questionnaire is not completed and when no user or token is known.
QCoro::Task<bool> ConnectMatchFlow::_checkPhase1OrShowGate()
{
    QPointer<ConnectMatchFlow> self(this);
    // Taken before the first suspension, so the lookup after it does not go through this object,
    // which may be gone by then.
    auto &store = _store();
    const auto userId = co_await store.getUserId();
    if (userId && store.getBool(phase1Key(*userId)).value_or(false))
        co_return true;
    if (!self || !userId || userId->isEmpty())
        co_return false;
    IntakeService intake;
    const auto answer = co_await intake.hasCompletedPhase1(this, *userId);
    // Signed out (no stored token): nothing was asked and nothing shows.
    if (!self || !answer)
        co_return false;
    if (*answer) {
        store.setBool(phase1Key(*userId), true);
        co_return true;
    }
    const bool completed = co_await _askIntake(u"connectGate"_s, 1);
    if (completed && self)
        Q_EMIT _root().firstIntakePhaseCompleted();
    co_return completed;
}

// Decides whether the second questionnaire is due: not completed locally or on the backend, enough
// successful connects, and no prompt within the quiet period. Without a token the backend steps
// are skipped and the stored count decides alone.
QCoro::Task<bool> ConnectMatchFlow::_shouldShowPhase2Gate()
{
    QPointer<ConnectMatchFlow> self(this);
    auto &store = _store();
    const auto userId = co_await store.getUserId();
    if (!self || !userId || userId->isEmpty())
        co_return false;
    if (store.getBool(IntakeService::phase2Key(*userId)).value_or(false))
        co_return false;
    const auto token = co_await _root().tokenProvider().storedToken();
    if (!self)
        co_return false;
    if (token && !token->isEmpty()) {
        IntakeService intake;
        const bool complete = co_await intake.hasCompletedPhase2(this, *token, *userId);
        if (!self)
            co_return false;
        if (complete) {
            // Remembered locally so that the next run returns before making any request.
            store.setBool(IntakeService::phase2Key(*userId), true);
            co_return false;
        }
        const auto serverCount = co_await _services.api->getSuccessfulConnectionCount(*token);
        if (!self)
            co_return false;
        if (serverCount) {
            const auto stored = store.getInt(connectsKey(*userId)).value_or(0);
            // The count never goes down here: stored 4 and server 2 keeps 4, stored 1 and server 3
            // becomes 3. A missing server answer leaves the stored value untouched.
            store.setInt(connectsKey(*userId), std::max(stored, *serverCount));
        }
    }
    if (store.getInt(connectsKey(*userId)).value_or(0) < kPhase2MinimumConnects)
        co_return false;
    const auto last = store.getString(phase2PromptedKey(*userId));
    if (last) {
        // The text was written as local time without an offset and is read back as local time, so
        // the two match while the time zone stays the same. Text that does not parse counts as
        // never prompted.
        const auto when = QDateTime::fromString(*last, Qt::ISODate);
        if (when.isValid() && clock().nowMs() - when.toMSecsSinceEpoch() < kPhase2QuietMs)
            co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ConnectMatchFlow::_passPermissionGate()
{
    QPointer<ConnectMatchFlow> self(this);
    try {
        if (VideoPermissionsHelper::areAllPermissionsGranted(_services.permissions))
            co_return true;
        const bool granted = co_await VideoPermissionsHelper::requestVideoPermissions(_services.permissions,
                                                                                      _services.clock);
        if (granted)
            co_return true;
        if (!self)
            co_return false;
        // After a permanent denial the system no longer shows its own question, so a dialog is
        // requested instead of a passing message.
        if (VideoPermissionsHelper::isPermanentlyDenied(_services.permissions))
            Q_EMIT permissionsDialogRequested();
        else
            Q_EMIT snackRequested(u"Camera and microphone are required for video chat."_s, kSnackMs);
        co_return false;
    } catch (const std::exception &e) {
        // A thrown error counts as passed and run() goes on; only a plain refusal stops it.
        qCDebug(lcMatchFlow) << "Permission check failed:" << e.what();
        co_return true;
    }
}

QCoro::Task<> ConnectMatchFlow::_playPing()
{
    QPointer<ConnectMatchFlow> self(this);
    try {
        std::shared_ptr<AudioPlayer> player = AudioPlayer::create();
        // Without an audio device loading or starting may never finish: the
        // flow waits no longer than this for the sound, whatever it is doing.
        auto start = [](std::shared_ptr<AudioPlayer> p) -> QCoro::Task<> {
            // The player comes in as a parameter because parameters are kept in the coroutine's
            // own frame. A capture would live only as long as the lambda object.
            co_await p->setAudioSource(std::make_shared<PingSound>());
            co_await p->play();
        };
        const bool started = co_await withTimeLimit(start(player), kPingStartLimitMs, clock(), lcMatchFlow());
        if (!self)
            co_return;
        // A late start is only logged. The sound is an extra, and neither a timeout nor an
        // exception may hold up the search.
        if (!started)
            qCDebug(lcMatchFlow) << "Match ping did not start in time";
        // The ping plays out after the flow moved on; the timer keeps the player until then.
        clock().singleShot(kPingPlayMs, this, [player] { Q_UNUSED(player); });
    } catch (const std::exception &e) {
        qCDebug(lcMatchFlow) << "Match ping failed:" << e.what();
    }
}

QCoro::Task<> ConnectMatchFlow::_startSoloMatchmaking(QString intention, bool mock)
{
    if (_joining)
        co_return;
    _setJoining(true);
    QPointer<ConnectMatchFlow> self(this);
    MetaSdkService::instance().trackStartMatch(intention);
    // The mock search creates no service and sends no join request; it goes straight to the
    // waiting screen with a fixed token.
    if (mock) {
        co_await _ask(kPromptWaiting,
                      waitingArguments(u"mock_token"_s, intention, true, _choices.preferences.localMode));
        if (self)
            _setJoining(false);
        co_return;
    }
    // The waiting screen is handed the token it joins the queue with.
    const auto token = co_await _root().tokenProvider().storedToken();
    if (!self)
        co_return;
    if (!token || token->isEmpty()) {
        co_await _showAuthErrorAndRedirect();
        co_return;
    }
    co_await _attemptWithRefresh(*token, intention);
    // _joining stays true through the whole wait in the queue. The failure dialogs clear it
    // earlier, and then this call changes nothing.
    if (self)
        _setJoining(false);
}

// Makes at most three attempts. For example, a solo join answered with soloUnavailable is repeated
// as a group; if that fails, the token is refreshed and the group join is sent once more. Each
// attempt includes the wait in the queue, so a success returned here means the waiting screen has
// already closed.
QCoro::Task<MatchmakingJoinResult> ConnectMatchFlow::_attemptWithRefresh(QString token, QString intention)
{
    QPointer<ConnectMatchFlow> self(this);
    auto result = co_await _attemptMatchmaking(token, intention);
    if (!self)
        co_return result;
    if (result == MatchmakingJoinResult::soloUnavailable) {
        qCDebug(lcMatchFlow) << "Matchmaking: soloUnavailable, retrying with group mode";
        _matchMode = u"group"_s;
        // The group attempt's answer is handled like a first one, a failure included.
        result = co_await _attemptMatchmaking(token, intention);
        if (!self)
            co_return result;
        // No further mode is left to try, so a second soloUnavailable is turned into a failure and
        // takes the token refresh path below.
        if (result == MatchmakingJoinResult::soloUnavailable)
            result = MatchmakingJoinResult::failed;
    }
    if (result != MatchmakingJoinResult::failed)
        co_return result;

    qCDebug(lcMatchFlow) << "Matchmaking failed, attempting token refresh...";
    const auto refreshed = co_await AuthService::instance().refreshToken();
    if (!self)
        co_return result;
    // Starts as failed, so a refresh that brings no token reaches the same dialog as a rejected
    // retry.
    MatchmakingJoinResult retried = MatchmakingJoinResult::failed;
    if (refreshed.isSuccess() && refreshed.data() && !refreshed.data()->isEmpty()) {
        qCDebug(lcMatchFlow) << "Token refreshed successfully, retrying matchmaking...";
        retried = co_await _attemptMatchmaking(*refreshed.data(), intention);
        if (!self)
            co_return retried;
    } else {
        qCDebug(lcMatchFlow).noquote() << u"Token refresh failed: "_s + refreshed.errorMessage().value_or(QString());
    }
    if (retried != MatchmakingJoinResult::success) {
        // Cleared before the dialog opens, because _ask() waits until the user has dismissed it.
        _setJoining(false);
        co_await _ask(kPromptUnavailable,
                      dialogArguments(u"Matchmaking Unavailable"_s,
                                      u"Unable to start matchmaking. Please try again in a moment."_s));
    }
    co_return retried;
}

QCoro::Task<MatchmakingJoinResult> ConnectMatchFlow::_attemptMatchmaking(QString token, QString intention)
{
    QPointer<ConnectMatchFlow> self(this);
    // The service is a child of this object, so the early returns for a destroyed flow need not
    // delete it. On the other paths it is released explicitly, or one would pile up per attempt.
    auto *service = new MatchmakingService(*_services.api, _services.clock, this);
    auto result = co_await service->startMatchmaking(joinRequest(token, intention, false));
    if (!self)
        co_return result;
    if (result == MatchmakingJoinResult::alreadyInQueue) {
        const auto answer = co_await _ask(kPromptAlreadySearching);
        // The first service is finished whatever the answer. A yes starts over with a new one,
        // whose request carries the force flag.
        service->dispose();
        service->deleteLater();
        if (!self || !answer.toBool())
            co_return MatchmakingJoinResult::alreadyInQueue;
        service = new MatchmakingService(*_services.api, _services.clock, this);
        result = co_await service->startMatchmaking(joinRequest(token, intention, true));
        if (!self)
            co_return result;
    }
    if (result == MatchmakingJoinResult::success) {
        // From here _waitInQueue() releases the service, so this path must not dispose of it
        // again.
        co_await _waitInQueue(service, token, intention);
        co_return MatchmakingJoinResult::success;
    }
    service->dispose();
    service->deleteLater();
    co_return result;
}

QCoro::Task<> ConnectMatchFlow::_waitInQueue(MatchmakingService *service, QString token, QString intention)
{
    // The service is a child of the flow and may be destroyed during the wait; the guarded pointer
    // shows whether it can still be used.
    QPointer<MatchmakingService> guard(service);
    // Published before the prompt opens, so the waiting page can already fetch it through
    // waitingService().
    _waitingService = service;
    co_await _ask(kPromptWaiting, waitingArguments(token, intention, false, _choices.preferences.localMode));
    _waitingService = nullptr;
    // The waiting screen stops the search when it closes; a search still
    // running now (a waiting page that could not) is left here, so nobody is
    // matched with a person who already went back.
    if (guard && guard->isSearching())
        co_await guard->stopMatchmaking(u"user_cancelled"_s, token);
    // Comes after the awaited stop, so the service outlives its own cancel request.
    if (guard)
        guard->deleteLater();
}

// When the dialog closes, control goes back through _startSoloMatchmaking() to run(), which still
// resets the flag and the starting state.
QCoro::Task<> ConnectMatchFlow::_showAuthErrorAndRedirect()
{
    QPointer<ConnectMatchFlow> self(this);
    _setJoining(false);
    co_await _ask(kPromptSessionExpired, dialogArguments(u"Session Expired"_s, u"Please log in to find a match."_s));
    if (_live(self))
        Q_EMIT pageRequested(u"UnifiedAuthScreen"_s, pair(u"replaceAll"_s, true));
}

void ConnectMatchFlow::openSettings()
{
    VideoPermissionsHelper::openSettings(_services.permissions);
}

// Rooms only ask for a page to be opened; the gates and the joining state of run() are not
// involved.
void ConnectMatchFlow::joinRoom()
{
    Haptics::light();
    Q_EMIT pageRequested(u"RoomBrowserScreen"_s, {});
}

void ConnectMatchFlow::createRoom()
{
    Haptics::light();
    Q_EMIT pageRequested(u"CreateRoomScreen"_s, {});
}

} // namespace tovana
