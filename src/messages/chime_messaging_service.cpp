/*
 * Keeps a signed WebSocket to the messaging service open and turns its frames into signals for
 * messages, edits, calls and reactions. connect() runs one attempt at a time: _attempt() fetches
 * credentials and signs the address, then _open() waits for the socket and installs the handlers.
 * A dropped socket or a retryable failure starts a timer that calls connect() again with the kept
 * token. disconnect() raises _generation; the attempt, opening and outage coroutines compare their
 * copy after a wait and give up if it changed. They also hold a QPointer, as the service may be
 * destroyed meanwhile.
 */
#include "chime_messaging_service.h"

#include "dm_service.h"
#include "sigv4_signer.h"

#include "foundation/base_api_service.h"
#include "foundation/check_connectivity.h"
#include "foundation/env_config.h"
#include "foundation/field_limits.h"
#include "foundation/json_read.h"
#include "foundation/log_redaction.h"
#include "foundation/ordered_json.h"
#include "foundation/signed_in_request.h"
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
    // Absent and null both count as empty text, so callers test isEmpty() and not presence. On a
    // wrong type *out keeps its former value.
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
    // QHostAddress parses literal addresses and resolves no names, so a host name gives a null
    // address and is turned down. That is why localhost has its own test above.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

void MessagingSocketOpening::settle(const QString &error)
{
    // Connecting, an error, a close and the timeout all report here, and the first one wins. A
    // close that follows a timeout can't replace "timed out", and an empty error means the socket
    // opened.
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
        // Reads _token when the timer fires, so a token that arrived during the delay is the one
        // used.
        detach(connect(_token), lcMessagingSocket());
    });
}

ChimeMessagingService::~ChimeMessagingService()
{
    if (_socket) {
        // Detached first, because abort() can emit signals whose handlers would run on an object
        // being destroyed.
        _socket->disconnect(this);
        _socket->abort();
    }
}

bool ChimeMessagingService::reconnectPending() const
{
    return _reconnectTimer->isActive();
}

QCoro::Task<bool> ChimeMessagingService::connectSignedIn()
{
    QPointer self(this);
    const auto token = co_await signedInToken(TokenProvider::instance());
    if (!self || !token)
        co_return false;
    co_return co_await connect(*token);
}

QCoro::Task<bool> ChimeMessagingService::connect(QString token)
{
    // A refused token stays remembered until disconnect() forgets it. Until then it gets false
    // without a request, while a different token goes through.
    if (!_refusedToken.isEmpty() && token == _refusedToken) {
        logSocket(u"The backend refused this token; waiting for the next sign-in"_s);
        co_return false;
    }
    // Stored before the early returns, so a token handed over while connected or connecting is the
    // one a later reconnect uses.
    _token = token;
    if (_connected && _socket)
        co_return true;
    QPointer self(this);
    if (_connecting) {
        // Another call is fetching credentials or opening: share its result.
        const bool connected = co_await qCoro(this, &ChimeMessagingService::attemptFinished);
        co_return self &&connected;
    }
    _connecting = true;
    auto attempt = _attempt();
    const bool connected = co_await std::move(attempt);
    // The service may have gone with its owner (a signed-out root, a test's
    // fixture) while the backend was answering.
    if (!self)
        co_return false;
    // Cleared before the signal, so a slot that calls connect() again starts a new attempt and
    // doesn't wait for a signal already sent.
    _connecting = false;
    Q_EMIT attemptFinished(connected);
    co_return connected;
}

