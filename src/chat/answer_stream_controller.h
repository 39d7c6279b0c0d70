#pragma once

#include "chat_service.h"
#include "public_chat_service.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

class AppServices;

class ChatConversation;
class ChatSessionContext;
class ChatSessionCreator;
class TTSService;

// The chat screen's answers: sends a message (making the session first when
// there is none), streams the answer into its own bubble, retries a failed
// answer and resends a request noted before the app went away. One answer
// streams at a time: a send or retry meanwhile is refused (the text stays),
// a transcription is held and sent once the answer is in. A resumed request
// cuts off one still running (that bubble is left retryable); reports of a
// stream that a later request replaced are dropped.
class AnswerStreamController : public QObject
{
    Q_OBJECT
public:
    AnswerStreamController(AppServices &services, ChatSessionContext &context, ChatConversation &conversation,
                           ChatSessionCreator &creator, QObject *parent = nullptr);

    // The narration that a new request silences.
    void setTts(TTSService *tts);

    // Sends what the person composed (typed text, a picture file or both);
    // false when nothing went out. inputMethod is reported to analytics.
    QCoro::Task<bool> send(QString typed, QString picture, QString inputMethod);
    // Sends a voice transcription; false when nothing went out.
    QCoro::Task<bool> sendTranscription(QString text);
    // Appends the person's bubble and the answer's processing placeholder,
    // and returns the placeholder's id: the answer is written there and
    // nowhere else.
    quint64 appendExchange(const QString &text, const std::optional<QString> &imagePath);
    // Streams the answer into the bubble with targetBubbleId, or into the
    // last bubble when none is given.
    QCoro::Task<> talkToTovana(QString message, std::optional<QString> imageBase64 = std::nullopt,
                               std::optional<quint64> targetBubbleId = std::nullopt);
    // The retry action of a failed answer at index.
    void retry(int index);
    // Carries out what PendingRequestDecision says about the noted request.
    QCoro::Task<> resumePending();

    // A stream manager whose reports write into bubbleId; reports of any
    // earlier stream are dropped from now on.
    [[nodiscard]] std::shared_ptr<ChatSSEManager> openStream(quint64 bubbleId);
    // No token could be had: the bubble's send failed and nothing streams.
    void markExpired(quint64 bubbleId);
    // The screen closed: the running stream is closed.
    void close();

    [[nodiscard]] quint64 streamingBubbleId() const { return _streamingBubbleId; }
    // An answer is on its way: nothing else is sent meanwhile.
    [[nodiscard]] bool isAnswering() const { return _streamingBubbleId != 0; }
    // The answer streaming now, as far as it arrived.
    [[nodiscard]] const QString &currentStreamingText() const { return _currentStreamingText; }

    static constexpr qint64 kResumeDelayMs = 100;

Q_SIGNALS:
    void scrollToBottomRequested();
    void answeringChanged();
    // The answer that held a transcription back is in: send it now.
    void heldTranscriptionReady();
    // An answer is whole and may be revealed and spoken.
    void answerReady(quint64 bubbleId, const QString &responseText);
    // The identity service refused to renew the session during a send.
    void sessionExpired(const QString &message, quint64 bubbleId);

private:
    QCoro::Task<> handleStreamingResponse(QString message, quint64 bubbleId, std::optional<QString> imageBase64);
    void supersedeStreamingPlaceholder(quint64 keep);
    void onCompleted(quint64 bubbleId, const QString &full, const QString &response, const QString &thinking);
    void onFailed(quint64 bubbleId, const StreamError &error);
    void _setStreamingBubble(quint64 bubbleId);

    AppServices &_services;
    ChatSessionContext &_context;
    ChatConversation &_conversation;
    ChatSessionCreator &_creator;
    ChatService _chatService;
    PublicChatService _publicChatService;
    QPointer<TTSService> _tts;
    std::shared_ptr<ChatSSEManager> _currentStreamManager;
    quint64 _streamingBubbleId = 0;
    // Bumped by every request; reports of an older request are dropped.
    quint64 _streamGeneration = 0;
    QString _currentStreamingText;
    bool _transcriptionHeld = false;
};

} // namespace tovana
