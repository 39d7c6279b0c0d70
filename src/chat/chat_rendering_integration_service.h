#pragma once

#include "chat_display_messages_response.h"
#include "chat_message_renderer_widget.h"

#include "voice/chat_text_rendering_service.h"
#include "voice/progressive_text_reveal_manager.h"
#include "voice/sentence_stream.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace tovana {

class ChatTTSManager;
class ChatTextHighlightingManager;
class ClockTimer;
class SentenceRevealController;

// Joins the reveal mechanisms to the chat screen: holds the person's two
// display options, registers new answers with the progressive reveal,
// re-splits growing answers, starts the progressive auto-reveal one second
// after registration and asks the screen to redraw on every change. Builds
// the body description of each assistant bubble.
class ChatRenderingIntegrationService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kFallbackRevealDelayMs = 1000;
    static constexpr int kResplitGrowth = 10;

    // messages are the screen's bubbles, read as they are at each call; they
    // must outlive the service.
    explicit ChatRenderingIntegrationService(const QList<ChatDisplayMessagesResponse> &messages,
                                             ProgressiveTextRevealManager *revealManager = nullptr,
                                             QObject *parent = nullptr);
    ~ChatRenderingIntegrationService() override;

    void initialize();
    // The screen's narration switch (on until told otherwise).
    void setNarrationOn(bool on) { _narrationOn = on; }
    // The word highlighting that follows the narration, when the screen has one.
    void setHighlighting(ChatTextHighlightingManager *highlighting) { _highlighting = highlighting; }
    void updateDisplayOptions(bool progressiveRevealEnabled, bool textHighlightingEnabled);
    // The bubble's reveal state is looked up by its bubbleId; messageIndex is
    // only its current position (last bubble, narration highlighting).
    [[nodiscard]] ChatMessageRendererWidget buildMessageContent(const ChatDisplayMessagesResponse &message,
                                                                int messageIndex, bool isStreaming,
                                                                const SentenceRevealController *revealController,
                                                                bool isStreamingActive);
    void dispose();

    [[nodiscard]] bool progressiveRevealEnabled() const { return _progressiveRevealEnabled; }
    [[nodiscard]] bool textHighlightingEnabled() const { return _textHighlightingEnabled; }
    [[nodiscard]] bool hasPendingFallback(quint64 messageId) const { return _fallbackRevealTimers.contains(messageId); }
    [[nodiscard]] ProgressiveTextRevealManager *revealManager() const { return _revealManager; }
    // The streaming answer as its sentences were last split.
    [[nodiscard]] const QString &lastSplitText() const { return _streamedSentences.text(); }

Q_SIGNALS:
    // Something the bubbles are drawn from changed: redraw.
    void updated();
    // Progressive reveal showed more sentences of an answer.
    void progressiveRevealAdvanced(quint64 messageId, int newCount, int previousCount);
    // A display option moved; the narration's highlighting follows it.
    void textHighlightingOptionChanged(bool enabled);
    void progressiveRevealOptionChanged(bool enabled);

private:
    void handleProgressiveRevealChange(quint64 messageId, int newCount, int previousCount);
    void scheduleFallbackAutoReveal(quint64 messageId, int sentenceCount);
    void registerAfterFrame(quint64 messageId);
    [[nodiscard]] std::optional<int> indexOf(quint64 messageId) const;
    // The sentences of an answer that grows while it streams in.
    [[nodiscard]] QStringList streamedSentences(quint64 messageId, const QString &answer);
    void cancelFallbackTimers();
    void update();

    const QList<ChatDisplayMessagesResponse> &_messages;
    ChatTextHighlightingManager *_highlighting = nullptr;
    bool _narrationOn = true;
    QPointer<ProgressiveTextRevealManager> _revealManager;
    std::optional<ProgressiveTextRevealManager::ListenerId> _changeListener;
    std::optional<ProgressiveTextRevealManager::ListenerId> _visibilityListener;
    QMetaObject::Connection _highlightSubscription;
    QHash<quint64, ClockTimer *> _fallbackRevealTimers;
    QHash<quint64, int> _lastParsedLengths;
    // Only the answer streaming now is split piece by piece.
    std::optional<quint64> _streamedId;
    SentenceStream _streamedSentences;
    QSet<quint64> _pendingRegistrations;
    bool _isDisposed = false;
    bool _textHighlightingEnabled = false;
    bool _progressiveRevealEnabled = false;
};

} // namespace tovana
