/*
 * Turns the bytes of a network reply into handler calls: answer text, phase objects and an ending.
 * openStream() ties the reply to pump(), which feeds the framer and passes finished lines to
 * handleLine(); in the Events reading their data payloads go on to handleData(). The ending comes
 * from an end marker, the body's end, a reply error, a framing fault or the silence timer, and
 * closes the client. Handlers may close or delete the client while it is at work, so pump() checks
 * a QPointer and _isClosed after each line.
 */
#include "sse_client.h"

#include "loggable_answer_text.h"

#include "foundation/log_redaction.h"
#include "foundation/network_failure.h"
#include "foundation/silence_timer.h"
#include "platform/clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>

#include <array>

Q_LOGGING_CATEGORY(lcSse, "tovana.chat.sse")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// The keys that may carry answer text, in the order they are looked for.
const std::array<QString, 7> kTextKeys{
    u"token"_s, u"content"_s, u"delta"_s, u"text"_s, u"message"_s, u"assistant_response"_s, u"response"_s};

// Cheap test before parsing: the first character that is not JSON whitespace decides. Blank
// payloads and plain text such as Hello or 42 skip the parser; a broken object such as {oops
// passes here, fails to parse and is then delivered as text.
bool looksLikeObject(QStringView payload)
{
    for (const QChar c : payload) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        return c == u'{';
    }
    return false;
}

} // namespace

// onDone and onPhase may be empty, since they are tested before use. onData and onError are called
// untested, so an empty one would throw std::bad_function_call.
SSEClient::SSEClient(QString url, HttpHeaders headers, DataHandler onData, ErrorHandler onError, DoneHandler onDone,
                     PhaseHandler onPhase, QObject *parent)
    : QObject(parent)
    , _url(std::move(url))
    , _headers(std::move(headers))
    , _onData(std::move(onData))
    , _onError(std::move(onError))
    , _onDone(std::move(onDone))
    , _onPhase(std::move(onPhase))
{
}

SSEClient::~SSEClient()
{
    // Silent teardown: an owner that drops us without close() wants no report.
    _isClosed = true;
    if (_reply) {
        // abort() emits finished synchronously, so the reply is disconnected first; otherwise
        // pump() would run on an object being destroyed.
        disconnect(_reply, nullptr, this, nullptr);
        _reply->abort();
        _reply->deleteLater();
    }
}

void SSEClient::setReading(Reading reading, SseLineFramer::LineBreaks breaks)
{
    _reading = reading;
    // The framer is replaced whole, so a partial line it already held would be lost.
    _framer = SseLineFramer(breaks);
}

void SSEClient::adoptReply(QNetworkReply *reply)
{
    _reply = reply;
}

