/*
 * Builds and connects everything behind the call page, and takes it down again. start turns the
 * page's arguments into options, takes over an early join or makes a new controller, then creates
 * the roster, ending, dialogs, dispatcher, layout, key filter and features, which refer to one
 * another. Controller and meeting changes flow into the roster and out as signals for the page,
 * while keys, buttons and partner messages flow back through the layout, features and ending. Real
 * calls act on the meeting; practice calls use sample people and local flags. dispose runs once
 * and marks the screen so late callbacks do nothing more.
 */
#include "video_room_screen_state.h"

#include "audio_call_state.h"
#include "call_dialogs.h"
#include "chat_feature.h"
#include "icebreaker_feature.h"
#include "in_call_features.h"
#include "photo_feature.h"
#include "report_block_feature.h"
#include "tovana_coach_service.h"

#include "call/call_debug_menu.h"
#include "call/call_layout_state.h"
#include "call/call_lifecycle.h"
#include "call/call_panels.h"
#include "call/call_roster.h"
#include "call/chime_service.h"
#include "call/early_room_join.h"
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

VideoRoomScreenState::VideoRoomScreenState(QObject *parent)
    : QObject(parent)
{
}

VideoRoomScreenState::~VideoRoomScreenState()
{
    // Covers a page dropped without an explicit dispose; when that already ran, this returns at
    // once.
    dispose();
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
    // start reads the arguments a single time, so a later change could no longer take effect and
    // is ignored.
    if (_started || _arguments == arguments)
        return;
    _arguments = arguments;
    Q_EMIT argumentsChanged();
}

void VideoRoomScreenState::componentComplete()
{
    // Qt calls this once the QML object's initial properties are set, so the services and
    // arguments are in place by now.
    start();
}

bool VideoRoomScreenState::isDeveloperBuild()
{
    return EnvConfig::isDeveloperBuild();
}

