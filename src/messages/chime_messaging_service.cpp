#include "chime_messaging_service.h"

#include "dm_service.h"
#include "sigv4_signer.h"

#include "foundation/env_config.h"
#include "foundation/field_limits.h"
#include "foundation/json_read.h"
#include "foundation/log_redaction.h"
#include "foundation/ordered_json.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QWebSocket>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMessagingSocket, "tovana.messages.socket")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const QString kEventTypeHeader = u"x-amz-chime-event-type"_s;
const QString kChannelArnHeader = u"x-amz-chime-channel-arn"_s;

void logSocket(const QString &line)
{
    qCInfo(lcMessagingSocket).noquote() << u"DM_WS: "_s + line;
}

// A payload member that must be text when present; false when it is not.
bool payloadText(const QJsonObject &payload, const QString &key, QString *out)
{
    const auto value = payload.value(key);
    if (value.isUndefined() || value.isNull()) {
        out->clear();
        return true;
    }
    if (!value.isString())
        return false;
    *out = value.toString();
    return true;
}

bool isLoopbackHost(const QString &host)
{
    if (host == u"localhost"_s)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

void MessagingSocketOpening::settle(const QString &error)
{
    if (_done)
        return;
    _done = true;
    _error = error;
    Q_EMIT settled(error);
}

ChimeMessagingService::ChimeMessagingService(Clock &clock, DMService &dm, QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _dm(dm)
    , _reconnectTimer(clock.createTimer(this))
{
    _reconnectTimer->setSingleShot(true);
    QObject::connect(_reconnectTimer, &ClockTimer::timeout, this, [this] {
        logSocket(u"Reconnecting (attempt %1)"_s.arg(_attempts));
        detach(connect(_token), lcMessagingSocket());
    });
}

ChimeMessagingService::~ChimeMessagingService()
{
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
}

bool ChimeMessagingService::reconnectPending() const
{
    return _reconnectTimer->isActive();
}

QCoro::Task<bool> ChimeMessagingService::connect(QString token)
{
    _token = token;
    if (_connected && _socket)
        co_return true;
    if (_connecting) {
        // Another call is fetching credentials or opening: share its result.
        const bool connected = co_await qCoro(this, &ChimeMessagingService::attemptFinished);
        co_return connected;
    }
    _connecting = true;
    auto attempt = _attempt();
    const bool connected = co_await std::move(attempt);
    _connecting = false;
    Q_EMIT attemptFinished(connected);
    co_return connected;
}

QCoro::Task<bool> ChimeMessagingService::_attempt()
{
    const auto generation = _generation;
    auto fetching = _dm.getWebSocketCredentials(_token);
    const auto reply = co_await std::move(fetching);
    if (generation != _generation)
        co_return false;
    if (!reply.isSuccess() || !reply.data()) {
        _publishError(reply.errorMessage().value_or(u"Failed to get credentials"_s));
        co_return false;
    }
    // Only this attempt holds the credentials; they go when it ends.
    auto credentials = *reply.data();
    _userArn = credentials.userArn;
    if (!credentials.isComplete() || credentials.isExpired()) {
        _publishError(u"WebSocket credentials missing or expired"_s);
        co_return false;
    }
    std::optional<QUrl> url;
    try {
        const SigV4Signer signer(*credentials.accessKeyId, *credentials.secretAccessKey, credentials.sessionToken,
                                 _clock);
        const auto presigned = signer.signWebSocketUrl(credentials.endpoint, credentials.userArn);
        url = openableUrl(presigned, credentials.endpoint, EnvConfig::isDeveloperBuild());
        if (!url)
            throw std::invalid_argument("this build opens only wss, or ws to a loopback host in a developer build");
    } catch (const std::exception &e) {
        _publishError(u"Connection error: "_s + LogRedaction::text(QString::fromUtf8(e.what())));
        _scheduleReconnect();
        co_return false;
    }
    credentials = {};
    auto opening = _open(*url);
    co_return co_await std::move(opening);
}

QCoro::Task<bool> ChimeMessagingService::_open(QUrl url)
{
    const auto generation = _generation;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // No event of the service comes near this (a message's content is
    // bounded); a bigger one closes the socket before it is held whole.
    socket->setMaxAllowedIncomingMessageSize(quint64(FieldLimits::kSocketMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(FieldLimits::kSocketMessageBytes));
    auto *opening = new MessagingSocketOpening(socket);
    QObject::connect(socket, &QWebSocket::connected, opening, [opening] { opening->settle({}); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), opening,
                     [opening, socket] { opening->settle(socket->errorString()); });
    QObject::connect(socket, &QWebSocket::disconnected, opening, [opening, socket] {
        // A refused connection may close before it reports its error.
        opening->settle(socket->error() != QAbstractSocket::UnknownSocketError ? socket->errorString()
                                                                               : u"the socket closed while opening"_s);
    });
    auto *limit = _clock.singleShot(kOpenTimeoutMs, opening, [opening] { opening->settle(u"timed out"_s); });
    logSocket(u"Opening the socket to %1"_s.arg(url.host()));
    socket->open(url);
    url.clear();
    if (!opening->isDone())
        co_await qCoro(opening, &MessagingSocketOpening::settled);
    limit->stop();
    const auto error = opening->error();
    opening->deleteLater();
    if (generation != _generation || !error.isEmpty()) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        if (generation != _generation)
            co_return false;
        _publishError(u"WebSocket connection failed: "_s + LogRedaction::text(error));
        _scheduleReconnect();
        co_return false;
    }

    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
        _socket->deleteLater();
    }
    _socket = socket;
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &ChimeMessagingService::_handleFrame);
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [](const QByteArray &) { logSocket(u"Dropped a binary frame"_s); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket] { _handleSocketError(socket); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { _handleSocketClosed(socket); });
    _attempts = 0;
    _setConnected(true);
    logSocket(u"Connected"_s);
    Q_EMIT changed();
    co_return true;
}