void SSEClient::close()
{
    if (_isClosed)
        return;
    qCDebug(lcSse) << "🌊🔒 SSEClient: Closing connection";
    _isClosed = true;
    if (_inactivityTimer)
        _inactivityTimer->stop();
    if (_reply) {
        // _reply is cleared before the abort, so code reached from here finds no reply to use.
        // deleteLater() is needed because close() can run inside one of the reply's own signals.
        QNetworkReply *reply = _reply;
        _reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    // Goes out last, with _isClosed already set, so a slot calling close() again returns at once.
    // SSEClientWithBody relies on this signal to wake a connect() that still waits for the head.
    Q_EMIT closed();
}

void SSEClient::failStart(const StreamError &error)
{
    qCWarning(lcSse).noquote() << u"SSE Connection Error: %1"_s.arg(error.text());
    // Stored before the handler runs, so the handler can already read startError().
    _startError = error;
    QPointer<SSEClient> self(this);
    try {
        _onError(error);
    } catch (...) {
        if (self)
            close();
        throw;
    }
    if (self)
        close();
}

void SSEClient::openStream(QNetworkReply *reply)
{
    _reply = reply;
    // Lets pump() past its guard; an adopted reply alone is not read.
    _open = true;
    _lineCount = 0;
    _characterCount = 0;
    _startMs = Clock::instance().nowMs();
    _currentEventType.clear();
    _hasEventType = false;
    _textReceived = false;
    if (!_inactivityTimer) {
        _inactivityTimer = new SilenceTimer(kInactivityTimeoutMs, this);
        QObject::connect(_inactivityTimer, &SilenceTimer::silent, this, &SSEClient::onInactivity);
    }
    resetInactivityTimer();

    // Both signals lead to pump(), because the last bytes may still be unread when finished
    // arrives. pump() therefore reads first and looks at isFinished() afterwards.
    QObject::connect(reply, &QNetworkReply::readyRead, this, &SSEClient::pump);
    QObject::connect(reply, &QNetworkReply::finished, this, &SSEClient::pump);
    // What arrived with the head is read on the next turn of the loop, after
    // the owner has seen connect() complete.
    QMetaObject::invokeMethod(this, &SSEClient::pump, Qt::QueuedConnection);
}

void SSEClient::resetInactivityTimer()
{
    _inactivityTimer->restart();
}

void SSEClient::pump()
{
    // Also stops the queued first call from openStream() when the client was closed in the
    // meantime.
    if (_isClosed || !_open || !_reply)
        return;
    QPointer<SSEClient> self(this);

    const QByteArray bytes = _reply->readAll();
    if (!bytes.isEmpty()) {
        // Any byte is a sign of life, also inside a line that has not ended yet.
        resetInactivityTimer();
        const auto framed = _framer.feed(bytes);
        for (const QString &line : framed.lines) {
            handleLine(line);
            // self comes first: if a handler deleted the client, reading _isClosed would touch
            // freed memory.
            if (!self || _isClosed)
                return;
        }
        // Looked at after the lines, so text framed ahead of the fault still reaches the handler.
        switch (framed.fault) {
        case SseLineFramer::Fault::None:
            break;
        case SseLineFramer::Fault::InvalidUtf8:
            _ended = true;
            handleStreamError({StreamError::Code::InvalidUtf8});
            return;
        case SseLineFramer::Fault::LineTooLong:
            _ended = true;
            handleStreamError({StreamError::Code::LineTooLong});
            return;
        }
        if (!_reply)
            return;
    }

    if (!_reply->isFinished() || _ended)
        return;
    _ended = true;
    // On a reply error the framer's unfinished last line is not delivered; finish() is reached
    // when the body ended normally.
    if (_reply->error() != QNetworkReply::NoError) {
        handleStreamError(_reply->error() == QNetworkReply::RemoteHostClosedError
                              ? StreamError{StreamError::Code::CutOff}
                              : StreamError{StreamError::Code::Client, _reply->errorString()});
        return;
    }
    // A last line without a line break still counts: a body ending in "data: [DONE]" completes
    // here, and the _isClosed check then keeps handleEnd() from reporting a cut-off.
    if (const auto last = _framer.finish()) {
        handleLine(*last);
        if (!self || _isClosed)
            return;
    }
    handleEnd();
}

void SSEClient::handleLine(QStringView line)
{
    if (_isClosed)
        return;
    ++_lineCount;
    _characterCount += line.size();
    resetInactivityTimer();

    // Blank lines and event lines are passed on too. _textReceived stays false in this reading.
    if (_reading == Reading::Lines) {
        _onData(line.toString());
        return;
    }
    // "event: phase" leaves "phase" after the 7-character prefix. The data payload is not trimmed,
    // so a space that belongs to the text survives: "data: " followed by " the" delivers " the".
    if (line.startsWith(u"event: ")) {
        _currentEventType = line.sliced(7).trimmed().toString();
        _hasEventType = true;
    } else if (line.startsWith(u"data: ")) {
        handleData(line.sliced(6));
    }
}

void SSEClient::handleData(QStringView payload)
{
    if (_hasEventType && _currentEventType == u"phase"_s) {
        // The type is used up before parsing, so a bad phase payload is logged and the next data
        // line is read as text again. Phases do not set _textReceived: silence after phases alone
        // is a failure.
        _hasEventType = false;
        _currentEventType.clear();
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(payload.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            qCWarning(lcSse).noquote() << u"🌊❌ Failed to parse phase event: %1"_s.arg(error.errorString());
        } else if (!document.isObject()) {
            qCWarning(lcSse).noquote() << u"🌊❌ Failed to parse phase event: not a JSON object"_s;
        } else if (!_onPhase) {
            qCWarning(lcSse).noquote() << u"🌊❌ Failed to parse phase event: no phase handler"_s;
        } else {
            _onPhase(document.object());
        }
        return;
    }

    // Must come before the text path, which would deliver the marker as answer text.
    if (payload == u"[DONE]") {
        completeWith("🌊📦 SSEClient: Received [DONE] signal");
        return;
    }

    if (looksLikeObject(payload)) {
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(payload.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            const auto object = document.object();
            // The first key present decides, even with nothing to deliver:
            // {"content":"Hi","text":"x"} gives Hi, {"token":"","content":"Hi"} gives nothing, and
            // {"delta":{"content":"Hi"}} passes the whole payload.
            for (const auto &key : kTextKeys) {
                const auto found = object.constFind(key);
                if (found == object.constEnd())
                    continue;
                const auto value = found.value();
                if (value.isString()) {
                    const auto text = value.toString();
                    // Ends the stream under this key alone, and when none of the four keys before
                    // it is present; as "content" the same words are ordinary text.
                    if (key == u"message"_s && text == u"Stream complete"_s) {
                        completeWith("🌊✨ SSEClient: Received stream completion signal");
                        return;
                    }
                    if (!text.isEmpty()) {
                        _textReceived = true;
                        _onData(text);
                        return;
                    }
                    break; // an empty text decides too: nothing to pass
                }
                if (value.isNull())
                    break;
                // A number, flag, object or list: the payload itself is the text.
                _textReceived = true;
                _onData(payload.toString());
                return;
            }
            qCDebug(lcSse).noquote() << u"SSE: Unexpected JSON structure: [%1]"_s.arg(object.keys().join(u", "_s));
            qCDebug(lcSse).noquote() << u"SSE: Full data: %1"_s.arg(loggableAnswerText(payload));
            return;
        }
    }

    // Reached by plain text and by payloads that start like an object but do not parse.
    _textReceived = true;
    _onData(payload.toString());
}

void SSEClient::completeWith(const char *logLine)
{
    qCDebug(lcSse).noquote() << QString::fromUtf8(logLine);
    // Closing first means the done handler sees a closed client and nothing it sets off can report
    // a second outcome. Errors go the other way round: their handler runs before close().
    close();
    deliverDone();
}

void SSEClient::deliverDone()
{
    // Usually runs below a Qt signal, which exceptions must not cross, so a failing handler is
    // logged here.
    try {
        if (_onDone)
            _onDone();
    } catch (const std::exception &e) {
        qCWarning(lcSse).noquote() << u"SSE: completion handler failed: %1"_s.arg(QString::fromUtf8(e.what()));
    }
}

void SSEClient::logTotals() const
{
    // Whole seconds, rounded down: 2900 ms logs as 2.
    const auto seconds = (Clock::instance().nowMs() - _startMs) / 1000;
    qCDebug(lcSse).noquote() << u"🌊🏁 SSEClient: Stream ended after %1s, received %2 lines, %3 bytes"_s.arg(seconds)
                                    .arg(_lineCount)
                                    .arg(_characterCount);
}

void SSEClient::handleEnd()
{
    if (_inactivityTimer)
        _inactivityTimer->stop();
    logTotals();
    if (_isClosed)
        return;
    // This reading has no end marker, so a body that ends normally is a success.
    if (_reading == Reading::Lines) {
        close();
        deliverDone();
        return;
    }
    // The end marker closes the client before the body ends; a body that
    // ends without it was cut off, whatever text came before.
    handleStreamError({StreamError::Code::CutOff});
}

void SSEClient::handleStreamError(const StreamError &error)
{
    qCWarning(lcSse).noquote() << u"SSE Error: %1"_s.arg(error.text());
    deliverErrorAfterStart(error);
}

// Unlike failStart(), nothing is rethrown: the callers are slots run by the event loop, with no
// awaiting code to receive the failure. The QPointer covers a handler that deletes the client.
void SSEClient::deliverErrorAfterStart(const StreamError &error)
{
    QPointer<SSEClient> self(this);
    try {
        _onError(error);
    } catch (const std::exception &e) {
        if (self)
            close();
        qCWarning(lcSse).noquote() << u"SSE: error handler failed: %1"_s.arg(QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        if (self)
            close();
        qCWarning(lcSse) << "SSE: error handler failed";
        return;
    }
    if (self)
        close();
}

void SSEClient::onInactivity()
{
    if (_isClosed)
        return;
    qCWarning(lcSse).noquote() << u"🌊⏰ SSEClientWithBody: No data received for 45 seconds, possible timeout"_s;
    logTotals();
    // Text already delivered makes the silence a normal completion; with no text, or in the Lines
    // reading, it is reported as a Silence error.
    if (_textReceived && _reading == Reading::Events) {
        qCDebug(lcSse).noquote() << u"🌊⏰ SSEClientWithBody: Treating as completed (partial content present)"_s;
        close();
        deliverDone();
        return;
    }
    deliverErrorAfterStart({StreamError::Code::Silence});
}

} // namespace tovana
