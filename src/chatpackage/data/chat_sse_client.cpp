/*
 * Runs one streamed chat answer per listener: stream() prepares the request, and each listen()
 * creates a StreamRun that drives the HTTP reader. Its lines are tried as JSON, then as plain
 * text, and become events while the response and thinking texts accumulate. An end marker, a
 * complete answer, the end of the body or a failure each lead to finish(), which stops the reader
 * and then closes the sink. From then on the inactive sink drops whatever a late callback still
 * pushes.
 */
#include "chat_sse_client.h"

#include "chat/sse_client_with_body.h"
#include "foundation/ordered_json.h"
#include "foundation/sse_line_framer.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPackageSse, "tovana.chatpackage.sse")

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

namespace {

const auto kThinkingOpen = u"<thinking>"_s;
const auto kThinkingClose = u"</thinking>"_s;

// One streamed answer: the stream reader (the chat's SSEClient, reading bare
// lines) and the accumulators. Lives from listen() until the stream ends or is
// cancelled, then deletes itself.
class StreamRun : public QObject
{
public:
    using Sink = core::EventStream<StreamEvent>::Sink;

    StreamRun(Sink sink, QUrl url, QString token, QByteArray body)
        : _sink(std::move(sink))
        , _url(std::move(url))
        , _token(std::move(token))
        , _body(std::move(body))
    {
    }

    void start()
    {
        const HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s},
                                  {u"Authorization"_s, u"Bearer "_s + _token},
                                  {u"Accept-Language"_s, u"*"_s}};
        // The callbacks capture this run, so it must stay alive while the reader can call them;
        // stop() closes the reader before the run is deleted.
        _client = new SSEClientWithBody(
            _url.toString(), headers, QString::fromUtf8(_body), [this](const QString &line) { handleLine(line); },
            [this](const StreamError &error) { fail(error); }, [this] { ended(); }, {}, this);
        // This package reads its own payloads; lines are cut at line feeds
        // only (a CR stays in the line, and the payload is trimmed anyway).
        _client->setReading(SSEClient::Reading::Lines, SseLineFramer::LineBreaks::LineFeedOnly);
        detach(_client->connect(), lcPackageSse());
    }

    // Stops without a further event (a cancelled subscription or a finished stream).
    void stop()
    {
        // Both finish() and a cancelled subscription lead here; the flag keeps the reader from
        // being closed twice.
        if (_stopped)
            return;
        _stopped = true;
        if (_client)
            _client->close();
        // Deferred because stop() can run inside a reader callback, with methods of this object
        // still on the stack; deleting at once would leave them using freed memory.
        deleteLater();
    }