QCoro::Task<bool> ChimeMessagingService::_attempt()
{
    QPointer self(this);
    const auto generation = _generation;
    auto fetching = _dm.getWebSocketCredentials(_token);
    const auto reply = co_await std::move(fetching);
    // self comes first because _generation can't be read once the service is gone. A changed
    // generation means disconnect() ran, so nothing is published and no retry is planned.
    if (!self || generation != _generation)
        co_return false;
    if (!reply.isSuccess() || !reply.data()) {
        _publishError(reply.errorMessage().value_or(u"Failed to get credentials"_s));
        // A token the backend refuses (the session ended there) or one that
        // expired asks again only with the next one; anything else (no
        // network, the service down or failing) is worth another try.
        if (reply.failureKind() == ApiError::Kind::Unauthorized && !reply.offline()) {
            logSocket(u"The backend refused the token; not reconnecting until the next sign-in"_s);
            _refusedToken = _token;
            // Without a token, _scheduleReconnect() declines to start the timer and an outage
            // check still under way reports nothing.
            _token.clear();
            _reconnectTimer->stop();
        } else if (!BaseApiService::isTokenExpired(_token)) {
            _scheduleReconnect();
        }
        co_return false;
    }
    // Only this attempt holds the credentials; they go when it ends.
    auto credentials = *reply.data();
    // Kept beyond the credentials: it marks own messages in incoming events and fills the typing
    // frames.
    _userArn = credentials.userArn;
    // Ends the attempt without planning a retry, unlike the signing and opening failures further
    // on.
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
        // The text is both logged and emitted by _publishError(), so it is redacted before it gets
        // there.
        _publishError(u"Connection error: "_s + LogRedaction::text(QString::fromUtf8(e.what())));
        _scheduleReconnect();
        co_return false;
    }
    // Emptied before the wait for the socket, which can last as long as kOpenTimeoutMs.
    credentials = {};
    auto opening = _open(*url);
    const bool opened = co_await std::move(opening);
    co_return self &&opened;
}

QCoro::Task<bool> ChimeMessagingService::_open(QUrl url)
{
    const auto generation = _generation;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // No event of the service comes near this (a message's content is
    // bounded); a bigger one closes the socket before it is held whole.
    socket->setMaxAllowedIncomingMessageSize(quint64(FieldLimits::kSocketMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(FieldLimits::kSocketMessageBytes));
    // A child of the socket, which is a child of the service: if either goes during the wait, this
    // goes too and guard turns null.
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
    QPointer self(this);
    QPointer guard(opening);
    // open() may already have settled it. Waiting for a signal that has been sent would leave the
    // coroutine suspended.
    if (!opening->isDone())
        co_await qCoro(opening, &MessagingSocketOpening::settled);
    if (!self || !guard)
        co_return false;
    limit->stop();
    const auto error = opening->error();
    opening->deleteLater();
    // The new socket isn't in _socket yet, so a disconnect() during the wait couldn't close it; it
    // has to be disposed of here. That case ends quietly, while a real opening error is published
    // and retried.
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
        // A dropped socket stays in _socket until its successor is open. While it is there the
        // identity check in _handleSocketClosed() would accept its closing, so the handlers are
        // removed before abort() to avoid another reconnect.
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
    // Only a socket that really opened resets the count, so repeated opening failures keep
    // lengthening the delay.
    _attempts = 0;
    // Read before the outage is cleared. The new state is in place before reconnected() goes out,
    // so its listeners find the service connected.
    const bool wasDown = _outage != Outage::none;
    _setOutage(Outage::none);
    _setConnected(true);
    logSocket(u"Connected"_s);
    Q_EMIT changed();
    if (wasDown)
        Q_EMIT reconnected();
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
    // Plain ws needs both a developer build and a loopback host; wss has passed above whatever the
    // build or host.
    if (url.scheme() != u"ws"_s || !developerBuild || !isLoopbackHost(url.host()))
        return std::nullopt;
    const bool hasScheme = endpoint.contains(u"://"_s);
    const QUrl named(hasScheme ? endpoint : u"http://"_s + endpoint);
    // port() is -1 when the endpoint names none, and the address then stays as it was signed.
    if (named.port() > 0)
        url.setPort(named.port());
    return url;
}

QString ChimeMessagingService::idFromArn(const QString &arn, const QString &marker)
{
    // With the marker "user", "app/a1/user/u7" gives "u7". Without the marker the last segment is
    // returned, so "u7" alone gives "u7". Splitting an empty text still yields one empty segment,
    // so last() is valid and the id is empty.
    const auto segments = arn.split(u'/');
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        if (segments[i] == marker)
            return segments[i + 1];
    }
    return segments.last();
}