void VideoRoomScreenState::start()
{
    // The order below matters. The ending takes the controller and roster, the dialogs take the
    // ending, _createParts connects to all of these, and _createFeatures needs the dispatcher made
    // there. Moving one step up would hand out a null pointer.
    if (_started)
        return;
    _started = true;
    auto &services = _services ? *_services : AppServices::current();
    const auto &a = _arguments;
    _options = CallEndingOptions::fromArguments(a);
    _isAudioOnly = a.value(u"isAudioOnly"_s).toBool();
    _isTeamMode = a.value(u"isTeamMode"_s).toBool();
    _partnerIsVerified = a.value(u"partnerIsVerified"_s).toBool();
    const auto count = a.value(u"participantCount"_s);
    // A missing or null count means two people. A count that is given is used as it stands, so 3
    // makes this a group call even when the room is not flagged as one.
    _participantCount = count.isValid() && !count.isNull() ? count.toInt() : 2;

    // The waiting screen may have started joining this room already: the
    // page takes that join over instead of starting its own.
    auto early = EarlyRoomJoin::take(_options.roomId.value_or(QString()));
    if (!early)
        EarlyRoomJoin::discard();
    // The API object and the controller come as a pair: both from the early join, or both made
    // here.
    _videoChatApi = early ? early->takeApi() : std::make_unique<VideoChatApi>(&services.toastHub(), &services.clock());
    _roster = std::make_unique<CallRoster>();
    _roster->setPartner(_options.matchedUserId.value_or(QString()), _options.partnerName.value_or(QString()),
                        a.value(u"partnerAvatar"_s).toString());
    connect(_roster.get(), &CallRoster::changed, this, &VideoRoomScreenState::participantsChanged);

    if (early) {
        _controller = early->takeController(this);
    } else {
        _controller = std::make_unique<VideoRoomController>(
            VideoRoomServices{*_videoChatApi, MeetingPlatform::instance(), Connectivity::instance(), services.clock(),
                              MetaSdkService::instance()},
            videoRoomOptionsFrom(a), this);
    }
    connect(_controller.get(), &VideoRoomController::changed, this, &VideoRoomScreenState::_onControllerChanged);
    // _ending does not exist yet. The lambda reads the member when the signal arrives, and a
    // controller made here starts joining at the end of start, after the ending is in place.
    connect(_controller.get(), &VideoRoomController::connectionLost, this, [this] {
        detach(_ending->endCall(SessionEndReason::disconnected,
                                u"The call's connection was lost and could not be restored"_s),
               lcCallScreen());
    });
    connect(_controller.get(), &VideoRoomController::partnerNoShow, this,
            [this] { detach(_ending->handlePartnerNoShow(), lcCallScreen()); });
    connect(_controller.get(), &VideoRoomController::connectionRestored, this,
            [this] { Q_EMIT snackBarRequested(u"Connection restored"_s, u"success"_s); });
    // The meeting service follows the desktop's background state itself
    // (minimised or hidden); the raw lifecycle would also report another
    // window taking the focus, which must not pause the camera.

    _ending = std::make_unique<CallEnding>(CallEndingServices{*_videoChatApi, *MatchmakingApiProvider::api(),
                                                              services.clock(), services.preferences(),
                                                              services.settingsStore(), services.productAnalytics(),
                                                              AppNavigator::instance(), &services.toastHub()},
                                           _options, _controller.get(), _roster.get());
    connect(_ending.get(), &CallEnding::endingChanged, this, &VideoRoomScreenState::endingChanged);
    _dialogs = std::make_unique<CallDialogs>(*_ending, _options, *_roster);
    connect(_dialogs.get(), &CallDialogs::changed, this, &VideoRoomScreenState::dialogsChanged);
    connect(_dialogs.get(), &CallDialogs::snackBarRequested, this, &VideoRoomScreenState::snackBarRequested);
    auto *dialogs = _dialogs.get();
    connect(_controller.get(), &VideoRoomController::partnerLeft, dialogs, &CallDialogs::partnerLeft);
    connect(_controller.get(), &VideoRoomController::partnerDisconnected, dialogs, &CallDialogs::partnerDisconnected);
    connect(_controller.get(), &VideoRoomController::partnerReconnected, dialogs, &CallDialogs::partnerReconnected);
    _createParts();
    _reactions = std::make_unique<FloatingReactionsModel>(services.clock());
    connect(_reactions.get(), &FloatingReactionsModel::countChanged, this,
            &VideoRoomScreenState::floatingReactionsChanged);
    _conversation = std::make_unique<ConversationHistory>();
    if (isAudioCall())
        _audioCall = std::make_unique<AudioCallState>(services.clock());

    _lifecycle = std::make_unique<CallLifecycle>(ScreenshotPreventionService::instance(), Wakelock::instance(),
                                                 KeyboardShortcutManager::instance());
    _lifecycle->setScreenshotExemptEmails(CallLifecycle::screenshotExemptEmailsFromEnvironment());
    _lifecycle->start(services.preferences().getEmail());

    _createFeatures();
    services.productAnalytics().track(u"video_call_started"_s, {{u"mock_mode"_s, !isRealMode()},
                                                                {u"is_group_room"_s, _options.isGroupRoom},
                                                                {u"participant_count"_s, _participantCount}});
    _ending->markCallStarted();
    _loadLocalUserName();
    // A practice call has no attendees to fill the roster, so sample people stand in, as many as
    // the participant count says.
    if (!isRealMode())
        _roster->useSample(_participantCount);
    if (EnvConfig::isDeveloperBuild())
        _createDebugMenu();
    Q_EMIT startedChanged();
    // The partner was put in the roster before its changed signal was connected, so the page is
    // told about the participants here.
    Q_EMIT participantsChanged();

    if (early) {
        // A controller that was taken over may have its meeting already, and its earlier change
        // signals went by before this screen was connected. Running the handler by hand hooks up
        // the meeting, and the held messages follow once roster, dispatcher and features can
        // receive them.
        _onControllerChanged();
        early->deliverHeldMessages();
    } else
        detach(_controller->initializeChime(), lcCallScreen());
    if (!isRealMode() && !_isAudioOnly) {
        _cameraPreview = std::make_unique<CallCameraPreview>(services.clock());
        // The preview did not exist at the first startedChanged, so the signal is repeated to make
        // it visible before it starts.
        Q_EMIT startedChanged();
        _cameraPreview->start();
    }
}

