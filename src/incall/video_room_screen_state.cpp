#include "video_room_screen_state.h"

#include "audio_call_state.h"
#include "chat_feature.h"
#include "icebreaker_feature.h"
#include "icebreaker_service.h"
#include "photo_feature.h"
#include "report_block_feature.h"
#include "tovana_coach_service.h"

#include "call/call_debug_menu.h"
#include "call/call_extension.h"
#include "call/call_layout_state.h"
#include "call/call_lifecycle.h"
#include "call/call_panels.h"
#include "call/call_roster.h"
#include "call/chime_in_call_messenger.h"
#include "call/chime_service.h"
#include "call/in_call_dispatcher.h"
#include "call/screenshot_prevention_service.h"
#include "call/video_chat_api.h"
#include "call/video_room_controller.h"
#include "foundation/app_services.h"
#include "foundation/env_config.h"
#include "foundation/meta_sdk_service.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "friends/friend_request_service.h"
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
#include <QVideoSink>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcCallScreen, "tovana.call.screen")

namespace {

std::optional<QString> optionalText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const auto text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Test accounts whose calls may be captured, from the environment of a
// developer build only (a release build has none).
QSet<QString> screenshotExemptEmails()
{
    QSet<QString> out;
    if (!EnvConfig::isDeveloperBuild())
        return out;
    const auto list = qEnvironmentVariable("TOVANA_SCREENSHOT_EXEMPT_EMAILS");
    for (const auto &e : list.split(u',', Qt::SkipEmptyParts))
        out.insert(e.trimmed().toLower());
    return out;
}

} // namespace

VideoRoomScreenState::VideoRoomScreenState(QObject *parent)
    : QObject(parent)
{
}

VideoRoomScreenState::~VideoRoomScreenState()
{
    dispose();
    // The features use the icebreaker client and the coach's capture, which
    // are members: they go first.
    delete _coachService;
    delete _icebreakerFeature;
    delete _photoFeature;
    delete _chatFeature;
    delete _reportBlockFeature;
}

void VideoRoomScreenState::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void VideoRoomScreenState::setArguments(const QVariantMap &arguments)
{
    if (_started || _arguments == arguments)
        return;
    _arguments = arguments;
    Q_EMIT argumentsChanged();
}

void VideoRoomScreenState::componentComplete()
{
    start();
}

bool VideoRoomScreenState::isDeveloperBuild()
{
    return EnvConfig::isDeveloperBuild();
}