bool ChimeMessagingService::sendTypingIndicator(const QString &channelId)
{
    // True means that the frame was handed to the socket, not that it was delivered.
    if (!_connected || !_socket || _userArn.isEmpty())
        return false;
    _send(orderedJsonObject({{u"type"_s, u"TYPING"_s}, {u"channel_id"_s, channelId}, {u"user_arn"_s, _userArn}}));
    return true;
}

void ChimeMessagingService::disconnect()
{
    ++_generation;
    _reconnectTimer->stop();
    if (_socket) {
        // Detached before closing, so a deliberate close isn't taken for a drop that plans a
        // reconnect.
        _socket->disconnect(this);
        _socket->close(QWebSocketProtocol::CloseCodeNormal);
        _socket->deleteLater();
        _socket = nullptr;
    }
    _userArn.clear();
    _token.clear();
    // Forgotten here so that the same token may be tried again after a fresh sign-in.
    _refusedToken.clear();
    _connected = false;
    _setOutage(Outage::none);
    logSocket(u"Disconnected"_s);
    // Sent after the fields are cleared, so a slot that reads the service sees it fully
    // disconnected.
    Q_EMIT connectionChanged(false);
    Q_EMIT changed();
}

void ChimeMessagingService::_scheduleReconnect()
{
    if (_token.isEmpty()) {
        logSocket(u"No token; not reconnecting"_s);
        return;
    }
    // An error and the close after it can both lead here; the later call replaces the delay
    // already running.
    _reconnectTimer->stop();
    // Uses the count before it is raised, so the first retry after a successful opening gets the
    // shortest step.
    const qint64 delayMs = reconnectDelayMs(_attempts, _random.generateDouble());
    // The count only picks the step; past the cap it need not grow.
    _attempts = std::min(_attempts + 1, 30);
    logSocket(u"Reconnecting in %1 ms"_s.arg(delayMs));
    _reconnectTimer->start(delayMs);
    _markDown();
}

qint64 ChimeMessagingService::reconnectDelayMs(int attempt, double draw)
{
    qint64 step = kFirstReconnectDelayMs;
    // Doubling stops once the cap is reached, so a high attempt number can't overflow the step.
    for (int i = 0; i < attempt && step < kMaxReconnectDelayMs; ++i)
        step *= 2;
    step = std::min(step, kMaxReconnectDelayMs);
    const double unit = std::clamp(draw, 0.0, 1.0);
    // The wait falls between half the step and the whole step, so clients that dropped together
    // don't return together. With a first delay of 1000 and a cap of 30000, attempt 3 has a step
    // of 8000, and a draw of 0.5 gives 4000 + 2000 = 6000.
    return std::min(step, step / 2 + qint64(unit * double(step / 2)));
}

QDateTime ChimeMessagingService::clampedToNow(const QDateTime &time, const QDateTime &now)
{
    // An unreadable time and one in the future both become now, so a clock running ahead can't
    // date a message later than its arrival.
    return time.isValid() && time <= now ? time : now;
}

void ChimeMessagingService::_markDown()
{
    detach(_noteOutageSide(_generation), lcMessagingSocket());
}

QCoro::Task<> ChimeMessagingService::_noteOutageSide(quint64 generation)
{
    QPointer self(this);
    auto asking = CheckConnectivity::isNetworkConnected();
    const bool online = co_await std::move(asking);
    // While the network was being checked the socket may have reopened or the token been dropped;
    // an outage reported then would be out of date.
    if (!self || generation != _generation || _connected || _token.isEmpty())
        co_return;
    _setOutage(online ? Outage::service : Outage::device);
}

