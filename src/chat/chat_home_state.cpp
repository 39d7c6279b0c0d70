#include "chat_home_state.h"
#include "chat_home_logging.h"
#include "engagement_milestones.h"
#include "history_page.h"
#include "pending_request.h"

#include "chat_animation_manager.h"
#include "chat_rendering_integration_service.h"
#include "chat_view_decisions.h"
#include "session_management_service.h"

#include "foundation/adjust_analytics_service.h"
#include "foundation/api_endpoint_manager.h"
#include "foundation/auth_api.h"
#include "foundation/consolidated_analytics.h"
#include "foundation/env_config.h"
#include "foundation/json_read.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/navigation_requests.h"
#include "foundation/preferences.h"
#include "foundation/screen_time_tracker.h"
#include "foundation/timezone_helper.h"
#include "foundation/toast_hub.h"
#include "shell/app_navigator.h"
#include "platform/app_lifecycle.h"
#include "platform/audio_input_devices.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/haptics.h"
#include "voice/char_alignment.h"
#include "voice/chat_tts_manager.h"
#include "voice/chat_text_rendering_service.h"
#include "voice/progressive_text_reveal_manager.h"
#include "voice/sentence_reveal_controller.h"
#include "voice/tts_service.h"
#include "voice/voice_recording_service.h"

#include <QSet>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

Q_LOGGING_CATEGORY(lcChatHome, "tovana.chat.home")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QString kProcessing = u"processing"_s;
const QString kSuccess = u"success"_s;
const QString kFailed = u"failed"_s;
const QString kConnectionError = u"Connection error. Please try again."_s;
const QString kGreeting = u"Hi, I'm Tovana. How are you feeling today?"_s;
const QString kWaiting = u"Loading conversation..."_s;
// A message that could not be sent for want of a token, kept per person
// until their chat screen opens again.
const QString kDraftKeyPrefix = u"chat_draft_"_s;

} // namespace

double ChatHomeState::calculateSpacerHeight(double screenHeight, double messagesHeight, double topPadding,
                                            double bottomInset, bool keyboardVisible)
{
    const double free = std::max(0.0, screenHeight - messagesHeight - (topPadding + 96) - bottomInset);
    return free + (keyboardVisible ? 100 : 50);
}