void VideoRoomScreenState::start()
{
    if (_started)
        return;
    _started = true;
    auto &services = _services ? *_services : AppServices::current();
    const auto &a = _arguments;
    _options.roomId = optionalText(a.value(u"roomId"_s));
    _options.token = optionalText(a.value(u"token"_s));
    _options.matchedUserId = optionalText(a.value(u"matchedUserId"_s));
    _options.partnerName = optionalText(a.value(u"partnerName"_s));
    if (a.contains(u"interests"_s) && !a.value(u"interests"_s).isNull())
        _options.interests = a.value(u"interests"_s).toStringList();
    _options.isDMCall = a.value(u"isDMCall"_s).toBool();
    _options.isGroupRoom = a.value(u"isGroupRoom"_s).toBool();
    _options.isPrivateRoom = a.value(u"isPrivateRoom"_s).toBool();
    _options.isBibleStudy = a.value(u"isBibleStudy"_s).toBool();
    _isAudioOnly = a.value(u"isAudioOnly"_s).toBool();
    _isTeamMode = a.value(u"isTeamMode"_s).toBool();
    _partnerIsVerified = a.value(u"partnerIsVerified"_s).toBool();
    const auto count = a.value(u"participantCount"_s);
    _participantCount = count.isValid() && !count.isNull() ? count.toInt() : 2;

    _videoChatApi = std::make_unique<VideoChatApi>(&services.toastHub(), &services.clock());
    _roster = std::make_unique<CallRoster>();
    _roster->setPartner(_options.matchedUserId.value_or(QString()), _options.partnerName.value_or(QString()),
                        a.value(u"partnerAvatar"_s).toString());
    connect(_roster.get(), &CallRoster::changed, this, [this] {
        _syncFeatureParticipants();
        Q_EMIT participantsChanged();
    });

    VideoRoomOptions roomOptions;
    roomOptions.roomId = _options.roomId;
    roomOptions.token = _options.token;
    roomOptions.isGroupRoom = _options.isGroupRoom;
    roomOptions.isDMCall = _options.isDMCall;
    roomOptions.isAudioOnly = _isAudioOnly;
    roomOptions.participantCount = _participantCount;
    _controller = std::make_unique<VideoRoomController>(VideoRoomServices{*_videoChatApi, MeetingPlatform::instance(),
                                                                          Connectivity::instance(), services.clock(),
                                                                          MetaSdkService::instance()},
                                                        roomOptions, this);
    connect(_controller.get(), &VideoRoomController::changed, this, &VideoRoomScreenState::_onControllerChanged);
    connect(_controller.get(), &VideoRoomController::callTimerStartRequested, this,
            [this] { _controller->startCallTimer(); });
    connect(_controller.get(), &VideoRoomController::partnerLeft, this, &VideoRoomScreenState::_onPartnerLeft);
    connect(_controller.get(), &VideoRoomController::partnerDisconnected, this, [this] {
        if (_disposed || _ending->isEnding() || _ending->isLeaving() || _isEndDialogShowing)
            return;
        _isPartnerDisconnectedDialogShowing = true;
        Q_EMIT dialogsChanged();
    });
    connect(_controller.get(), &VideoRoomController::partnerReconnected, this, [this] {
        if (_isPartnerDisconnectedDialogShowing) {
            _isPartnerDisconnectedDialogShowing = false;
            Q_EMIT dialogsChanged();
        }
        Q_EMIT snackBarRequested(_partnerDisplayName() + u" is back"_s, u"success"_s);
    });
    connect(_controller.get(), &VideoRoomController::connectionLost, this, [this] {
        detach(_ending->endCall(SessionEndReason::disconnected,
                                u"The call's connection was lost and could not be restored"_s),
               lcCallScreen());
    });
    connect(_controller.get(), &VideoRoomController::partnerNoShow, this,
            [this] { detach(_ending->handlePartnerNoShow(), lcCallScreen()); });
    connect(_controller.get(), &VideoRoomController::connectionRestored, this, [this] {
        Q_EMIT snackBarRequested(u"Connection restored"_s, u"success"_s);
        // The elapsed time counts from the connection that holds now.
        _controller->startCallTimer();
    });
    // The meeting service follows the desktop's background state itself
    // (minimised or hidden); the raw lifecycle would also report another
    // window taking the focus, which must not pause the camera.

    _ending = std::make_unique<CallEnding>(CallEndingServices{*_videoChatApi, *MatchmakingApiProvider::api(),
                                                              services.clock(), services.preferences(),
                                                              services.settingsStore(), services.productAnalytics(),
                                                              AppNavigator::instance(), &services.toastHub()},
                                           _options, _controller.get(), _roster.get());
    connect(_ending.get(), &CallEnding::endingChanged, this, &VideoRoomScreenState::endingChanged);
    _createParts();
    _reactions = std::make_unique<FloatingReactionsModel>(services.clock());
    connect(_reactions.get(), &FloatingReactionsModel::countChanged, this,
            &VideoRoomScreenState::floatingReactionsChanged);
    _conversation = std::make_unique<ConversationHistory>();
    if (isAudioCall())
        _audioCall = std::make_unique<AudioCallState>(services.clock());

    _lifecycle = std::make_unique<CallLifecycle>(ScreenshotPreventionService::instance(), Wakelock::instance(),
                                                 KeyboardShortcutManager::instance());
    _lifecycle->setScreenshotExemptEmails(screenshotExemptEmails());
    _lifecycle->start(services.preferences().getEmail());

    _createFeatures();
    services.productAnalytics().track(u"video_call_started"_s, {{u"mock_mode"_s, !isRealMode()},
                                                                {u"is_group_room"_s, _options.isGroupRoom},
                                                                {u"participant_count"_s, _participantCount}});
    _ending->markCallStarted();
    _loadLocalUserName();
    if (!isRealMode())
        _roster->useSample(_participantCount);
    if (_options.isBibleStudy && _options.isGroupRoom)
        _controller->setCallDuration(1800);
    if (EnvConfig::isDeveloperBuild())
        _createDebugMenu();
    Q_EMIT startedChanged();
    Q_EMIT participantsChanged();

    if (!isRealMode()) {
        _controller->startCallTimer();
        if (!_isAudioOnly) {
            _cameraPreview = std::make_unique<CallCameraPreview>(services.clock());
            Q_EMIT startedChanged();
            _cameraPreview->start();
        }
    } else {
        detach(_controller->initializeChime(), lcCallScreen());
    }
}