void ChimeMessagingService::_setOutage(Outage outage)
{
    if (_outage == outage)
        return;
    _outage = outage;
    Q_EMIT outageChanged();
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
    // Two shapes arrive: an envelope with Headers, and a flat object named by its type. Headers is
    // tested first, so a frame with both is read as an envelope.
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
    if (type.toString() == u"REACTIONS_CHANGED"_s) {
        const auto channelId = json.value(u"channel_id"_s);
        const auto messageId = json.value(u"message_id"_s);
        if (!channelId.isString() || !messageId.isString()) {
            logSocket(u"Dropped a reactions frame of an unrecognised format"_s);
            return;
        }
        // Unlike the two ids, user_id is optional: an absent one or one that isn't text is passed
        // on as empty.
        Q_EMIT reactionsChanged(channelId.toString(), messageId.toString(), json.value(u"user_id"_s).toString());
        return;
    }
    if (type.toString() == u"PING"_s) {
        if (_connected && _socket) {
            _send(R"({"type":"PONG"})");
            logSocket(u"PING answered"_s);
        }
        return;
    }
    const auto ignored = type.toString().left(40);
    // At most 16 names of up to 40 characters are remembered, which bounds both the set and the
    // log. Once it is full, further unknown types are dropped without a line.
    if (_ignoredTypesLogged.size() < 16 && !_ignoredTypesLogged.contains(ignored)) {
        _ignoredTypesLogged.insert(ignored);
        logSocket(u"Ignored a frame of type %1 (logged once)"_s.arg(ignored));
    }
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
    // All five keys are inserted, with an empty text for a missing or non-text value, so a
    // listener can read them without checking for presence.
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
    // Both spellings of a type are accepted, and the last argument tells an edit from a new
    // message.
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
        // The payload may also be JSON packed into a string, which is parsed a second time here.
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
    // A missing sender is allowed and leaves senderArn empty. Such a message isn't taken for an
    // own one and goes out with an empty sender id.
    const bool senderOk = sender.isUndefined() || sender.isNull()
                          || (sender.isObject() && payloadText(sender.toObject(), u"Arn"_s, &senderArn));
    // One member of the wrong type drops the whole event, so listeners don't get a half-filled
    // message.
    if (!payloadText(payload, u"ChannelArn"_s, &channelArn) || !senderOk
        || !payloadText(payload, u"MessageId"_s, &messageId) || !payloadText(payload, u"Content"_s, &content)
        || !payloadText(payload, u"CreatedTimestamp"_s, &created)) {
        logSocket(u"Dropped an event with a member of the wrong type"_s);
        return;
    }
    // The payload's channel takes precedence; the header is used only when the payload names none.
    if (channelArn.isEmpty())
        channelArn = headers.value(kChannelArnHeader).toString();

    // The sender is who the service says sent it, never what the content claims.
    if (!update && !_userArn.isEmpty() && senderArn == _userArn)
        return; // own messages arrive through the post's answer

    // Edits of own messages do get this far, since only new ones are skipped above.
    DMMessage message;
    message.messageId = messageId;
    message.channelId = idFromArn(channelArn, u"channel"_s);
    message.senderId = idFromArn(senderArn, u"user"_s);
    message.content = content;
    // Read once, so the creation and edit times are clamped against the same moment.
    const auto now = _clock.now();
    message.createdAt = clampedToNow(JsonRead::isoDateTime(created, JsonRead::FinerThanMs::Cut), now);
    message.status = DMMessageStatus::sent;
    if (update) {
        const auto edited = payload.value(u"LastEditedTimestamp"_s);
        // An edit without a time counts as made now. One whose time can't be read leaves editedAt
        // unset.
        if (edited.isUndefined() || edited.isNull()) {
            message.editedAt = now;
        } else {
            const auto time = JsonRead::isoDateTime(edited.toString(), JsonRead::FinerThanMs::Cut);
            if (time.isValid()) {
                // Only the parsed time is clamped. For a time in the future, editedAt and
                // editedAtText therefore differ.
                message.editedAt = clampedToNow(time, now);
                // The text goes back with the next edit exactly as received.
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
    // A socket that has been replaced no longer affects the state.
    if (socket != _socket)
        return;
    _publishError(u"WebSocket error: "_s + LogRedaction::text(socket->errorString()));
    // _socket is left set after a failure, which is why senders test _connected as well as the
    // pointer.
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
    // Emitted even when the value is unchanged, unlike outageChanged(): an error followed by a
    // close reports false twice, so listeners must tolerate repeats.
    Q_EMIT connectionChanged(connected);
}

} // namespace tovana
