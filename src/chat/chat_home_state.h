#pragma once

#include "chat_display_messages_response.h"
#include "chat_service.h"
#include "chat_session_creator.h"
#include "public_chat_service.h"

#include "foundation/user_service.h"
#include "platform/audio_player.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovana {

class AudioInputDevices;

class ChatAnimationManager;
class ChatTTSManager;
class ChatRenderingIntegrationService;
class SentenceRevealController;
class TTSService;
struct ChunkBoundary;

// The state of the talk tab's chat screen: the bubbles, the session, the
// input modes and every action of the screen (sending, the streamed answer,
// resume of an interrupted request, the conversation thread, message
// actions). The QML page binds to it and stays free of behaviour.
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
    Q_PROPERTY(bool isNarrationEnabled READ isNarrationEnabled WRITE setNarrationEnabled NOTIFY isNarrationEnabledChanged)
    Q_PROPERTY(bool isSessionLoading READ sessionLoadingShown NOTIFY isSessionLoadingChanged)
    Q_PROPERTY(bool isFloatingMenuOpen READ isFloatingMenuOpen WRITE setFloatingMenuOpen NOTIFY isFloatingMenuOpenChanged)
    Q_PROPERTY(bool isKeyboardVisible READ isKeyboardVisible WRITE setKeyboardVisible NOTIFY isKeyboardVisibleChanged)
    Q_PROPERTY(bool isLargeScreen READ isLargeScreen NOTIFY isLargeScreenChanged)
    Q_PROPERTY(bool isTtsPlaying READ isTtsPlaying NOTIFY isTtsPlayingChanged)
    Q_PROPERTY(bool progressiveRevealEnabled READ progressiveRevealEnabled NOTIFY progressiveRevealEnabledChanged)
    Q_PROPERTY(bool textHighlightingEnabled READ textHighlightingEnabled NOTIFY textHighlightingEnabledChanged)
    Q_PROPERTY(tovana::ChatAnimationManager *animationManager READ animationManager CONSTANT)

