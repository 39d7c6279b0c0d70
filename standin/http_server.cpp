/*
 * A small HTTP/1.1 server that answers with scripted or routed responses and records the requests
 * it dispatches. Bytes gather per socket in _buffers until a request is complete; onReadyRead cuts
 * it out, and dispatch tries the scripts first, then the routes, and hands the response to send at
 * once or after a delay. The response decides whether the socket is aborted, left waiting, fed in
 * chunks or given one body. The count of held requests is shared by all servers in the process.
 */
#include "http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
std::atomic<int> held{0};

// Counts a request whose answer is held back on purpose until the returned
// function is called, or its connection closes or goes.
std::function<void()> hold(QTcpSocket *socket)
{
    ++held;
    // The copies of release share this flag. A socket that disconnects and is then destroyed fires
    // both connections, yet the count drops only once.
    auto counted = std::make_shared<bool>(true);
    const auto release = [counted] {
        if (std::exchange(*counted, false))
            --held;
    };
    QObject::connect(socket, &QTcpSocket::disconnected, release);
    QObject::connect(socket, &QObject::destroyed, release);
    return release;
}

// 64 shifted left by 20 bits is 67108864 bytes, or 64 MiB. The cast makes the shift run in 64
// bits.
constexpr qint64 kMaxBodyBytes = qint64(64) << 20;
// A request line and headers longer than this are refused unread.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// Builds the whole answer by hand, since a refusal happens before there is a Request to dispatch.
// The message is placed in the JSON unescaped, so it must hold no quotes, backslashes or control
// characters.
QByteArray httpRefusal(int status, const QByteArray &reason, const QByteArray &message)
{
    const QByteArray body = R"({"error":")" + message + R"(","message":")" + message + R"("})";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
           + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A status not listed gets the phrase "Status"; clients go by the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

} // namespace

QJsonObject Request::jsonBody() const
{
    // A body that is not a JSON object gives an empty object, not an error.
    return QJsonDocument::fromJson(body).object();
}

Response Response::json(const QJsonValue &value, int status)
{
    Response r;
    r.status = status;
    // QJsonDocument takes only an object or an array at the top. Any other value is wrapped in an
    // array and the brackets are cut off again: true becomes [true], then true.
    if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        r.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

Response Response::error(int status, const QString &message)
{
    return json(QJsonObject{{u"error"_s, message}, {u"message"_s, message}}, status);
}

Response Response::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    Response r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return r;
}

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer()
{
    // Connections a client keeps alive close as the server goes; their
    // handlers must not reach members that are already destroyed.
    for (auto *socket : _server.findChildren<QTcpSocket *>())
        socket->disconnect(this);
}

bool HttpServer::listen(quint16 port, const QHostAddress &address)
{
    return _server.listen(address, port);
}

void HttpServer::close()
{
    // This only stops listening. Sockets already accepted are children of the server object and
    // are aborted one by one below.
    _server.close();
    for (auto *socket : _server.findChildren<QTcpSocket *>())
        socket->abort();
}

quint16 HttpServer::port() const
{
    return _server.serverPort();
}

QString HttpServer::origin() const
{
    // Meaningful only after listen() has succeeded; before that the port is 0.
    return u"http://127.0.0.1:%1"_s.arg(port());
}

void HttpServer::route(const QByteArray &method, const QString &pattern, Handler handler)
{
    // Prepended, so the route added last is tried first and can override an earlier one or pass
    // the request on to it. Empty parts are skipped, so "/a/b" and "/a/b/" are the same pattern.
    _routes.prepend(Route{method, pattern.split(u'/', Qt::SkipEmptyParts), std::move(handler)});
}

void HttpServer::script(const QByteArray &method, const QString &path, Response response, int times)
{
    // Appended, so scripts for the same method and path are used up in the order they were added.
    _scripts.append(Scripted{method, path, std::move(response), times});
}

void HttpServer::clearScripts()
{
    _scripts.clear();
}

