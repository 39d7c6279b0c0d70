/*
 * Accepts WebSocket clients on loopback and decides from the address alone whether to keep each
 * one. A new connection goes through verify, which splits the query, matches it against issued
 * credentials and recomputes the signature with expectedSignature. Admitted sockets join one list
 * of person and socket, which pushes, pings, counts and the per-person bound all read. A socket's
 * disconnect handler takes its entry out again. Calling listen comes first, since it also makes
 * the ping timer that accepting a socket starts.
 */
#include "messaging_socket.h"

#include "foundation/field_limits.h"
#include "platform/clock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QTimeZone>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcStandinSocket, "tovana.standin.messaging")

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
// RFC 3986 unreserved characters pass; every other byte is %XX, upper case.
QByteArray awsEscape(const QString &text)
{
    // Each byte gives two digits, high half first: '/' is 0x2F, so it becomes "%2F". The unsigned
    // cast matters for bytes from 0x80 up, which as a signed char would give a negative index into
    // this table.
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                           || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

QByteArray hmac(const QByteArray &key, const QByteArray &data)
{
    // Qt takes the message first and the key second, the reverse of this helper's own order.
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// The raw query split into decoded pairs, in the order sent.
QList<QPair<QString, QString>> queryPairs(const QByteArray &query)
{
    QList<QPair<QString, QString>> out;
    for (const auto &part : query.split('&')) {
        if (part.isEmpty())
            continue;
        // Only the first '=' splits, so "a=b=c" gives "a" and "b=c". A part with no '=' becomes a
        // key with an empty value. Decoding comes after the splitting, so an encoded '&' or '='
        // stays inside its value.
        const auto eq = part.indexOf('=');
        const auto key = eq < 0 ? part : part.left(eq);
        const auto value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}
} // namespace

MessagingSocketServer::MessagingSocketServer(QObject *parent)
    : QObject(parent)
    , _server(new QWebSocketServer(u"tovana-standin-messaging"_s, QWebSocketServer::NonSecureMode, this))
{
    connect(_server, &QWebSocketServer::newConnection, this, &MessagingSocketServer::_accept);
}

MessagingSocketServer::~MessagingSocketServer()
{
    _server->close();
}

bool MessagingSocketServer::listen(quint16 port)
{
    if (!_server->listen(QHostAddress::LocalHost, port))
        return false;
    // The timer is made once and kept through close(), so listening again does not connect a
    // second one to pingAll. It is not started here.
    if (!_pingTimer) {
        _pingTimer = Clock::instance().createTimer(this);
        _pingTimer->setSingleShot(false);
        connect(_pingTimer, &ClockTimer::timeout, this, &MessagingSocketServer::pingAll);
    }
    return true;
}

void MessagingSocketServer::close()
{
    _server->close();
    dropAll();
}

quint16 MessagingSocketServer::port() const
{
    return _server->serverPort();
}

// While nothing is listening the port reads 0, so the endpoint names a usable address only after
// listen() has succeeded.
QString MessagingSocketServer::endpoint() const
{
    return u"http://127.0.0.1:%1"_s.arg(port());
}

QByteArray MessagingSocketServer::expectedSignature(const QString &secret, const QString &host,
                                                    const QList<QPair<QString, QString>> &parameters)
{
    QString date, credential;
    QList<QPair<QByteArray, QByteArray>> signedPairs;
    for (const auto &[key, value] : parameters) {
        // A signature cannot cover itself. Every other parameter is signed, known or not, so
        // adding or changing one changes the result.
        if (key == u"X-Amz-Signature"_s)
            continue;
        if (key == u"X-Amz-Date"_s)
            date = value;
        if (key == u"X-Amz-Credential"_s)
            credential = value;
        signedPairs.append({awsEscape(key), awsEscape(value)});
    }
    // Sorting follows escaping because the canonical order is that of the encoded bytes. The order
    // in which the client sent the parameters therefore has no effect.
    std::sort(signedPairs.begin(), signedPairs.end());
    QByteArray canonicalQuery;
    for (const auto &[key, value] : signedPairs) {
        if (!canonicalQuery.isEmpty())
            canonicalQuery += '&';
        canonicalQuery += key + '=' + value;
    }
    // Credential: key id / date / region / service / aws4_request.
    const auto scopeParts = credential.split(u'/');
    // The empty result means the credential is malformed; verify treats it as a mismatch.
    if (scopeParts.size() != 5)
        return {};
    // The scope is the credential without its key id: "id/day/region/service/aws4_request" gives
    // "day/region/service/aws4_request".
    const auto scope = scopeParts.mid(1).join(u'/').toUtf8();
    // The lines are method, path, query, the one signed header, a blank line, the signed header
    // names and the hash of an empty body. One newline more or less changes the hash.
    const QByteArray request = "GET\n/connect\n" + canonicalQuery + "\nhost:" + host.toUtf8() + "\n\nhost\n"
                               + QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex();
    const QByteArray toSign = "AWS4-HMAC-SHA256\n" + date.toUtf8() + '\n' + scope + '\n'
                              + QCryptographicHash::hash(request, QCryptographicHash::Sha256).toHex();
    // The signing key is a chain: each scope part in turn is hashed under the key from the step
    // before, starting from the prefixed secret. The order of the parts is thus part of the key.
    QByteArray key = "AWS4" + secret.toUtf8();
    for (const auto &step : scopeParts.mid(1))
        key = hmac(key, step.toUtf8());
    return hmac(key, toSign).toHex();
}

MessagingSocketServer::Verdict MessagingSocketServer::verify(const QUrl &url, qint64 nowMs) const
{
    if (url.path() != u"/connect"_s)
        return {std::nullopt, u"wrong path"_s};
    // The query is taken still encoded, so that queryPairs can split it before it decodes
    // anything.
    const auto pairs = queryPairs(url.query(QUrl::FullyEncoded).toUtf8());
    QHash<QString, QString> values;
    for (const auto &[key, value] : pairs) {
        // The signature covers the whole list of pairs while the checks below read one value per
        // key, so a repeated key would leave it unclear which value was checked.
        if (values.contains(key))
            return {std::nullopt, u"repeated parameter"_s};
        values.insert(key, value);
    }
    if (values.value(u"X-Amz-Algorithm"_s) != u"AWS4-HMAC-SHA256"_s
        || values.value(u"X-Amz-SignedHeaders"_s) != u"host"_s)
        return {std::nullopt, u"wrong algorithm or signed headers"_s};
    const auto keyId = values.value(u"X-Amz-Credential"_s).section(u'/', 0, 0);
    const auto issued = _issued.constFind(keyId);
    if (issued == _issued.cend())
        return {std::nullopt, u"unknown access key"_s};
    if (values.value(u"X-Amz-Security-Token"_s) != issued->sessionToken)
        return {std::nullopt, u"foreign session token"_s};
    if (values.value(u"userArn"_s) != issued->userArn)
        return {std::nullopt, u"foreign user ARN"_s};
    auto signedAt = QDateTime::fromString(values.value(u"X-Amz-Date"_s), u"yyyyMMdd'T'HHmmss'Z'"_s);
    // The trailing Z is matched as plain text, so the parsed time has no zone of its own. Setting
    // UTC keeps the clock reading and fixes which moment it means.
    signedAt.setTimeZone(QTimeZone::utc());
    bool ok = false;
    const auto expires = values.value(u"X-Amz-Expires"_s).toLongLong(&ok);
    if (!signedAt.isValid() || !ok || expires <= 0 || expires > kMaxExpirySeconds)
        return {std::nullopt, u"bad date or expiry"_s};
    // With an expiry of 300, an address signed at 12:00:00 still passes at 12:05:00.000 and fails
    // one millisecond later.
    if (nowMs > signedAt.toMSecsSinceEpoch() + expires * 1000)
        return {std::nullopt, u"expired"_s};
    // A signer's clock may run up to 60 seconds ahead of this one.
    if (signedAt.toMSecsSinceEpoch() > nowMs + 60'000)
        return {std::nullopt, u"signed in the future"_s};
    // url.host() leaves out the port, so the host line signed here is the bare host.
    const auto expected = expectedSignature(issued->secretAccessKey, url.host(), pairs);
    // The empty check has to stay: without it, a malformed credential sent with no signature would
    // compare equal. The expected text is lower-case hex and the comparison minds case.
    if (expected.isEmpty() || values.value(u"X-Amz-Signature"_s).toLatin1() != expected)
        return {std::nullopt, u"signature mismatch"_s};
    return {issued->userId, {}};
}

void MessagingSocketServer::_accept()
{
    while (auto *socket = _server->nextPendingConnection()) {
        socket->setParent(this);
        // A client sends pongs and typing frames: anything larger is no
        // frame of ours, and the socket refuses it before holding it.
        socket->setMaxAllowedIncomingMessageSize(quint64(FieldLimits::kClientSocketMessageBytes));
        socket->setMaxAllowedIncomingFrameSize(quint64(FieldLimits::kClientSocketMessageBytes));
        // The handshake is already complete here, so a refused client sees its socket open and
        // then close with the policy code and the reason.
        const auto verdict = verify(socket->requestUrl(), Clock::instance().nowMs());
        if (!verdict.userId) {
            refusals.append(verdict.refusal);
            qCInfo(lcStandinSocket).noquote() << u"messaging socket refused: "_s + verdict.refusal;
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, verdict.refusal);
            // The disconnect handler below is not connected for a refused socket, so its deletion
            // is arranged here.
            socket->deleteLater();
            continue;
        }
        // Past the person's bound, their oldest sockets go (closed once the
        // list no longer holds them: closing may run the disconnect at once).
        const auto userId = *verdict.userId;
        QList<QPointer<QWebSocket>> surplus;
        // Entries are appended as they arrive, so walking from the front meets the oldest first.
        // With 8 open, one is marked and the count falls to 7, which leaves room for the new
        // socket to be the eighth.
        for (int open = openSocketsOf(userId); const auto &[who, existing] : std::as_const(_sockets)) {
            if (open < kSocketsPerPerson)
                break;
            if (who == userId && existing) {
                surplus.append(existing);
                --open;
            }
        }
        _sockets.removeIf([&surplus](const auto &entry) { return !entry.second || surplus.contains(entry.second); });
        _sockets.append({userId, socket});
        for (const auto &old : std::as_const(surplus)) {
            if (old)
                old->close(QWebSocketProtocol::CloseCodePolicyViolated, u"too many sockets"_s);
        }
        // The keepalive runs only while someone is connected, so an idle
        // stand-in leaves no timer behind.
        if (!_pingTimer->isActive())
            _pingTimer->start(kPingIntervalMs);
        qCInfo(lcStandinSocket).noquote() << u"messaging socket opened for "_s + *verdict.userId;
        connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            // Text that is not a JSON object becomes an empty object, and is still kept and
            // announced.
            const auto frame = QJsonDocument::fromJson(text.toUtf8()).object();
            // Only the latest frames: a client that types for hours leaves no pile.
            if (received.size() >= kKeptFrames)
                received.removeFirst();
            received.append(frame);
            Q_EMIT frameReceived(frame);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            _sockets.removeIf([socket](const auto &entry) { return entry.second == socket || !entry.second; });
            if (_sockets.isEmpty())
                _pingTimer->stop();
            // Deletion waits for the event loop because the socket is still emitting this signal.
            socket->deleteLater();
        });
    }
}