void VideoRoomScreenState::_createFeatures()
{
    auto &services = _services ? *_services : AppServices::current();
    const qint64 startedAt = services.clock().nowMs();
    _chatFeature = new ChatFeature(services.clock(), this);
    _chatFeature->setPartnerName(_options.partnerName.value_or(u"Partner"_s));
    _chatFeature->setCallStartedAtMs(startedAt);
    _chatFeature->setCallClock(_controller.get());

    _photoFeature = new PhotoFeature(services, this);
    _photoFeature->setRoomId(_options.roomId.value_or(QString()));
    _photoFeature->setPartnerUserId(_options.matchedUserId.value_or(QString()));

    _icebreakerService = std::make_unique<IcebreakerService>(services);
    _icebreakerFeature = new IcebreakerFeature(services.clock(), _icebreakerService.get(), this);
    _icebreakerFeature->setCallStartedAtMs(startedAt);

    _reportBlockFeature = new ReportBlockFeature(services, this);
    _reportBlockFeature->setPartner(_options.matchedUserId.value_or(QString()),
                                    _options.partnerName.value_or(QString()));
    _reportBlockFeature->setToken(_options.token.value_or(QString()));
    _reportBlockFeature->setRoomId(_options.roomId.value_or(QString()));
    // A blocked partner ends the call for good.
    connect(_reportBlockFeature, &ReportBlockFeature::endCallRequested, this,
            [this] { detach(_ending->endCall(SessionEndReason::leftEarly), lcCallScreen()); });

    _coachCapture = std::make_unique<WhisperCoachCapture>();
    _coachService = new TovanaCoachService(services, *_coachCapture, this);

    if (!_options.isDMCall)
        _icebreakerFeature->loadQuestions();
}

void VideoRoomScreenState::_createDebugMenu()
{
    _debugMenu = std::make_unique<CallDebugMenu>(_controller.get(), _roster.get());
    _debugMenu->setLayoutMode(layoutMode());
    auto *menu = _debugMenu.get();
    connect(menu, &CallDebugMenu::layoutRequested, this, &VideoRoomScreenState::_setLayoutMode);
    connect(menu, &CallDebugMenu::endCallDialogRequested, this, [this] { handleEndCall(); });
    connect(menu, &CallDebugMenu::optionsRequested, this, [this] { _reportBlockFeature->showUtilityModal(); });
    connect(menu, &CallDebugMenu::partnerLeftDialogRequested, this, [this] {
        if (!_isEndDialogShowing)
            _setPartnerLeftDialogShowing(true);
    });
    connect(menu, &CallDebugMenu::partnerDisconnectedDialogRequested, this, [this] {
        _isPartnerDisconnectedDialogShowing = true;
        Q_EMIT dialogsChanged();
    });
    connect(menu, &CallDebugMenu::extensionModalRequested, this,
            [this] { Q_EMIT extensionModalRequested(_options.isPrivateRoom); });
    connect(menu, &CallDebugMenu::snackBarRequested, this,
            [this](const QString &message) { Q_EMIT snackBarRequested(message, u"info"_s); });
    connect(menu, &CallDebugMenu::panelRequested, this, &VideoRoomScreenState::panelRequested);
    connect(menu, &CallDebugMenu::flagToggleRequested, this, [this](const QString &flag) {
        if (flag == "toggleCaptions"_L1)
            _layout->toggleCaptions();
        else if (flag == "toggleAIAssistant"_L1)
            _toggleCoach();
        else if (flag == "toggleMessages"_L1)
            _chatFeature->setChatOpen(!_chatFeature->isChatOpen());
    });
}

QObject *VideoRoomScreenState::debugMenu() const
{
    return _debugMenu.get();
}

void VideoRoomScreenState::_setLayoutMode(const QString &mode)
{
    const auto meta = QMetaEnum::fromType<CallLayout::VideoLayoutMode>();
    bool ok = false;
    const int value = meta.keyToValue(mode.toLatin1().constData(), &ok);
    if (ok)
        _layout->setLayoutMode(CallLayout::VideoLayoutMode(value));
}