namespace {

double nowSeconds()
{
    return double(Clock::instance().nowMs()) / 1000.0;
}

int wordCount(const QString &text)
{
    return int(text.trimmed().split(u' ', Qt::SkipEmptyParts).size());
}

// Whatever another screen left sounding stops before this one speaks.
QCoro::Task<> stopOtherNarration()
{
    try {
        auto stop = TTSService::stopAnyActiveTTS();
        co_await std::move(stop);
    } catch (const std::exception &e) {
        qCWarning(lcChatHome).noquote() << u"⚠️ Error stopping active TTS in initState: "_s + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> playQuietly(QPointer<AudioPlayer> player)
{
    try {
        if (player) {
            auto play = player->play();
            co_await std::move(play);
        }
    } catch (const std::exception &e) {
        qCWarning(lcChatHome).noquote() << u"Narration could not resume: "_s + QString::fromUtf8(e.what());
    }
}

// A player holding an answer that is neither finished nor sounding.
bool holdsPausedAnswer(const AudioPlayer &player)
{
    const auto state = player.processingState();
    return !player.playing()
           && (state == AudioPlayer::ProcessingState::Ready || state == AudioPlayer::ProcessingState::Buffering);
}

bool isWaitingBubble(const ChatDisplayMessagesResponse &bubble)
{
    return bubble.status == kProcessing
           && bubble.responseText.value_or(QString()).toLower().startsWith(u"loading conversation"_s);
}

} // namespace

ChatHomeState::ChatHomeState(QObject *parent)
    : QObject(parent)
    , _audioInputs(AudioInputDevices::instance())
{
    connect(_audioInputs.get(), &AudioInputDevices::availabilityChanged, this,
            &ChatHomeState::voiceInputAvailabilityChanged);
    _creator = new ChatSessionCreator(chatsMessages, this);
    connect(_creator, &ChatSessionCreator::changed, this, [this] { setState([] {}); });
    connect(_creator, &ChatSessionCreator::floatingMenuToggleRequested, this, &ChatHomeState::openToggleButton);
    connect(_creator, &ChatSessionCreator::scrollToBottomRequested, this,
            [this] { Q_EMIT scrollToBottomRequested(true); });
    _sentenceReveal = new SentenceRevealController(
        [this] {
            if (!mounted())
                return;
            Q_EMIT messagesChanged();
            scrollForSentenceReveal();
        },
        this);
    ChatRenderingIntegrationService::Host rendering;
    rendering.messages = [this]() -> const QList<ChatDisplayMessagesResponse> & { return chatsMessages; };
    rendering.narrationOn = [this] { return _isNarrationEnabled; };
    rendering.configureNarrationOptions = [this](std::optional<bool> highlighting, std::optional<bool> progressive) {
        if (_ttsManager)
            _ttsManager->configureNarrationOptions(highlighting, progressive);
    };
    _renderingService = new ChatRenderingIntegrationService(
        [this](quint64 bubbleId, int, int) {
            if (mounted())
                Q_EMIT progressiveRevealAdvanced(bubbleId);
        },
        [this] {
            if (mounted())
                Q_EMIT messagesChanged();
        },
        std::move(rendering), nullptr, this);
    _renderingService->initialize();
    _animationManager = new ChatAnimationManager(
        [this](double offset, double distanceToEnd) {
            if (mounted())
                onScrolled(offset, distanceToEnd);
        },
        [this] {
            if (mounted())
                publishProperties();
        },
        this);
    _published = currentProperties();
}

ChatHomeState::~ChatHomeState()
{
    dispose();
}

void ChatHomeState::startDetached(QCoro::Task<> task)
{
    detach(std::move(task), lcChatHome());
}

void ChatHomeState::setState(const std::function<void()> &change)
{
    change();
    ensureIds();
    if (!mounted())
        return;
    Q_EMIT messagesChanged();
    publishProperties();
}

void ChatHomeState::setFlags(const std::function<void()> &change)
{
    change();
    if (mounted())
        publishProperties();
}

void ChatHomeState::touchBubble(quint64 bubbleId)
{
    if (mounted())
        Q_EMIT bubbleChanged(bubbleId);
}

ChatHomeState::Published ChatHomeState::currentProperties() const
{
    Published p;
    p.sessionId = sessionId();
    p.pendingImagePath = _pendingImagePath;
    p.isGuest = isGuest();
    p.isTextInputMode = _isTextInputMode;
    p.isVoiceMode = _isVoiceMode;
    p.isTranscribing = _isTranscribing;
    p.isLoadingHistory = _isLoadingHistory;
    p.isNarrationEnabled = _isNarrationEnabled;
    p.isSessionLoading = _isSessionLoading;
    p.isFloatingMenuOpen = _isFloatingMenuOpen;
    p.isKeyboardVisible = _isKeyboardVisible;
    p.isLargeScreen = _isLargeScreen;
    p.isTtsPlaying = _isTtsPlaying;
    p.progressiveRevealEnabled = _progressiveRevealEnabled;
    p.textHighlightingEnabled = _textHighlightingEnabled;
    return p;
}

void ChatHomeState::publishProperties()
{
    const Published now = currentProperties();
    const Published was = std::exchange(_published, now);
    // Every value is stored before any signal goes out, so a listener that
    // reads another property sees the whole change.
#define TOVANA_ANNOUNCE(field)                                                                                          \
    if (now.field != was.field)                                                                                        \
        Q_EMIT field##Changed();
    TOVANA_ANNOUNCE(sessionId)
    TOVANA_ANNOUNCE(pendingImagePath)
    TOVANA_ANNOUNCE(isGuest)
    TOVANA_ANNOUNCE(isTextInputMode)
    TOVANA_ANNOUNCE(isVoiceMode)
    TOVANA_ANNOUNCE(isTranscribing)
    TOVANA_ANNOUNCE(isLoadingHistory)
    TOVANA_ANNOUNCE(isNarrationEnabled)
    TOVANA_ANNOUNCE(isSessionLoading)
    TOVANA_ANNOUNCE(isFloatingMenuOpen)
    TOVANA_ANNOUNCE(isKeyboardVisible)
    TOVANA_ANNOUNCE(isLargeScreen)
    TOVANA_ANNOUNCE(isTtsPlaying)
    TOVANA_ANNOUNCE(progressiveRevealEnabled)
    TOVANA_ANNOUNCE(textHighlightingEnabled)
#undef TOVANA_ANNOUNCE
}

quint64 ChatHomeState::assignId(ChatDisplayMessagesResponse &bubble)
{
    if (bubble.bubbleId == 0)
        bubble.bubbleId = _nextBubbleId++;
    return bubble.bubbleId;
}

void ChatHomeState::ensureIds()
{
    for (auto &bubble : chatsMessages)
        assignId(bubble);
}

int ChatHomeState::indexOfBubble(quint64 bubbleId) const
{
    if (bubbleId == 0)
        return -1;
    // The bubble asked about is nearly always among the newest (a streaming
    // answer asks once per token): look from the end.
    for (int i = int(chatsMessages.size()) - 1; i >= 0; --i) {
        if (chatsMessages.at(i).bubbleId == bubbleId)
            return i;
    }
    return -1;
}

QVariantList ChatHomeState::messagesForView() const
{
    QVariantList list;
    for (const auto &bubble : chatsMessages) {
        auto map = bubble.toJson().toVariantMap();
        map.insert(u"bubbleId"_s, bubble.bubbleId);
        map.insert(u"isAssistant"_s, bubble.isAssistant());
        QVariantList phases;
        for (const auto &phase : _agentPhases.value(bubble.bubbleId))
            phases.append(phase.toVariantMap());
        map.insert(u"agentPhases"_s, phases);
        list.append(map);
    }
    return list;
}

void ChatHomeState::replaceMessages(QList<ChatDisplayMessagesResponse> bubbles)
{
    setState([&] { chatsMessages = std::move(bubbles); });
}

ChatSSEManager::Callbacks ChatHomeState::answerStreamReports(quint64 bubbleId)
{
    _currentStreamingText.clear();
    _streamingBubbleId = bubbleId;
    return streamCallbacks(bubbleId, ++_streamGeneration);
}

void ChatHomeState::setTtsService(TTSService *tts)
{
    _tts = tts;
    if (_ttsManager && tts) {
        _ttsManager->dispose();
        _ttsManager.reset();
    }
    if (tts) {
        QPointer<ChatHomeState> self(this);
        _ttsManager = std::make_unique<ChatTTSManager>(
            MixpanelAnalyticsService::instance(),
            [self]() -> const QList<ChatDisplayMessagesResponse> & {
                static const QList<ChatDisplayMessagesResponse> none;
                return self ? self->chatsMessages : none;
            },
            [self] { return self && self->_isNarrationEnabled; }, [self] { return self && self->mounted(); }, *tts);
        connect(_ttsManager.get(), &ChatTTSManager::stateChanged, this, [this] {
            if (mounted())
                Q_EMIT messagesChanged();
        });
        _ttsManager->configureNarrationOptions(_textHighlightingEnabled, _progressiveRevealEnabled);
    }
}

TTSService *ChatHomeState::ttsService() const
{
    return _tts;
}

void ChatHomeState::setFloatingMenuOpen(bool open)
{
    if (_isFloatingMenuOpen != open)
        setFlags([&] { _isFloatingMenuOpen = open; });
}

void ChatHomeState::openToggleButton()
{
    Clock::instance().singleShot(0, this, [this] {
        if (mounted())
            setFlags([this] { _isFloatingMenuOpen = !_isFloatingMenuOpen; });
    });
}

bool ChatHomeState::onBackPressed()
{
    qCDebug(lcChatHome) << "Back pressed on the chat screen";
    // The home page itself stays: with nothing above it there is no page to
    // close, and removing the last one would leave an empty window.
    AppNavigator::instance().maybePop();
    return true;
}

void ChatHomeState::setKeyboardVisible(bool visible)
{
    if (!mounted() || visible == _isKeyboardVisible)
        return;
    setFlags([&] { _isKeyboardVisible = visible; });
    if (visible && !chatsMessages.isEmpty()) {
        Clock::instance().singleShot(100, this, [this] {
            if (mounted())
                Q_EMIT scrollToBottomRequested(true);
        });
    }
}

void ChatHomeState::checkKeyboardState(double bottomInset)
{
    setKeyboardVisible(bottomInset > 0);
}

void ChatHomeState::updateMessagesHeight(double height)
{
    if (chatsMessages.isEmpty() || height == _messagesHeight)
        return;
    setFlags([&] { _messagesHeight = height; });
}

void ChatHomeState::setLargeScreen(bool large)
{
    if (large == _isLargeScreen)
        return;
    setFlags([&] { _isLargeScreen = large; });
    if (large) {
        Clock::instance().singleShot(0, this, [this] {
            if (mounted() && !_isInputFocused)
                Q_EMIT focusInputRequested();
        });
    }
}

void ChatHomeState::handleInputFocusChange(bool focused)
{
    _isInputFocused = focused;
    if (focused && !chatsMessages.isEmpty()) {
        Clock::instance().singleShot(450, this, [this] {
            if (mounted())
                Q_EMIT scrollToBottomRequested(true);
        });
    }
    // On a desktop window the input keeps the focus: a click elsewhere
    // hands it straight back.
    if (!focused && _isLargeScreen && !_isKeyboardVisible) {
        Clock::instance().singleShot(0, this, [this] {
            if (mounted() && _isLargeScreen && !_isInputFocused)
                Q_EMIT focusInputRequested();
        });
    }
}

void ChatHomeState::handleProgressiveRevealAutoScroll(quint64 bubbleId, double distanceToEnd)
{
    // Someone reading further up keeps their place.
    if (!mounted() || chatsMessages.isEmpty() || bubbleId != chatsMessages.last().bubbleId || distanceToEnd > 160)
        return;
    Q_EMIT revealScrollRequested(220);
}

void ChatHomeState::scrollForSentenceReveal()
{
    const auto revealing = _sentenceReveal->activeMessageId();
    if (!revealing || chatsMessages.isEmpty() || *revealing != chatsMessages.last().bubbleId || _userScrolledUp)
        return;
    Q_EMIT revealScrollRequested(280);
}

void ChatHomeState::onPlayerStateChange(const AudioPlayer::State &state)
{
    if (!mounted())
        return;
    if (state.playing && !_isTtsPlaying)
        setFlags([this] { _isTtsPlaying = true; });
    else if (!state.playing && _isTtsPlaying)
        setFlags([this] { _isTtsPlaying = false; });
    if (state.processingState == AudioPlayer::ProcessingState::Completed) {
        if (const auto revealing = _sentenceReveal->activeMessageId())
            _sentenceReveal->revealAll(*revealing);
    } else if (state.processingState == AudioPlayer::ProcessingState::Ready && _isOnChatPage
               && _isNarrationEnabled) {
        playNarrationIfReady();
    }
}

void ChatHomeState::playNarrationIfReady()
{
    if (!_tts || !_tts->player || _tts->player->playing())
        return;
    const bool hasSource = _tts->currentAudioBytes().has_value() || _tts->player->durationMs().has_value();
    if (hasSource)
        startDetached(playQuietly(_tts->player.get()));
}

void ChatHomeState::updateHighlighting(qint64 positionMs)
{
    if (mounted())
        _sentenceReveal->updatePlaybackPosition(std::chrono::milliseconds(positionMs));
}

void ChatHomeState::onNarrationBoundary(const ChunkBoundary &boundary)
{
    if (!mounted())
        return;
    _sentenceReveal->setAlignments(boundary.alignments, _currentStreamingText);
    if (_ttsManager)
        _ttsManager->handleChunkBoundary(boundary.alignments, boundary.charOffset, boundary.normToOrigMap,
                                         boundary.wordAlignments);
}

void ChatHomeState::setNarrationEnabled(bool on)
{
    if (_isNarrationEnabled == on)
        return;
    setState([&] { _isNarrationEnabled = on; });
}

void ChatHomeState::setInputText(const QString &text)
{
    if (_inputText == text)
        return;
    _inputText = text;
    Q_EMIT inputTextChanged();
}

void ChatHomeState::dispose()
{
    if (_disposed)
        return;
    qCDebug(lcChatHome).noquote() << u"🔴 ChatHomeScreen dispose called - sessionId: "_s + sessionId();
    _disposed = true;
    _creator->stop();
    _isOnChatPage = false;
    QObject::disconnect(_lifecycleConnection);
    if (_sessionListener) {
        SessionManagementService::instance().removeListener(*_sessionListener);
        _sessionListener.reset();
    }
    if (!_arguments.sessionId.isEmpty())
        ScreenTimeTracker::instance().stopSession(_arguments.sessionId);
    if (_currentStreamManager) {
        _currentStreamManager->close();
        _currentStreamManager.reset();
    }
    if (_tts)
        startDetached(_tts->forceStop());
    if (_ttsManager)
        _ttsManager->dispose();
    _sentenceReveal->dispose();
    _renderingService->dispose();
    _animationManager->dispose();
    auto &recorder = VoiceRecordingService::instance();
    if (_isVoiceInitialized) {
        disconnect(&recorder, nullptr, this, nullptr);
        recorder.dispose();
    }
}

// ---------------------------------------------------------------- set-up

QCoro::Task<> ChatHomeState::initialize(Arguments arguments)
{
    QPointer<ChatHomeState> self(this);
    _arguments = arguments;
    qCDebug(lcChatHome).noquote() << u"ChatHomeScreen opened with session: "_s + arguments.sessionId;
    updatePageReference(true);
    ScreenTimeTracker::instance().initialize();
    if (!arguments.sessionId.isEmpty())
        ScreenTimeTracker::instance().startSession(arguments.sessionId);
    startDetached(stopOtherNarration());
    _communicationMode = getCommunicationMode().value_or(u"text"_s);
    startDetached(initializeSessionManagement());
    startDetached(initializeVoiceRecording());
    MixpanelAnalyticsService::instance().trackScreen(
        u"chat_home"_s, QVariantMap{{u"session_id"_s, arguments.sessionId},
                                    {u"entry_method"_s, u"text"_s},
                                    {u"has_initial_message"_s, !arguments.sessionMessage.isEmpty()}});
    if (!_tts) {
        _ownedTts = std::make_unique<TTSService>();
        connect(_ownedTts.get(), &TTSService::narrationBoundary, this, &ChatHomeState::onNarrationBoundary);
        connect(_ownedTts.get(), &TTSService::playerStateChanged, this, &ChatHomeState::onPlayerStateChange);
        connect(_ownedTts.get(), &TTSService::timeUpdated, this, &ChatHomeState::updateHighlighting);
        setTtsService(_ownedTts.get());
    }
    loadDisplayPreferences();
    // Every desktop window gets the large-screen layout.
    setLargeScreen(true);
    startDetached(_animationManager->initialize());

    _creator->sessionId = arguments.sessionId;
    _creator->screenSessionId = arguments.sessionId;
    _creator->sessionMessage = arguments.sessionMessage;
    _creator->topicId = arguments.topicId;
    _creator->topicTitle = arguments.topicTitle;

    connect(&NavigationRequests::instance(), &NavigationRequests::sessionExpired, this,
            [this] { onSessionExpired(QString(), 0); });
    _lifecycleConnection = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                   [this](AppLifecycle::State state) { onAppLifecycleChanged(int(state)); });

    static const QRegularExpression endOfTurn(u"<\\|?[eE][oO][tT](?:_[iI][dD])?\\|?>"_s);
    const auto initial = QString(arguments.sessionMessage).remove(endOfTurn).trimmed();
    if (!initial.isEmpty()) {
        ChatDisplayMessagesResponse bubble;
        bubble.messageText = QString();
        bubble.responseText = initial;
        setState([&] { chatsMessages.append(bubble); });
        const auto id = chatsMessages.last().bubbleId;
        Clock::instance().singleShot(2000, this, [this, id, initial] {
            if (mounted())
                onResponseReady(id, initial);
        });
    }

    _animationManager->setBackButtonInterceptor(BackButtonDispatcher::instance().add([self] {
        return self && self->mounted() && self->onBackPressed();
    }));

    if (arguments.sessionId.isEmpty()) {
        _creator->createSessionOnMessage();
    } else {
        _creator->createSessionOnMessage();
        _isResumingSession = true;
        _isSessionLoading = true;
        setState([this] { _isShowingLoadingPlaceholder = true; });
    }

    auto userData = getUserData();
    co_await std::move(userData);
    if (!self || !mounted())
        co_return;
    // First-frame steps.
    auto guest = detectGuestMode();
    co_await std::move(guest);
    if (!self || !mounted())
        co_return;
    auto pending = checkForPendingRequests();
    co_await std::move(pending);
}

QCoro::Task<> ChatHomeState::getUserData()
{
    QPointer<ChatHomeState> self(this);
    auto idTask = Preferences::instance().getUserId();
    const auto id = co_await std::move(idTask);
    auto tokenTask = Preferences::instance().getToken();
    const auto token = co_await std::move(tokenTask);
    if (!self || !mounted())
        co_return;
    openToggleButton();
    if (id && token) {
        setState([&] {
            _userId = *id;
            _authToken = *token;
            _creator->userId = *id;
        });
        auto &prefs = Preferences::instance();
        if (const auto draft = prefs.getString(kDraftKeyPrefix + *id)) {
            prefs.remove(kDraftKeyPrefix + *id);
            if (_inputText.isEmpty()) {
                setInputText(*draft);
                // The waiting message is shown, in the open composer.
                if (!_isTextInputMode)
                    toggleTextInputMode();
            }
        }
        startDetached(updateUserTimezone());
        // The first page is in place before the pending-request check
        // compares the saved position with the list.
        if (!sessionId().isEmpty()) {
            auto history = getChatHistory(false);
            co_await std::move(history);
        }
    }
}

QCoro::Task<> ChatHomeState::updateUserTimezone()
{
    QPointer<ChatHomeState> self(this);
    try {
        auto zoneTask = TimezoneHelper::getDeviceTimezone();
        const QString zone = co_await std::move(zoneTask);
        if (!self || _userId.isEmpty() || _authToken.isEmpty())
            co_return;
        auto update = _userService.updateUserTimezone(this, zone, _authToken, _userId);
        const bool ok = co_await std::move(update);
        if (ok)
            qCDebug(lcChatHome).noquote() << u"✅ Timezone updated: "_s + zone;
        else
            qCWarning(lcChatHome).noquote() << u"⚠️ Timezone update returned false"_s;
    } catch (const std::exception &e) {
        qCWarning(lcChatHome).noquote() << u"❌ Error updating timezone: "_s + QString::fromUtf8(e.what());
    }
}

void ChatHomeState::loadDisplayPreferences()
{
    auto &prefs = Preferences::instance();
    const bool highlighting = prefs.getBool(u"chat_text_highlighting_enabled"_s).value_or(false);
    const bool progressive = prefs.getBool(u"chat_progressive_reveal_enabled"_s).value_or(false);
    if (!mounted())
        return;
    setState([&] {
        _textHighlightingEnabled = highlighting;
        _progressiveRevealEnabled = progressive;
    });
    if (_ttsManager)
        _ttsManager->configureNarrationOptions(highlighting, progressive);
    _renderingService->updateDisplayOptions(progressive, highlighting);
}

QCoro::Task<> ChatHomeState::initializeSessionManagement()
{
    QPointer<ChatHomeState> self(this);
    auto &manager = SessionManagementService::instance();
    try {
        auto init = manager.initialize();
        co_await std::move(init);
        if (!self || !mounted())
            co_return;
        _sessionListener = manager.addListener([self] {
            if (!self || !self->mounted())
                return;
            const auto &active = SessionManagementService::instance().activeSession();
            if (active)
                self->setState([&] { self->setSessionId(active->sessionId); });
        });
        if (_userId.isEmpty())
            co_return;
        if (!_arguments.sessionId.isEmpty()) {
            setSessionId(_arguments.sessionId);
        } else {
            auto fetch = manager.getActiveSessionFromBackend();
            const auto active = co_await std::move(fetch);
            if (self && mounted() && active)
                setState([&] { setSessionId(active->sessionId); });
        }
    } catch (const std::exception &e) {
        qCWarning(lcChatHome).noquote() << u"Session management set-up failed: "_s + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> ChatHomeState::detectGuestMode()
{
    QPointer<ChatHomeState> self(this);
    auto tokenTask = Preferences::instance().getToken();
    const auto token = co_await std::move(tokenTask);
    auto idTask = Preferences::instance().getUserId();
    const auto id = co_await std::move(idTask);
    if (!self || !mounted())
        co_return;
    bool guest = !token || token->isEmpty() || !id || id->isEmpty();
    if (!guest && EnvConfig::isDeveloperBuild())
        guest = *token == EnvConfig::mockLoginToken();
    setState([&] { _creator->isGuest = guest; });
}

void ChatHomeState::updatePageReference(bool onChatPage)
{
    setState([&] { _isOnChatPage = onChatPage; });
}

// ---------------------------------------------------------------- input modes

void ChatHomeState::toggleTextInputMode()
{
    if (!mounted())
        return;
    setFlags([this] { _isTextInputMode = !_isTextInputMode; });
    if (_isTextInputMode && _isVoiceMode)
        startDetached(toggleVoiceMode());
    if (_isTextInputMode) {
        Clock::instance().singleShot(100, this, [this] {
            if (mounted())
                Q_EMIT focusInputRequested();
        });
    }
    qCDebug(lcChatHome) << "Text input mode:" << _isTextInputMode;
}

void ChatHomeState::closeTextInputMode()
{
    if (mounted() && _isTextInputMode)
        setFlags([this] { _isTextInputMode = false; });
}

bool ChatHomeState::isVoiceInputAvailable() const
{
    return _audioInputs->hasInput();
}

void ChatHomeState::toggleVoiceModeFromShortcut()
{
    if (mounted())
        startDetached(toggleVoiceMode());
}

QCoro::Task<> ChatHomeState::toggleVoiceMode()
{
    QPointer<ChatHomeState> self(this);
    auto &recorder = VoiceRecordingService::instance();
    qCDebug(lcChatHome) << "Toggle voice mode, currently:" << _isVoiceMode;
    // Without a microphone voice mode is not offered at all (the bar shows
    // why), rather than failing to record.
    if (!_isVoiceMode && !isVoiceInputAvailable()) {
        qCDebug(lcChatHome) << "Voice mode not started: no audio input device";
        co_return;
    }
    Haptics::medium();
    if (_isVoiceMode) {
        setFlags([this] { _isVoiceMode = false; });
        if (recorder.isRecording()) {
            try {
                auto stop = recorder.stopRecording();
                co_await std::move(stop);
            } catch (const std::exception &e) {
                qCWarning(lcChatHome) << "Failed to stop recording:" << e.what();
                if (self && mounted())
                    ToastHub::instance().showToast(u"Failed to stop recording"_s, ToastHub::Type::Error);
            }
        }
        co_return;
    }
    setFlags([this] { _isVoiceMode = true; });
    try {
        if (_tts) {
            auto stop = _tts->forceStop();
            co_await std::move(stop);
        }
        if (!self)
            co_return;
        if (!_isVoiceInitialized) {
            auto init = initializeVoiceRecording();
            co_await std::move(init);
        }
        if (!self)
            co_return;
        // A failed start is told once, below, not also by the recorder's
        // error report.
        _isStartingRecording = true;
        auto start = recorder.startRecording();
        co_await std::move(start);
        if (!self)
            co_return;
        _isStartingRecording = false;
        if (mounted())
            publishProperties();
    } catch (const std::exception &e) {
        if (self)
            _isStartingRecording = false;
        qCWarning(lcChatHome) << "Failed to start recording:" << e.what();
        if (self && mounted()) {
            ToastHub::instance().showToast(u"Failed to start recording: "_s + QString::fromUtf8(e.what()),
                                           ToastHub::Type::Error);
            setFlags([this] { _isVoiceMode = false; });
        }
    }
}

QCoro::Task<> ChatHomeState::initializeVoiceRecording()
{
    QPointer<ChatHomeState> self(this);
    auto &recorder = VoiceRecordingService::instance();
    try {
        auto init = recorder.initialize();
        co_await std::move(init);
    } catch (const std::exception &e) {
        qCWarning(lcChatHome) << "Voice recording unavailable:" << e.what();
        if (self && mounted())
            setFlags([this] { _isVoiceInitialized = false; });
        co_return;
    }
    if (!self || !mounted())
        co_return;
    setFlags([this] { _isVoiceInitialized = true; });
    // A second set-up must not answer every report twice.
    disconnect(&recorder, nullptr, this, nullptr);
    connect(&recorder, &VoiceRecordingService::durationUpdated, this, [this] {
        if (mounted())
            publishProperties();
    });
    connect(&recorder, &VoiceRecordingService::transcriptionCompleted, this,
            &ChatHomeState::onTranscriptionComplete);
    connect(&recorder, &VoiceRecordingService::errorOccurred, this, [this](const QString &text) {
        qCWarning(lcChatHome).noquote() << text;
        if (mounted() && !_isStartingRecording)
            ToastHub::instance().showToast(text, ToastHub::Type::Error);
    });
    connect(&recorder, &VoiceRecordingService::recordingStateChanged, this, [this] {
        if (mounted())
            publishProperties();
    });
    connect(&recorder, &VoiceRecordingService::processingStateChanged, this, [this, service = &recorder] {
        if (mounted())
            setFlags([&] { _isTranscribing = service->isProcessing(); });
    });
}

void ChatHomeState::onTranscriptionComplete(const QString &text)
{
    if (!mounted())
        return;
    const auto combined = _inputText.isEmpty() ? text : _inputText + u' ' + text;
    setInputText(combined);
    publishProperties();
    if (combined.isEmpty())
        return;
    Clock::instance().singleShot(kAutoSendDelayMs, this, [this] {
        if (mounted() && !_inputText.isEmpty())
            startDetached(sendOnTap());
    });
}

QString ChatHomeState::preparePicture(const QString &sourcePath)
{
    QImageReader reader(sourcePath);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
        image = image.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const auto dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const auto target = QDir(dir).filePath(u"tovana_pick_%1.jpg"_s.arg(QUuid::createUuid().toString(QUuid::Id128)));
    if (!image.save(target, "JPEG", kPictureQuality))
        return {};
    return target;
}

bool ChatHomeState::takePickedImage(const QString &path)
{
    const auto prepared = preparePicture(path);
    if (prepared.isEmpty()) {
        qCWarning(lcChatHome).noquote() << u"Failed to pick image: %1"_s.arg(path);
        ToastHub::instance().showSnackBar(u"Failed to pick image"_s, ToastHub::Type::Error);
        return false;
    }
    qCDebug(lcChatHome).noquote() << u"Picked image %1 (%2 bytes)"_s.arg(prepared).arg(QFileInfo(prepared).size());
    setState([&] {
        _pendingImagePath = prepared;
        _isTextInputMode = true;
    });
    if (_isVoiceMode)
        startDetached(toggleVoiceMode());
    Clock::instance().singleShot(100, this, [this] {
        if (mounted())
            Q_EMIT focusInputRequested();
    });
    return true;
}

void ChatHomeState::removePendingImage()
{
    setFlags([this] { _pendingImagePath.clear(); });
}

void ChatHomeState::closeInputBar()
{
    setState([this] {
        _isTextInputMode = false;
        _pendingImagePath.clear();
    });
}

void ChatHomeState::showAttachmentPickerFromShortcut()
{
    if (mounted())
        Q_EMIT attachmentPickerRequested();
}

// ---------------------------------------------------------------- sending

bool ChatHomeState::handleEditorKey(int key, int modifiers, bool keyDown)
{
    if (!keyDown)
        return false;
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (modifiers & Qt::ShiftModifier)
        return false;
    if (_inputText.trimmed().isEmpty())
        return false;
    startDetached(sendCurrentMessage(u"keyboard_enter"_s));
    return true;
}

QCoro::Task<> ChatHomeState::sendCurrentMessage(QString inputMethod)
{
    QPointer<ChatHomeState> self(this);
    const QString typed = _inputText;
    const QString picture = _pendingImagePath;
    const bool hasImage = !picture.isEmpty();
    MixpanelAnalyticsService::instance().trackButtonClick(
        QVariantMap{{u"button_name"_s, u"send_message"_s},
                    {u"session_id"_s, _arguments.sessionId},
                    {u"message_length"_s, typed.size()},
                    {u"word_count"_s, wordCount(typed)},
                    {u"is_session_created"_s, isSessionCreated()},
                    {u"input_method"_s, inputMethod},
                    {u"has_image"_s, hasImage}});

    if (typed.trimmed().isEmpty() && !hasImage) {
        MixpanelAnalyticsService::instance().track(u"send_button_blocked"_s,
                                                   QVariantMap{{u"reason"_s, u"empty_message"_s},
                                                               {u"session_id"_s, _arguments.sessionId},
                                                               {u"input_method"_s, inputMethod}});
        ToastHub::instance().showToast(u"Please enter a message"_s, ToastHub::Type::Warning);
        co_return;
    }
    const QString text = typed.trimmed().isEmpty() ? u"[Image]"_s : typed;
    std::optional<QString> imageBase64;
    if (hasImage) {
        QFile file(picture);
        if (file.open(QIODevice::ReadOnly))
            imageBase64 = QString::fromLatin1(file.readAll().toBase64());
        else
            qCWarning(lcChatHome).noquote() << u"Error encoding image: "_s + file.errorString();
    }
    if (sessionId().isEmpty()) {
        auto create = _creator->createSession();
        co_await std::move(create);
        if (!self || sessionId().isEmpty())
            co_return;
    }
    if (!mounted())
        co_return;

    const auto target = appendExchange(text, hasImage ? std::optional<QString>(picture) : std::nullopt);
    Q_EMIT scrollToBottomRequested(true);
    _isOnChatPage = true;
    startDetached(talkToTovana(text, imageBase64, target));
    if (mounted()) {
        setInputText(QString());
        setFlags([this] { _pendingImagePath.clear(); });
    }
}

// Appends the person's bubble and the answer's processing placeholder, and
// returns the placeholder's id: the answer is written there and nowhere else.
quint64 ChatHomeState::appendExchange(const QString &text, const std::optional<QString> &imagePath)
{
    ChatDisplayMessagesResponse person;
    person.messageText = text;
    person.timestamp = double(Clock::instance().nowMs());
    person.sessionId = sessionId();
    person.imagePath = imagePath;
    ChatDisplayMessagesResponse placeholder;
    placeholder.responseText = QString();
    placeholder.status = kProcessing;
    setState([&] {
        chatsMessages.append(person);
        chatsMessages.append(placeholder);
    });
    return chatsMessages.last().bubbleId;
}

QCoro::Task<> ChatHomeState::sendOnTap()
{
    QPointer<ChatHomeState> self(this);
    const QString text = _inputText;
    MixpanelAnalyticsService::instance().track(u"send_message"_s,
                                               QVariantMap{{u"session_id"_s, _arguments.sessionId},
                                                           {u"message_length"_s, text.size()},
                                                           {u"word_count"_s, wordCount(text)},
                                                           {u"is_session_created"_s, isSessionCreated()},
                                                           {u"source"_s, u"voice_transcription"_s}});
    qCDebug(lcChatHome).noquote() << u"Voice auto-send: Text value: <%1 chars>"_s.arg(text.size());
    if (text.trimmed().isEmpty()) {
        MixpanelAnalyticsService::instance().track(u"send_button_blocked"_s,
                                                   QVariantMap{{u"reason"_s, u"empty_message"_s},
                                                               {u"session_id"_s, _arguments.sessionId},
                                                               {u"source"_s, u"voice_transcription"_s}});
        co_return;
    }
    if (sessionId().isEmpty()) {
        auto create = _creator->createSession();
        co_await std::move(create);
        if (!self || sessionId().isEmpty())
            co_return;
    }
    if (!mounted())
        co_return;
    const auto target = appendExchange(text, std::nullopt);
    saveLastUserMessageTimestamp();
    Q_EMIT scrollToBottomRequested(true);
    updatePageReference(true);
    startDetached(talkToTovana(text, std::nullopt, target));
    setInputText(QString());
}

void ChatHomeState::supersedeStreamingPlaceholder(quint64 keep)
{
    // An answer still streaming into another bubble is cut off by the new
    // request; leave that bubble retryable instead of spinning forever.
    if (_streamingBubbleId == 0 || _streamingBubbleId == keep)
        return;
    const int index = indexOfBubble(_streamingBubbleId);
    if (index >= 0 && chatsMessages.at(index).status == kProcessing) {
        setState([&] {
            chatsMessages[index].status = kFailed;
            chatsMessages[index].responseText = QString();
        });
    }
}

QCoro::Task<> ChatHomeState::talkToTovana(QString message, std::optional<QString> imageBase64,
                                          std::optional<quint64> targetBubbleId)
{
    QPointer<ChatHomeState> self(this);
    auto &mixpanel = MixpanelAnalyticsService::instance();
    mixpanel.startTimer();
    mixpanel.trackChatMessage(u"send_attempt"_s, QVariantMap{{u"session_id"_s, sessionId()},
                                                             {u"message_length"_s, message.size()},
                                                             {u"input_type"_s, u"text"_s},
                                                             {u"has_image"_s, imageBase64.has_value()}});
    try {
        EngagementMilestones::countMessage(_userId, sessionId());
    } catch (const std::exception &e) {
        qCWarning(lcChatHome) << "Error checking engagement milestones:" << e.what();
    }
    try {
        auto version = ApiEndpointManager::instance().setVersion(u"v3"_s);
        co_await std::move(version);
    } catch (const std::exception &e) {
        qCWarning(lcChatHome) << "Failed to set the chat endpoint version:" << e.what();
    }
    if (!self || !mounted())
        co_return;
    if (_tts && _tts->player && _tts->player->playing()) {
        startDetached(_tts->player->pause());
        startDetached(_tts->player->stop());
    }
    setFlags([this] { _userScrolledUp = false; });
    // The list settles after the new bubbles are laid out.
    if (chatsMessages.size() != 1) {
        Clock::instance().singleShot(500, this, [this] {
            if (mounted())
                Q_EMIT scrollToBottomRequested(true);
        });
    }

    quint64 target = targetBubbleId.value_or(0);
    if (target == 0 && !chatsMessages.isEmpty())
        target = chatsMessages.last().bubbleId;
    const int index = indexOfBubble(target);
    if (index < 0)
        co_return;
    supersedeStreamingPlaceholder(target);
    setState([&] { chatsMessages[index].status = kProcessing; });
    _streamingBubbleId = target;
    Preferences::instance().saveLastApiRequest(sessionId(), message, QString::number(index));
    auto stream = handleStreamingResponse(message, target, imageBase64);
    co_await std::move(stream);
}

ChatSSEManager::Callbacks ChatHomeState::streamCallbacks(quint64 bubbleId, quint64 generation)
{
    QPointer<ChatHomeState> self(this);
    const auto current = [self, generation] { return self && self->_streamGeneration == generation; };
    ChatSSEManager::Callbacks callbacks;
    callbacks.onTextUpdate = [self, bubbleId, current](const QString &text) {
        if (!current() || !self->mounted())
            return;
        const int index = self->indexOfBubble(bubbleId);
        if (index < 0 || text == self->_currentStreamingText)
            return;
        self->_currentStreamingText = text;
        self->chatsMessages[index].responseText = text;
    };
    callbacks.onThinking = [self, bubbleId, current](const QString &text) {
        if (!current() || !self->mounted())
            return;
        const int index = self->indexOfBubble(bubbleId);
        if (index >= 0) {
            self->chatsMessages[index].thinkingText = text;
            self->touchBubble(bubbleId);
        }
    };
    callbacks.onPhase = [self, bubbleId, current](const QJsonObject &phase) {
        if (current() && self->mounted())
            self->storePhase(bubbleId, phase);
    };
    callbacks.onTextChunkReady = [](const QString &) {};
    callbacks.onComplete = [self, bubbleId, current](const QString &full, const QString &response,
                                                     const QString &thinking) {
        if (!current())
            return;
        MixpanelAnalyticsService::instance().endTimer();
        MixpanelAnalyticsService::instance().trackChatMessage(
            u"response_received"_s, QVariantMap{{u"session_id"_s, self->sessionId()},
                                                {u"response_length"_s, full.size()},
                                                {u"has_thinking"_s, !thinking.isEmpty()},
                                                {u"streaming"_s, true}});
        Preferences::instance().clearLastApiRequest();
        if (!self->mounted())
            return;
        const int index = self->indexOfBubble(bubbleId);
        if (index >= 0) {
            auto &bubble = self->chatsMessages[index];
            bubble.status = kSuccess;
            bubble.fullText = full;
            bubble.thinkingText = thinking;
            bubble.responseText = response;
            self->touchBubble(bubbleId);
        }
        if (self->_streamingBubbleId == bubbleId)
            self->_streamingBubbleId = 0;
        self->onResponseReady(bubbleId, response);
        self->_isOnChatPage = true;
        if (!self->_userScrolledUp)
            Q_EMIT self->scrollToBottomRequested(true);
    };
    // A failed start also fails the send itself, which then marks the bubble.
    callbacks.onError = [self, bubbleId, current](const StreamError &error) {
        if (!current())
            return;
        const int index = self->indexOfBubble(bubbleId);
        if (index >= 0) {
            const auto &bubble = self->chatsMessages.at(index);
            if (bubble.status == kSuccess && !bubble.responseText.value_or(QString()).isEmpty())
                return;
            if (self->isGuest() && error.code == StreamError::Code::Silence
                && !bubble.responseText.value_or(QString()).isEmpty())
                return;
        }
        MixpanelAnalyticsService::instance().trackError(
            u"streaming_error"_s, QVariantMap{{u"session_id"_s, self->sessionId()}, {u"error"_s, error.text()}});
        if (self->mounted() && index >= 0) {
            // What arrived before the break stays readable under the failure.
            auto &bubble = self->chatsMessages[index];
            bubble.status = kFailed;
            bubble.cutOff = !bubble.responseText.value_or(QString()).isEmpty();
            self->touchBubble(bubbleId);
        }
        if (self->_streamingBubbleId == bubbleId)
            self->_streamingBubbleId = 0;
        if (self->mounted() && self->isGuest()) {
            if (error.code == StreamError::Code::CutOff)
                ToastHub::instance().showSnackBar(
                    u"Connection lost. The server may be experiencing issues. Please try again."_s,
                    ToastHub::Type::Error);
            else if (error.code == StreamError::Code::Client || error.code == StreamError::Code::Socket)
                ToastHub::instance().showSnackBar(
                    u"Network error occurred. Please check your connection and try again."_s,
                    ToastHub::Type::Warning);
        }
    };
    return callbacks;
}

void ChatHomeState::storePhase(quint64 bubbleId, QJsonObject phase)
{
    const auto name = phase.value(u"phase"_s);
    if (!name.isUndefined() && !name.isString()) {
        qCWarning(lcChatHome) << "Skipping a phase event whose phase is not a text";
        return;
    }
    // The phase row shows a title; an event without one still gets a row.
    if (!phase.value(u"title"_s).isString())
        phase.insert(u"title"_s, name.isString() ? name.toString() : QString());
    auto &list = _agentPhases[bubbleId];
    if (name.isString()) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const QJsonObject &o) { return o.value(u"phase"_s) == name; }),
                   list.end());
    }
    list.append(phase);
    if (mounted())
        touchBubble(bubbleId);
}