// Compares the decoded path without its query. Older requests may have been dropped or have lost
// their body, see record().
QList<Request> HttpServer::requestsTo(const QString &path) const
{
    QList<Request> out;
    for (const auto &r : _requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

void HttpServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so all of them are taken.
    while (auto *socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The map is keyed by pointer: an entry left behind could be picked up by a later
            // socket at the same address.
            _buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpServer::onReadyRead(QTcpSocket *socket)
{
    auto &buffer = _buffers[socket];
    buffer.append(socket->readAll());
    // One read can bring several requests or only part of one. The loop handles each complete
    // request and returns when bytes are missing, leaving the rest buffered for the next
    // readyRead.
    for (;;) {
        const auto headerEnd = buffer.indexOf("\r\n\r\n");
        // Covers both cases: the end of the head was found too far in, or it has not turned up
        // within the limit.
        if (headerEnd > kMaxHeadBytes || (headerEnd < 0 && buffer.size() > kMaxHeadBytes)) {
            _buffers.remove(socket);
            socket->write(httpRefusal(431, "Request Header Fields Too Large", "Request head too large"));
            socket->disconnectFromHost();
            return;
        }
        if (headerEnd < 0)
            return;
        const auto head = buffer.left(headerEnd);
        const auto lines = head.split('\n');
        const auto requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() < 2) {
            socket->disconnectFromHost();
            return;
        }
        Request request;
        request.method = requestLine[0];
        request.peer = socket->peerAddress().toString();
        for (int i = 1; i < lines.size(); ++i) {
            const auto line = lines[i].trimmed();
            const auto colon = line.indexOf(':');
            // Names are stored in lower case, which is what the lookups below rely on. A line
            // without a name before the colon is ignored.
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // A length that is not a plain non-negative number leaves no way to
        // find where this request ends and the next begins: refuse it and
        // drop the connection rather than guess. No local test sends a body
        // near the cap, which keeps the sum below from overflowing.
        bool lengthOk = true;
        // A missing header reads as "0", a request without a body.
        const auto length = request.headers.value("content-length", "0").toLongLong(&lengthOk);
        if (!lengthOk || length < 0 || length > kMaxBodyBytes) {
            _buffers.remove(socket);
            socket->write(httpRefusal(400, "Bad Request", "Invalid Content-Length"));
            socket->disconnectFromHost();
            return;
        }
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 100 and a length of 20,
        // 124 bytes are needed.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        const QUrl url(QString::fromUtf8(requestLine[1]));
        // For "/a%20b?x=1" the path is "/a b", and x=1 goes into the query.
        request.path = url.path(QUrl::FullyDecoded);
        request.query = QUrlQuery(url);
        dispatch(socket, std::move(request));
    }
}

void HttpServer::dispatch(QTcpSocket *socket, Request request)
{
    Response response;
    bool found = false;

    for (int i = 0; i < _scripts.size(); ++i) {
        auto &s = _scripts[i];
        if (s.method == request.method && s.path == request.path) {
            // Copied before the entry may be removed, since s refers into the list.
            response = s.response;
            if (--s.remaining <= 0)
                _scripts.removeAt(i);
            found = true;
            break;
        }
    }

    if (!found) {
        // Several routes may see one request through passToNext, but it is recorded once, before
        // the first matching handler runs and with that route's params.
        bool recorded = false;
        const auto segments = request.path.split(u'/', Qt::SkipEmptyParts);
        for (const auto &route : std::as_const(_routes)) {
            if (route.method != request.method || route.segments.size() != segments.size())
                continue;
            QHash<QString, QString> params;
            bool match = true;
            for (int i = 0; i < segments.size() && match; ++i) {
                // A part in braces takes any one segment: "/users/{id}" matches "/users/42" and
                // sets id to 42. Other parts must be equal.
                const auto &p = route.segments[i];
                if (p.startsWith(u'{') && p.endsWith(u'}'))
                    params.insert(p.mid(1, p.size() - 2), segments[i]);
                else
                    match = p == segments[i];
            }
            if (!match)
                continue;
            request.params = params;
            if (!recorded) {
                record(request);
                recorded = true;
            }
            response = route.handler(request);
            if (response.passToNext)
                continue;
            found = true;
            break;
        }
        if (!found) {
            if (!recorded)
                record(request);
            // Also replaces the response of a route that passed the request on when no later route
            // took it.
            response = Response::error(404, u"Not found"_s);
        }
    } else {
        record(request);
    }

    const bool closeAfter = request.header("connection").toLower() == "close";
    // The socket may be deleted during the delay; the guard then turns null and send() does
    // nothing.
    QPointer<QTcpSocket> guard(socket);
    if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, this, [this, guard, response, closeAfter, release = hold(socket)] {
            // Released before send(), which counts the request anew if the response hangs.
            release();
            send(guard, response, closeAfter);
        });
    } else {
        send(guard, std::move(response), closeAfter);
    }
}

int HttpServer::heldRequests()
{
    return held.load();
}

void HttpServer::record(const Request &request)
{
    _requests.append(request);
    _recordedBodyBytes += request.body.size();
    if (_requests.size() > kRecordedRequests) {
        _recordedBodyBytes -= _requests.first().body.size();
        _requests.removeFirst();
    }
    // Empties the oldest bodies until the total fits, but never the newest. With a limit of 10
    // bytes and bodies of 6, 3 and 5, clearing the first brings 14 down to 8 and the loop stops.
    for (qsizetype i = 0; _recordedBodyBytes > kRecordedBodyBytes && i < _requests.size() - 1; ++i) {
        _recordedBodyBytes -= _requests[i].body.size();
        _requests[i].body.clear();
    }
    Q_EMIT requestReceived(QString::fromLatin1(request.method), request.path);
}

void HttpServer::send(QPointer<QTcpSocket> socket, Response response, bool closeAfter)
{
    if (!socket)
        return;
    if (response.drop) {
        socket->abort();
        return;
    }
    if (response.hang) {
        // The returned function is not kept, so the count falls only when the connection closes or
        // the socket is destroyed.
        hold(socket);
        return;
    }

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : std::as_const(response.headers))
        out += name + ": " + value + "\r\n";
    if (!response.chunks.isEmpty()) {
        // No Content-Length is sent for chunks; closing the connection is what tells the client
        // that the body has ended.
        out += "Connection: close\r\n\r\n";
        socket->write(out);
        sendChunks(socket, response.chunks, response.keepStreamOpen);
        return;
    }
    // With the length given, the client knows where the body ends and can send its next request on
    // the same connection.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n" + response.body;
    socket->write(out);
    if (closeAfter)
        socket->disconnectFromHost();
}

void HttpServer::sendChunks(QPointer<QTcpSocket> socket, QList<Chunk> chunks, bool keepOpen)
{
    if (!socket)
        return;
    if (chunks.isEmpty()) {
        if (!keepOpen)
            socket->disconnectFromHost();
        return;
    }
    auto next = chunks.takeFirst();
    // Each delay starts when the chunk before it has been sent: delays of 100 and 50 ms write at
    // about 100 and 150 ms.
    QTimer::singleShot(next.delayMs, this, [this, socket, next, chunks, keepOpen] {
        if (!socket)
            return;
        socket->write(next.data);
        // Pushes the chunk out now instead of leaving it in Qt's write buffer until control is
        // back in the event loop.
        socket->flush();
        sendChunks(socket, chunks, keepOpen);
    });
}

} // namespace tovana::standin