public:
    struct Arguments
    {
        QString sessionId;
        QString sessionMessage;
        std::optional<QString> topicId;
        std::optional<QString> topicTitle;
    };

    explicit ChatHomeState(QObject *parent = nullptr);
    ~ChatHomeState() override;

    // Set-up of the screen with its arguments; runs the first-frame steps
    // (guest check, pending-request check) at the end.
    QCoro::Task<> initialize(Arguments arguments);
    // The screen closed: stops the stream and ignores every late callback.
    void dispose();

    // --- state ------------------------------------------------------------
    // The bubbles, oldest first.
    QList<ChatDisplayMessagesResponse> chatsMessages;

    // The signed-in person's token as the screen last had it (a refreshed
    // one replaces it); empty for a guest.
    [[nodiscard]] QString authToken() const { return _authToken; }
    [[nodiscard]] bool isOnChatPage() const { return _isOnChatPage; }
    [[nodiscard]] bool userScrolledUp() const { return _userScrolledUp; }
    [[nodiscard]] std::optional<QString> historyCursor() const { return _historyCursor; }
    [[nodiscard]] bool hasMoreHistory() const { return _hasMoreHistory; }
    [[nodiscard]] bool paginationEnabled() const { return _paginationEnabled; }
    [[nodiscard]] bool isVoiceInitialized() const { return _isVoiceInitialized; }

    [[nodiscard]] QString sessionId() const { return _creator->sessionId; }
    void setSessionId(const QString &id) { _creator->sessionId = id; }
    [[nodiscard]] bool isGuest() const { return _creator->isGuest; }
    [[nodiscard]] bool isSessionCreated() const { return _creator->isSessionCreated; }
    [[nodiscard]] bool isTextInputMode() const { return _isTextInputMode; }
    [[nodiscard]] bool isVoiceMode() const { return _isVoiceMode; }
    // A microphone to record from; voice mode does not start without one.
    [[nodiscard]] bool isVoiceInputAvailable() const;
    [[nodiscard]] bool isTranscribing() const { return _isTranscribing; }
    [[nodiscard]] bool isLoadingHistory() const { return _isLoadingHistory; }
    [[nodiscard]] bool isNarrationEnabled() const { return _isNarrationEnabled; }
    void setNarrationEnabled(bool on);
    [[nodiscard]] QString inputText() const { return _inputText; }
    void setInputText(const QString &text);
    [[nodiscard]] QString pendingImagePath() const { return _pendingImagePath; }
    [[nodiscard]] bool isFloatingMenuOpen() const { return _isFloatingMenuOpen; }
    void setFloatingMenuOpen(bool open);
    [[nodiscard]] bool isKeyboardVisible() const { return _isKeyboardVisible; }
    // The page's form of the keyboard check: an on-screen keyboard (or any
    // panel covering the bottom of the window) is shown or gone.
    void setKeyboardVisible(bool visible);
    [[nodiscard]] bool isLargeScreen() const { return _isLargeScreen; }
    [[nodiscard]] bool isTtsPlaying() const { return _isTtsPlaying; }
    [[nodiscard]] bool progressiveRevealEnabled() const { return _progressiveRevealEnabled; }
    [[nodiscard]] bool textHighlightingEnabled() const { return _textHighlightingEnabled; }
    [[nodiscard]] TTSService *ttsService() const;
    [[nodiscard]] ChatTTSManager *ttsManager() const { return _ttsManager.get(); }
    // The companion's animations and the list's scroll listener; started
    // with the screen and disposed with it.
    [[nodiscard]] ChatAnimationManager *animationManager() const { return _animationManager; }

    // Agent phases of one answer, addressed by the bubble's stable id.
    [[nodiscard]] QList<QJsonObject> agentPhases(quint64 bubbleId) const { return _agentPhases.value(bubbleId); }
    [[nodiscard]] int indexOfBubble(quint64 bubbleId) const;
    [[nodiscard]] QVariantList messagesForView() const;
    // Shows these bubbles in place of the current ones (bubbles without an
    // id get one).
    void replaceMessages(QList<ChatDisplayMessagesResponse> bubbles);
    // The reports of a new answer stream writing into bubbleId; reports of
    // any earlier stream are dropped from now on.
    [[nodiscard]] ChatSSEManager::Callbacks answerStreamReports(quint64 bubbleId);

    // --- identity and set-up ---------------------------------------------
    QCoro::Task<> getUserData();
    // Guest: no stored token or user id, or, in a developer build only, the
    // exact development sign-in token.
    QCoro::Task<> detectGuestMode();
    void updatePageReference(bool onChatPage);
    // Sends the device's time-zone name to the person's record; failures are
    // only logged.
    QCoro::Task<> updateUserTimezone();
    // The reveal and highlighting switches of the settings (absent = off).
    void loadDisplayPreferences();
    // Listens for the active session and adopts its id when the screen has
    // none.
    QCoro::Task<> initializeSessionManagement();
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

    // --- input modes -----------------------------------------------------
    Q_INVOKABLE void toggleTextInputMode();
    Q_INVOKABLE void closeTextInputMode();
    Q_INVOKABLE void toggleVoiceModeFromShortcut();
    QCoro::Task<> toggleVoiceMode();
    QCoro::Task<> initializeVoiceRecording();
    // The recorder's transcription: into the input, sent 300 ms later when
    // the input still holds text.
    void onTranscriptionComplete(const QString &text);

    // A picture chosen from the library or taken with the camera: scaled to
    // at most 1920 px on its long side, stored as JPEG quality 85 and kept
    // pending for the next message. False when the file is no picture.
    Q_INVOKABLE bool takePickedImage(const QString &path);
    Q_INVOKABLE void removePendingImage();
    // The input bar's close action: closes it and drops the pending picture.
    Q_INVOKABLE void closeInputBar();
    // The "+" shortcut and the voice bar's add button: the page opens the
    // picker sheet.
    Q_INVOKABLE void showAttachmentPickerFromShortcut();
    // A picture scaled and re-encoded as above; empty when unreadable.
    [[nodiscard]] static QString preparePicture(const QString &sourcePath);

    // --- composing and sending -------------------------------------------
    // The editor's key handler: true when the key sent the message.
    Q_INVOKABLE bool handleEditorKey(int key, int modifiers, bool keyDown = true);
    QCoro::Task<> sendCurrentMessage(QString inputMethod);
    Q_INVOKABLE void send() { startDetached(sendCurrentMessage(QStringLiteral("send_button"))); }
    QCoro::Task<> sendOnTap();
    quint64 appendExchange(const QString &text, const std::optional<QString> &imagePath);
    // Streams the answer into the bubble with targetBubbleId, or into the
    // last bubble when none is given.
    QCoro::Task<> talkToTovana(QString message, std::optional<QString> imageBase64 = std::nullopt,
                               std::optional<quint64> targetBubbleId = std::nullopt);
    // The retry action of a failed answer.
    Q_INVOKABLE void retryMessage(int index);
    // Stops waiting for an opening session behind its overlay.
    Q_INVOKABLE void cancelSessionLoading();

    // --- resume and history ----------------------------------------------
    QCoro::Task<> checkForPendingRequests();
    void saveLastUserMessageTimestamp();
    [[nodiscard]] std::optional<qint64> lastUserMessageTimestampMs() const;
    QCoro::Task<> getChatHistory(bool append = false);
    QCoro::Task<> loadMoreHistory();
    // The list's scroll position changed (offset from the top, distance to
    // the end).
    Q_INVOKABLE void onScrolled(double offset, double distanceToEnd);
    // The free space under the last bubble.
    Q_INVOKABLE static double calculateSpacerHeight(double screenHeight, double messagesHeight, double topPadding,
                                                    double bottomInset, bool keyboardVisible);
    void onAppResumed();
    void onAppInactive();
    void onAppPaused();
    void onAppLifecycleChanged(int state);

    // --- narration -------------------------------------------------------
    void onPlayerStateChange(const AudioPlayer::State &state);
    void updateHighlighting(qint64 positionMs);
    void onNarrationBoundary(const ChunkBoundary &boundary);
    // Progressive reveal showed more of a bubble; the page passes how far
    // the view stands above the end of the list.
    Q_INVOKABLE void handleProgressiveRevealAutoScroll(quint64 bubbleId, double distanceToEnd);

    // --- message actions -------------------------------------------------
    [[nodiscard]] static bool isAssistantMessage(const ChatDisplayMessagesResponse &bubble);
    [[nodiscard]] static std::optional<QString> messageCopyText(const ChatDisplayMessagesResponse &bubble);
    // The long-press sheet's entries for a bubble (reported to analytics).
    Q_INVOKABLE QVariantMap messageActions(int index);
    // One entry of the long-press sheet was chosen ("copy_text",
    // "report_response", "delete_message", "add_bookmark",
    // "remove_bookmark"); deletion first asks the page to confirm.
    Q_INVOKABLE void chooseMessageAction(quint64 bubbleId, const QString &action);
    // The page's answer to the deletion question.
    Q_INVOKABLE void confirmDelete(quint64 bubbleId, bool confirmed);
    Q_INVOKABLE void handleCopyAction(const QString &text);
    QCoro::Task<> handleSaveAction(int index, bool saved);
    // Fades the bubble out, removes it and asks the backend; a failed call
    // puts it back where it was.
    QCoro::Task<> deleteMessage(int index);
    Q_INVOKABLE void handleReportAction(int index);
    // The report dialog closed; result "Success" marks the answer reported.
    Q_INVOKABLE void reportFinished(quint64 bubbleId, const QString &result);
    // Reply rating lives with the account area; until it lands the action
    // only announces itself.
    Q_INVOKABLE void rateReply(int index);

    // --- conversation view ------------------------------------------------
    // Starts the screen from the page with its arguments.
    Q_INVOKABLE void open(const QString &sessionId, const QString &sessionMessage);
    // The speaker switch of the latest answer: off stops the narration at once.
    Q_INVOKABLE void toggleNarration();
    // The starter prompt: a random question into the open text input.
    Q_INVOKABLE void startConversationWithPrompt();
    [[nodiscard]] bool sessionLoadingShown() const { return _isSessionLoading; }
    [[nodiscard]] ChatRenderingIntegrationService *renderingService() const { return _renderingService; }

    // Hooks for tests and the page.
    void setTtsService(TTSService *tts);
    [[nodiscard]] SentenceRevealController *sentenceReveal() const { return _sentenceReveal; }
    [[nodiscard]] ChatSessionCreator *sessionCreator() const { return _creator; }

    static constexpr qint64 kAutoSendDelayMs = 300;
    static constexpr qint64 kDeleteFadeMs = 300;
    static constexpr qint64 kResumeDelayMs = 100;
    static constexpr qint64 kRevealLoadedDelayMs = 100;
    static constexpr int kMaxPictureSide = 1920;
    static constexpr int kPictureQuality = 85;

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

    static void startDetached(QCoro::Task<> task);
    // A change that may touch the bubbles: the list and every property that
    // moved are announced.
    void setState(const std::function<void()> &change);
    // A change of the screen's flags only: the bubbles are not looked at.
    void setFlags(const std::function<void()> &change);
    // One bubble changed in place.
    void touchBubble(quint64 bubbleId);
    // Announces each property whose value moved since the last time.
    void publishProperties();
    [[nodiscard]] Published currentProperties() const;
    bool mounted() const { return !_disposed; }
    quint64 assignId(ChatDisplayMessagesResponse &bubble);
    void ensureIds();
    void sendUserBubbleAndStream(const QString &text, const std::optional<QString> &imageBase64);
    void supersedeStreamingPlaceholder(quint64 keep);
    QCoro::Task<> handleStreamingResponse(QString message, quint64 bubbleId, std::optional<QString> imageBase64);
    // No token could be had for a send: the message waits as the person's
    // draft, they are told why, and they go to sign-in.
    void onSessionExpired(QString message, quint64 bubbleId);
    QCoro::Task<> endExpiredSession();
    ChatSSEManager::Callbacks streamCallbacks(quint64 bubbleId, quint64 generation);
    void storePhase(quint64 bubbleId, QJsonObject phase);
    void onResponseReady(quint64 bubbleId, const QString &responseText);
    static ChatDisplayMessagesResponse waitingBubble();
    static ChatDisplayMessagesResponse greetingBubble(const QString &text);

    void playNarrationIfReady();
    void scrollForSentenceReveal();

    ChatSessionCreator *_creator = nullptr;
    UserService _userService;
    std::unique_ptr<TTSService> _ownedTts;
    std::unique_ptr<ChatTTSManager> _ttsManager;
    std::optional<quint64> _sessionListener;
    QMetaObject::Connection _lifecycleConnection;
    ChatService _chatService;
    PublicChatService _publicChatService;
    SentenceRevealController *_sentenceReveal = nullptr;
    ChatRenderingIntegrationService *_renderingService = nullptr;
    ChatAnimationManager *_animationManager = nullptr;
    QPointer<TTSService> _tts;
    std::shared_ptr<ChatSSEManager> _currentStreamManager;
    quint64 _streamingBubbleId = 0;
    // Bumped by every request; reports of an older request are dropped.
    quint64 _streamGeneration = 0;
    // Process-wide, so the shared reveal register never mixes two screens' bubbles.
    static inline quint64 _nextBubbleId = 1;
    QHash<quint64, QList<QJsonObject>> _agentPhases;
    Arguments _arguments;
    QString _userId;
    QString _authToken;
    QString _communicationMode = QStringLiteral("text");
    bool _isOnChatPage = false;
    bool _userScrolledUp = false;
    QString _currentStreamingText;
    std::optional<QString> _historyCursor;
    bool _hasMoreHistory = true;
    bool _paginationEnabled = false;
    bool _isResumingSession = false;
    bool _isShowingLoadingPlaceholder = false;
    bool _isVoiceInitialized = false;
    bool _isSessionLoading = false;
    // Measured height of the list's content (the page reports it).
    double _messagesHeight = 0.0;
    Published _published;
    QString _inputText;
    QString _pendingImagePath;
    double _lastScrollOffset = 0;
    bool _isTextInputMode = false;
    bool _sessionExpired = false; // told once; the screen closes for sign-in
    bool _isVoiceMode = false;
    std::shared_ptr<AudioInputDevices> _audioInputs;
    bool _isTranscribing = false;
    bool _isLoadingHistory = false;
    bool _isNarrationEnabled = true;
    bool _disposed = false;
    bool _isFloatingMenuOpen = false;
    bool _isKeyboardVisible = false;
    bool _isLargeScreen = false;
    bool _isInputFocused = false;
    bool _isStartingRecording = false;
    bool _isTtsPlaying = false;
    bool _progressiveRevealEnabled = false;
    bool _textHighlightingEnabled = false;
};

} // namespace tovana