QCoro::Task<> ChatHomeState::handleStreamingResponse(QString message, quint64 bubbleId,
                                                     std::optional<QString> imageBase64)
{
    QPointer<ChatHomeState> self(this);
    if (_currentStreamManager) {
        _currentStreamManager->close();
        _currentStreamManager.reset();
    }
    if (_tts)
        _tts->resetRequestingState();
    _currentStreamingText.clear();
    _isOnChatPage = true;
    const quint64 generation = ++_streamGeneration;
    try {
        if (sessionId().isEmpty())
            throw std::runtime_error("No chat session");
        std::shared_ptr<ChatSSEManager> manager;
        if (isGuest()) {
            qCDebug(lcChatHome) << "🔓 Guest mode: Using PUBLIC chat API (no authentication)";
            auto start = _publicChatService.talkToTovanaPublicStreaming(sessionId(), message,
                                                                        streamCallbacks(bubbleId, generation));
            manager = co_await std::move(start);
        } else {
            qCDebug(lcChatHome) << "🔐 Authenticated mode: Using authenticated chat API";
            auto start = _chatService.talkToTovanaStreaming(sessionId(), _authToken, _userId, message,
                                                            _communicationMode, imageBase64,
                                                            streamCallbacks(bubbleId, generation));
            manager = co_await std::move(start);
        }
        if (!self) {
            manager->close();
            co_return;
        }
        // A later request may have started while this one opened.
        if (generation == _streamGeneration)
            _currentStreamManager = manager;
        else
            manager->close();
        if (!_chatService.refreshedToken().isEmpty())
            _authToken = _chatService.refreshedToken();
    } catch (const SessionExpiredError &) {
        if (self && generation == _streamGeneration)
            onSessionExpired(message, bubbleId);
    } catch (const std::exception &e) {
        const auto text = QString::fromUtf8(e.what());
        qCWarning(lcChatHome).noquote() << u"Streaming request failed: "_s + text;
        if (!self || generation != _streamGeneration)
            co_return;
        const int index = indexOfBubble(bubbleId);
        if (mounted() && index >= 0) {
            setState([&] {
                chatsMessages[index].status = kFailed;
                chatsMessages[index].responseText = kConnectionError;
            });
        }
        if (_streamingBubbleId == bubbleId)
            _streamingBubbleId = 0;
        MixpanelAnalyticsService::instance().endTimer();
        MixpanelAnalyticsService::instance().trackChatMessage(
            u"response_error"_s, QVariantMap{{u"session_id"_s, sessionId()},
                                             {u"error_message"_s, text},
                                             {u"error_type"_s, u"Exception"_s}});
    }
}

