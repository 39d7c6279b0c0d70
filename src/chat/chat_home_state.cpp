#include "chat_home_state.h"
#include "answer_stream_controller.h"
#include "chat_animation_manager.h"
#include "chat_composer.h"
#include "chat_history_loader.h"
#include "chat_home_detach.h"
#include "chat_home_logging.h"
#include "chat_rendering_integration_service.h"
#include "chat_session_creator.h"
#include "chat_view_decisions.h"
#include "message_actions.h"
#include "narration_coordinator.h"

#include "foundation/api_base_service.h"
#include "foundation/app_services.h"
#include "foundation/auth_api.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/navigation_requests.h"
#include "foundation/preferences.h"
#include "foundation/screen_time_tracker.h"
#include "foundation/toast_hub.h"
#include "platform/app_lifecycle.h"
#include "platform/back_button_dispatcher.h"
#include "platform/clock.h"
#include "shell/app_navigator.h"
#include "voice/chat_tts_manager.h"
#include "voice/sentence_reveal_controller.h"
#include "voice/tts_service.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

Q_LOGGING_CATEGORY(lcChatHome, "tovana.chat.home")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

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

ChatHomeState::ChatHomeState(QObject *parent)
    : ChatHomeState(AppServices::current(), parent)
{
}

ChatHomeState::ChatHomeState(AppServices &services, QObject *parent)
    : QObject(parent)
    , _services(services)
{
    _context = new ChatSessionContext(services, this);
    _conversation = new ChatConversation(this);
    _creator = new ChatSessionCreator(*_context, *_conversation, this);
    _answers = new AnswerStreamController(services, *_context, *_conversation, *_creator, this);
    _history = new ChatHistoryLoader(services, *_context, *_conversation, this);
    _composer = new ChatComposer(services, this);
    _narration = new NarrationCoordinator(services, *_context, *_conversation, this);
    _actions = new MessageActions(services, *_context, *_conversation, this);

    _renderingService = new ChatRenderingIntegrationService(_conversation->bubbles(), nullptr, this);
    _renderingService->setNarrationOn(_narration->isNarrationEnabled());
    _renderingService->initialize();
    _animationManager = new ChatAnimationManager(this);
    wireParts();
    _published = currentProperties();
}

ChatHomeState::~ChatHomeState()
{
    dispose();
}

