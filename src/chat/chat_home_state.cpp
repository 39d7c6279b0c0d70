/*
 * Builds the chat screen's parts, joins their signals, and turns their changes into property
 * signals for the page. A screen starts in initialize(), which stores the arguments, prepares
 * speech, shows an opening message if there is one, and then awaits the user data with the first
 * history page, the guest check and the pending-request check, in that order. Text to send goes
 * from the composer to the answer stream, and a ready answer goes on to narration. The session
 * context holds the mounted state that handlers and resumed coroutines test before they touch the
 * screen. dispose() ends the screen's work and also runs from the destructor.
 */
#include "chat_home_state.h"
#include "answer_stream_controller.h"
#include "chat_animation_manager.h"
#include "chat_composer.h"
#include "chat_history_loader.h"
#include "chat_home_detach.h"
#include "chat_home_logging.h"
#include "chat_rendering_integration_service.h"
#include "chat_session_creator.h"
#include "chat_session_expiry.h"
#include "chat_view_decisions.h"
#include "message_actions.h"
#include "narration_coordinator.h"

#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/navigation_requests.h"
#include "foundation/screen_time_tracker.h"
#include "platform/app_lifecycle.h"
#include "platform/back_button_dispatcher.h"
#include "platform/clock.h"
#include "shell/app_navigator.h"
#include "voice/chat_tts_manager.h"
#include "voice/sentence_reveal_controller.h"
#include "voice/tts_service.h"

#include <QPointer>
#include <QRegularExpression>

// Defined outside the namespace because the header declares it at global scope; inside tovana it
// would be a different function.
Q_LOGGING_CATEGORY(lcChatHome, "tovana.chat.home")

using namespace Qt::StringLiterals;

namespace tovana {

ChatHomeState::ChatHomeState(QObject *parent)
    : ChatHomeState(AppServices::current(), parent)
{
}

// The creation order follows the dependencies: parts receive references to parts made before them.
// The answer stream needs the creator, and the expiry needs both the composer and the answer
// stream, so moving one up would dereference a pointer that is still null. Each part is a child of
// this object, which therefore owns it.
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
    _layout = new ChatScreenLayout(services, *_context, *_conversation, this);
    _expiry = new ChatSessionExpiry(services, *_context, *_composer, *_answers, this);

    _renderingService = new ChatRenderingIntegrationService(_conversation->bubbles(), nullptr, this);
    // The service gets the current narration setting before it initializes; later changes reach it
    // through the connection made in wireParts().
    _renderingService->setNarrationOn(_narration->isNarrationEnabled());
    _renderingService->initialize();
    _animationManager = new ChatAnimationManager(this);
    wireParts();
    // Taken last, so the first publish compares against the parts' real starting values. With a
    // default Published, a setting that starts as true would be announced as a change although
    // nothing moved.
    _published = currentProperties();
}

ChatHomeState::~ChatHomeState()
{
    // Child objects are deleted by the QObject base destructor, after this body, so the parts are
    // still alive here. If the screen was disposed earlier, the mounted check makes this call
    // return at once.
    dispose();
}