void ChatHomeState::onSessionExpired(QString message, quint64 bubbleId)
{
    if (!mounted() || _sessionExpired)
        return;
    _sessionExpired = true;
    qCWarning(lcChatHome) << "The session has expired; the message waits as a draft";
    if (message.isEmpty())
        message = _inputText; // a send that stopped before its bubble (no session could be made)
    const int index = bubbleId ? indexOfBubble(bubbleId) : -1;
    if (mounted() && index >= 0)
        setState([&] { chatsMessages[index].status = kFailed; });
    if (_streamingBubbleId == bubbleId)
        _streamingBubbleId = 0;
    MixpanelAnalyticsService::instance().endTimer();
    auto &prefs = Preferences::instance();
    // The draft takes the place of the resend after sign-in: nothing goes
    // out twice, and the person sees what they wrote before it does.
    prefs.clearLastApiRequest();
    if (!_userId.isEmpty() && !message.isEmpty())
        prefs.setString(kDraftKeyPrefix + _userId, message);
    if (_inputText.isEmpty())
        setInputText(message);
    ToastHub::instance().showToast(ChatService::kSessionExpiredMessage, ToastHub::Type::Error);
    startDetached(endExpiredSession());
}

QCoro::Task<> ChatHomeState::endExpiredSession()
{
    QPointer<ChatHomeState> self(this);
    // The identity service refused to renew the session: it is over. Signed
    // out first, so the sign-in screen offers sign-in instead of taking the
    // dead session for a live one.
    AuthApi auth;
    co_await auth.logout();
    ApiBaseService redirect; // lives in this frame: the screen may close meanwhile
    if (self)
        co_await redirect.handleAuthError(self.data());
}