void ChatHomeState::wireParts()
{
    const auto publish = [this] {
        if (mounted())
            publishProperties();
    };
    connect(_context, &ChatSessionContext::sessionIdChanged, this, publish);
    connect(_context, &ChatSessionContext::isGuestChanged, this, publish);

    connect(_conversation, &ChatConversation::changed, this, [this] {
        if (!mounted())
            return;
        Q_EMIT messagesChanged();
        publishProperties();
    });
    connect(_conversation, &ChatConversation::bubbleChanged, this, &ChatHomeState::bubbleChanged);

    connect(_creator, &ChatSessionCreator::floatingMenuToggleRequested, this, &ChatHomeState::openToggleButton);
    connect(_creator, &ChatSessionCreator::scrollToBottomRequested, this, &ChatHomeState::requestScrollToBottom);

    connect(_answers, &AnswerStreamController::scrollToBottomRequested, this, &ChatHomeState::requestScrollToBottom);
    connect(_answers, &AnswerStreamController::answerReady, _narration, &NarrationCoordinator::answerReady);
    connect(_answers, &AnswerStreamController::sessionExpired, this, &ChatHomeState::onSessionExpired);

    connect(_history, &ChatHistoryLoader::isLoadingHistoryChanged, this, publish);
    connect(_history, &ChatHistoryLoader::isSessionLoadingChanged, this, publish);
    connect(_history, &ChatHistoryLoader::scrollToBottomRequested, this, &ChatHomeState::requestScrollToBottom);
    connect(_history, &ChatHistoryLoader::firstPageShown, _creator, &ChatSessionCreator::createSessionOnMessage);

    for (auto signal :
         {&ChatComposer::pendingImagePathChanged, &ChatComposer::isTextInputModeChanged,
          &ChatComposer::isVoiceModeChanged, &ChatComposer::isTranscribingChanged, &ChatComposer::recordingChanged})
        connect(_composer, signal, this, publish);
    connect(_composer, &ChatComposer::inputTextChanged, this, &ChatHomeState::inputTextChanged);
    connect(_composer, &ChatComposer::voiceInputAvailabilityChanged, this,
            &ChatHomeState::voiceInputAvailabilityChanged);
    connect(_composer, &ChatComposer::focusInputRequested, this, &ChatHomeState::focusInputRequested);
    connect(_composer, &ChatComposer::sendRequested, this,
            [this](const QString &inputMethod) { startDetached(sendCurrentMessage(inputMethod)); });
    connect(_composer, &ChatComposer::transcriptionSendRequested, this, [this] { startDetached(sendOnTap()); });

    connect(_narration, &NarrationCoordinator::isNarrationEnabledChanged, this, [this] {
        _renderingService->setNarrationOn(_narration->isNarrationEnabled());
        _conversation->announce();
    });
    connect(_narration, &NarrationCoordinator::isTtsPlayingChanged, this, publish);
    connect(_narration, &NarrationCoordinator::displayOptionsChanged, this,
            [this](bool progressive, bool highlighting) {
                _renderingService->updateDisplayOptions(progressive, highlighting);
                _conversation->announce();
            });
    connect(_narration, &NarrationCoordinator::revealChanged, this, &ChatHomeState::messagesChanged);
    connect(_narration, &NarrationCoordinator::revealScrollRequested, this, &ChatHomeState::revealScrollRequested);

    connect(_renderingService, &ChatRenderingIntegrationService::progressiveRevealAdvanced, this,
            [this](quint64 bubbleId) {
                if (mounted())
                    Q_EMIT progressiveRevealAdvanced(bubbleId);
            });
    connect(_renderingService, &ChatRenderingIntegrationService::updated, this, [this] {
        if (mounted())
            Q_EMIT messagesChanged();
    });
    connect(_renderingService, &ChatRenderingIntegrationService::textHighlightingOptionChanged, this, [this](bool on) {
        if (auto *manager = _narration->ttsManager())
            manager->configureNarrationOptions(on, std::nullopt);
    });
    connect(_renderingService, &ChatRenderingIntegrationService::progressiveRevealOptionChanged, this, [this](bool on) {
        if (auto *manager = _narration->ttsManager())
            manager->configureNarrationOptions(std::nullopt, on);
    });

    connect(_animationManager, &ChatAnimationManager::scrolled, this, [this](double offset, double distanceToEnd) {
        if (mounted())
            onScrolled(offset, distanceToEnd);
    });
    connect(_animationManager, &ChatAnimationManager::updateRequested, this, publish);

    connect(_actions, &MessageActions::deleteConfirmationRequested, this, &ChatHomeState::deleteConfirmationRequested);
    connect(_actions, &MessageActions::reportRequested, this, &ChatHomeState::reportRequested);
    connect(_actions, &MessageActions::ratingRequested, this, &ChatHomeState::ratingRequested);
    connect(_actions, &MessageActions::narrationVolumeRequested, this, &ChatHomeState::narrationVolumeRequested);
}

void ChatHomeState::requestScrollToBottom()
{
    if (mounted())
        Q_EMIT scrollToBottomRequested(true);
}

ChatHomeState::Published ChatHomeState::currentProperties() const
{
    Published p;
    p.sessionId = sessionId();
    p.pendingImagePath = pendingImagePath();
    p.isGuest = isGuest();
    p.isTextInputMode = isTextInputMode();
    p.isVoiceMode = isVoiceMode();
    p.isTranscribing = isTranscribing();
    p.isLoadingHistory = isLoadingHistory();
    p.isNarrationEnabled = isNarrationEnabled();
    p.isSessionLoading = sessionLoadingShown();
    p.isFloatingMenuOpen = _isFloatingMenuOpen;
    p.isKeyboardVisible = _isKeyboardVisible;
    p.isLargeScreen = _isLargeScreen;
    p.isTtsPlaying = isTtsPlaying();
    p.progressiveRevealEnabled = progressiveRevealEnabled();
    p.textHighlightingEnabled = textHighlightingEnabled();
    return p;
}

