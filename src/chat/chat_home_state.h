#pragma once

#include "answer_stream_controller.h"
#include "chat_composer.h"
#include "chat_conversation.h"
#include "chat_history_loader.h"
#include "chat_screen_layout.h"
#include "chat_session_context.h"
#include "message_actions.h"
#include "narration_coordinator.h"

#include "platform/audio_player.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;
class ChatAnimationManager;
class ChatRenderingIntegrationService;
class ChatSessionCreator;
class ChatSessionExpiry;
class ChatTTSManager;
class SentenceRevealController;
class TTSService;
struct ChunkBoundary;

// The talk tab's chat screen as its QML page sees it: one object with the
// page's properties and actions. It owns the screen's parts (session
// context, conversation, answer stream, history, composer, narration,
// message actions, layout flags, session expiry), forwards to them and wires
// them together; the page stays free of behaviour.
class ChatHomeState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList messages READ messagesForView NOTIFY messagesChanged)
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY sessionIdChanged)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY isGuestChanged)
    Q_PROPERTY(bool isTextInputMode READ isTextInputMode NOTIFY isTextInputModeChanged)
    Q_PROPERTY(bool isVoiceMode READ isVoiceMode NOTIFY isVoiceModeChanged)
    Q_PROPERTY(bool isVoiceInputAvailable READ isVoiceInputAvailable NOTIFY voiceInputAvailabilityChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    // An answer streams: the send button waits for it.
    Q_PROPERTY(bool isAnswering READ isAnswering NOTIFY isAnsweringChanged)
    Q_PROPERTY(bool isLoadingHistory READ isLoadingHistory NOTIFY isLoadingHistoryChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(QString pendingImagePath READ pendingImagePath NOTIFY pendingImagePathChanged)
    Q_PROPERTY(
        bool isNarrationEnabled READ isNarrationEnabled WRITE setNarrationEnabled NOTIFY isNarrationEnabledChanged)
    Q_PROPERTY(bool isSessionLoading READ sessionLoadingShown NOTIFY isSessionLoadingChanged)
    Q_PROPERTY(
        bool isFloatingMenuOpen READ isFloatingMenuOpen WRITE setFloatingMenuOpen NOTIFY isFloatingMenuOpenChanged)
    Q_PROPERTY(bool isKeyboardVisible READ isKeyboardVisible WRITE setKeyboardVisible NOTIFY isKeyboardVisibleChanged)
    Q_PROPERTY(bool isLargeScreen READ isLargeScreen NOTIFY isLargeScreenChanged)
    Q_PROPERTY(bool isTtsPlaying READ isTtsPlaying NOTIFY isTtsPlayingChanged)
    Q_PROPERTY(bool progressiveRevealEnabled READ progressiveRevealEnabled NOTIFY progressiveRevealEnabledChanged)
    Q_PROPERTY(bool textHighlightingEnabled READ textHighlightingEnabled NOTIFY textHighlightingEnabledChanged)
    Q_PROPERTY(tovana::ChatAnimationManager *animationManager READ animationManager CONSTANT)

public:
    using Arguments = ChatSessionContext::Arguments;

    // The page's form: the services of the current composition root.
    explicit ChatHomeState(QObject *parent = nullptr);
    // The screen's parts take their services from this root.
    explicit ChatHomeState(AppServices &services, QObject *parent = nullptr);
    ~ChatHomeState() override;

    // Set-up of the screen with its arguments; runs the first-frame steps
    // (guest check, pending-request check) at the end.
    QCoro::Task<> initialize(Arguments arguments);
    // The screen closed: stops the stream and ignores every late report.
    void dispose();

    // --- the parts ----------------------------------------------------------
    [[nodiscard]] ChatConversation *conversation() const { return _conversation; }
    [[nodiscard]] ChatSessionContext *context() const { return _context; }
    [[nodiscard]] AnswerStreamController *answerStream() const { return _answers; }
    [[nodiscard]] ChatHistoryLoader *historyLoader() const { return _history; }
    [[nodiscard]] ChatComposer *composer() const { return _composer; }
    [[nodiscard]] NarrationCoordinator *narration() const { return _narration; }
    [[nodiscard]] MessageActions *messageActionsPart() const { return _actions; }
    [[nodiscard]] ChatScreenLayout *layout() const { return _layout; }
    [[nodiscard]] ChatRenderingIntegrationService *renderingService() const { return _renderingService; }
    // The companion's animations and the list's scroll listener; started
    // with the screen and disposed with it.
    [[nodiscard]] ChatAnimationManager *animationManager() const { return _animationManager; }

    // --- state ------------------------------------------------------------
    // The bubbles, oldest first.
    [[nodiscard]] const QList<ChatDisplayMessagesResponse> &bubbles() const { return _conversation->bubbles(); }
    // Shows these bubbles in place of the current ones (bubbles without an
    // id get one).
    void replaceMessages(QList<ChatDisplayMessagesResponse> bubbles) { _conversation->replace(std::move(bubbles)); }
    [[nodiscard]] QList<QJsonObject> agentPhases(quint64 bubbleId) const { return _conversation->phases(bubbleId); }
    [[nodiscard]] int indexOfBubble(quint64 bubbleId) const { return _conversation->indexOf(bubbleId); }
    [[nodiscard]] QVariantList messagesForView() const { return _conversation->forView(); }

    // The signed-in person's token as the screen last had it (a refreshed
    // one replaces it); empty for a guest.
    [[nodiscard]] QString authToken() const { return _context->authToken(); }
    [[nodiscard]] bool isOnChatPage() const { return _context->isOnChatPage(); }
    [[nodiscard]] bool userScrolledUp() const { return _context->userScrolledUp(); }
    [[nodiscard]] std::optional<QString> historyCursor() const { return _history->historyCursor(); }
    [[nodiscard]] bool hasMoreHistory() const { return _history->hasMoreHistory(); }
    [[nodiscard]] bool paginationEnabled() const { return _history->paginationEnabled(); }
    [[nodiscard]] bool isVoiceInitialized() const { return _composer->isVoiceInitialized(); }

    [[nodiscard]] QString sessionId() const { return _context->sessionId(); }
    [[nodiscard]] bool isGuest() const { return _context->isGuest(); }
    [[nodiscard]] bool isSessionCreated() const { return _context->isSessionCreated(); }
    [[nodiscard]] bool isTextInputMode() const { return _composer->isTextInputMode(); }
    [[nodiscard]] bool isVoiceMode() const { return _composer->isVoiceMode(); }
    // A microphone to record from; voice mode does not start without one.
    [[nodiscard]] bool isVoiceInputAvailable() const { return _composer->isVoiceInputAvailable(); }
    [[nodiscard]] bool isTranscribing() const { return _composer->isTranscribing(); }
    [[nodiscard]] bool isAnswering() const;
    [[nodiscard]] bool isLoadingHistory() const { return _history->isLoadingHistory(); }
    [[nodiscard]] bool isNarrationEnabled() const { return _narration->isNarrationEnabled(); }
    void setNarrationEnabled(bool on) { _narration->setNarrationEnabled(on); }
    [[nodiscard]] QString inputText() const { return _composer->inputText(); }
    void setInputText(const QString &text) { _composer->setInputText(text); }
    [[nodiscard]] QString pendingImagePath() const { return _composer->pendingImagePath(); }
    [[nodiscard]] bool isFloatingMenuOpen() const { return _layout->isFloatingMenuOpen(); }
    void setFloatingMenuOpen(bool open) { _layout->setFloatingMenuOpen(open); }
    [[nodiscard]] bool isKeyboardVisible() const { return _layout->isKeyboardVisible(); }
    // The page's form of the keyboard check: an on-screen keyboard (or any
    // panel covering the bottom of the window) is shown or gone.
    void setKeyboardVisible(bool visible) { _layout->setKeyboardVisible(visible); }
    [[nodiscard]] bool isLargeScreen() const { return _layout->isLargeScreen(); }
    [[nodiscard]] bool isTtsPlaying() const { return _narration->isTtsPlaying(); }
    [[nodiscard]] bool progressiveRevealEnabled() const { return _narration->progressiveRevealEnabled(); }
    [[nodiscard]] bool textHighlightingEnabled() const { return _narration->textHighlightingEnabled(); }
    [[nodiscard]] bool sessionLoadingShown() const { return _history->isSessionLoading(); }
    [[nodiscard]] TTSService *ttsService() const { return _narration->ttsService(); }
    [[nodiscard]] ChatTTSManager *ttsManager() const { return _narration->ttsManager(); }
    [[nodiscard]] SentenceRevealController *sentenceReveal() const { return _narration->sentenceReveal(); }
    // Hook for tests and the page: the speech service to narrate with.
    void setTtsService(TTSService *tts);

    // --- identity and set-up ---------------------------------------------
    QCoro::Task<> getUserData();
    void updatePageReference(bool onChatPage);
    // The back button: closes the topmost page; the press is always consumed.
    Q_INVOKABLE bool onBackPressed();
    // Toggles the floating menu button after the current frame.
    Q_INVOKABLE void openToggleButton() { _layout->toggleFloatingMenuLater(); }
    // The page reports the bottom inset that covers the list.
    Q_INVOKABLE void checkKeyboardState(double bottomInset) { setKeyboardVisible(bottomInset > 0); }
    // The page reports the list content's rendered height.
    Q_INVOKABLE void updateMessagesHeight(double height) { _layout->setMessagesHeight(height); }
    // The input gained or lost focus.
    Q_INVOKABLE void handleInputFocusChange(bool focused) { _layout->setInputFocused(focused); }
    // Large-screen layout; every desktop window counts as large.
    void setLargeScreen(bool large) { _layout->setLargeScreen(large); }

    // --- composer ----------------------------------------------------------
    Q_INVOKABLE void toggleTextInputMode() { _composer->toggleTextInputMode(); }
    Q_INVOKABLE void closeTextInputMode();
    Q_INVOKABLE void toggleVoiceModeFromShortcut();
    QCoro::Task<> toggleVoiceMode() { return _composer->toggleVoiceMode(); }
    void onTranscriptionComplete(const QString &text);
    Q_INVOKABLE bool takePickedImage(const QString &path) { return _composer->takePickedImage(path); }
    Q_INVOKABLE void removePendingImage();
    Q_INVOKABLE void closeInputBar() { _composer->closeInputBar(); }
    // The "+" shortcut and the voice bar's add button: the page opens the
    // picker sheet.
    Q_INVOKABLE void showAttachmentPickerFromShortcut();
    // The editor's key handler: true when the key sent the message.
    Q_INVOKABLE bool handleEditorKey(int key, int modifiers, bool keyDown = true)
    {
        return _composer->handleEditorKey(key, modifiers, keyDown);
    }
    // The starter prompt: a random question into the open text input.
    Q_INVOKABLE void startConversationWithPrompt();

    // --- sending -------------------------------------------------------------
    QCoro::Task<> sendCurrentMessage(QString inputMethod);
    Q_INVOKABLE void send();
    QCoro::Task<> sendOnTap();
    // The retry action of a failed answer.
    Q_INVOKABLE void retryMessage(int index) { _answers->retry(index); }
    QCoro::Task<> checkForPendingRequests() { return _answers->resumePending(); }

    // --- history -------------------------------------------------------------
    QCoro::Task<> getChatHistory(bool append = false) { return _history->getChatHistory(append); }
    QCoro::Task<> loadMoreHistory() { return _history->loadMoreHistory(); }
    // Stops waiting for an opening session behind its overlay.
    Q_INVOKABLE void cancelSessionLoading() { _history->cancelSessionLoading(); }
    // The list's scroll position changed (offset from the top, distance to
    // the end).
    Q_INVOKABLE void onScrolled(double offset, double distanceToEnd) { _history->onScrolled(offset, distanceToEnd); }
    // The free space under the last bubble.
    Q_INVOKABLE static double calculateSpacerHeight(double screenHeight, double messagesHeight, double topPadding,
                                                    double bottomInset, bool keyboardVisible)
    {
        return ChatScreenLayout::spacerHeight(screenHeight, messagesHeight, topPadding, bottomInset, keyboardVisible);
    }
    void onAppLifecycleChanged(int state);

    // --- narration -------------------------------------------------------
    void onPlayerStateChange(const AudioPlayer::State &state) { _narration->onPlayerStateChange(state); }
    void onNarrationBoundary(const ChunkBoundary &boundary);
    // Progressive reveal showed more of a bubble; the page passes how far
    // the view stands above the end of the list.
    Q_INVOKABLE void handleProgressiveRevealAutoScroll(quint64 bubbleId, double distanceToEnd)
    {
        _narration->handleProgressiveRevealAutoScroll(bubbleId, distanceToEnd);
    }
    // The speaker switch of the latest answer: off stops the narration at once.
    Q_INVOKABLE void toggleNarration() { _narration->toggle(); }

    // --- message actions -------------------------------------------------
    // The long-press sheet's entries for a bubble (reported to analytics).
    Q_INVOKABLE QVariantMap messageActions(int index) { return _actions->sheetFor(index); }
    // One entry of the long-press sheet was chosen ("copy_text",
    // "report_response", "delete_message", "add_bookmark",
    // "remove_bookmark"); deletion first asks the page to confirm.
    Q_INVOKABLE void chooseMessageAction(quint64 bubbleId, const QString &action)
    {
        _actions->choose(bubbleId, action);
    }
    // The page's answer to the deletion question.
    Q_INVOKABLE void confirmDelete(quint64 bubbleId, bool confirmed) { _actions->confirmDelete(bubbleId, confirmed); }
    QCoro::Task<> handleSaveAction(int index, bool saved) { return _actions->setSaved(index, saved); }
    QCoro::Task<> deleteMessage(int index) { return _actions->deleteMessage(index); }
    Q_INVOKABLE void handleReportAction(int index) { _actions->report(index); }
    // The report dialog closed; result "Success" marks the answer reported.
    Q_INVOKABLE void reportFinished(quint64 bubbleId, const QString &result)
    {
        _actions->reportFinished(bubbleId, result);
    }
    // Reply rating lives with the account area; until it lands the action
    // only announces itself.
    Q_INVOKABLE void rateReply(int index) { _actions->rate(index); }

    // Starts the screen from the page with its arguments.
    Q_INVOKABLE void open(const QString &sessionId, const QString &sessionMessage);

    static constexpr qint64 kRevealLoadedDelayMs = 100;

Q_SIGNALS:
    // The bubbles, their reveal or their phases may have changed anywhere in
    // the list.
    void messagesChanged();
    // Only the bubble bubbleId changed, in place.
    void bubbleChanged(quint64 bubbleId);
    void sessionIdChanged();
    void isGuestChanged();
    void isTextInputModeChanged();
    void isVoiceModeChanged();
    void isTranscribingChanged();
    void isAnsweringChanged();
    void isLoadingHistoryChanged();
    void pendingImagePathChanged();
    void isNarrationEnabledChanged();
    void isSessionLoadingChanged();
    void isFloatingMenuOpenChanged();
    void isKeyboardVisibleChanged();
    void isLargeScreenChanged();
    void isTtsPlayingChanged();
    void progressiveRevealEnabledChanged();
    void textHighlightingEnabledChanged();
    void inputTextChanged();
    void scrollToBottomRequested(bool animated);
    void focusInputRequested();
    void reportRequested(const QString &assistantMessageId, quint64 bubbleId);
    void ratingRequested(quint64 bubbleId);
    void narrationVolumeRequested(double volume);
    // Progressive reveal showed one more sentence of the bubble bubbleId.
    void progressiveRevealAdvanced(quint64 bubbleId);
    void deleteConfirmationRequested(quint64 bubbleId);
    void attachmentPickerRequested();
    void voiceInputAvailabilityChanged();
    // Keep a newly revealed sentence in view: scroll to the end over durationMs.
    void revealScrollRequested(int durationMs);

private:
    // The screen's property values as last announced.
    struct Published
    {
        QString sessionId;
        QString pendingImagePath;
        bool isGuest = false;
        bool isTextInputMode = false;
        bool isVoiceMode = false;
        bool isTranscribing = false;
        bool isLoadingHistory = false;
        bool isNarrationEnabled = false;
        bool isSessionLoading = false;
        bool isFloatingMenuOpen = false;
        bool isKeyboardVisible = false;
        bool isLargeScreen = false;
        bool isTtsPlaying = false;
        bool progressiveRevealEnabled = false;
        bool textHighlightingEnabled = false;
    };

    void wireParts();
    // Announces each property whose value moved since the last time. Every
    // part's change comes through here, so all values are stored before any
    // signal goes out.
    void publishProperties();
    [[nodiscard]] Published currentProperties() const;
    bool mounted() const { return _context->mounted(); }
    void requestScrollToBottom();
    void onAppResumed();

    AppServices &_services;
    ChatSessionContext *_context = nullptr;
    ChatConversation *_conversation = nullptr;
    ChatSessionCreator *_creator = nullptr;
    AnswerStreamController *_answers = nullptr;
    ChatHistoryLoader *_history = nullptr;
    ChatComposer *_composer = nullptr;
    NarrationCoordinator *_narration = nullptr;
    MessageActions *_actions = nullptr;
    ChatScreenLayout *_layout = nullptr;
    ChatSessionExpiry *_expiry = nullptr;
    ChatRenderingIntegrationService *_renderingService = nullptr;
    ChatAnimationManager *_animationManager = nullptr;
    QMetaObject::Connection _lifecycleConnection;
    Published _published;
};

} // namespace tovana