void ChatHomeState::onResponseReady(quint64 bubbleId, const QString &responseText)
{
    if (!_isOnChatPage || !mounted() || responseText.isEmpty())
        return;
    if (indexOfBubble(bubbleId) < 0)
        return;
    _sentenceReveal->startReveal(bubbleId, responseText, _isNarrationEnabled);
    if (_isNarrationEnabled && _tts)
        startDetached(_tts->speak(responseText));
}

void ChatHomeState::retryMessage(int index)
{
    if (index < 0 || index >= chatsMessages.size() || chatsMessages.at(index).status != kFailed)
        return;
    QString text;
    for (int i = index - 1; i >= 0; --i) {
        if (!chatsMessages.at(i).isAssistant()) {
            text = *chatsMessages.at(i).messageText;
            break;
        }
    }
    if (text.isEmpty()) {
        qCDebug(lcChatHome).noquote() << u"🔄 RETRY: Cannot retry - no user message found"_s;
        return;
    }
    const auto target = chatsMessages.at(index).bubbleId;
    setState([&] {
        chatsMessages[index].status = kProcessing;
        chatsMessages[index].responseText = QString();
        chatsMessages[index].cutOff = false;
    });
    startDetached(talkToTovana(text, std::nullopt, target));
}

// ---------------------------------------------------------------- resume