void ChatHomeState::publishProperties()
{
    const Published now = currentProperties();
    const Published was = std::exchange(_published, now);
#define TOVANA_ANNOUNCE(field)                                                                                         \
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

// ---------------------------------------------------------------- forwarded state

std::optional<QString> ChatHomeState::historyCursor() const
{
    return _history->historyCursor();
}
bool ChatHomeState::hasMoreHistory() const
{
    return _history->hasMoreHistory();
}
bool ChatHomeState::paginationEnabled() const
{
    return _history->paginationEnabled();
}
bool ChatHomeState::isLoadingHistory() const
{
    return _history->isLoadingHistory();
}
bool ChatHomeState::sessionLoadingShown() const
{
    return _history->isSessionLoading();
}
bool ChatHomeState::isVoiceInitialized() const
{
    return _composer->isVoiceInitialized();
}
bool ChatHomeState::isTextInputMode() const
{
    return _composer->isTextInputMode();
}
bool ChatHomeState::isVoiceMode() const
{
    return _composer->isVoiceMode();
}
bool ChatHomeState::isVoiceInputAvailable() const
{
    return _composer->isVoiceInputAvailable();
}
bool ChatHomeState::isTranscribing() const
{
    return _composer->isTranscribing();
}
QString ChatHomeState::inputText() const
{
    return _composer->inputText();
}
void ChatHomeState::setInputText(const QString &text)
{
    _composer->setInputText(text);
}
QString ChatHomeState::pendingImagePath() const
{
    return _composer->pendingImagePath();
}
bool ChatHomeState::isNarrationEnabled() const
{
    return _narration->isNarrationEnabled();
}
void ChatHomeState::setNarrationEnabled(bool on)
{
    _narration->setNarrationEnabled(on);
}
bool ChatHomeState::isTtsPlaying() const
{
    return _narration->isTtsPlaying();
}
bool ChatHomeState::progressiveRevealEnabled() const
{
    return _narration->progressiveRevealEnabled();
}
bool ChatHomeState::textHighlightingEnabled() const
{
    return _narration->textHighlightingEnabled();
}
TTSService *ChatHomeState::ttsService() const
{
    return _narration->ttsService();
}
ChatTTSManager *ChatHomeState::ttsManager() const
{
    return _narration->ttsManager();
}
SentenceRevealController *ChatHomeState::sentenceReveal() const
{
    return _narration->sentenceReveal();
}

QVariantList ChatHomeState::messagesForView() const
{
    QVariantList list;
    for (const auto &bubble : _conversation->bubbles()) {
        auto map = bubble.toJson().toVariantMap();
        map.insert(u"bubbleId"_s, bubble.bubbleId);
        map.insert(u"isAssistant"_s, bubble.isAssistant());
        QVariantList phases;
        for (const auto &phase : _conversation->phases(bubble.bubbleId))
            phases.append(phase.toVariantMap());
        map.insert(u"agentPhases"_s, phases);
        list.append(map);
    }
    return list;
}

void ChatHomeState::setTtsService(TTSService *tts)
{
    _narration->setTtsService(tts);
    _answers->setTts(tts);
    _composer->setTts(tts);
}

// ---------------------------------------------------------------- screen flags

void ChatHomeState::setFloatingMenuOpen(bool open)
{
    if (_isFloatingMenuOpen == open)
        return;
    _isFloatingMenuOpen = open;
    if (mounted())
        publishProperties();
}

void ChatHomeState::openToggleButton()
{
    _services.clock().singleShot(0, this, [this] {
        if (mounted())
            setFloatingMenuOpen(!_isFloatingMenuOpen);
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
    _isKeyboardVisible = visible;
    publishProperties();
    if (visible && !_conversation->isEmpty()) {
        _services.clock().singleShot(100, this, [this] { requestScrollToBottom(); });
    }
}

void ChatHomeState::checkKeyboardState(double bottomInset)
{
    setKeyboardVisible(bottomInset > 0);
}

void ChatHomeState::updateMessagesHeight(double height)
{
    if (_conversation->isEmpty() || height == _messagesHeight)
        return;
    _messagesHeight = height;
}

void ChatHomeState::setLargeScreen(bool large)
{
    if (large == _isLargeScreen)
        return;
    _isLargeScreen = large;
    if (mounted())
        publishProperties();
    if (large) {
        _services.clock().singleShot(0, this, [this] {
            if (mounted() && !_isInputFocused)
                Q_EMIT focusInputRequested();
        });
    }
}

void ChatHomeState::handleInputFocusChange(bool focused)
{
    _isInputFocused = focused;
    if (focused && !_conversation->isEmpty())
        _services.clock().singleShot(450, this, [this] { requestScrollToBottom(); });
    // On a desktop window the input keeps the focus: a click elsewhere
    // hands it straight back.
    if (!focused && _isLargeScreen && !_isKeyboardVisible) {
        _services.clock().singleShot(0, this, [this] {
            if (mounted() && _isLargeScreen && !_isInputFocused)
                Q_EMIT focusInputRequested();
        });
    }
}

void ChatHomeState::updatePageReference(bool onChatPage)
{
    _context->setOnChatPage(onChatPage);
    _conversation->announce();
}

// ---------------------------------------------------------------- set-up

void ChatHomeState::dispose()
{
    if (!mounted())
        return;
    qCDebug(lcChatHome).noquote() << u"🔴 ChatHomeScreen dispose called - sessionId: "_s + sessionId();
    _context->close();
    _conversation->stopAnnouncing();
    _creator->stop();
    QObject::disconnect(_lifecycleConnection);
    if (!_context->arguments().sessionId.isEmpty())
        ScreenTimeTracker::instance().stopSession(_context->arguments().sessionId);
    _answers->close();
    _narration->dispose();
    _renderingService->dispose();
    _animationManager->dispose();
    _composer->dispose();
}

QCoro::Task<> ChatHomeState::initialize(Arguments arguments)
{
    QPointer<ChatHomeState> self(this);
    _context->setArguments(arguments);
    qCDebug(lcChatHome).noquote() << u"ChatHomeScreen opened with session: "_s + arguments.sessionId;
    updatePageReference(true);
    ScreenTimeTracker::instance().initialize();
    if (!arguments.sessionId.isEmpty())
        ScreenTimeTracker::instance().startSession(arguments.sessionId);
    startDetached(NarrationCoordinator::stopOtherNarration());
    _context->setCommunicationMode(getCommunicationMode().value_or(u"text"_s));
    startDetached(_context->followActiveSession());
    startDetached(_composer->initializeVoiceRecording());
    _services.productAnalytics().trackScreen(
        u"chat_home"_s, QVariantMap{{u"session_id"_s, arguments.sessionId},
                                    {u"entry_method"_s, u"text"_s},
                                    {u"has_initial_message"_s, !arguments.sessionMessage.isEmpty()}});
    if (!_narration->ttsService()) {
        auto *tts = _narration->makeOwnTts();
        connect(tts, &TTSService::narrationBoundary, this, &ChatHomeState::onNarrationBoundary);
        connect(tts, &TTSService::playerStateChanged, _narration, &NarrationCoordinator::onPlayerStateChange);
        connect(tts, &TTSService::timeUpdated, _narration, &NarrationCoordinator::updateHighlighting);
        _answers->setTts(tts);
        _composer->setTts(tts);
    }
    _narration->loadDisplayPreferences();
    // Every desktop window gets the large-screen layout.
    setLargeScreen(true);
    startDetached(_animationManager->initialize());
    _context->setSessionId(arguments.sessionId);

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
        const auto id = _conversation->append(bubble);
        _services.clock().singleShot(2000, this, [this, id, initial] {
            if (mounted())
                _narration->answerReady(id, initial);
        });
    }

    _animationManager->setBackButtonInterceptor(
        BackButtonDispatcher::instance().add([self] { return self && self->mounted() && self->onBackPressed(); }));

    _creator->createSessionOnMessage();
    if (!arguments.sessionId.isEmpty()) {
        _history->beginResume();
        _conversation->announce();
    }

    auto userData = getUserData();
    co_await std::move(userData);
    if (!self || !mounted())
        co_return;
    // First-frame steps.
    auto guest = _context->detectGuestMode();
    co_await std::move(guest);
    if (!self || !mounted())
        co_return;
    auto pending = checkForPendingRequests();
    co_await std::move(pending);
}

QCoro::Task<> ChatHomeState::getUserData()
{
    QPointer<ChatHomeState> self(this);
    auto load = _context->loadUser();
    const bool signedIn = co_await std::move(load);
    if (!self || !mounted())
        co_return;
    openToggleButton();
    if (!signedIn)
        co_return;
    _conversation->announce();
    restoreDraft(_context->userId());
    startDetached(_context->updateUserTimezone());
    // The first page is in place before the pending-request check compares
    // the saved position with the list.
    if (!sessionId().isEmpty()) {
        auto history = getChatHistory(false);
        co_await std::move(history);
    }
}

void ChatHomeState::restoreDraft(const QString &userId)
{
    auto &prefs = _services.preferences();
    const auto draft = prefs.getString(kDraftKeyPrefix + userId);
    if (!draft)
        return;
    prefs.remove(kDraftKeyPrefix + userId);
    if (!_composer->inputText().isEmpty())
        return;
    _composer->setInputText(*draft);
    // The waiting message is shown, in the open composer.
    if (!_composer->isTextInputMode())
        _composer->toggleTextInputMode();
}

void ChatHomeState::open(const QString &sessionId, const QString &sessionMessage)
{
    startDetached(initialize(Arguments{sessionId, sessionMessage, std::nullopt, std::nullopt}));
}

// ---------------------------------------------------------------- composer

void ChatHomeState::toggleTextInputMode()
{
    _composer->toggleTextInputMode();
}
void ChatHomeState::closeTextInputMode()
{
    _composer->closeTextInputMode();
}
QCoro::Task<> ChatHomeState::toggleVoiceMode()
{
    return _composer->toggleVoiceMode();
}
void ChatHomeState::onTranscriptionComplete(const QString &text)
{
    _composer->onTranscriptionComplete(text);
}
bool ChatHomeState::takePickedImage(const QString &path)
{
    return _composer->takePickedImage(path);
}
void ChatHomeState::removePendingImage()
{
    _composer->removePendingImage();
}
void ChatHomeState::closeInputBar()
{
    _composer->closeInputBar();
}

void ChatHomeState::toggleVoiceModeFromShortcut()
{
    if (mounted())
        startDetached(_composer->toggleVoiceMode());
}

void ChatHomeState::showAttachmentPickerFromShortcut()
{
    if (mounted())
        Q_EMIT attachmentPickerRequested();
}

bool ChatHomeState::handleEditorKey(int key, int modifiers, bool keyDown)
{
    return _composer->handleEditorKey(key, modifiers, keyDown);
}

void ChatHomeState::startConversationWithPrompt()
{
    _composer->setInputText(ChatViewDecisions::randomStarterQuestion());
    _composer->openTextInputMode();
    Q_EMIT focusInputRequested();
}

// ---------------------------------------------------------------- sending

void ChatHomeState::send()
{
    startDetached(sendCurrentMessage(u"send_button"_s));
}

QCoro::Task<> ChatHomeState::sendCurrentMessage(QString inputMethod)
{
    QPointer<ChatHomeState> self(this);
    auto sending = _answers->send(_composer->inputText(), _composer->pendingImagePath(), inputMethod);
    const bool sent = co_await std::move(sending);
    if (self && sent && mounted())
        _composer->clearAfterSend();
}

QCoro::Task<> ChatHomeState::sendOnTap()
{
    QPointer<ChatHomeState> self(this);
    auto sending = _answers->sendTranscription(_composer->inputText());
    const bool sent = co_await std::move(sending);
    if (self && sent)
        _composer->setInputText(QString());
}

void ChatHomeState::retryMessage(int index)
{
    _answers->retry(index);
}

QCoro::Task<> ChatHomeState::checkForPendingRequests()
{
    return _answers->resumePending();
}

void ChatHomeState::onSessionExpired(QString message, quint64 bubbleId)
{
    if (!mounted() || _sessionExpired)
        return;
    _sessionExpired = true;
    qCWarning(lcChatHome) << "The session has expired; the message waits as a draft";
    if (message.isEmpty())
        message = _composer->inputText(); // a send that stopped before its bubble (no session could be made)
    _answers->markExpired(bubbleId);
    auto &prefs = _services.preferences();
    // The draft takes the place of the resend after sign-in: nothing goes
    // out twice, and the person sees what they wrote before it does.
    prefs.clearLastApiRequest();
    if (!_context->userId().isEmpty() && !message.isEmpty())
        prefs.setString(kDraftKeyPrefix + _context->userId(), message);
    if (_composer->inputText().isEmpty())
        _composer->setInputText(message);
    _services.toastHub().showToast(ChatService::kSessionExpiredMessage, ToastHub::Type::Error);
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

// ---------------------------------------------------------------- history and lifecycle

QCoro::Task<> ChatHomeState::getChatHistory(bool append)
{
    return _history->getChatHistory(append);
}

QCoro::Task<> ChatHomeState::loadMoreHistory()
{
    return _history->loadMoreHistory();
}

void ChatHomeState::cancelSessionLoading()
{
    _history->cancelSessionLoading();
}

void ChatHomeState::onScrolled(double offset, double distanceToEnd)
{
    _history->onScrolled(offset, distanceToEnd);
}

void ChatHomeState::onAppResumed()
{
    updatePageReference(true);
    startDetached(checkForPendingRequests());
    if (!_composer->isVoiceInitialized())
        startDetached(_composer->initializeVoiceRecording());
    _narration->appResumed();
}

void ChatHomeState::onAppLifecycleChanged(int state)
{
    if (!mounted())
        return;
    switch (AppLifecycle::State(state)) {
    case AppLifecycle::State::Resumed:
        onAppResumed();
        break;
    case AppLifecycle::State::Inactive:
        _narration->appInactive();
        updatePageReference(false);
        break;
    case AppLifecycle::State::Paused:
    case AppLifecycle::State::Detached:
        updatePageReference(false);
        _narration->appPaused();
        break;
    case AppLifecycle::State::Hidden:
        break;
    }
}

// ---------------------------------------------------------------- narration

void ChatHomeState::onPlayerStateChange(const AudioPlayer::State &state)
{
    _narration->onPlayerStateChange(state);
}

void ChatHomeState::onNarrationBoundary(const ChunkBoundary &boundary)
{
    _narration->onNarrationBoundary(boundary, _answers->currentStreamingText());
}

void ChatHomeState::handleProgressiveRevealAutoScroll(quint64 bubbleId, double distanceToEnd)
{
    _narration->handleProgressiveRevealAutoScroll(bubbleId, distanceToEnd);
}

void ChatHomeState::toggleNarration()
{
    _narration->toggle();
}

// ---------------------------------------------------------------- message actions

QVariantMap ChatHomeState::messageActions(int index)
{
    return _actions->sheetFor(index);
}

void ChatHomeState::chooseMessageAction(quint64 bubbleId, const QString &action)
{
    _actions->choose(bubbleId, action);
}

void ChatHomeState::confirmDelete(quint64 bubbleId, bool confirmed)
{
    _actions->confirmDelete(bubbleId, confirmed);
}

QCoro::Task<> ChatHomeState::handleSaveAction(int index, bool saved)
{
    return _actions->setSaved(index, saved);
}

QCoro::Task<> ChatHomeState::deleteMessage(int index)
{
    return _actions->deleteMessage(index);
}

void ChatHomeState::handleReportAction(int index)
{
    _actions->report(index);
}

void ChatHomeState::reportFinished(quint64 bubbleId, const QString &result)
{
    _actions->reportFinished(bubbleId, result);
}

void ChatHomeState::rateReply(int index)
{
    _actions->rate(index);
}

} // namespace tovana
