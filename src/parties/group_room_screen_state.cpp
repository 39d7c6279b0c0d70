/*
 * Runs a group room's call screen from joining to the results page. start() builds the controller,
 * roster, call ending and lifecycle from the services and arguments set before it; the
 * controller's roundStarted then marks the call's start and sets the roster following. When the
 * time is up, camera and microphone are paused and a sheet opens, whose signals lead either back
 * to the call or to the results. _sheetMode tells the sheet handlers which sheet they are
 * answering for, and _ending lets only one ending through. The getters read the controller and
 * roster directly, with defaults before those exist.
 */
#include "group_room_screen_state.h"

#include "group_room_roster.h"

#include "call/call_ending.h"
#include "call/call_lifecycle.h"
#include "call/call_round.h"
#include "call/chime_service.h"
#include "call/early_room_join.h"
#include "call/screenshot_prevention_service.h"
#include "call/video_chat_api.h"
#include "call/video_room_controller.h"
#include "call/video_session_result.h"
#include "foundation/env_config.h"
#include "foundation/feature_flags.h"
#include "foundation/meta_sdk_service.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "incall/extension_modal_controller.h"
#include "matchmaking/matchmaking_api_provider.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/detach.h"
#include "platform/meeting_platform.h"
#include "platform/wakelock.h"
#include "shell/app_navigator.h"
#include "shell/keyboard_shortcut_manager.h"

#include <QLoggingCategory>
#include <QMetaEnum>

Q_LOGGING_CATEGORY(lcGroupRoomScreen, "tovana.parties.grouproomscreen")

using namespace Qt::StringLiterals;