QString VideoRoomScreenState::layoutMode() const
{
    if (!_layout)
        return u"pip"_s;
    return QString::fromLatin1(
        QMetaEnum::fromType<CallLayout::VideoLayoutMode>().valueToKey(int(_layout->layoutMode())));
}

bool VideoRoomScreenState::showControls() const
{
    return _layout && _layout->controlsVisible();
}

bool VideoRoomScreenState::showCaptions() const
{
    return _layout && _layout->captionsShown();
}

bool VideoRoomScreenState::showAIAssistant() const
{
    return _layout && _layout->coachShown();
}

void VideoRoomScreenState::_toggleCoach()
{
    _layout->toggleCoach();
    // The coach listens while its panel is open.
    if (_layout->coachShown() != _coachService->isListening())
        _coachService->toggle(_options.roomId.value_or(QString()));
}

void VideoRoomScreenState::setOverlayOpen(bool open)
{
    if (_overlayOpen == open)
        return;
    _overlayOpen = open;
    if (_keyFilter)
        _keyFilter->setOverlayOpen(open);
    Q_EMIT overlayOpenChanged();
}

void VideoRoomScreenState::toggleAIAssistant()
{
    if (_layout && _coachService && showsCallTools())
        _toggleCoach();
}

void VideoRoomScreenState::sendReaction(const QString &emoji)
{
    if (_reactions && !_disposed && !emoji.isEmpty())
        _reactions->sendReaction(emoji);
}

QVariantList VideoRoomScreenState::floatingReactions() const
{
    QVariantList out;
    if (!_reactions)
        return out;
    for (const auto &r : _reactions->reactions())
        out.append(QVariantMap{{u"emoji"_s, r.emoji}, {u"id"_s, r.id}, {u"timestamp"_s, r.timestamp}});
    return out;
}

void VideoRoomScreenState::keepWaitingForPartner()
{
    _isPartnerDisconnectedDialogShowing = false;
    Q_EMIT dialogsChanged();
    Q_EMIT snackBarRequested(u"Waiting for your partner to reconnect..."_s, u"info"_s);
}

void VideoRoomScreenState::endAfterPartnerDisconnected()
{
    _isPartnerDisconnectedDialogShowing = false;
    Q_EMIT dialogsChanged();
    endDisconnected();
}

void VideoRoomScreenState::_loadLocalUserName()
{
    auto &services = _services ? *_services : AppServices::current();
    const auto name = services.preferences().getName();
    if (name && !name->isEmpty())
        _localUserName = *name;
    _roster->setLocalName(_localUserName);
    detach(
        [](QPointer<VideoRoomScreenState> self, Preferences &prefs) -> QCoro::Task<> {
            const auto userId = co_await prefs.getUserId();
            if (self && self->_chatFeature)
                self->_chatFeature->setLocalUser(userId.value_or(QString()), self->_localUserName);
            if (self && self->_dispatcher)
                self->_dispatcher->setLocalUserId(userId.value_or(QString()));
        }(this, services.preferences()),
        lcCallScreen());
}

void VideoRoomScreenState::_syncFeatureParticipants()
{
    QList<ChatFeature::Participant> chat;
    QList<ReportBlockFeature::Participant> report;
    QStringList ids;
    for (const auto &p : _roster->participants()) {
        chat.append({p.userId, p.name});
        if (p.isLocal)
            continue;
        report.append({p.userId, p.name});
        ids.append(p.userId);
    }
    if (_chatFeature)
        _chatFeature->setParticipants(chat);
    if (_reportBlockFeature && isRealMode())
        _reportBlockFeature->setParticipants(report);
    if (_photoFeature)
        _photoFeature->setParticipantIds(ids);
    if (_dispatcher) {
        QStringList everyone;
        for (const auto &p : _roster->participants())
            everyone.append(p.userId);
        _dispatcher->setParticipantIds(everyone);
    }
}

void VideoRoomScreenState::_onControllerChanged()
{
    if (_controller->chimeService() && !_meetingConnection) {
        _meetingConnection = connect(_controller->chimeService(), &ChimeService::changed, this,
                                     &VideoRoomScreenState::_onMeetingChanged);
        _attachMessenger();
        _onMeetingChanged();
    }
    Q_EMIT controllerChanged();
}