void VideoRoomScreenState::_createFeatures()
{
    auto &services = _services ? *_services : AppServices::current();
    InCallFeatureOptions options;
    options.roomId = _options.roomId.value_or(QString());
    options.token = _options.token.value_or(QString());
    options.matchedUserId = _options.matchedUserId.value_or(QString());
    options.partnerName = _options.partnerName.value_or(QString());
    options.isRealMode = isRealMode();
    options.isDMCall = _options.isDMCall;
    _features = std::make_unique<InCallFeatures>(services, options, *_roster, *_controller);
    _features->listenTo(*_dispatcher);
    // The block is noted in the ending right away. The request to end the call comes from the
    // report feature later, so the ending already knows who was blocked.
    connect(_features->reportBlock(), &ReportBlockFeature::blocked, this, [this](const QString &userId) {
        if (_ending)
            _ending->notePartnerBlocked(userId);
    });
    connect(_features.get(), &InCallFeatures::endCallRequested, this,
            [this] { detach(_ending->endCall(SessionEndReason::leftEarly), lcCallScreen()); });
}

void VideoRoomScreenState::_createDebugMenu()
{
    _debugMenu = std::make_unique<CallDebugMenu>(_controller.get(), _roster.get());
    // The menu is seeded by hand because the initial layout was applied before it existed; later
    // changes reach it through the layout's changed handler in _createParts.
    _debugMenu->setLayoutMode(layoutMode());
    auto *menu = _debugMenu.get();
    connect(menu, &CallDebugMenu::layoutRequested, this, &VideoRoomScreenState::_setLayoutMode);
    connect(menu, &CallDebugMenu::endCallDialogRequested, this, [this] { handleEndCall(); });
    connect(menu, &CallDebugMenu::optionsRequested, this, [this] { _features->reportBlock()->showUtilityModal(); });
    connect(menu, &CallDebugMenu::partnerLeftDialogRequested, _dialogs.get(), &CallDialogs::showPartnerLeft);
    connect(menu, &CallDebugMenu::partnerDisconnectedDialogRequested, _dialogs.get(),
            &CallDialogs::showPartnerDisconnected);
    connect(menu, &CallDebugMenu::extensionModalRequested, this,
            [this] { Q_EMIT extensionModalRequested(_options.isPrivateRoom); });
    connect(menu, &CallDebugMenu::snackBarRequested, this,
            [this](const QString &message) { Q_EMIT snackBarRequested(message, u"info"_s); });
    connect(menu, &CallDebugMenu::panelRequested, this, &VideoRoomScreenState::panelRequested);
    // The assistant flag goes through _toggleCoach so that listening follows the panel, while
    // captions touch the layout alone. An unknown flag does nothing.
    connect(menu, &CallDebugMenu::flagToggleRequested, this, [this](const QString &flag) {
        if (flag == "toggleCaptions"_L1)
            _layout->toggleCaptions();
        else if (flag == "toggleAIAssistant"_L1)
            _toggleCoach();
        else if (flag == "toggleMessages"_L1)
            chat()->setChatOpen(!chat()->isChatOpen());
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
    // A name that is not a key of the enum sets ok to false and leaves the layout as it is.
    const int value = meta.keyToValue(mode.toLatin1().constData(), &ok);
    if (ok)
        _layout->setLayoutMode(CallLayout::VideoLayoutMode(value));
}

QString VideoRoomScreenState::layoutMode() const
{
    // The page can ask before start has made a layout, and gets "pip" until then.
    if (!_layout)
        return u"pip"_s;
    return QString::fromLatin1(
        QMetaEnum::fromType<CallLayout::VideoLayoutMode>().valueToKey(int(_layout->layoutMode())));
}

void VideoRoomScreenState::_toggleCoach()
{
    _layout->toggleCoach();
    // The coach listens while its panel is open.
    _features->setCoachShown(_layout->coachShown());
}

void VideoRoomScreenState::setOverlayOpen(bool open)
{
    if (_overlayOpen == open)
        return;
    // Kept even when there is no key filter yet; _createParts passes the stored value on when it
    // makes one.
    _overlayOpen = open;
    if (_keyFilter)
        _keyFilter->setOverlayOpen(open);
    Q_EMIT overlayOpenChanged();
}

void VideoRoomScreenState::toggleAIAssistant()
{
    // Unlike the key and debug menu paths, this entry can be called before start, so the parts are
    // checked first.
    if (_layout && _features && showsCallTools())
        _toggleCoach();
}

void VideoRoomScreenState::sendReaction(const QString &emoji)
{
    // Covers calls from the page both before start and after dispose.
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

void VideoRoomScreenState::_loadLocalUserName()
{
    auto &services = _services ? *_services : AppServices::current();
    const auto name = services.preferences().getName();
    if (name && !name->isEmpty())
        _localUserName = *name;
    _roster->setLocalName(_localUserName);
    // The lambda captures nothing and gets its values as parameters. Parameters are copied into
    // the coroutine's frame, while captures would be gone with the temporary lambda as soon as
    // this statement ends.
    detach(
        [](QPointer<VideoRoomScreenState> self, Preferences &prefs) -> QCoro::Task<> {
            const auto userId = co_await prefs.getUserId();
            // The screen may have been destroyed during the await, so self is tested before its
            // members. The name was read synchronously above; the user id reaches the features and
            // dispatcher later.
            if (self && self->_features)
                self->_features->setLocalUser(userId.value_or(QString()), self->_localUserName);
            if (self && self->_dispatcher)
                self->_dispatcher->setLocalUserId(userId.value_or(QString()));
        }(this, services.preferences()),
        lcCallScreen());
}

void VideoRoomScreenState::_onControllerChanged()
{
    // The meeting appears some time after the controller. The first change that finds it makes the
    // connection, and the stored connection marks this as done, so later changes just pass the
    // signal on.
    if (_controller->chimeService() && !_meetingConnection) {
        _meetingConnection = connect(_controller->chimeService(), &ChimeService::changed, this,
                                     &VideoRoomScreenState::_onMeetingChanged);
        _attachMessenger();
        // Called by hand to pick up attendees who were there before the connection was made.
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
    _learnUnknownNames();
}

bool VideoRoomScreenState::_isGroupCall() const
{
    // Either sign is enough: an unflagged room for 2 is one-to-one, and the same room for 3 counts
    // as a group.
    return _options.isGroupRoom || _participantCount > 2;
}

QVariantList VideoRoomScreenState::participants() const
{
    if (!_roster)
        return {};
    return _roster->viewList(isRealMode() && !_isGroupCall());
}

void VideoRoomScreenState::_learnUnknownNames()
{
    // Names are looked up just for real group calls, and one read runs at a time. People who
    // arrive during a read are picked up by the call at the end of _readRoomNames.
    if (!isRealMode() || !_isGroupCall() || _disposed || _readingRoomNames || !_videoChatApi)
        return;
    bool unknown = false;
    for (const auto &p : _roster->participants()) {
        if (p.isLocal || p.userId.isEmpty() || _roster->knowsName(p.userId) || _askedRoomAbout.contains(p.userId))
            continue;
        // Marked before the answer is known, so a person whose name cannot be found does not cause
        // a new request at every roster change. Two unknown people found in one pass share a
        // single request.
        _askedRoomAbout.insert(p.userId);
        unknown = true;
    }
    if (unknown)
        detach(_readRoomNames(), lcCallScreen());
}

QCoro::Task<> VideoRoomScreenState::_readRoomNames()
{
    QPointer<VideoRoomScreenState> self(this);
    _readingRoomNames = true;
    auto reading = _videoChatApi->getRoomDetails(_options.roomId.value_or(QString()),
                                                 _options.token.value_or(QString()));
    const auto room = co_await std::move(reading);
    // self has to be tested first, because _disposed is a member and may be read only while the
    // object lives.
    if (!self || _disposed)
        co_return;
    _readingRoomNames = false;
    // Without details the names stay unknown, and the people already asked about are not asked
    // about again.
    if (room && room->participants) {
        QHash<QString, QString> names;
        for (const auto &person : *room->participants) {
            // A blank name, or one that merely repeats the id, counts as no name. For the id "u7",
            // " Ann " is stored as "Ann" and "u7" is skipped.
            const auto name = person.username.value_or(QString()).trimmed();
            if (!name.isEmpty() && name != person.userId)
                names.insert(person.userId, name);
        }
        _roster->setNames(names);
    }
    // Someone who came while the details were read is asked about now.
    _learnUnknownNames();
}

void VideoRoomScreenState::_attachMessenger()
{
    // The features send through the meeting once it exists; before that
    // (and in a practice call) every step happens locally.
    if (isRealMode() && _features)
        _features->attachMeeting(_controller->chimeService());
}

void VideoRoomScreenState::handleDataMessage(const QString &type, const QJsonObject &data, const QString &senderId)
{
    // Messages can still arrive while the call is being taken down; from dispose on they are
    // dropped.
    if (_disposed)
        return;
    _dispatcher->handleDataMessage(type, data, senderId);
}

void VideoRoomScreenState::_createParts()
{
    auto &services = _services ? *_services : AppServices::current();
    _dispatcher = std::make_unique<InCallDispatcher>();
    _dispatcher->setMatchedUserId(_options.matchedUserId.value_or(QString()));
    _dispatcher->setController(_controller.get());
    _dispatcher->setRoster(_roster.get());
    auto *d = _dispatcher.get();
    // The extension is made further down in this method, so the lambda looks it up when a message
    // arrives.
    connect(d, &InCallDispatcher::extensionReceived, this,
            [this](const QJsonObject &data) { _extension->handleExtensionMessage(data); });
    connect(d, &InCallDispatcher::callEndedByPartner, this, [this] {
        detach(_ending->endCall(SessionEndReason::completed, _dialogs->partnerDisplayName() + u" ended the call"_s),
               lcCallScreen());
    });
    // Ending and leaving are reported to the dispatcher as one state, refreshed at every
    // endingChanged.
    connect(_ending.get(), &CallEnding::endingChanged, d,
            [this] { _dispatcher->setEndingCall(_ending->isEnding() || _ending->isLeaving()); });

    _layout = std::make_unique<CallLayoutState>(services.clock());
    // Applied before the changed signal is connected below, so the first choice of layout is not
    // announced as a change.
    _layout->applyInitialLayout(_options.isGroupRoom, _participantCount);
    connect(_layout.get(), &CallLayoutState::changed, this, [this] {
        if (_debugMenu)
            _debugMenu->setLayoutMode(layoutMode());
        Q_EMIT layoutModeChanged();
        Q_EMIT flagsChanged();
    });
    connect(_controller.get(), &VideoRoomController::activeSpeakerChanged, this, [this](const QString &attendeeId) {
        // Gathered afresh at each speaker change, since people may have joined or left since the
        // last one. The local person is left out.
        QStringList remoteAttendees;
        for (const auto &p : _roster->participants()) {
            if (!p.isLocal)
                remoteAttendees.append(p.attendeeId);
        }
        _layout->activeSpeakerChanged(attendeeId, remoteAttendees, _roster->count());
    });

    _keyFilter = std::make_unique<CallKeyFilter>();
    connect(_keyFilter.get(), &CallKeyFilter::actionTriggered, this, &VideoRoomScreenState::_onKeyAction);
    // The dialogs' changed signal is forwarded as dialogsChanged, and the filter learns from it
    // whether the end dialog is showing.
    connect(this, &VideoRoomScreenState::dialogsChanged, _keyFilter.get(),
            [this] { _keyFilter->setEndDialogOpen(_dialogs->isEndShowing()); });
    // The page may have opened an overlay before start, when there was no filter to tell.
    _keyFilter->setOverlayOpen(_overlayOpen);
    _keyFilter->setActive(true);

    _extension = std::make_unique<CallExtension>(services.clock(), FriendRequestService::instance());
    _extension->setMatchedUserId(_options.matchedUserId.value_or(QString()));
    _extension->setToken(_options.token.value_or(QString()));
    _extension->setRealMode(isRealMode());
    // An agreed extension starts the controller's round again, so the extra time is counted from
    // there.
    connect(_extension.get(), &CallExtension::roundExtended, _controller.get(), &VideoRoomController::restartRound);
    connect(_extension.get(), &CallExtension::snackBarRequested, this,
            [this](const QString &text) { Q_EMIT snackBarRequested(text, u"success"_s); });
}

void VideoRoomScreenState::dispose()
{
    // Before start none of the parts exist, so there is nothing to take down and the pointers
    // below would be null.
    if (_disposed || !_started)
        return;
    // Set before anything else, so handlers triggered by the steps below already see the screen as
    // gone. The dialogs and ending are told next, ahead of the teardown of the features and the
    // lifecycle.
    _disposed = true;
    _dialogs->setDisposed();
    _ending->setMounted(false);
    _lifecycle->releaseFlowAndScreenshots();
    // The features' dispose is a detached coroutine: if it suspends, the remaining steps run
    // without waiting for it.
    detach(_features->dispose(), lcCallScreen());
    if (_audioCall)
        _audioCall->stop();
    if (_cameraPreview)
        _cameraPreview->stop();
    _keyFilter->setActive(false);
    _lifecycle->finish(_controller.get());
    _features->detachMeeting();
}

void VideoRoomScreenState::toggleMic()
{
    // A real call switches the microphone through the controller's coroutine. A practice call has
    // no meeting to ask and flips the controller's flag directly.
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

void VideoRoomScreenState::skip()
{
    detach(_ending->skipAndRequeue(), lcCallScreen());
}

void VideoRoomScreenState::goBack()
{
    AppNavigator::instance().maybePop();
}

void VideoRoomScreenState::_onKeyAction(CallKeyAction action)
{
    // The layout gets the action first, and one it handles stops here. What remains concerns the
    // microphone, camera, coach, chat or the end of the call.
    if (_disposed || _layout->handleKeyAction(action))
        return;
    if (action == CallKeyAction::toggleMic)
        toggleMic();
    else if (action == CallKeyAction::toggleCamera)
        toggleCamera();
    else if (action == CallKeyAction::toggleCoach)
        _toggleCoach();
    else if (action == CallKeyAction::toggleChat)
        chat()->setChatOpen(!chat()->isChatOpen());
    else if (action == CallKeyAction::endCall)
        _onEscape();
}

void VideoRoomScreenState::_onEscape()
{
    // The top-most thing closes first: the question cards lie over the call.
    if (auto *cards = icebreaker(); cards && cards->isVisible()) {
        // With cards showing, the first press closes them and a second one reaches handleEndCall.
        cards->close();
        return;
    }
    handleEndCall();
}

bool VideoRoomScreenState::attachVideo(int tileId, bool local, QObject *videoSink)
{
    auto *sink = qobject_cast<QVideoSink *>(videoSink);
    auto *chime = _controller ? _controller->chimeService() : nullptr;
    // The tile id matters for remote video alone: a local request passes with -1, a remote one
    // does not. An object that is not a QVideoSink becomes null in the cast and is refused with
    // false.
    if (!sink || !chime || (!local && tileId < 0))
        return false;
    return chime->platform().attachVideoSink(tileId, local, sink);
}

QString VideoRoomScreenState::errorMessage() const
{
    return _controller ? _controller->errorMessage().value_or(QString()) : QString();
}

QString VideoRoomScreenState::elapsedText() const
{
    // formatDuration is given milliseconds, so 75 elapsed seconds go in as 75,000. Without a
    // controller the time is zero.
    return formatDuration((_controller ? _controller->elapsedSeconds() : 0) * 1000);
}

QObject *VideoRoomScreenState::platformObject() const
{
    // Null in a practice call and before start, so users of this object have to allow for its
    // absence.
    return isRealMode() && _started ? &MeetingPlatform::instance() : nullptr;
}

bool VideoRoomScreenState::canSkip() const
{
    // The ending has the first say; direct calls, group rooms and Bible study rooms then rule
    // skipping out whatever it answers.
    return _ending && _ending->canSkip() && !_options.isDMCall && !_options.isGroupRoom && !_options.isBibleStudy;
}

void VideoRoomScreenState::keepTalkingChosen()
{
    // The offer always extends by fifteen minutes.
    if (_extension && !_disposed)
        _extension->handleUserExtendChoice(false);
}

} // namespace tovana