private:
    void finish()
    {
        // Stopping comes first because close() runs the listener's end handler synchronously, and
        // by then this run should already be shut down.
        stop();
        _sink.close();
    }

    void emitEvent(const StreamEvent &event) { _sink.add(event); }
    // A listener may cancel from inside an event handler, so code that emits and then goes on has
    // to ask this again.
    [[nodiscard]] bool live() const { return !_stopped && _sink.isActive(); }

    // The failure's text in the form this package reports ("<Type>: <message>").
    static QString failureText(const StreamError &error)
    {
        // Some codes come without a transport description; their fixed text stands in, so the
        // message is not blank after its prefix.
        const auto detail = error.detail.isEmpty() ? error.text() : error.detail;
        switch (error.code) {
        case StreamError::Code::CutOff:
        case StreamError::Code::Socket:
            return u"SocketException: "_s + detail;
        case StreamError::Code::Protocol:
            return u"HttpException: "_s + detail;
        case StreamError::Code::Client:
        case StreamError::Code::Refused:
            return u"ClientException: "_s + detail;
        case StreamError::Code::Silence:
            return u"TimeoutException: "_s + ChatSSEClient::kSilenceMessage;
        case StreamError::Code::InvalidUtf8:
            return u"FormatException: Invalid UTF-8 byte sequence in the stream"_s;
        case StreamError::Code::LineTooLong:
            return u"FormatException: "_s + ChatSSEClient::kLineTooLongMessage;
        }
        return u"ClientException: "_s + detail;
    }

    void fail(const StreamError &error)
    {
        if (!live())
            return;
        if (error.code == StreamError::Code::Silence)
            qCWarning(lcPackageSse).noquote()
                << u"ChatSSEClient: no data for %1 s, giving up"_s.arg(ChatSSEClient::kSilenceLimitMs / 1000);
        // A status of 503 is reported as "HTTP 503" with the fixed connection message; other
        // failures carry their text twice, the first time prefixed with "Stream error: ".
        if (error.code == StreamError::Code::Refused) {
            emitEvent(StreamEvent::error(u"HTTP %1"_s.arg(error.status), ChatSSEClient::kConnectFailure));
        } else {
            const auto text = failureText(error);
            emitEvent(StreamEvent::error(u"Stream error: "_s + text, text));
        }
        finish();
    }

    // The body ended: what came so far is the answer.
    void ended()
    {
        if (!live())
            return;
        // A body that ended without any text gives only the stream's end, with no done event.
        if (!_response.isEmpty() || !_thinking.isEmpty())
            emitEvent(finalDone());
        finish();
    }

    void handleLine(const QString &line)
    {
        // Blank lines and other fields are skipped, so each data line counts as a payload of its
        // own and lines are not joined into larger events.
        if (line.isEmpty() || !line.startsWith(u"data:"_s))
            return;
        // Skips the five characters of "data:" and trims the rest: "data: Hi" with a trailing CR
        // becomes "Hi".
        const QString payload = line.sliced(5).trimmed();

        // Unlike the end of the body, an explicit marker sends the done event even when no text
        // has accumulated.
        if (payload == u"[DONE]"_s || payload.toLower().contains(u"stream complete"_s)) {
            emitEvent(finalDone());
            finish();
            return;
        }

        QJsonParseError parseError{};
        const auto document = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
        // A payload such as Hi is no JSON object and goes on as plain text. An object that
        // handleObject() turns down goes there too, but is dropped because it starts with a brace.
        if (parseError.error == QJsonParseError::NoError && document.isObject() && handleObject(document.object()))
            return;
        handlePlainText(payload);
    }

    // False when a value has the wrong type and the payload falls back to plain text.
    bool handleObject(const QJsonObject &object)
    {
        // One object may hold a token, a phase and a complete answer; they are handled in that
        // order, and events already sent stay sent if a later field has the wrong type.
        if (object.contains(u"token"_s)) {
            const auto value = object.value(u"token"_s);
            if (!value.isString())
                return false;
            QString token = value.toString();
            // The tag is cut out and the rest of the token counts as thinking: "<thinking>Let me"
            // emits "Let me", and the following tokens are thinking until the closing tag.
            if (token.contains(kThinkingOpen)) {
                token.remove(kThinkingOpen);
                appendThinking(token);
                _insideThinking = true;
                return true;
            }
            // Text in the closing token still belongs to the thinking; the response begins with
            // the next token.
            if (token.contains(kThinkingClose)) {
                token.remove(kThinkingClose);
                appendThinking(token);
                _insideThinking = false;
                return true;
            }
            if (_insideThinking)
                appendThinking(token);
            else
                appendResponse(token);
            // The listener cancelled during the event. True marks the payload as handled, so it is
            // not tried again as plain text.
            if (!live())
                return true;
        }
        if (object.contains(u"phase"_s)) {
            const auto value = object.value(u"phase"_s);
            if (!value.isString())
                return false;
            const auto descriptionValue = object.value(u"description"_s);
            // An absent or null description both mean none, while any other type that is not a
            // string rejects the object.
            std::optional<QString> description;
            if (descriptionValue.isString())
                description = descriptionValue.toString();
            else if (!descriptionValue.isUndefined() && !descriptionValue.isNull())
                return false;
            emitEvent(StreamEvent::phase(AgentPhase{value.toString(), Clock::instance().now(), description}));
            if (!live())
                return true;
        }
        // The complete answer replaces the accumulated response in the done event, but the
        // thinking still comes from the tokens so far. It ends the stream without waiting for an
        // end marker.
        if (object.contains(u"assistant_response"_s)) {
            const auto value = object.value(u"assistant_response"_s);
            if (!value.isString())
                return false;
            const auto idValue = object.value(u"assistant_message_id"_s);
            std::optional<QString> messageId;
            if (idValue.isString())
                messageId = idValue.toString();
            else if (!idValue.isUndefined() && !idValue.isNull())
                return false;
            const auto text = value.toString();
            emitEvent(StreamEvent::done(text, text, thinkingOrNothing(), messageId));
            finish();
        }
        return true;
    }

    void handlePlainText(const QString &payload)
    {
        // Anything that starts like JSON is dropped, so a broken fragment such as {"token": does
        // not show up in the answer.
        if (payload.isEmpty() || payload.startsWith(u'[') || payload.startsWith(u'{'))
            return;
        if (_insideThinking)
            appendThinking(payload);
        else
            appendResponse(payload);
    }

    void appendThinking(const QString &text)
    {
        // A token holding only a tag is empty once the tag is removed and needs no event.
        if (text.isEmpty())
            return;
        _thinking += text;
        emitEvent(StreamEvent::thinking(text));
    }
    void appendResponse(const QString &text)
    {
        _response += text;
        emitEvent(StreamEvent::token(text, StreamTokenType::Response));
    }

    [[nodiscard]] std::optional<QString> thinkingOrNothing() const
    {
        return _thinking.isEmpty() ? std::nullopt : std::optional<QString>(_thinking);
    }
    [[nodiscard]] StreamEvent finalDone() const
    {
        // The full text puts the response before the thinking: "Hi" and "hm" give "Hihm", with
        // "Hi" and "hm" alongside. The message id stays unset, since only a complete answer brings
        // one.
        return StreamEvent::done(_response + _thinking, _response, thinkingOrNothing(), std::nullopt);
    }

    Sink _sink;
    QUrl _url;
    QString _token;
    QByteArray _body;
    SSEClientWithBody *_client = nullptr;
    QString _response;
    QString _thinking;
    bool _insideThinking = false;
    bool _stopped = false;
};

} // namespace

ChatSSEClient::ChatSSEClient(QString baseUrl, QString token)
    : _baseUrl(std::move(baseUrl))
    , _token(std::move(token))
{
}

core::EventStream<StreamEvent> ChatSSEClient::stream(JsonMembers body, QString endpoint) const
{
    const QUrl url(_baseUrl + endpoint);
    const QString token = _token;
    // Encoded up front and captured by value, so the stream depends neither on this client nor on
    // the body list.
    const QByteArray encoded = orderedJsonObject(body);
    using Stream = core::EventStream<StreamEvent>;
    return Stream([url, token, encoded](Stream::Sink sink) -> std::function<void()> {
        // The run has no owner and deletes itself; the QPointer turns null then, which makes a
        // late stop harmless.
        QPointer<StreamRun> run = new StreamRun(sink, url, token, encoded);
        run->start();
        return [run] {
            if (run)
                run->stop();
        };
    });
}

} // namespace tovana::chatpackage
