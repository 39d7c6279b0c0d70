#include "group_room_screen_state.h"

#include "group_room_meeting.h"
#include "group_room_round.h"

#include "call/call_ending.h"
#include "call/chime_service.h"
#include "call/video_chat_api.h"
#include "call/video_session_result.h"
#include "foundation/env_config.h"
#include "foundation/feature_flags.h"
#include "foundation/mixpanel_analytics_service.h"
#include "incall/extension_modal_controller.h"
#include "matchmaking/time_limit.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/detach.h"
#include "platform/meeting_platform.h"
#include "platform/wakelock.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGroupRoomScreen, "tovana.parties.grouproomscreen")

using namespace Qt::StringLiterals;

namespace tovana {

GroupRoomScreenState::GroupRoomScreenState(QObject *parent)
    : QObject(parent)
{
}

GroupRoomScreenState::~GroupRoomScreenState()
{
    _ending = true;
    if (_sheet) {
        disconnect(_sheet, nullptr, this, nullptr);
        _sheet->dispose();
    }
    // A round that started and was not ended through the results: its
    // session is ended as the screen goes, so the backend closes it too.
    if (_roundStarted && !_sessionEndSent && _services) {
        _sessionEndSent = true;
        auto ending = [](ToastHub *toasts, Clock *clock, qint64 seconds, QString roomId,
                         QString token) -> QCoro::Task<> {
            VideoChatApi api(toasts, clock);
            co_await api.endSession(seconds, roomId, token);
        };
        const qint64 seconds = (_services->clock().nowMs() - _callStartMs) / 1000;
        detach(ending(&_services->toastHub(), &_services->clock(), seconds, _roomId, _token), lcGroupRoomScreen());
    }
    _meeting.reset();
    if (_wakelockHeld && _wakelock)
        _wakelock->disable();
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
    _platform = platform;
    _connectivity = connectivity;
    _wakelock = wakelock;
}

VideoChatApi &GroupRoomScreenState::_api()
{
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
    if (_started || !_services)
        return;
    _started = true;
    if (!_platform)
        _platform = &MeetingPlatform::instance();
    if (!_connectivity)
        _connectivity = &Connectivity::instance();
    if (!_wakelock)
        _wakelock = &Wakelock::instance();

    _round = new GroupRoomRound(_services->clock(), this);
    connect(_round, &GroupRoomRound::changed, this, &GroupRoomScreenState::roundChanged);
    connect(_round, &GroupRoomRound::timeUp, this, &GroupRoomScreenState::showTimesUp);
    _heartTimer = _services->clock().createTimer(this);
    _heartTimer->setSingleShot(true);
    connect(_heartTimer, &ClockTimer::timeout, this, [this] {
        _isSendingHeart = false;
        Q_EMIT heartChanged();
    });

    _meeting = std::make_unique<GroupRoomMeeting>(*_platform, *_connectivity, _services->clock(), _services->toastHub(),
                                                  _api(), _roomId, _token);
    connect(_meeting.get(), &GroupRoomMeeting::changed, this, &GroupRoomScreenState::meetingChanged);
    connect(_meeting.get(), &GroupRoomMeeting::joined, this, &GroupRoomScreenState::_onJoined);
    detach(_meeting->join(), lcGroupRoomScreen());
    _services->productAnalytics().track(u"video_call_started"_s, {{u"room_id"_s, _roomId}});
    _wakelock->enable();
    _wakelockHeld = true;
    Q_EMIT meetingChanged();
}

void GroupRoomScreenState::_onJoined()
{
    _callStartMs = _services->clock().nowMs();
    _roundStarted = true;
    _round->start();
    Q_EMIT roundChanged();
}

QObject *GroupRoomScreenState::platformObject() const
{
    return _meeting && _meeting->meeting() ? _platform : nullptr;
}

bool GroupRoomScreenState::isLoading() const
{
    return !_meeting || _meeting->isLoading();
}

QString GroupRoomScreenState::errorMessage() const
{
    return _meeting ? _meeting->errorMessage() : QString();
}

bool GroupRoomScreenState::isConnected() const
{
    return _meeting && _meeting->isConnected();
}

bool GroupRoomScreenState::isReconnecting() const
{
    return _meeting && _meeting->isReconnecting();
}

QString GroupRoomScreenState::quality() const
{
    return _meeting ? _meeting->quality() : u"disconnected"_s;
}

bool GroupRoomScreenState::isVideoOn() const
{
    return _meeting && _meeting->isVideoOn();
}

bool GroupRoomScreenState::isMicOn() const
{
    return _meeting && _meeting->isMicOn();
}

QVariantList GroupRoomScreenState::cells() const
{
    return _meeting ? _meeting->cells() : QVariantList();
}

int GroupRoomScreenState::participantCount() const
{
    return (_meeting ? _meeting->remoteCount() : 0) + 1;
}

QString GroupRoomScreenState::title() const
{
    return _meeting ? _meeting->title() : u"Video Chat"_s;
}

int GroupRoomScreenState::remainingSeconds() const
{
    return _round ? _round->remainingSeconds() : GroupRoomRound::kRoundSeconds;
}

QString GroupRoomScreenState::timeText() const
{
    return _round ? _round->timeText() : GroupRoomRound::timeTextFor(GroupRoomRound::kRoundSeconds, false);
}

bool GroupRoomScreenState::isUnlimited() const
{
    return _round && _round->isUnlimited();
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
    if (screenWidth < 600)
        return 100;
    if (screenWidth < 900)
        return 130;
    return 160;
}

void GroupRoomScreenState::toggleAudio()
{
    if (auto *meeting = _meeting ? _meeting->meeting() : nullptr)
        detach(meeting->toggleAudio(), lcGroupRoomScreen());
}

void GroupRoomScreenState::toggleVideo()
{
    if (auto *meeting = _meeting ? _meeting->meeting() : nullptr)
        detach(meeting->toggleVideo(), lcGroupRoomScreen());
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
    _sheetMode = mode;
    Q_EMIT extensionSheetRequested();
    if (_sheet)
        _sheet->open(_extensionCount, _hasExtended);
}

void GroupRoomScreenState::showExtensionModal()
{
    if (_ending || _isTimesUpShowing)
        return;
    _openSheet(SheetMode::Heart);
}

void GroupRoomScreenState::showTimesUp()
{
    if (_isTimesUpShowing || _ending)
        return;
    _isTimesUpShowing = true;
    if (auto *meeting = _meeting ? _meeting->meeting() : nullptr) {
        if (meeting->isVideoEnabled()) {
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
    if (_sheetMode != SheetMode::TimesUp)
        return;
    // The sheet says why it closed right after closing: a time-out keeps the
    // media off, so the resume waits for that word.
    QMetaObject::invokeMethod(this, &GroupRoomScreenState::_resumeAfterTimesUp, Qt::QueuedConnection);
}

void GroupRoomScreenState::_resumeAfterTimesUp()
{
    if (!_isTimesUpShowing || _ending)
        return;
    _isTimesUpShowing = false;
    _sheetMode = SheetMode::None;
    if (auto *meeting = _meeting ? _meeting->meeting() : nullptr) {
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
    if (_ending || !_round)
        return;
    if (_sheetMode == SheetMode::Debug) {
        qCDebug(lcGroupRoomScreen).noquote()
            << u"🧪 Debug: Selected "_s + ArcadeExtensionKind::label(ArcadeExtension(option))
            << (coverBoth ? u"(cover both)"_s : u"(own time)"_s);
        return;
    }
    _hasExtended = true;
    QString text;
    switch (ArcadeExtension(option)) {
    case ArcadeExtension::unlimited:
        _round->makeUnlimited();
        qCDebug(lcGroupRoomScreen).noquote() << u"✅ Unlimited extension - call timer stopped"_s;
        text = u"Connected! Enjoy unlimited time"_s;
        break;
    case ArcadeExtension::fifteenMinutes:
    case ArcadeExtension::thirtyMinutes: {
        const bool thirty = ArcadeExtension(option) == ArcadeExtension::thirtyMinutes;
        ++_extensionCount;
        _hasExtended = false;
        _round->setRemaining(thirty ? GroupRoomRound::kThirtyMinutes : GroupRoomRound::kFifteenMinutes);
        _round->start();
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
    if (_sheetMode != SheetMode::TimesUp) {
        _sheetMode = SheetMode::None;
        return;
    }
    qCDebug(lcGroupRoomScreen).noquote() << u"⏰ VideoRoom: Extension modal timed out or ended - ending call"_s;
    _videoPausedForTimesUp = false;
    _audioPausedForTimesUp = false;
    _isTimesUpShowing = false;
    _sheetMode = SheetMode::None;
    Q_EMIT roundChanged();
    detach(_navigateToResults(SessionEndReason::completed), lcGroupRoomScreen());
}

void GroupRoomScreenState::endCall()
{
    if (!_ending)
        Q_EMIT endConfirmationRequested();
}

void GroupRoomScreenState::nextMatch()
{
    detach(_navigateToResults(SessionEndReason::leftEarly), lcGroupRoomScreen());
}

void GroupRoomScreenState::goBack()
{
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->maybePop();
}

QCoro::Task<> GroupRoomScreenState::_endSession(qint64 seconds)
{
    if (_sessionEndSent || !_roundStarted)
        co_return;
    _sessionEndSent = true;
    // The results page waits for the transcript job this starts; a slow
    // answer must not hold the person on a finished call.
    const auto answer = co_await withTimeLimit(_api().endSession(seconds, _roomId, _token), kSessionEndLimitMs,
                                               _services->clock(), lcGroupRoomScreen());
    if (!answer)
        qCDebug(lcGroupRoomScreen) << "Session end did not answer in time";
}

QCoro::Task<> GroupRoomScreenState::_navigateToResults(SessionEndReason reason)
{
    if (_ending || !_services)
        co_return;
    _ending = true;
    if (_round)
        _round->stop();
    QPointer<GroupRoomScreenState> self(this);
    const qint64 nowMs = _services->clock().nowMs();
    const qint64 durationMs = _roundStarted ? nowMs - _callStartMs : 0;

    VideoSessionResult result;
    result.sessionId = _roomId;
    result.roomId = _roomId;
    result.duration = std::chrono::milliseconds(durationMs);
    result.reason = reason;
    result.endedAt = _services->clock().now();
    result.partnerName = _meeting ? _meeting->partnerName() : std::nullopt;

    co_await _endSession(durationMs / 1000);
    if (!self || !_services)
        co_return;
    if (auto *navigator = _services->navigator())
        navigator->replace(u"VideoCallResultsScreen"_s, CallEnding::resultArguments(result));
}

void GroupRoomScreenState::setRemainingToFiveSeconds()
{
    if (!developerTools() || !_round)
        return;
    _round->setRemaining(5);
}

void GroupRoomScreenState::debugExtensionModal(bool hasExtended, int extensionCount)
{
    if (!developerTools())
        return;
    _hasExtended = hasExtended;
    _extensionCount = extensionCount;
    Q_EMIT roundChanged();
    showExtensionModal();
}

void GroupRoomScreenState::debugArcadeModal()
{
    if (!developerTools() || _ending || _isTimesUpShowing)
        return;
    _sheetMode = SheetMode::Debug;
    Q_EMIT extensionSheetRequested();
    if (_sheet)
        _sheet->open(_extensionCount, false);
}

void GroupRoomScreenState::toggleUnlimited()
{
    if (!developerTools() || !_round)
        return;
    if (_round->isUnlimited())
        _round->makeTimed();
    else
        _round->makeUnlimited();
}

} // namespace tovana