void ChatHomeState::wireParts()
{
    // Shared by the parts' change signals. It doesn't matter which signal fired, since
    // publishProperties() finds out by comparison what moved, so a signal that changed nothing
    // visible costs one comparison and announces nothing.
    const auto publish = [this] {
        if (mounted())
            publishProperties();
    };
    connect(_context, &ChatSessionContext::sessionIdChanged, this, publish);
    connect(_context, &ChatSessionContext::isGuestChanged, this, publish);

    // The list goes out first and the properties after it. A single bubble's change takes the
    // separate path below, which carries the bubble's id and so spares the page from treating the
    // whole list as changed.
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
    connect(_answers, &AnswerStreamController::sessionExpired, _expiry, &ChatSessionExpiry::expire);
    connect(_answers, &AnswerStreamController::answeringChanged, this, &ChatHomeState::isAnsweringChanged);
    // A held transcription takes the same route as one the composer asks to send: sendOnTap()
    // reads the composer's text at that moment, so the signal itself carries none.
    connect(_answers, &AnswerStreamController::heldTranscriptionReady, this, [this] { startDetached(sendOnTap()); });

    connect(_history, &ChatHistoryLoader::isLoadingHistoryChanged, this, publish);
    connect(_history, &ChatHistoryLoader::isSessionLoadingChanged, this, publish);
    connect(_history, &ChatHistoryLoader::scrollToBottomRequested, this, &ChatHomeState::requestScrollToBottom);
    // initialize() also calls this slot directly, so for a resumed session it can run more than
    // once.
    connect(_history, &ChatHistoryLoader::firstPageShown, _creator, &ChatSessionCreator::createSessionOnMessage);

    // The braces form one list of member pointers, so a signal can join only if its parameter
    // types match the others. Signals that need other handling are connected one by one below.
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

    // The rendering service learns the new setting before the conversation is announced, so
    // whoever reads the bubbles on that announcement finds the service already switched.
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
    // Options travel both ways: narration's display options go to the rendering service above,
    // while an option changed in the service goes to the speech manager here. Each handler passes
    // std::nullopt for the option it doesn't concern, and does nothing while there is no manager.
    connect(_renderingService, &ChatRenderingIntegrationService::textHighlightingOptionChanged, this, [this](bool on) {
        if (auto *manager = _narration->ttsManager())
            manager->configureNarrationOptions(on, std::nullopt);
    });
    connect(_renderingService, &ChatRenderingIntegrationService::progressiveRevealOptionChanged, this, [this](bool on) {
        if (auto *manager = _narration->ttsManager())
            manager->configureNarrationOptions(std::nullopt, on);
    });

    // The animation manager listens to the list, but the history loader acts on the position:
    // onScrolled() passes both numbers on to it.
    connect(_animationManager, &ChatAnimationManager::scrolled, this, [this](double offset, double distanceToEnd) {
        if (mounted())
            onScrolled(offset, distanceToEnd);
    });
    connect(_animationManager, &ChatAnimationManager::updateRequested, this, publish);

    connect(_layout, &ChatScreenLayout::changed, this, publish);
    connect(_layout, &ChatScreenLayout::scrollToBottomRequested, this, &ChatHomeState::requestScrollToBottom);
    connect(_layout, &ChatScreenLayout::focusInputRequested, this, &ChatHomeState::focusInputRequested);

    connect(_actions, &MessageActions::deleteConfirmationRequested, this, &ChatHomeState::deleteConfirmationRequested);
    connect(_actions, &MessageActions::reportRequested, this, &ChatHomeState::reportRequested);
    connect(_actions, &MessageActions::ratingRequested, this, &ChatHomeState::ratingRequested);
    connect(_actions, &MessageActions::narrationVolumeRequested, this, &ChatHomeState::narrationVolumeRequested);
}

// The parts' scroll requests carry no argument and meet here, where the page's signal gets its
// value; requests on this path ask for an animated scroll.
void ChatHomeState::requestScrollToBottom()
{
    if (mounted())
        Q_EMIT scrollToBottomRequested(true);
}

// A new property needs an entry in three places: the Published struct, this snapshot and the
// announce list in publishProperties(). If it is left out here, both snapshots hold the default
// and its change is never announced.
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
    p.isFloatingMenuOpen = isFloatingMenuOpen();
    p.isKeyboardVisible = isKeyboardVisible();
    p.isLargeScreen = isLargeScreen();
    p.isTtsPlaying = isTtsPlaying();
    p.progressiveRevealEnabled = progressiveRevealEnabled();
    p.textHighlightingEnabled = textHighlightingEnabled();
    return p;
}