void VideoRoomScreenState::_onMeetingChanged()
{
    auto *chime = _controller ? _controller->chimeService() : nullptr;
    if (!chime)
        return;
    _roster->updateFromAttendees(chime->platform().attendees(), chime->platform().localAttendeeId());
}

void VideoRoomScreenState::_attachMessenger()
{
    // The features send through the meeting once it exists; before that
    // (and in a practice call) every step happens locally.
    if (!isRealMode() || !_controller->chimeService() || _messenger)
        return;
    _messenger = std::make_unique<ChimeInCallMessenger>(_controller->chimeService());
    _chatFeature->setMessenger(_messenger.get());
    _photoFeature->setMessenger(_messenger.get());
    _icebreakerFeature->setMessenger(_messenger.get());
}

void VideoRoomScreenState::handleDataMessage(const QString &type, const QJsonObject &data, const QString &senderId)
{
    if (_disposed)
        return;
    // The dispatcher's signals are direct: while it runs, the sender is known.
    _currentSender = senderId;
    _dispatcher->handleDataMessage(type, data, senderId);
    _currentSender.clear();
}

void VideoRoomScreenState::_createParts()
{
    auto &services = _services ? *_services : AppServices::current();
    _dispatcher = std::make_unique<InCallDispatcher>();
    _dispatcher->setMatchedUserId(_options.matchedUserId.value_or(QString()));
    _dispatcher->setController(_controller.get());
    auto *d = _dispatcher.get();
    connect(d, &InCallDispatcher::chatReceived, this,
            [this](const QJsonObject &data, const QString &sender) { _chatFeature->handleChatMessage(data, sender); });
    connect(d, &InCallDispatcher::typingReceived, this,
            [this](const QJsonObject &data) { _chatFeature->handleTypingMessage(data); });
    connect(d, &InCallDispatcher::icebreakerReceived, this,
            [this](const QJsonObject &data) { _icebreakerFeature->handleMessage(data); });
    connect(d, &InCallDispatcher::photoRequestReceived, this,
            [this](const QString &sender) { _photoFeature->handlePhotoRequest(sender); });
    connect(d, &InCallDispatcher::photoResponseReceived, this,
            [this](const QJsonObject &data) { _photoFeature->handlePhotoResponse(data, _currentSender); });
    connect(d, &InCallDispatcher::photoCountdownReceived, this,
            [this] { _photoFeature->handlePhotoCountdownReceived(_currentSender); });
    connect(d, &InCallDispatcher::extensionReceived, this,
            [this](const QJsonObject &data) { _extension->handleExtensionMessage(data); });
    connect(d, &InCallDispatcher::callEndedByPartner, this, [this] {
        detach(_ending->endCall(SessionEndReason::completed, _partnerDisplayName() + u" ended the call"_s),
               lcCallScreen());
    });
    connect(_ending.get(), &CallEnding::endingChanged, d,
            [this] { _dispatcher->setEndingCall(_ending->isEnding() || _ending->isLeaving()); });

    _layout = std::make_unique<CallLayoutState>(services.clock());
    _layout->applyInitialLayout(_options.isGroupRoom, _participantCount);
    connect(_layout.get(), &CallLayoutState::changed, this, [this] {
        if (_debugMenu)
            _debugMenu->setLayoutMode(layoutMode());
        Q_EMIT layoutModeChanged();
        Q_EMIT flagsChanged();
    });
    connect(_controller.get(), &VideoRoomController::activeSpeakerChanged, this, [this](const QString &attendeeId) {
        QStringList remoteAttendees;
        for (const auto &p : _roster->participants()) {
            if (!p.isLocal)
                remoteAttendees.append(p.attendeeId);
        }
        _layout->activeSpeakerChanged(attendeeId, remoteAttendees, _roster->count());
    });

    _keyFilter = std::make_unique<CallKeyFilter>();
    connect(_keyFilter.get(), &CallKeyFilter::actionTriggered, this, &VideoRoomScreenState::_onKeyAction);
    connect(this, &VideoRoomScreenState::dialogsChanged, _keyFilter.get(),
            [this] { _keyFilter->setEndDialogOpen(_isEndDialogShowing); });
    _keyFilter->setOverlayOpen(_overlayOpen);
    _keyFilter->setActive(true);

    _extension = std::make_unique<CallExtension>(services.clock(), FriendRequestService::instance());
    _extension->setMatchedUserId(_options.matchedUserId.value_or(QString()));
    _extension->setToken(_options.token.value_or(QString()));
    _extension->setRealMode(isRealMode());
    _extension->setController(_controller.get());
    connect(_extension.get(), &CallExtension::snackBarRequested, this,
            [this](const QString &text) { Q_EMIT snackBarRequested(text, u"success"_s); });
}