std::optional<QUrl> ChimeMessagingService::openableUrl(const QByteArray &presigned, const QString &endpoint,
                                                       bool developerBuild)
{
    auto url = QUrl::fromEncoded(presigned, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme() == u"wss"_s)
        return url;
    if (url.scheme() != u"ws"_s || !developerBuild || !isLoopbackHost(url.host()))
        return std::nullopt;
    const bool hasScheme = endpoint.contains(u"://"_s);
    const QUrl named(hasScheme ? endpoint : u"http://"_s + endpoint);
    if (named.port() > 0)
        url.setPort(named.port());
    return url;
}

QString ChimeMessagingService::idFromArn(const QString &arn, const QString &marker)
{
    const auto segments = arn.split(u'/');
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        if (segments[i] == marker)
            return segments[i + 1];
    }
    return segments.last();
}

void ChimeMessagingService::sendTypingIndicator(const QString &channelId)
{
    if (!_connected || !_socket || _userArn.isEmpty())
        return;
    _send(orderedJsonObject({{u"type"_s, u"TYPING"_s}, {u"channel_id"_s, channelId}, {u"user_arn"_s, _userArn}}));
}

void ChimeMessagingService::disconnect()
{
    ++_generation;
    _reconnectTimer->stop();
    if (_socket) {
        _socket->disconnect(this);
        _socket->close(QWebSocketProtocol::CloseCodeNormal);
        _socket->deleteLater();
        _socket = nullptr;
    }
    _userArn.clear();
    _token.clear();
    _connected = false;
    logSocket(u"Disconnected"_s);
    Q_EMIT connectionChanged(false);
    Q_EMIT changed();
}

void ChimeMessagingService::_scheduleReconnect()
{
    if (_token.isEmpty()) {
        logSocket(u"No token; not reconnecting"_s);
        return;
    }
    if (_attempts >= kMaxReconnectAttempts) {
        _publishError(u"Max reconnect attempts reached"_s);
        return;
    }
    _reconnectTimer->stop();
    const qint64 delayMs = std::clamp<qint64>(qint64(1) << _attempts, 1, kMaxReconnectDelayMs / 1000) * 1000;
    ++_attempts;
    logSocket(u"Reconnecting in %1 s"_s.arg(delayMs / 1000));
    _reconnectTimer->start(delayMs);
}

void ChimeMessagingService::_send(const QByteArray &frame)
{
    if (_socket)
        _socket->sendTextMessage(QString::fromUtf8(frame));
}

void ChimeMessagingService::_handleFrame(const QString &frame)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(frame.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        logSocket(u"Dropped a frame that is not a JSON object"_s);
        return;
    }
    const auto json = document.object();
    if (json.contains(u"Headers"_s)) {
        if (!json.value(u"Headers"_s).isObject()) {
            logSocket(u"Dropped an event whose headers are not an object"_s);
            return;
        }
        _handleEvent(json.value(u"Headers"_s).toObject(), json.value(u"Payload"_s));
        return;
    }
    const auto type = json.value(u"type"_s);
    if (!type.isString()) {
        logSocket(u"Dropped a frame of an unrecognised format"_s);
        return;
    }
    if (type.toString() == u"CALL_EVENT"_s) {
        _handleCallEvent(json);
        return;
    }
    if (type.toString() == u"PING"_s) {
        if (_connected && _socket) {
            _send(R"({"type":"PONG"})");
            logSocket(u"PING answered"_s);
        }
        return;
    }
    logSocket(u"Ignored a frame of type "_s + type.toString().left(40));
}

