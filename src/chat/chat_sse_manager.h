#pragma once

#include "foundation/http_transport.h"
#include "sse_client_with_body.h"
#include "voice/chat_text_rendering_service.h"
#include "voice/sentence_stream.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

// Turns the raw text pieces of one streamed answer into what the chat screen
// needs: the growing response text, the thinking text held apart by its tags,
// phase events, speech chunks and one completion report (or one failure).
// One manager serves one answer.
class ChatSSEManager : public QObject
{
    Q_OBJECT
public:
    explicit ChatSSEManager(QObject *parent = nullptr);
    ~ChatSSEManager() override;

    // A manager whose last owner closes it and lets the event loop delete it,
    // so dropping it inside one of its own reports is safe. Connect to its
    // signals before the stream starts.
    static std::shared_ptr<ChatSSEManager> create();

    QCoro::Task<> startStreaming(QString body, HttpHeaders headers, QString url);
    // While set, a start refused with 401 is only noted, not reported to
    // failed(): the caller refreshes the token and starts again.
    void setHoldUnauthorizedStart(bool hold) { _holdUnauthorizedStart = hold; }
    [[nodiscard]] bool startRefusedUnauthorized() const { return _startRefusedUnauthorized; }
    // Why the last start failed; nothing when the stream opened.
    [[nodiscard]] const std::optional<StreamError> &startError() const { return _startError; }
    // Closes the current client; nothing more is reported for it.
    void close();

    [[nodiscard]] QString responseText() const { return _textBuffer; }
    [[nodiscard]] QString thinkingText() const { return _thinkingBuffer; }
    [[nodiscard]] QString fullContent() const { return _fullContent; }
    [[nodiscard]] bool hasStartedTTS() const { return _hasStartedTTS; }
    [[nodiscard]] SSEClientWithBody *client() const { return _client; }

    // The client's reports. Public so the text rules can be driven piece by
    // piece without a connection.
    void handleText(const QString &piece);
    void handleDone();
    void handleError(const StreamError &error);

    // Sentence boundaries of a text: one position per display sentence.
    static QList<qsizetype> findSentenceBoundaries(const QString &text);
    // The same for sentences already split from the text.
    static QList<qsizetype> findSentenceBoundaries(const QString &text, const QStringList &sentences);
    // Speech chunks of 1, 4, 12 and then 36 sentences each.
    static QStringList splitIntoExponentialChunks(const QString &text);
    static QString stripMarkdownForTTS(const QString &text);

    static constexpr qint64 kChunkPauseMs = 10;

Q_SIGNALS:
    // The answer is whole: full content (thinking and tags included), the
    // response text and the thinking text.
    void completed(const QString &fullContent, const QString &response, const QString &thinking);
    // The stream broke; also a failed start, which startError() then holds.
    void failed(const tovana::StreamError &error);
    void phaseReceived(const QJsonObject &phase);
    // A piece of the answer ready to be spoken.
    void textChunkReady(const QString &chunk);
    // The response text so far.
    void textUpdated(const QString &text);
    // The thinking text so far.
    void thinkingUpdated(const QString &text);

private:
    void processTTSChunks();
    QCoro::Task<> runCompletion();
    void appendResponse(QStringView text);
    void reportThinking();

    QPointer<SSEClientWithBody> _client;
    QString _textBuffer;
    // The response's sentences, kept up to date piece by piece.
    SentenceStream _sentences;
    QString _thinkingBuffer;
    QString _fullContent;
    bool _isInThinkingBlock = false;
    bool _holdUnauthorizedStart = false;
    bool _startRefusedUnauthorized = false;
    std::optional<StreamError> _startError;
    bool _hasStartedTTS = false;
    int _sentenceCount = 0;
    // Where the first speech chunk ended in the response text; the rest
    // handed out at completion starts here.
    qsizetype _firstChunkEnd = 0;
    // Bumped by every start and close, so a completion still pausing between
    // chunks stops once its client is gone.
    quint64 _generation = 0;
};

} // namespace tovana