void VideoRoomScreenState::_onPartnerLeft()
{
    if (_disposed || _ending->isEnding() || _ending->isLeaving())
        return;
    // In a room of several the call ends once no one else remains.
    if (_options.isGroupRoom) {
        detach(_ending->endCall(), lcCallScreen());
        return;
    }
    if (!_isEndDialogShowing)
        _setPartnerLeftDialogShowing(true);
}

void VideoRoomScreenState::_setEndDialogShowing(bool showing)
{
    if (_isEndDialogShowing == showing)
        return;
    _isEndDialogShowing = showing;
    Q_EMIT dialogsChanged();
}

void VideoRoomScreenState::_setPartnerLeftDialogShowing(bool showing)
{
    if (_isPartnerLeftDialogShowing == showing)
        return;
    _isPartnerLeftDialogShowing = showing;
    Q_EMIT dialogsChanged();
}

void VideoRoomScreenState::dispose()
{
    if (_disposed || !_started)
        return;
    _disposed = true;
    _ending->setMounted(false);
    _lifecycle->releaseFlowAndScreenshots();
    _photoFeature->dispose();
    detach(_coachService->forceStop(), lcCallScreen());
    _chatFeature->dispose();
    if (_audioCall)
        _audioCall->stop();
    if (_cameraPreview)
        _cameraPreview->stop();
    _keyFilter->setActive(false);
    _lifecycle->finish(_controller.get());
    _messenger.reset();
}

void VideoRoomScreenState::toggleMic()
{
    if (isRealMode())
        detach(_controller->toggleAudio(), lcCallScreen());
    else
        _controller->setMicEnabled(!_controller->isMicEnabled());
}

void VideoRoomScreenState::toggleCamera()
{
    if (isRealMode())
        detach(_controller->toggleVideo(), lcCallScreen());
    else
        _controller->setVideoEnabled(!_controller->isVideoEnabled());
}

void VideoRoomScreenState::handleEndCall(bool skipConfirmation)
{
    if (_disposed || _ending->isEnding() || _ending->isLeaving())
        return;
    if (_options.isDMCall || skipConfirmation) {
        detach(_ending->endCall(), lcCallScreen());
        return;
    }
    _setPartnerLeftDialogShowing(false);
    _setEndDialogShowing(true);
}

void VideoRoomScreenState::answerEndDialog(const QString &answer)
{
    _setEndDialogShowing(false);
    if (answer == "nextMatch"_L1)
        detach(_ending->endCall(), lcCallScreen());
    else if (answer == "exitHome"_L1)
        detach(_ending->exitToHome(), lcCallScreen());
}

void VideoRoomScreenState::skip()
{
    detach(_ending->skipAndRequeue(), lcCallScreen());
}

void VideoRoomScreenState::partnerLeftFindSomeoneNew()
{
    _setPartnerLeftDialogShowing(false);
    detach(_ending->requeueForMatchmaking(), lcCallScreen());
}

void VideoRoomScreenState::partnerLeftGoHome()
{
    _setPartnerLeftDialogShowing(false);
    detach(_ending->endCall(SessionEndReason::leftEarly), lcCallScreen());
}

void VideoRoomScreenState::endDisconnected()
{
    detach(_ending->endCall(SessionEndReason::disconnected), lcCallScreen());
}

void VideoRoomScreenState::goBack()
{
    AppNavigator::instance().maybePop();
}