namespace tovana {

GroupRoomScreenState::GroupRoomScreenState(QObject *parent)
    : QObject(parent)
{
}

GroupRoomScreenState::~GroupRoomScreenState()
{
    // Raised first, so a handler reached during the teardown below, such as showTimesUp(), returns
    // at once.
    _ending = true;
    if (_sheet) {
        // Cut off before dispose(), so nothing the sheet emits while closing runs a handler on a
        // screen that is being destroyed.
        disconnect(_sheet, nullptr, this, nullptr);
        _sheet->dispose();
    }
    // A round that started and was not ended through the results: its
    // session is ended as the screen goes, so the backend closes it too;
    // the room is left either way.
    if (_callEnding) {
        _callEnding->setMounted(false);
        _callEnding->closeWithScreen(_roundStarted);
    }
    _roster.reset();
    if (_lifecycle) {
        _lifecycle->releaseFlowAndScreenshots();
        _lifecycle->finish(_controller.get());
    }
    // The call ending was built with a raw pointer to the controller, so it goes first and the
    // controller last.
    _callEnding.reset();
    _controller.reset();
}

void GroupRoomScreenState::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void GroupRoomScreenState::setRoomId(const QString &roomId)
{
    if (_roomId == roomId)
        return;
    // The controller, roster and call ending are given the id in start(), so an id set later does
    // not move them to another room.
    _roomId = roomId;
    Q_EMIT argumentsChanged();
}

void GroupRoomScreenState::setToken(const QString &token)
{
    if (_token == token)
        return;
    _token = token;
    Q_EMIT argumentsChanged();
}

void GroupRoomScreenState::setExtensionSheet(ExtensionModalController *sheet)
{
    if (_sheet == sheet)
        return;
    // The old sheet is let go first, so only the current one can extend or end the call.
    if (_sheet)
        disconnect(_sheet, nullptr, this, nullptr);
    _sheet = sheet;
    if (_sheet) {
        connect(_sheet, &ExtensionModalController::extendChosen, this, &GroupRoomScreenState::_onExtendChosen);
        connect(_sheet, &ExtensionModalController::timedOut, this, &GroupRoomScreenState::_onSheetTimedOut);
        connect(_sheet, &ExtensionModalController::isOpenChanged, this, [this] {
            if (_sheet && !_sheet->isOpen())
                _onSheetClosed();
        });
    }
    Q_EMIT extensionSheetChanged();
}

void GroupRoomScreenState::setPlatforms(MeetingPlatform *platform, Connectivity *connectivity, Wakelock *wakelock)
{
    // Has to come before start(), which fills whatever is still null with the shared instances and
    // passes them on by reference.
    _platform = platform;
    _connectivity = connectivity;
    _wakelock = wakelock;
}

VideoChatApi &GroupRoomScreenState::_api()
{
    // Built on first use because it needs the services, which must be set by then: they are
    // dereferenced without a check. The controller, roster and call ending share this one
    // instance.
    if (!_videoChatApi)
        _videoChatApi = std::make_unique<VideoChatApi>(&_services->toastHub(), &_services->clock());
    return *_videoChatApi;
}

void GroupRoomScreenState::componentComplete()
{
    start();
}

void GroupRoomScreenState::start()
{
    // Without services nothing is marked as started, so a later call can still succeed; once one
    // has, further calls do nothing.
    if (_started || !_services)
        return;
    _started = true;
    if (!_platform)
        _platform = &MeetingPlatform::instance();
    if (!_connectivity)
        _connectivity = &Connectivity::instance();
    if (!_wakelock)
        _wakelock = &Wakelock::instance();

    // A one-on-one room still held for a page that never came is not this
    // meeting's: it is left before this one is joined.
    EarlyRoomJoin::discard();
    VideoRoomOptions options;
    options.roomId = _roomId;
    options.token = _token;
    options.isGroupRoom = true;
    options.roundSeconds = CallRound::kGroupRoomSeconds;
    options.mediaOnAtJoin = false;
    _controller = std::make_unique<VideoRoomController>(
        VideoRoomServices{_api(), *_platform, *_connectivity, _services->clock(), MetaSdkService::instance()}, options,
        nullptr);
    connect(_controller.get(), &VideoRoomController::changed, this, &GroupRoomScreenState::meetingChanged);
    connect(_controller.get(), &VideoRoomController::roundStarted, this, &GroupRoomScreenState::_onJoined);
    connect(_controller.get(), &VideoRoomController::connectionLost, this, &GroupRoomScreenState::_onConnectionLost);
    // The round is used as a sender here, so the controller must already have it when constructed,
    // well before roundStarted.
    connect(_round(), &CallRound::changed, this, &GroupRoomScreenState::roundChanged);
    connect(_round(), &CallRound::timeUp, this, &GroupRoomScreenState::showTimesUp);
    _roster = std::make_unique<GroupRoomRoster>(*_platform, _api(), _roomId, _token);
    connect(_roster.get(), &GroupRoomRoster::changed, this, &GroupRoomScreenState::meetingChanged);

    CallEndingOptions endingOptions;
    endingOptions.roomId = _roomId;
    endingOptions.token = _token;
    endingOptions.isGroupRoom = true;
    _callEnding = std::make_unique<CallEnding>(
        CallEndingServices{_api(), *MatchmakingApiProvider::api(), _services->clock(), _services->preferences(),
                           _services->settingsStore(), _services->productAnalytics(),
                           _services->navigator() ? *_services->navigator() : AppNavigator::instance(),
                           &_services->toastHub()},
        endingOptions, _controller.get(), nullptr);
    _lifecycle = std::make_unique<CallLifecycle>(ScreenshotPreventionService::instance(), *_wakelock,
                                                 KeyboardShortcutManager::instance());
    _lifecycle->setScreenshotExemptEmails(CallLifecycle::screenshotExemptEmailsFromEnvironment());

    _heartTimer = _services->clock().createTimer(this);
    _heartTimer->setSingleShot(true);
    connect(_heartTimer, &ClockTimer::timeout, this, [this] {
        _isSendingHeart = false;
        Q_EMIT heartChanged();
    });

    _lifecycle->start(_services->preferences().getEmail());
    // Begun only after the signals are connected and the helpers built: roundStarted leads to
    // _onJoined(), which uses _callEnding and _roster without null checks.
    detach(_controller->initializeChime(), lcGroupRoomScreen());
    _services->productAnalytics().track(u"video_call_started"_s, {{u"room_id"_s, _roomId}});
    Q_EMIT meetingChanged();
}

void GroupRoomScreenState::_onJoined()
{
    // The start marked here is what _navigateToResults() measures the duration from. _roundStarted
    // tells it, and the destructor, that there is a session to end.
    _callEnding->markCallStarted();
    _roundStarted = true;
    detach(_roster->follow(_controller->chimeService()), lcGroupRoomScreen());
    Q_EMIT roundChanged();
}

void GroupRoomScreenState::_onConnectionLost()
{
    // The text travels with the ending and is shown just before the results page opens. If the
    // call is already ending, it is dropped along with this request.
    detach(_navigateToResults(SessionEndReason::disconnected,
                              u"The call's connection was lost and could not be restored"_s),
           lcGroupRoomScreen());
}

ChimeService *GroupRoomScreenState::_chime() const
{
    // Null before start() and while the controller has no meeting service. A result that is not
    // null also proves that _controller exists, which is why isReconnecting(), quality() and the
    // toggles use it unchecked.
    return _controller ? _controller->chimeService() : nullptr;
}

CallRound *GroupRoomScreenState::_round() const
{
    return _controller ? _controller->round() : nullptr;
}

QObject *GroupRoomScreenState::platformObject() const
{
    return _chime() ? _platform : nullptr;
}

bool GroupRoomScreenState::isLoading() const
{
    if (!_controller)
        return true;
    // Loading ends with an error message or with the roster's first read of the details, whichever
    // comes first. That read counts as done even when it brought no room, so a failed one does not
    // leave the screen loading.
    return !_controller->errorMessage() && !(_roster && _roster->hasDetails());
}

QString GroupRoomScreenState::errorMessage() const
{
    return _controller ? _controller->errorMessage().value_or(QString()) : QString();
}

bool GroupRoomScreenState::isConnected() const
{
    auto *chime = _chime();
    return chime && chime->isConnected();
}

bool GroupRoomScreenState::isReconnecting() const
{
    auto *chime = _chime();
    return chime && (_controller->isReconnecting() || chime->isReconnecting());
}

QString GroupRoomScreenState::quality() const
{
    if (!_chime())
        return u"disconnected"_s;
    const auto meta = QMetaEnum::fromType<VideoRoomController::ConnectionQuality>();
    // The enum key itself is the text given out, so renaming a ConnectionQuality value changes the
    // string that users of this property see. A value without a key gives an empty string.
    return QString::fromLatin1(meta.valueToKey(int(_controller->connectionQuality())));
}

bool GroupRoomScreenState::isVideoOn() const
{
    auto *chime = _chime();
    return chime && chime->isVideoEnabled();
}

bool GroupRoomScreenState::isMicOn() const
{
    auto *chime = _chime();
    return chime && chime->isAudioEnabled();
}

QVariantList GroupRoomScreenState::cells() const
{
    return _roster ? _roster->cells() : QVariantList();
}

int GroupRoomScreenState::participantCount() const
{
    // The one added is the person using this screen, whom the roster leaves out: two remote people
    // give 3, and the count is 1 before there is a roster.
    return (_roster ? _roster->remoteCount() : 0) + 1;
}

QString GroupRoomScreenState::title() const
{
    return _roster ? _roster->title() : u"Video Chat"_s;
}

int GroupRoomScreenState::remainingSeconds() const
{
    return _round() ? _round()->remainingSeconds() : CallRound::kGroupRoomSeconds;
}

QString GroupRoomScreenState::timeText() const
{
    return _round() ? _round()->timeText() : CallRound::timeTextFor(CallRound::kGroupRoomSeconds, false);
}

bool GroupRoomScreenState::isUnlimited() const
{
    return _round() && _round()->isUnlimited();
}

bool GroupRoomScreenState::heartsEnabled()
{
    return FeatureFlags::isHeartsEnabled();
}

bool GroupRoomScreenState::developerTools()
{
    return EnvConfig::isDeveloperBuild();
}

double GroupRoomScreenState::selfViewWidth(double screenWidth)
{
    // The limits belong to the wider step: 599 gives 100, 600 gives 130 and 900 gives 160.
    if (screenWidth < 600)
        return 100;
    if (screenWidth < 900)
        return 130;
    return 160;
}

void GroupRoomScreenState::toggleAudio()
{
    if (_chime())
        detach(_controller->toggleAudio(), lcGroupRoomScreen());
}

void GroupRoomScreenState::toggleVideo()
{
    if (_chime())
        detach(_controller->toggleVideo(), lcGroupRoomScreen());
}

void GroupRoomScreenState::heartTap()
{
    // Nothing is sent: the heart only flashes.
    _isSendingHeart = true;
    Q_EMIT heartChanged();
    if (_heartTimer)
        _heartTimer->start(kHeartFlashMs);
}

void GroupRoomScreenState::_openSheet(SheetMode mode)
{
    // Set before the sheet opens, because the handlers for closing, timing out and extending
    // choose their path by it.
    _sheetMode = mode;
    // Sent before _sheet is looked at, so a slot that answers by calling setExtensionSheet() has
    // its sheet opened by the lines below.
    Q_EMIT extensionSheetRequested();
    if (_sheet)
        _sheet->open(_extensionCount, _hasExtended);
}

void GroupRoomScreenState::showExtensionModal()
{
    // Opening over the Times Up sheet would overwrite its mode, and closing it would then no
    // longer bring the paused camera and microphone back.
    if (_ending || _isTimesUpShowing)
        return;
    _openSheet(SheetMode::Heart);
}

void GroupRoomScreenState::showTimesUp()
{
    if (_isTimesUpShowing || _ending)
        return;
    _isTimesUpShowing = true;
    if (auto *meeting = _chime()) {
        if (meeting->isVideoEnabled()) {
            // Remembers only what this pause turned off. With the camera on and the microphone
            // already muted, just the video flag is set, and the microphone stays muted after the
            // sheet closes.
            _videoPausedForTimesUp = true;
            detach(meeting->toggleVideo(), lcGroupRoomScreen());
            qCDebug(lcGroupRoomScreen).noquote() << u"🎥 VideoRoom: Video paused for Times Up modal"_s;
        }
        if (meeting->isAudioEnabled()) {
            _audioPausedForTimesUp = true;
            detach(meeting->toggleAudio(), lcGroupRoomScreen());
            qCDebug(lcGroupRoomScreen).noquote() << u"🔇 VideoRoom: Audio muted for Times Up modal"_s;
        }
    }
    Q_EMIT roundChanged();
    _openSheet(SheetMode::TimesUp);
}

void GroupRoomScreenState::_onSheetClosed()
{
    // Only the Times Up sheet pauses the media, so closing one of the others leaves nothing to
    // resume.
    if (_sheetMode != SheetMode::TimesUp)
        return;
    // The sheet says why it closed right after closing: a time-out keeps the
    // media off, so the resume waits for that word.
    QMetaObject::invokeMethod(this, &GroupRoomScreenState::_resumeAfterTimesUp, Qt::QueuedConnection);
}

void GroupRoomScreenState::_resumeAfterTimesUp()
{
    // When this queued call runs, a time-out may already have cleared _isTimesUpShowing, or the
    // call may be ending; the media then stay as they are. After an extension, or a plain close,
    // the flag is still set and the resume goes ahead.
    if (!_isTimesUpShowing || _ending)
        return;
    _isTimesUpShowing = false;
    _sheetMode = SheetMode::None;
    if (auto *meeting = _chime()) {
        // The current state is checked as well as the flag, because toggleVideo() flips it: a
        // camera already switched back on would be turned off here.
        if (_videoPausedForTimesUp && !meeting->isVideoEnabled()) {
            detach(meeting->toggleVideo(), lcGroupRoomScreen());
            qCDebug(lcGroupRoomScreen).noquote() << u"🎥 VideoRoom: Video resumed after Times Up modal"_s;
        }
        if (_audioPausedForTimesUp && !meeting->isAudioEnabled()) {
            detach(meeting->toggleAudio(), lcGroupRoomScreen());
            qCDebug(lcGroupRoomScreen).noquote() << u"🔊 VideoRoom: Audio resumed after Times Up modal"_s;
        }
    }
    _videoPausedForTimesUp = false;
    _audioPausedForTimesUp = false;
    Q_EMIT roundChanged();
}

void GroupRoomScreenState::_onExtendChosen(int option, bool coverBoth)
{
    auto *round = _round();
    if (_ending || !round)
        return;
    // A sheet opened by debugArcadeModal() only logs the choice; the round and the extension
    // counters are left alone.
    if (_sheetMode == SheetMode::Debug) {
        qCDebug(lcGroupRoomScreen).noquote()
            << u"🧪 Debug: Selected "_s + ArcadeExtensionKind::label(ArcadeExtension(option))
            << (coverBoth ? u"(cover both)"_s : u"(own time)"_s);
        return;
    }
    // Handed to the sheet the next time it opens. Unlimited time leaves it true, while a timed
    // extension sets it back to false below and is counted in _extensionCount instead, so after
    // two timed extensions the sheet is opened with 2 and false.
    _hasExtended = true;
    QString text;
    switch (ArcadeExtension(option)) {
    case ArcadeExtension::unlimited:
        round->makeUnlimited();
        qCDebug(lcGroupRoomScreen).noquote() << u"✅ Unlimited extension - call timer stopped"_s;
        text = u"Connected! Enjoy unlimited time"_s;
        break;
    case ArcadeExtension::fifteenMinutes:
    case ArcadeExtension::thirtyMinutes: {
        const bool thirty = ArcadeExtension(option) == ArcadeExtension::thirtyMinutes;
        ++_extensionCount;
        _hasExtended = false;
        // The new time is passed outright, without adding what was left. start() follows because
        // the countdown has already run out when the choice comes from the Times Up sheet.
        round->setRemaining(thirty ? CallRound::kThirtyMinutes : CallRound::kFifteenMinutes);
        round->start();
        const int minutes = thirty ? 30 : 15;
        qCDebug(lcGroupRoomScreen).noquote() << u"✅ Extended by %1 minutes"_s.arg(minutes);
        text = u"Extended by %1 minutes"_s.arg(minutes);
        break;
    }
    }
    Q_EMIT roundChanged();
    if (!text.isEmpty())
        Q_EMIT notice(text);
}

void GroupRoomScreenState::_onSheetTimedOut()
{
    // A time-out matters only on the Times Up sheet; on the others it clears the mode and the call
    // goes on.
    if (_sheetMode != SheetMode::TimesUp) {
        _sheetMode = SheetMode::None;
        return;
    }
    qCDebug(lcGroupRoomScreen).noquote() << u"⏰ VideoRoom: Extension modal timed out or ended - ending call"_s;
    // The flags are cleared before the resume queued by _onSheetClosed() gets its turn, so camera
    // and microphone are not switched on again on the way to the results.
    _videoPausedForTimesUp = false;
    _audioPausedForTimesUp = false;
    _isTimesUpShowing = false;
    _sheetMode = SheetMode::None;
    Q_EMIT roundChanged();
    detach(_navigateToResults(SessionEndReason::completed), lcGroupRoomScreen());
}

void GroupRoomScreenState::endCall()
{
    // Only asks for a confirmation, and not once the ending has begun; the call itself is ended by
    // leave().
    if (!_ending)
        Q_EMIT endConfirmationRequested();
}

void GroupRoomScreenState::leave()
{
    detach(_navigateToResults(SessionEndReason::leftEarly), lcGroupRoomScreen());
}

void GroupRoomScreenState::goBack()
{
    // Nothing of the call is ended here. If the navigator does take the screen away, the
    // destructor closes the session and leaves the room.
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->maybePop();
}

// The callers detach this task and return, so the notice is taken by value: the coroutine's own
// copy is still there after the wait below.
QCoro::Task<> GroupRoomScreenState::_navigateToResults(SessionEndReason reason, QString notice)
{
    if (_ending || !_services || !_callEnding)
        co_return;
    // Raised before the first wait, so a second tap, a time-out or a lost connection that comes
    // during it cannot open the results twice.
    _ending = true;
    if (auto *round = _round())
        round->stop();
    QPointer<GroupRoomScreenState> self(this);
    const qint64 nowMs = _services->clock().nowMs();
    // The start is marked only when the round starts, so a call that never got that far counts as
    // 0. One marked at 1000 ms and left at 61000 ms lasts 60000 ms.
    const qint64 durationMs = _roundStarted ? nowMs - _callEnding->callStartMs() : 0;

    // Filled in before the session is ended, so the duration leaves out the time that takes, and
    // the partner's name is read while the roster is still at hand.
    VideoSessionResult result;
    result.sessionId = _roomId;
    result.roomId = _roomId;
    result.duration = std::chrono::milliseconds(durationMs);
    result.reason = reason;
    result.endedAt = _services->clock().now();
    result.partnerName = _roster ? _roster->partnerName() : std::nullopt;

    // The results page waits for the transcript job the session's end
    // starts; a round that never ran has none.
    if (_roundStarted)
        co_await _callEnding->endSession();
    // The screen may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self || !_services)
        co_return;
    if (!notice.isEmpty())
        _services->toastHub().showSnackBar(notice);
    if (auto *navigator = _services->navigator())
        navigator->replace(u"VideoCallResultsScreen"_s, CallEnding::resultArguments(result));
}

void GroupRoomScreenState::setRemainingToFiveSeconds()
{
    if (!developerTools() || !_round())
        return;
    _round()->setRemaining(5);
}

void GroupRoomScreenState::debugExtensionModal(bool hasExtended, int extensionCount)
{
    if (!developerTools())
        return;
    // These overwrite the call's real values, which stay in force for sheets opened later.
    _hasExtended = hasExtended;
    _extensionCount = extensionCount;
    Q_EMIT roundChanged();
    // This opens in Heart mode, so an option chosen here really changes the round, unlike one
    // chosen through debugArcadeModal().
    showExtensionModal();
}

void GroupRoomScreenState::debugArcadeModal()
{
    if (!developerTools() || _ending || _isTimesUpShowing)
        return;
    // Debug mode is what keeps _onExtendChosen() from acting on the choice. The sheet is told that
    // nothing was extended, whatever _hasExtended holds, so this does not go through _openSheet().
    _sheetMode = SheetMode::Debug;
    Q_EMIT extensionSheetRequested();
    if (_sheet)
        _sheet->open(_extensionCount, false);
}

void GroupRoomScreenState::toggleUnlimited()
{
    auto *round = _round();
    if (!developerTools() || !round)
        return;
    if (round->isUnlimited())
        round->makeTimed();
    else
        round->makeUnlimited();
}

} // namespace tovana