void ChatHomeState::onAppResumed()
{
    if (!mounted())
        return;
    updatePageReference(true);
    startDetached(checkForPendingRequests());
    if (!_isVoiceInitialized)
        startDetached(initializeVoiceRecording());
    if (_tts) {
        _tts->handleAppLifecycleChange(true);
        // Narration paused by the trip to the background sounds again.
        if (_isOnChatPage && _tts->player && holdsPausedAnswer(*_tts->player))
            startDetached(playQuietly(_tts->player.get()));
    }
}

void ChatHomeState::onAppInactive()
{
    if (!mounted())
        return;
    if (_tts && _tts->player)
        startDetached(_tts->player->pause());
    updatePageReference(false);
}

void ChatHomeState::onAppPaused()
{
    if (!mounted())
        return;
    updatePageReference(false);
    if (_tts)
        _tts->handleAppLifecycleChange(false);
}

void ChatHomeState::onAppLifecycleChanged(int state)
{
    switch (AppLifecycle::State(state)) {
    case AppLifecycle::State::Resumed:
        onAppResumed();
        break;
    case AppLifecycle::State::Inactive:
        onAppInactive();
        break;
    case AppLifecycle::State::Paused:
    case AppLifecycle::State::Detached:
        onAppPaused();
        break;
    case AppLifecycle::State::Hidden:
        break;
    }
}

QCoro::Task<> ChatHomeState::checkForPendingRequests()
{
    QPointer<ChatHomeState> self(this);
    if (_authToken.isEmpty() || sessionId().isEmpty())
        co_return;
    auto &prefs = Preferences::instance();
    const auto decision =
        PendingRequestDecision::decide(prefs.getLastApiRequest(), sessionId(), chatsMessages, _streamingBubbleId);
    using Action = PendingRequestDecision::Action;
    if (decision.action == Action::None)
        co_return;
    const auto &message = decision.message;
    if (decision.ofThisSession)
        qCDebug(lcChatHome).noquote()
            << u"Found pending request for session %1, message: <%2 chars>"_s.arg(sessionId()).arg(message.size());
    if (decision.action == Action::Forget) {
        prefs.clearLastApiRequest();
        co_return;
    }
    if (decision.action == Action::StillStreaming) {
        qCDebug(lcChatHome) << "Pending request is still streaming; not resent";
        co_return;
    }
    quint64 target = 0;
    if (decision.action == Action::AppendAndResend) {
        ChatDisplayMessagesResponse bubble;
        bubble.messageText = message;
        bubble.responseText = QString();
        bubble.timestamp = double(Clock::instance().nowMs());
        bubble.hasAnimated = true;
        bubble.status = kProcessing;
        setState([&] { chatsMessages.append(bubble); });
        target = chatsMessages.last().bubbleId;
    } else {
        target = chatsMessages.at(decision.index).bubbleId;
    }

    co_await Clock::instance().sleep(kResumeDelayMs);
    if (!self || !mounted())
        co_return;
    ToastHub::instance().showToast(u"Resuming previous conversation..."_s, ToastHub::Type::Info);
    startDetached(talkToTovana(message, std::nullopt, target));
}

std::optional<qint64> ChatHomeState::lastUserMessageTimestampMs() const
{
    for (auto it = chatsMessages.crbegin(); it != chatsMessages.crend(); ++it) {
        if (!it->messageText || it->messageText->trimmed().isEmpty() || !it->timestamp)
            continue;
        const double t = *it->timestamp;
        return JsonRead::checkedInteger<qint64>(
            t <= ChatDisplayMessagesResponse::kMillisecondsThreshold ? std::round(t * 1000) : t);
    }
    return std::nullopt;
}