void VideoRoomScreenState::_onKeyAction(CallKeyAction action)
{
    if (_disposed)
        return;
    switch (action) {
    case CallKeyAction::toggleControls:
        _layout->toggleControls();
        break;
    case CallKeyAction::toggleMic:
        toggleMic();
        break;
    case CallKeyAction::toggleCamera:
        toggleCamera();
        break;
    case CallKeyAction::arrowLeft:
        _layout->arrow(Qt::Key_Left);
        break;
    case CallKeyAction::arrowRight:
        _layout->arrow(Qt::Key_Right);
        break;
    case CallKeyAction::arrowUp:
        _layout->arrow(Qt::Key_Up);
        break;
    case CallKeyAction::arrowDown:
        _layout->arrow(Qt::Key_Down);
        break;
    case CallKeyAction::flipSwapped:
        _layout->flipSwapped();
        break;
    case CallKeyAction::toggleSelfViewSize:
        _layout->toggleSelfViewSize();
        break;
    case CallKeyAction::toggleCaptions:
        _layout->toggleCaptions();
        break;
    case CallKeyAction::toggleCoach:
        _toggleCoach();
        break;
    case CallKeyAction::toggleChat:
        _chatFeature->setChatOpen(!_chatFeature->isChatOpen());
        break;
    case CallKeyAction::switchLayout:
        _layout->switchLayout();
        break;
    case CallKeyAction::endCall:
        handleEndCall();
        break;
    case CallKeyAction::none:
    case CallKeyAction::reserved:
    case CallKeyAction::leaveTextField: // the filter has moved the focus
        break;
    }
}

bool VideoRoomScreenState::attachVideo(int tileId, bool local, QObject *videoSink)
{
    auto *sink = qobject_cast<QVideoSink *>(videoSink);
    auto *chime = _controller ? _controller->chimeService() : nullptr;
    if (!sink || !chime || (!local && tileId < 0))
        return false;
    return chime->platform().attachVideoSink(tileId, local, sink);
}

bool VideoRoomScreenState::isConnecting() const
{
    return _controller && _controller->isConnecting();
}

QString VideoRoomScreenState::errorMessage() const
{
    return _controller ? _controller->errorMessage().value_or(QString()) : QString();
}

bool VideoRoomScreenState::isMicEnabled() const
{
    return _controller && _controller->isMicEnabled();
}

bool VideoRoomScreenState::isVideoEnabled() const
{
    return _controller && _controller->isVideoEnabled();
}

bool VideoRoomScreenState::isReconnecting() const
{
    return _controller && _controller->isReconnecting();
}

bool VideoRoomScreenState::partnerHasJoined() const
{
    return _controller && _controller->partnerHasJoined();
}

QString VideoRoomScreenState::elapsedText() const
{
    return formatDuration((_controller ? _controller->elapsedSeconds() : 0) * 1000);
}

int VideoRoomScreenState::elapsedSeconds() const
{
    return _controller ? int(_controller->elapsedSeconds()) : 0;
}

int VideoRoomScreenState::reconnectSeconds() const
{
    return _controller ? _controller->reconnectSeconds() : 0;
}

int VideoRoomScreenState::connectionQuality() const
{
    return _controller ? int(_controller->connectionQuality()) : 0;
}

QObject *VideoRoomScreenState::platformObject() const
{
    return isRealMode() && _started ? &MeetingPlatform::instance() : nullptr;
}

QVariantList VideoRoomScreenState::participants() const
{
    return _roster ? _roster->toVariantList() : QVariantList();
}

bool VideoRoomScreenState::canSkip() const
{
    return _ending && _ending->canSkip() && !_options.isDMCall && !_options.isGroupRoom && !_options.isBibleStudy;
}

QString VideoRoomScreenState::endDialogPartnerName() const
{
    if (isRealMode() || !_roster)
        return _options.partnerName.value_or(u"Unknown"_s);
    for (const auto &p : _roster->participants()) {
        if (!p.isLocal)
            return p.name;
    }
    return u"Unknown"_s;
}

QString VideoRoomScreenState::roundLengthText() const
{
    return formatDuration((_controller ? _controller->callDurationSeconds() : 0) * 1000);
}

QString VideoRoomScreenState::_partnerDisplayName() const
{
    QString name;
    if (isRealMode())
        name = _options.partnerName.value_or(QString());
    else if (_roster && _roster->count() >= 2)
        name = _roster->participants().constFirst().name;
    return name.isEmpty() ? u"Partner"_s : name;
}

QString VideoRoomScreenState::partnerLeftTitle() const
{
    return _partnerDisplayName() + u" left the call"_s;
}

QString VideoRoomScreenState::partnerDisconnectedTitle() const
{
    return _partnerDisplayName() + u" lost connection"_s;
}

} // namespace tovana