// Nothing is queued: a person with no open socket misses the frame.
void MessagingSocketServer::pushTo(const QString &userId, const QByteArray &frame)
{
    for (const auto &[who, socket] : std::as_const(_sockets)) {
        if (who == userId && socket)
            socket->sendTextMessage(QString::fromUtf8(frame));
    }
}

void MessagingSocketServer::pingAll()
{
    for (const auto &[who, socket] : std::as_const(_sockets)) {
        // This PING is a text message that the client's own code reads, not a WebSocket ping
        // control frame.
        if (socket)
            socket->sendTextMessage(u"{\"type\":\"PING\"}"_s);
    }
    if (!_sockets.isEmpty())
        qCInfo(lcStandinSocket) << "messaging socket: PING to" << _sockets.size() << "socket(s)";
}

void MessagingSocketServer::dropAll()
{
    // Works on a copy because abort() can run the disconnect handler at once, and that removes
    // entries from the list being walked.
    const auto sockets = _sockets;
    for (const auto &[who, socket] : sockets) {
        if (socket)
            socket->abort();
    }
}

int MessagingSocketServer::openSockets() const
{
    // An entry can outlive its socket, leaving a null pointer, so live pointers are counted rather
    // than the list's size.
    return int(std::count_if(_sockets.cbegin(), _sockets.cend(), [](const auto &e) { return bool(e.second); }));
}

int MessagingSocketServer::openSocketsOf(const QString &userId) const
{
    return int(std::count_if(_sockets.cbegin(), _sockets.cend(),
                             [&](const auto &e) { return e.first == userId && e.second; }));
}

} // namespace tovana::standin