void ChatHomeState::saveLastUserMessageTimestamp()
{
    const auto ms = lastUserMessageTimestampMs();
    if (!sessionId().isEmpty() && ms)
        Preferences::instance().setInt(u"last_user_message_timestamp_"_s + sessionId(), *ms);
}

// ---------------------------------------------------------------- history

ChatDisplayMessagesResponse ChatHomeState::waitingBubble()
{
    ChatDisplayMessagesResponse bubble;
    bubble.messageText = QString();
    bubble.responseText = kWaiting;
    bubble.timestamp = nowSeconds();
    bubble.hasAnimated = true;
    bubble.status = kProcessing;
    return bubble;
}

ChatDisplayMessagesResponse ChatHomeState::greetingBubble(const QString &text)
{
    ChatDisplayMessagesResponse bubble;
    bubble.messageText = QString();
    bubble.responseText = text;
    bubble.timestamp = nowSeconds();
    bubble.hasAnimated = true;
    return bubble;
}

QCoro::Task<> ChatHomeState::getChatHistory(bool append)
{
    if (_isLoadingHistory)
        co_return;
    QPointer<ChatHomeState> self(this);
    _isLoadingHistory = true;
    if (!append) {
        _historyCursor.reset();
        _hasMoreHistory = true;
        _paginationEnabled = false;
    }
    const auto started = Clock::instance().nowMs();
    qCDebug(lcChatHome) << "Loading chat history, append:" << append;
    if (!append && mounted() && (chatsMessages.isEmpty() || !isWaitingBubble(chatsMessages.last())))
        setState([this] { chatsMessages.append(waitingBubble()); });

    try {
        const std::optional<QString> cursor = append ? _historyCursor : std::nullopt;
        auto request = _chatService.getConversationThread(this, _authToken, cursor);
        const auto page = co_await std::move(request);
        if (!self)
            co_return;

        auto bubbles = HistoryPage::bubblesOf(page);
        if (bubbles.isEmpty() && !_isResumingSession) {
            bubbles.append(greetingBubble(kGreeting));
        } else if (bubbles.isEmpty()) {
            bubbles.append(waitingBubble());
            _isShowingLoadingPlaceholder = true;
        }
        setState([&] {
            if (append)
                chatsMessages = bubbles + chatsMessages;
            else
                chatsMessages = bubbles;
        });
        if (!append) {
            _creator->createSessionOnMessage();
            if (bubbles.last().status == kProcessing)
                _isShowingLoadingPlaceholder = true;
        }

        const auto next = HistoryPage::nextCursor(page);
        if (next) {
            _historyCursor = next;
            _hasMoreHistory = true;
        } else {
            _historyCursor.reset();
            _hasMoreHistory = false;
        }
        if (!append && !_paginationEnabled) {
            _paginationEnabled = true;
            qCDebug(lcChatHome) << "Pagination enabled";
        }
        saveLastUserMessageTimestamp();
        qCDebug(lcChatHome) << "History loaded:" << chatsMessages.size() << "bubbles in"
                            << Clock::instance().nowMs() - started << "ms";

        // Answers of the loaded page are shown whole, not revealed again.
        // Answers already on screen keep their own reveal state.
        QSet<quint64> loaded;
        for (int i = 0; i < bubbles.size(); ++i)
            loaded.insert(chatsMessages.at(i).bubbleId);
        Clock::instance().singleShot(kRevealLoadedDelayMs, this, [this, loaded] {
            if (!mounted())
                return;
            auto &reveal = ProgressiveTextRevealManager::instance();
            for (const auto &bubble : std::as_const(chatsMessages)) {
                if (!loaded.contains(bubble.bubbleId))
                    continue;
                const auto text = bubble.responseText.value_or(QString());
                if (text.isEmpty())
                    continue;
                const auto sentences = ChatTextRenderingService::instance().parseSentences(text);
                if (sentences.isEmpty())
                    continue;
                reveal.initializeSentences(bubble.bubbleId, sentences);
                reveal.revealAllSentences(bubble.bubbleId);
            }
        });

        if (_isResumingSession) {
            _isResumingSession = false;
            if (chatsMessages.isEmpty())
                setState([this] {
                    chatsMessages.append(greetingBubble(u"Welcome back! Let's continue our conversation."_s));
                });
            if (_isShowingLoadingPlaceholder && !isWaitingBubble(chatsMessages.last()))
                setState([this] { _isShowingLoadingPlaceholder = false; });
            Q_EMIT scrollToBottomRequested(true);
        }
    } catch (const std::exception &e) {
        qCWarning(lcChatHome) << "Error loading chat history" << e.what();
        if (!self)
            co_return;
        if (!append) {
            setState([this] {
                if (_isResumingSession)
                    chatsMessages.clear();
                else
                    chatsMessages = {greetingBubble(kGreeting)};
            });
            if (_isResumingSession) {
                _isResumingSession = false;
                Q_EMIT scrollToBottomRequested(true);
            }
            _isShowingLoadingPlaceholder = false;
        }
    }
    _isLoadingHistory = false;
    // The overlay of an opening session waits for its first page only.
    if (!append)
        _isSessionLoading = false;
    if (mounted()) {
        Q_EMIT messagesChanged();
        publishProperties();
    }
}

void ChatHomeState::cancelSessionLoading()
{
    // The history request has no time limit of its own; the person need not
    // wait for it. A page that arrives later still fills the list.
    if (!_isSessionLoading)
        return;
    _isSessionLoading = false;
    if (mounted())
        publishProperties();
}

QCoro::Task<> ChatHomeState::loadMoreHistory()
{
    if (_hasMoreHistory && !_isLoadingHistory) {
        auto load = getChatHistory(true);
        co_await std::move(load);
    }
}

void ChatHomeState::onScrolled(double offset, double distanceToEnd)
{
    if (_paginationEnabled && offset <= 48 && _hasMoreHistory && !_isLoadingHistory)
        startDetached(loadMoreHistory());
    if (offset < _lastScrollOffset && !_userScrolledUp && distanceToEnd > 50)
        setFlags([this] { _userScrolledUp = true; });
    _lastScrollOffset = offset;
}

// ---------------------------------------------------------------- message actions

bool ChatHomeState::isAssistantMessage(const ChatDisplayMessagesResponse &bubble)
{
    return !bubble.responseText.value_or(QString()).isEmpty() && bubble.messageText.value_or(QString()).isEmpty();
}

std::optional<QString> ChatHomeState::messageCopyText(const ChatDisplayMessagesResponse &bubble)
{
    for (const auto &text : {bubble.messageText, bubble.responseText, bubble.fullText}) {
        if (text && !text->trimmed().isEmpty())
            return text;
    }
    return std::nullopt;
}

QVariantMap ChatHomeState::messageActions(int index)
{
    if (!mounted() || index < 0 || index >= chatsMessages.size())
        return {};
    const auto &bubble = chatsMessages.at(index);
    const bool assistant = isAssistantMessage(bubble);
    const auto copyText = messageCopyText(bubble);
    MixpanelAnalyticsService::instance().track(u"message_long_pressed"_s,
                                               QVariantMap{{u"message_type"_s, assistant ? u"assistant"_s : u"user"_s},
                                                           {u"is_saved"_s, bubble.isSaved},
                                                           {u"can_report"_s, assistant},
                                                           {u"already_reported"_s, bubble.isReported},
                                                           {u"can_copy"_s, copyText.has_value()},
                                                           {u"source"_s, u"chat_home"_s}});
    Haptics::medium();
    QVariantMap sheet{{u"bubbleId"_s, bubble.bubbleId},
                      {u"canCopy"_s, copyText.has_value()},
                      {u"copyText"_s, copyText.value_or(QString())},
                      {u"canReport"_s, assistant},
                      {u"isReported"_s, bubble.isReported},
                      {u"canSave"_s, !bubble.isSaving},
                      {u"isSaved"_s, bubble.isSaved}};
    // The sheet's rows come from the one place that builds them.
    sheet.insert(u"entries"_s, ChatViewDecisions::messageMenuEntries(sheet));
    return sheet;
}

void ChatHomeState::chooseMessageAction(quint64 bubbleId, const QString &action)
{
    const int index = indexOfBubble(bubbleId);
    if (!mounted() || index < 0)
        return;
    const auto bubble = chatsMessages.at(index);
    const bool assistant = isAssistantMessage(bubble);
    MixpanelAnalyticsService::instance().track(
        u"message_action_selected"_s,
        QVariantMap{{u"action"_s, action},
                    {u"message_type"_s, assistant || action == u"report_response"_s ? u"assistant"_s : u"user"_s},
                    {u"source"_s, u"chat_home"_s}});
    if (action == u"copy_text"_s) {
        if (const auto text = messageCopyText(bubble))
            handleCopyAction(*text);
    } else if (action == u"report_response"_s) {
        handleReportAction(index);
    } else if (action == u"delete_message"_s) {
        Q_EMIT deleteConfirmationRequested(bubbleId);
    } else if (action == u"add_bookmark"_s || action == u"remove_bookmark"_s) {
        // The opposite of what the sheet showed, whatever the entry's name.
        startDetached(handleSaveAction(index, !bubble.isSaved));
    }
}

