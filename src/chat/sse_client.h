#pragma once

#include "foundation/http_transport.h"
#include "foundation/sse_line_framer.h"
#include "stream_error.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <QNetworkReply>

namespace tovana {

class SilenceTimer;

// Reads one server-sent-events answer line by line and reports answer text,
// phase events, completion and failure. One instance serves one request; it
// reports at most one outcome (onDone or onError), and none at all once its
// owner has closed it. A failure is a StreamError value; a failed start is
// also kept in startError() for the code that awaited connect().
//
// The handlers are not meant to raise. One that does anyway closes the
// client: during the start its failure comes back out of connect(); later it
// is logged and goes no further.
class SSEClient : public QObject
{
    Q_OBJECT
public:
    using DataHandler = std::function<void(const QString &)>;
    using ErrorHandler = std::function<void(const StreamError &)>;
    using DoneHandler = std::function<void()>;
    using PhaseHandler = std::function<void(const QJsonObject &)>;

    static constexpr qint64 kInactivityTimeoutMs = 45'000;
    static inline const QString kTimeoutMessage = StreamError::textOf(StreamError::Code::Silence);
    static constexpr qsizetype kMaxLineLength = SseLineFramer::kMaxLineLength;
    static inline const QString kLineTooLongMessage = StreamError::textOf(StreamError::Code::LineTooLong);
    // The body ended before the answer's end marker: the connection was lost
    // (or the answer was no event stream at all).
    static inline const QString kCutOffMessage = StreamError::textOf(StreamError::Code::CutOff);

    // How the body is read. Events: a chat answer's events (text, phases, the
    // end marker; a body that ends without the marker is cut off). Lines: for
    // a caller with a format of its own, every line goes to onData as it is,
    // the body's end to onDone, and silence is always a failure.
    enum class Reading { Events, Lines };

    SSEClient(QString url, HttpHeaders headers, DataHandler onData, ErrorHandler onError, DoneHandler onDone,
              PhaseHandler onPhase = {}, QObject *parent = nullptr);
    ~SSEClient() override;

    // Before the start only.
    void setReading(Reading reading, SseLineFramer::LineBreaks breaks);

    // Synchronous and idempotent; afterwards no callback of this client fires.
    void close();
    [[nodiscard]] bool isClosed() const { return _isClosed; }

    [[nodiscard]] const QString &url() const { return _url; }
    [[nodiscard]] const HttpHeaders &headers() const { return _headers; }
    [[nodiscard]] bool textReceived() const { return _textReceived; }
    // Why the start failed; nothing while it has not (or has not yet).
    [[nodiscard]] const std::optional<StreamError> &startError() const { return _startError; }

Q_SIGNALS:
    void closed();

protected:
    // The response was accepted: start the counts and the inactivity timer
    // and read the body as it arrives.
    void openStream(QNetworkReply *reply);
    // Adopts the request's reply before its head has arrived, so close() can end it.
    void adoptReply(QNetworkReply *reply);
    [[nodiscard]] QNetworkReply *reply() const { return _reply; }

    // Reports a failed start; rethrows what onError raises after closing.
    void failStart(const StreamError &error);

private:
    void pump();
    void handleLine(QStringView line);
    void handleData(QStringView payload);
    void handleEnd();
    void handleStreamError(const StreamError &error);
    void onInactivity();
    void resetInactivityTimer();
    void completeWith(const char *logLine);
    void deliverDone();
    void deliverErrorAfterStart(const StreamError &error);
    void logTotals() const;

    QString _url;
    HttpHeaders _headers;
    DataHandler _onData;
    ErrorHandler _onError;
    DoneHandler _onDone;
    PhaseHandler _onPhase;

    QPointer<QNetworkReply> _reply;
    SilenceTimer *_inactivityTimer = nullptr;
    bool _isClosed = false;
    bool _open = false;
    bool _ended = false;
    Reading _reading = Reading::Events;

    SseLineFramer _framer{SseLineFramer::LineBreaks::Any};

    qint64 _lineCount = 0;
    qint64 _characterCount = 0;
    qint64 _startMs = 0;
    QString _currentEventType;
    bool _hasEventType = false;
    bool _textReceived = false;
    std::optional<StreamError> _startError;
};

} // namespace tovana