void ChatHomeState::publishProperties()
{
    const Published now = currentProperties();
    // The new values are stored before the first signal, because a slot may change a part and
    // bring control back in here. That inner call then compares with the current values and
    // announces only its own change, while the outer call goes on with its local copies. For
    // example, if sessionId goes from empty to "a" and isGuest from true to false, two signals go
    // out, and a second call straight after sends none.
    const Published was = std::exchange(_published, now);
// The field name is pasted into the signal name, so sessionId emits sessionIdChanged(). A
// Published field must therefore be spelled exactly like its signal without the ending.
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

// Narration, the answer stream and the composer must share one speech service, so replace it
// through this method and not in a single part. Set before initialize(), it keeps the screen from
// making its own.
void ChatHomeState::setTtsService(TTSService *tts)
{
    _narration->setTtsService(tts);
    _answers->setTts(tts);
    _composer->setTts(tts);
}

bool ChatHomeState::onBackPressed()
{
    qCDebug(lcChatHome) << "Back pressed on the chat screen";
    // The home page itself stays: with nothing above it there is no page to
    // close, and removing the last one would leave an empty window.
    AppNavigator::instance().maybePop();
    return true;
}

void ChatHomeState::updatePageReference(bool onChatPage)
{
    _context->setOnChatPage(onChatPage);
    // Announced on every call, even if the flag keeps its value: going Inactive and then Paused
    // announces twice.
    _conversation->announce();
}

// ---------------------------------------------------------------- set-up

void ChatHomeState::dispose()
{
    if (!mounted())
        return;
    qCDebug(lcChatHome).noquote() << u"🔴 ChatHomeScreen dispose called - sessionId: "_s + sessionId();
    // Closing the context comes first, so that signals raised while the other parts shut down find
    // the screen no longer mounted. The conversation is silenced next, before the parts that could
    // still change it are stopped.
    _context->close();
    _conversation->stopAnnouncing();
    _creator->stop();
    QObject::disconnect(_lifecycleConnection);
    // Uses the id the screen was opened with, not sessionId(), because the current id can change
    // later. It has to match the startSession() call in initialize(); a screen opened without an
    // id starts no timing and stops none.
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
    // The screen can be deleted while this coroutine is suspended. After each co_await the guarded
    // pointer must be tested before mounted(), since mounted() reads a member and would touch
    // freed memory.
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
    // Only a service made here is connected here. Boundaries pass through this class because
    // narration also needs the answer's streaming text, whereas player state and time go straight
    // to narration.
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

    // This app-wide signal carries no message to act on, so expire() gets an empty string and
    // zero. Using the expiry part as context ends both connections when it is destroyed.
    connect(&NavigationRequests::instance(), &NavigationRequests::sessionExpired, _expiry,
            [this] { _expiry->expire(QString(), 0); });
    connect(&NavigationRequests::instance(), &NavigationRequests::sessionEnding, _expiry,
            &ChatSessionExpiry::keepDraft);
    // The connection is kept so dispose() can cut it while this object still exists; the context
    // object alone would end it only on destruction.
    _lifecycleConnection = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                   [this](AppLifecycle::State state) { onAppLifecycleChanged(int(state)); });

    // Removes end-of-turn markers in either case, with or without bars and the id suffix: "Hi
    // <|eot_id|>" becomes "Hi" after trimming, and "<EOT>" becomes empty. A message made only of
    // markers and spaces thus adds no bubble.
    static const QRegularExpression endOfTurn(u"<\\|?[eE][oO][tT](?:_[iI][dD])?\\|?>"_s);
    const auto initial = QString(arguments.sessionMessage).remove(endOfTurn).trimmed();
    if (!initial.isEmpty()) {
        ChatDisplayMessagesResponse bubble;
        bubble.messageText = QString();
        bubble.responseText = initial;
        const auto id = _conversation->append(bubble);
        // The delayed call holds the bubble's id and not its index, because the list may have
        // grown or shrunk by the time it runs.
        _services.clock().singleShot(2000, this, [this, id, initial] {
            if (mounted())
                _narration->answerReady(id, initial);
        });
    }

    // The dispatcher is shared by the application, so its callback holds a guarded pointer. Once
    // the screen is gone or closed it returns false and leaves the press unhandled.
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
    // Done for guests too; what follows the signed-in check is for account holders only, including
    // loading the history.
    openToggleButton();
    if (!signedIn)
        co_return;
    _conversation->announce();
    // The draft is looked up by user id, so this must come after loadUser() has finished.
    _expiry->restoreDraft(_context->userId());
    startDetached(_context->updateUserTimezone());
    // The first page is in place before the pending-request check compares
    // the saved position with the list.
    if (!sessionId().isEmpty()) {
        // False asks for a first page rather than an addition to the pages already shown.
        auto history = getChatHistory(false);
        co_await std::move(history);
    }
}