void ChatHomeState::confirmDelete(quint64 bubbleId, bool confirmed)
{
    const int index = indexOfBubble(bubbleId);
    if (confirmed && mounted() && index >= 0)
        startDetached(deleteMessage(index));
}

void ChatHomeState::handleCopyAction(const QString &text)
{
    // Headless runs have no clipboard.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
    ToastHub::instance().showSnackBar(u"Message copied to clipboard"_s, ToastHub::Type::Success);
    MixpanelAnalyticsService::instance().track(
        u"message_copied"_s, QVariantMap{{u"source"_s, u"chat_home"_s}, {u"screen"_s, u"chat_home"_s}});
}

QCoro::Task<> ChatHomeState::handleSaveAction(int index, bool saved)
{
    QPointer<ChatHomeState> self(this);
    if (!mounted() || index < 0 || index >= chatsMessages.size())
        co_return;
    const auto bubble = chatsMessages.at(index);
    const auto id = bubble.bubbleId;
    QString session = bubble.sessionId.value_or(QString());
    if (session.isEmpty())
        session = sessionId();
    if (session.isEmpty())
        session = _arguments.sessionId;
    if (session.isEmpty()) {
        ToastHub::instance().showToast(u"Unable to determine session for bookmark"_s, ToastHub::Type::Error);
        co_return;
    }
    const bool assistant = isAssistantMessage(bubble);
    std::optional<QString> identifier = assistant ? bubble.assistantMessageId : bubble.messageId;
    if (identifier && identifier->isEmpty())
        identifier.reset();
    if (!identifier && !bubble.timestamp) {
        ToastHub::instance().showToast(u"Message details missing; try again later"_s, ToastHub::Type::Error);
        co_return;
    }
    if (_authToken.isEmpty()) {
        auto read = Preferences::instance().getToken();
        _authToken = (co_await std::move(read)).value_or(QString());
        if (!self)
            co_return;
        if (_authToken.isEmpty()) {
            ToastHub::instance().showToast(u"Please re-authenticate to save messages"_s, ToastHub::Type::Warning);
            co_return;
        }
    }
    setState([&] { chatsMessages[index].isSaving = true; });
    try {
        auto call = _chatService.updateMessageSaveState(this, assistant, identifier, saved, session, bubble.timestamp,
                                                        _authToken);
        co_await std::move(call);
        if (!self || !mounted())
            co_return;
        const int now = indexOfBubble(id);
        if (now >= 0)
            setState([&] {
                chatsMessages[now].isSaved = saved;
                chatsMessages[now].isSaving = false;
            });
        ToastHub::instance().showSnackBar(saved ? u"Message saved to bookmarks"_s : u"Bookmark removed"_s,
                                          ToastHub::Type::Success);
        MixpanelAnalyticsService::instance().track(
            saved ? u"chat_message_saved"_s : u"chat_message_unsaved"_s,
            QVariantMap{{u"session_id"_s, session},
                        {u"message_type"_s, assistant ? u"assistant"_s : u"user"_s},
                        {u"message_id"_s, identifier.value_or(QString())},
                        {u"identified_by_timestamp"_s, !identifier && bubble.timestamp},
                        {u"source"_s, u"chat_home"_s}});
    } catch (const std::exception &e) {
        if (!self || !mounted())
            co_return;
        const int now = indexOfBubble(id);
        if (now >= 0)
            setState([&] { chatsMessages[now].isSaving = false; });
        qCWarning(lcChatHome).noquote() << u"❌ Failed to toggle bookmark: "_s + QString::fromUtf8(e.what());
        ToastHub::instance().showToast(saved ? u"Failed to save message"_s : u"Failed to remove bookmark"_s,
                                       ToastHub::Type::Error);
    }
}

QCoro::Task<> ChatHomeState::deleteMessage(int index)
{
    QPointer<ChatHomeState> self(this);
    if (index < 0 || index >= chatsMessages.size()) {
        qCWarning(lcChatHome) << "Delete: index out of range" << index;
        co_return;
    }
    const QString session = _arguments.sessionId;
    if (session.isEmpty()) {
        qCWarning(lcChatHome) << "⚠️ Cannot delete message without session id";
        ToastHub::instance().showToast(u"Unable to delete message"_s, ToastHub::Type::Error);
        co_return;
    }
    if (_authToken.isEmpty()) {
        qCWarning(lcChatHome) << "⚠️ Cannot delete message without auth token";
        ToastHub::instance().showToast(u"Unable to delete message"_s, ToastHub::Type::Error);
        co_return;
    }
    const auto bubble = chatsMessages.at(index);
    std::optional<QString> identifier;
    QString sender;
    if (!bubble.assistantMessageId.value_or(QString()).isEmpty()) {
        identifier = bubble.assistantMessageId;
        sender = u"assistant"_s;
    } else {
        if (!bubble.messageId.value_or(QString()).isEmpty())
            identifier = bubble.messageId;
        sender = u"user"_s;
    }
    double time = bubble.timestamp.value_or(double(Clock::instance().nowMs()));
    if (time > ChatDisplayMessagesResponse::kMillisecondsThreshold)
        time /= 1000.0;

    setState([&] { chatsMessages[index].isDeleting = true; });
    co_await Clock::instance().sleep(kDeleteFadeMs);
    if (!self)
        co_return;
    int removedAt = indexOfBubble(bubble.bubbleId);
    ChatDisplayMessagesResponse removed = bubble;
    if (removedAt >= 0) {
        removed = chatsMessages.at(removedAt);
        setState([&] { chatsMessages.removeAt(removedAt); });
    } else {
        removedAt = index;
    }
    try {
        auto call = _chatService.deleteMessage(identifier, sender, session, _authToken, time);
        const bool ok = co_await std::move(call);
        if (!ok)
            throw std::runtime_error("Delete API returned unsuccessful status");
        if (!self)
            co_return;
        _agentPhases.remove(bubble.bubbleId);
        MixpanelAnalyticsService::instance().track(u"message_deleted"_s,
                                                   QVariantMap{{u"message_index"_s, index},
                                                               {u"message_type"_s, sender},
                                                               {u"session_id"_s, session}});
        ToastHub::instance().showSnackBar(u"Message deleted"_s, ToastHub::Type::Success);
    } catch (const std::exception &e) {
        qCWarning(lcChatHome).noquote() << u"❌ Error deleting message: "_s + QString::fromUtf8(e.what());
        if (!self)
            co_return;
        removed.isDeleting = false;
        setState([&] { chatsMessages.insert(std::min<qsizetype>(removedAt, chatsMessages.size()), removed); });
        ToastHub::instance().showToast(u"Failed to delete message"_s, ToastHub::Type::Error);
    }
}

void ChatHomeState::handleReportAction(int index)
{
    if (index < 0 || index >= chatsMessages.size() || chatsMessages.at(index).isReported)
        return;
    const auto &bubble = chatsMessages.at(index);
    if (bubble.assistantMessageId.value_or(QString()).isEmpty()) {
        qCWarning(lcChatHome) << "⚠️ Unable to report message without assistant id";
        ToastHub::instance().showToast(u"Unable to report this response right now"_s, ToastHub::Type::Error);
        return;
    }
    _isOnChatPage = false;
    Q_EMIT narrationVolumeRequested(0.0);
    Q_EMIT reportRequested(*bubble.assistantMessageId, bubble.bubbleId);
}

void ChatHomeState::reportFinished(quint64 bubbleId, const QString &result)
{
    const int index = indexOfBubble(bubbleId);
    if (result == u"Success"_s && index >= 0)
        setState([&] { chatsMessages[index].isReported = true; });
    _isOnChatPage = true;
    Q_EMIT narrationVolumeRequested(3.0);
}

void ChatHomeState::rateReply(int index)
{
    if (index >= 0 && index < chatsMessages.size())
        Q_EMIT ratingRequested(chatsMessages.at(index).bubbleId);
}

// ---------------------------------------------------------------- conversation view

void ChatHomeState::open(const QString &sessionId, const QString &sessionMessage)
{
    startDetached(initialize(Arguments{sessionId, sessionMessage, std::nullopt, std::nullopt}));
}

void ChatHomeState::toggleNarration()
{
    Haptics::light();
    setNarrationEnabled(!_isNarrationEnabled);
    if (!_isNarrationEnabled && _tts)
        startDetached(_tts->forceStop());
}

void ChatHomeState::startConversationWithPrompt()
{
    setInputText(ChatViewDecisions::randomStarterQuestion());
    if (!_isTextInputMode)
        setFlags([this] { _isTextInputMode = true; });
    Q_EMIT focusInputRequested();
}

} // namespace tovana
