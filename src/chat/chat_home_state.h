#pragma once

#include "chat_conversation.h"
#include "chat_session_context.h"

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

class AnswerStreamController;
class AppServices;
class ChatAnimationManager;
class ChatComposer;
class ChatHistoryLoader;
class ChatRenderingIntegrationService;
class ChatSessionCreator;
class ChatTTSManager;
class MessageActions;
class NarrationCoordinator;
class SentenceRevealController;
class TTSService;
struct ChunkBoundary;

// The talk tab's chat screen as its QML page sees it: one object with the
// page's properties and actions. It owns the screen's parts (session
// context, conversation, answer stream, history, composer, narration,
// message actions), forwards to them and wires them together; the page
// stays free of behaviour.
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
    [[nodiscard]] QVariantList messagesForView() const;

    // The signed-in person's token as the screen last had it (a refreshed
    // one replaces it); empty for a guest.
    [[nodiscard]] QString authToken() const { return _context->authToken(); }
    [[nodiscard]] bool isOnChatPage() const { return _context->isOnChatPage(); }
    [[nodiscard]] bool userScrolledUp() const { return _context->userScrolledUp(); }
    [[nodiscard]] std::optional<QString> historyCursor() const;
    [[nodiscard]] bool hasMoreHistory() const;
    [[nodiscard]] bool paginationEnabled() const;
    [[nodiscard]] bool isVoiceInitialized() const;

    [[nodiscard]] QString sessionId() const { return _context->sessionId(); }
    [[nodiscard]] bool isGuest() const { return _context->isGuest(); }
    [[nodiscard]] bool isSessionCreated() const { return _context->isSessionCreated(); }
    [[nodiscard]] bool isTextInputMode() const;
    [[nodiscard]] bool isVoiceMode() const;
    // A microphone to record from; voice mode does not start without one.
    [[nodiscard]] bool isVoiceInputAvailable() const;
    [[nodiscard]] bool isTranscribing() const;
    [[nodiscard]] bool isLoadingHistory() const;
    [[nodiscard]] bool isNarrationEnabled() const;
    void setNarrationEnabled(bool on);
    [[nodiscard]] QString inputText() const;
    void setInputText(const QString &text);
    [[nodiscard]] QString pendingImagePath() const;
    [[nodiscard]] bool isFloatingMenuOpen() const { return _isFloatingMenuOpen; }
    void setFloatingMenuOpen(bool open);
    [[nodiscard]] bool isKeyboardVisible() const { return _isKeyboardVisible; }
    // The page's form of the keyboard check: an on-screen keyboard (or any
    // panel covering the bottom of the window) is shown or gone.
    void setKeyboardVisible(bool visible);
    [[nodiscard]] bool isLargeScreen() const { return _isLargeScreen; }
    [[nodiscard]] bool isTtsPlaying() const;
    [[nodiscard]] bool progressiveRevealEnabled() const;
    [[nodiscard]] bool textHighlightingEnabled() const;
    [[nodiscard]] bool sessionLoadingShown() const;
    [[nodiscard]] TTSService *ttsService() const;
    [[nodiscard]] ChatTTSManager *ttsManager() const;
    [[nodiscard]] SentenceRevealController *sentenceReveal() const;
    // Hook for tests and the page: the speech service to narrate with.
    void setTtsService(TTSService *tts);

    // --- identity and set-up ---------------------------------------------
    QCoro::Task<> getUserData();
    void updatePageReference(bool onChatPage);
    // The back button: closes the topmost page; the press is always consumed.
    Q_INVOKABLE bool onBackPressed();
    // Toggles the floating menu button after the current frame.
    Q_INVOKABLE void openToggleButton();
    // The page reports the bottom inset that covers the list.
    Q_INVOKABLE void checkKeyboardState(double bottomInset);
    // The page reports the list content's rendered height.
    Q_INVOKABLE void updateMessagesHeight(double height);
    // The input gained or lost focus.
    Q_INVOKABLE void handleInputFocusChange(bool focused);
    // Large-screen layout; every desktop window counts as large.
    void setLargeScreen(bool large);

    // --- composer ----------------------------------------------------------
    Q_INVOKABLE void toggleTextInputMode();
    Q_INVOKABLE void closeTextInputMode();
    Q_INVOKABLE void toggleVoiceModeFromShortcut();
    QCoro::Task<> toggleVoiceMode();
    void onTranscriptionComplete(const QString &text);
    Q_INVOKABLE bool takePickedImage(const QString &path);
    Q_INVOKABLE void removePendingImage();
    Q_INVOKABLE void closeInputBar();
    // The "+" shortcut and the voice bar's add button: the page opens the
    // picker sheet.
    Q_INVOKABLE void showAttachmentPickerFromShortcut();
    // The editor's key handler: true when the key sent the message.
    Q_INVOKABLE bool handleEditorKey(int key, int modifiers, bool keyDown = true);
    // The starter prompt: a random question into the open text input.
    Q_INVOKABLE void startConversationWithPrompt();

    // --- sending -------------------------------------------------------------
    QCoro::Task<> sendCurrentMessage(QString inputMethod);
    Q_INVOKABLE void send();
    QCoro::Task<> sendOnTap();
    // The retry action of a failed answer.
    Q_INVOKABLE void retryMessage(int index);
    QCoro::Task<> checkForPendingRequests();

    // --- history -------------------------------------------------------------
    QCoro::Task<> getChatHistory(bool append = false);
    QCoro::Task<> loadMoreHistory();
    // Stops waiting for an opening session behind its overlay.
    Q_INVOKABLE void cancelSessionLoading();
    // The list's scroll position changed (offset from the top, distance to
    // the end).
    Q_INVOKABLE void onScrolled(double offset, double distanceToEnd);
    // The free space under the last bubble.
    Q_INVOKABLE static double calculateSpacerHeight(double screenHeight, double messagesHeight, double topPadding,
                                                    double bottomInset, bool keyboardVisible);
    void onAppLifecycleChanged(int state);

    // --- narration -------------------------------------------------------
    void onPlayerStateChange(const AudioPlayer::State &state);
    void onNarrationBoundary(const ChunkBoundary &boundary);
    // Progressive reveal showed more of a bubble; the page passes how far
    // the view stands above the end of the list.
    Q_INVOKABLE void handleProgressiveRevealAutoScroll(quint64 bubbleId, double distanceToEnd);
    // The speaker switch of the latest answer: off stops the narration at once.
    Q_INVOKABLE void toggleNarration();

    // --- message actions -------------------------------------------------
    // The long-press sheet's entries for a bubble (reported to analytics).
    Q_INVOKABLE QVariantMap messageActions(int index);
    // One entry of the long-press sheet was chosen ("copy_text",
    // "report_response", "delete_message", "add_bookmark",
    // "remove_bookmark"); deletion first asks the page to confirm.
    Q_INVOKABLE void chooseMessageAction(quint64 bubbleId, const QString &action);
    // The page's answer to the deletion question.
    Q_INVOKABLE void confirmDelete(quint64 bubbleId, bool confirmed);
    QCoro::Task<> handleSaveAction(int index, bool saved);
    QCoro::Task<> deleteMessage(int index);
    Q_INVOKABLE void handleReportAction(int index);
    // The report dialog closed; result "Success" marks the answer reported.
    Q_INVOKABLE void reportFinished(quint64 bubbleId, const QString &result);
    // Reply rating lives with the account area; until it lands the action
    // only announces itself.
    Q_INVOKABLE void rateReply(int index);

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
    // No token could be had for a send: the message waits as the person's
    // draft, they are told why, and they go to sign-in.
    void onSessionExpired(QString message, quint64 bubbleId);
    QCoro::Task<> endExpiredSession();
    void restoreDraft(const QString &userId);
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
    ChatRenderingIntegrationService *_renderingService = nullptr;
    ChatAnimationManager *_animationManager = nullptr;
    QMetaObject::Connection _lifecycleConnection;
    Published _published;
    // Measured height of the list's content (the page reports it).
    double _messagesHeight = 0.0;
    bool _sessionExpired = false; // told once; the screen closes for sign-in
    bool _isFloatingMenuOpen = false;
    bool _isKeyboardVisible = false;
    bool _isLargeScreen = false;
    bool _isInputFocused = false;
};

} // namespace tovana