void ChimeMessagingService::_handleCallEvent(const QJsonObject &frame)
{
    const auto kind = frame.value(u"event"_s);
    const auto call = frame.value(u"call"_s);
    if (!kind.isString() || kind.toString().isEmpty() || !call.isObject()) {
        logSocket(u"Dropped a call event of an unrecognised format"_s);
        return;
    }
    QVariantMap fields;
    for (const auto &key : {u"call_id"_s, u"caller_id"_s, u"caller_name"_s, u"caller_avatar"_s, u"call_type"_s}) {
        const auto value = call.toObject().value(key);
        fields.insert(key, value.isString() ? value.toString() : QString());
    }
    // The kind and the call id only: the rest names a person.
    logSocket(
        u"Call event %1 for call %2"_s.arg(kind.toString().left(40), fields.value(u"call_id"_s).toString().left(80)));
    Q_EMIT callEventReceived(kind.toString(), fields);
}

void ChimeMessagingService::_handleEvent(const QJsonObject &headers, const QJsonValue &payload)
{
    const auto type = headers.value(kEventTypeHeader).toString();
    if (type == u"CREATE_CHANNEL_MESSAGE"_s || type == u"CreateChannelMessage"_s)
        _handleMessageEvent(headers, payload, false);
    else if (type == u"UPDATE_CHANNEL_MESSAGE"_s || type == u"UpdateChannelMessage"_s)
        _handleMessageEvent(headers, payload, true);
    else
        logSocket(u"Event "_s + (type.isEmpty() ? u"(none)"_s : type.left(60)));
}

void ChimeMessagingService::_handleMessageEvent(const QJsonObject &headers, const QJsonValue &payloadValue, bool update)
{
    QJsonObject payload;
    if (payloadValue.isObject()) {
        payload = payloadValue.toObject();
    } else if (payloadValue.isString()) {
        const auto document = QJsonDocument::fromJson(payloadValue.toString().toUtf8());
        if (!document.isObject()) {
            logSocket(u"Dropped an event whose payload is not an object"_s);
            return;
        }
        payload = document.object();
    } else {
        logSocket(u"Dropped an event without a payload"_s);
        return;
    }

    QString channelArn, senderArn, messageId, content, created;
    const auto sender = payload.value(u"Sender"_s);
    const bool senderOk = sender.isUndefined() || sender.isNull()
                          || (sender.isObject() && payloadText(sender.toObject(), u"Arn"_s, &senderArn));
    if (!payloadText(payload, u"ChannelArn"_s, &channelArn) || !senderOk
        || !payloadText(payload, u"MessageId"_s, &messageId) || !payloadText(payload, u"Content"_s, &content)
        || !payloadText(payload, u"CreatedTimestamp"_s, &created)) {
        logSocket(u"Dropped an event with a member of the wrong type"_s);
        return;
    }
    if (channelArn.isEmpty())
        channelArn = headers.value(kChannelArnHeader).toString();

    // The sender is who the service says sent it, never what the content claims.
    if (!update && !_userArn.isEmpty() && senderArn == _userArn)
        return; // own messages arrive through the post's answer

    DMMessage message;
    message.messageId = messageId;
    message.channelId = idFromArn(channelArn, u"channel"_s);
    message.senderId = idFromArn(senderArn, u"user"_s);
    message.content = content;
    const auto createdAt = JsonRead::isoDateTime(created, JsonRead::FinerThanMs::Cut);
    message.createdAt = createdAt.isValid() ? createdAt : _clock.now();
    message.status = DMMessageStatus::sent;
    if (update) {
        const auto edited = payload.value(u"LastEditedTimestamp"_s);
        if (edited.isUndefined() || edited.isNull()) {
            message.editedAt = _clock.now();
        } else {
            const auto time = JsonRead::isoDateTime(edited.toString(), JsonRead::FinerThanMs::Cut);
            if (time.isValid()) {
                message.editedAt = time;
                message.editedAtText = edited.toString();
            }
        }
    }
    logSocket(
        u"%1 message %2 in channel %3"_s.arg(update ? u"Edited"_s : u"New"_s, message.messageId, message.channelId));
    if (LogRedaction::bodiesLogged())
        logSocket(u"Content: "_s + LogRedaction::json(QJsonObject{{u"content"_s, content}}));
    if (update)
        Q_EMIT messageUpdated(message);
    else
        Q_EMIT messageReceived(message);
    Q_EMIT changed();
}

void ChimeMessagingService::_handleSocketError(QWebSocket *socket)
{
    if (socket != _socket)
        return;
    _publishError(u"WebSocket error: "_s + LogRedaction::text(socket->errorString()));
    _setConnected(false);
    Q_EMIT changed();
    _scheduleReconnect();
}

void ChimeMessagingService::_handleSocketClosed(QWebSocket *socket)
{
    if (socket != _socket)
        return;
    logSocket(u"Closed (%1)"_s.arg(int(socket->closeCode())));
    _setConnected(false);
    Q_EMIT changed();
    _scheduleReconnect();
}

void ChimeMessagingService::_publishError(const QString &text)
{
    logSocket(text);
    Q_EMIT errorOccurred(text);
}

void ChimeMessagingService::_setConnected(bool connected)
{
    _connected = connected;
    Q_EMIT connectionChanged(connected);
}

} // namespace tovana
