#include "chat_sse_client.h"

#include "foundation/network_failure.h"
#include "foundation/ordered_json.h"
#include "foundation/silence_timer.h"
#include "foundation/sse_line_framer.h"
#include "platform/clock.h"
#include "platform/network_manager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPackageSse, "tovana.chatpackage.sse")

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

namespace {

const auto kThinkingOpen = u"<thinking>"_s;
const auto kThinkingClose = u"</thinking>"_s;

// One streamed answer: the request, its reply and the accumulators. Lives
// from listen() until the stream ends or is cancelled, then deletes itself.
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
        _manager = createNetworkManager(RedirectRule::SameOrigin, this);
        QNetworkRequest request(_url);
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", (u"Bearer "_s + _token).toUtf8());
        request.setRawHeader("Accept", "text/event-stream");
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Accept-Language", "*");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

        _silence = new SilenceTimer(ChatSSEClient::kSilenceLimitMs, this);
        connect(_silence, &SilenceTimer::silent, this, [this] {
            qCWarning(lcPackageSse).noquote()
                << u"ChatSSEClient: no data for %1 s, giving up"_s.arg(ChatSSEClient::kSilenceLimitMs / 1000);
            fail(TimeoutException(ChatSSEClient::kSilenceMessage));
        });
        _silence->restart();

        _reply = _manager->post(request, _body);
        connect(_reply, &QNetworkReply::readyRead, this, [this] { pump(); });
        connect(_reply, &QNetworkReply::finished, this, [this] { pump(); });
    }

    // Stops without a further event (a cancelled subscription or a finished stream).
    void stop()
    {
        if (_stopped)
            return;
        _stopped = true;
        if (_silence)
            _silence->stop();
        if (_reply) {
            disconnect(_reply, nullptr, this, nullptr);
            _reply->abort();
        }
        deleteLater();
    }

private:
    void finish()
    {
        stop();
        _sink.close();
    }

    void emitEvent(const StreamEvent &event) { _sink.add(event); }
    [[nodiscard]] bool live() const { return !_stopped && _sink.isActive(); }

    void fail(const std::exception &failure)
    {
        if (!live())
            return;
        const auto text = QString::fromUtf8(failure.what());
        emitEvent(StreamEvent::error(u"Stream error: "_s + text, text));
        finish();
    }

    void pump()
    {
        if (!live() || !_reply)
            return;
        if (!_statusChecked) {
            const auto status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid()) {
                if (_reply->isFinished())
                    failTransport();
                return;
            }
            _statusChecked = true;
            if (status.toInt() != 200) {
                emitEvent(StreamEvent::error(u"HTTP %1"_s.arg(status.toInt()), ChatSSEClient::kConnectFailure));
                finish();
                return;
            }
        }

        const QByteArray bytes = _reply->readAll();
        if (!bytes.isEmpty()) {
            _silence->restart();
            const auto framed = _framer.feed(bytes);
            for (const QString &line : framed.lines) {
                handleLine(line);
                if (!live())
                    return;
            }
            switch (framed.fault) {
            case SseLineFramer::Fault::None:
                break;
            case SseLineFramer::Fault::InvalidUtf8:
                fail(FormatException(u"Invalid UTF-8 byte sequence in the stream"_s));
                return;
            case SseLineFramer::Fault::LineTooLong:
                fail(FormatException(ChatSSEClient::kLineTooLongMessage));
                return;
            }
        }

        if (!_reply->isFinished())
            return;
        const auto error = _reply->error();
        if (error != QNetworkReply::NoError) {
            failTransport();
            return;
        }
        if (const auto last = _framer.finish()) {
            handleLine(*last);
            if (!live())
                return;
        }
        if (!_response.isEmpty() || !_thinking.isEmpty())
            emitEvent(finalDone());
        finish();
    }

    void failTransport()
    {
        try {
            NetworkFailure::raiseFor(*_reply, false);
            throw ClientException(_reply->errorString());
        } catch (const std::exception &e) {
            fail(e);
        }
    }

    void handleLine(const QString &line)
    {
        if (line.isEmpty() || !line.startsWith(u"data:"_s))
            return;
        const QString payload = line.sliced(5).trimmed();

        if (payload == u"[DONE]"_s || payload.toLower().contains(u"stream complete"_s)) {
            emitEvent(finalDone());
            finish();
            return;
        }

        QJsonParseError parseError{};
        const auto document = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
        if (parseError.error == QJsonParseError::NoError && document.isObject() && handleObject(document.object()))
            return;
        handlePlainText(payload);
    }

    // False when a value has the wrong type and the payload falls back to plain text.
    bool handleObject(const QJsonObject &object)
    {
        if (object.contains(u"token"_s)) {
            const auto value = object.value(u"token"_s);
            if (!value.isString())
                return false;
            QString token = value.toString();
            if (token.contains(kThinkingOpen)) {
                token.remove(kThinkingOpen);
                appendThinking(token);
                _insideThinking = true;
                return true;
            }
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
            if (!live())
                return true;
        }
        if (object.contains(u"phase"_s)) {
            const auto value = object.value(u"phase"_s);
            if (!value.isString())
                return false;
            const auto descriptionValue = object.value(u"description"_s);
            std::optional<QString> description;
            if (descriptionValue.isString())
                description = descriptionValue.toString();
            else if (!descriptionValue.isUndefined() && !descriptionValue.isNull())
                return false;
            emitEvent(StreamEvent::phase(AgentPhase{value.toString(), Clock::instance().now(), description}));
            if (!live())
                return true;
        }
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
        if (payload.isEmpty() || payload.startsWith(u'[') || payload.startsWith(u'{'))
            return;
        if (_insideThinking)
            appendThinking(payload);
        else
            appendResponse(payload);
    }

    void appendThinking(const QString &text)
    {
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
        return StreamEvent::done(_response + _thinking, _response, thinkingOrNothing(), std::nullopt);
    }

    Sink _sink;
    QUrl _url;
    QString _token;
    QByteArray _body;
    QNetworkAccessManager *_manager = nullptr;
    QPointer<QNetworkReply> _reply;
    SilenceTimer *_silence = nullptr;
    // Lines are cut at line feeds only: a CR stays in the line, and the
    // payload is trimmed anyway.
    SseLineFramer _framer{SseLineFramer::LineBreaks::LineFeedOnly};
    QString _response;
    QString _thinking;
    bool _insideThinking = false;
    bool _statusChecked = false;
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
    const QByteArray encoded = orderedJsonObject(body);
    using Stream = core::EventStream<StreamEvent>;
    return Stream([url, token, encoded](Stream::Sink sink) -> std::function<void()> {
        QPointer<StreamRun> run = new StreamRun(sink, url, token, encoded);
        run->start();
        return [run] {
            if (run)
                run->stop();
        };
    });
}

} // namespace tovana::chatpackage