void ChatHomeState::open(const QString &sessionId, const QString &sessionMessage)
{
    // Returns to the page at once, and the set-up continues by itself. Both strings are copied
    // into the arguments, so the caller's need not outlive the call.
    startDetached(initialize(Arguments{sessionId, sessionMessage, std::nullopt, std::nullopt}));
}

// ---------------------------------------------------------------- composer

void ChatHomeState::closeTextInputMode()
{
    _composer->closeTextInputMode();
}
void ChatHomeState::onTranscriptionComplete(const QString &text)
{
    _composer->onTranscriptionComplete(text);
}
void ChatHomeState::removePendingImage()
{
    _composer->removePendingImage();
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

void ChatHomeState::startConversationWithPrompt()
{
    _composer->setInputText(ChatViewDecisions::randomStarterQuestion());
    _composer->openTextInputMode();
    Q_EMIT focusInputRequested();
}

// ---------------------------------------------------------------- sending

bool ChatHomeState::isAnswering() const
{
    return _answers->isAnswering();
}

void ChatHomeState::send()
{
    startDetached(sendCurrentMessage(u"send_button"_s));
}

// inputMethod is taken by value so the coroutine keeps its own copy; send() passes a temporary
// that is gone while the answer is still awaited.
QCoro::Task<> ChatHomeState::sendCurrentMessage(QString inputMethod)
{
    QPointer<ChatHomeState> self(this);
    auto sending = _answers->send(_composer->inputText(), _composer->pendingImagePath(), inputMethod);
    const bool sent = co_await std::move(sending);
    // The composer is cleared only after a successful send, so a refused message stays in the
    // input with its image and can be sent again.
    if (self && sent && mounted())
        _composer->clearAfterSend();
}

// Sends the text alone. A pending image is not passed on, and for that reason only the text is
// cleared afterwards.
QCoro::Task<> ChatHomeState::sendOnTap()
{
    QPointer<ChatHomeState> self(this);
    auto sending = _answers->sendTranscription(_composer->inputText());
    const bool sent = co_await std::move(sending);
    if (self && sent)
        _composer->setInputText(QString());
}

// ---------------------------------------------------------------- history and lifecycle

void ChatHomeState::onAppResumed()
{
    updatePageReference(true);
    startDetached(checkForPendingRequests());
    // Recording set-up was started once in initialize(); if it hasn't succeeded by now, each
    // return to the app tries again.
    if (!_composer->isVoiceInitialized())
        startDetached(_composer->initializeVoiceRecording());
    _narration->appResumed();
}

void ChatHomeState::onAppLifecycleChanged(int state)
{
    if (!mounted())
        return;
    // The state arrives as an int and is cast back to the enum. There is no default branch, so the
    // compiler can warn when a new state has no case; Hidden is listed to show that it changes
    // nothing.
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

void ChatHomeState::onNarrationBoundary(const ChunkBoundary &boundary)
{
    // Narration doesn't hold the text of an answer that is still streaming, so it is read from the
    // answer stream at the moment of the boundary.
    _narration->onNarrationBoundary(boundary, _answers->currentStreamingText());
}

// ---------------------------------------------------------------- message actions

} // namespace tovana
