#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

namespace tovana::standin {

struct Request
{
    QByteArray method;
    QString path; // decoded, without the query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
    QHash<QString, QString> params; // values of {name} segments in the route
    QString peer;                   // the client's network address

    [[nodiscard]] QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    [[nodiscard]] QJsonObject jsonBody() const;
};

// One piece of a streamed body, written after a pause.
struct Chunk
{
    QByteArray data;
    int delayMs = 0;
};

struct Response
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;             // pause before the status line
    bool drop = false;           // close the connection without answering
    bool hang = false;           // never answer (the client's time-out must act)
    QList<Chunk> chunks;         // when set: stream these, then close (no Content-Length)
    bool keepStreamOpen = false; // after the chunks, leave the connection open
    // A handler that answers only some requests of a shared path (such as one
    // area's keys of a common update route) returns pass() for the others:
    // the next matching route, registered earlier, answers them instead.
    bool passToNext = false;

    static Response json(const QJsonValue &value, int status = 200);
    static Response error(int status, const QString &message);
    static Response text(const QByteArray &body, int status = 200, const QByteArray &contentType = "text/plain");
    static Response pass()
    {
        Response r;
        r.passToNext = true;
        return r;
    }
    Response &withHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }
};

using Handler = std::function<Response(const Request &)>;

// A small HTTP/1.1 server for the stand-in backend. Written on QTcpServer
// rather than QHttpServer so that tests control exactly how an answer goes
// out: pauses, split chunks, a dropped or silent connection.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    // Stops listening and cuts every open connection, as a server that goes
    // down does; listen() on the same port brings it back.
    void close();
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString origin() const;

    // Routes match the method and a path pattern whose "{name}" segments
    // capture one path segment each. Later routes win over earlier ones.
    void route(const QByteArray &method, const QString &pattern, Handler handler);

    // The next `times` requests to method+path get this answer instead of the route's.
    void script(const QByteArray &method, const QString &path, Response response, int times = 1);
    void clearScripts();

    // The requests received, for tests: the latest kRecordedRequests; the
    // oldest lose their bodies once all kept bodies pass kRecordedBodyBytes.
    static constexpr qsizetype kRecordedRequests = 1000;
    static constexpr qsizetype kRecordedBodyBytes = qsizetype(64) << 20;
    [[nodiscard]] const QList<Request> &requests() const { return _requests; }
    [[nodiscard]] QList<Request> requestsTo(const QString &path) const;
    void clearRequests()
    {
        _requests.clear();
        _recordedBodyBytes = 0;
    }

    // Requests whose answer is held back on purpose, in every server of the
    // process: left unanswered (Response::hang) while their connection is
    // open, or paused before the answer (Response::delayMs). A test that
    // waits for the app's answers to land does not wait for these: what a
    // held answer means to a test is the virtual time that passes meanwhile.
    [[nodiscard]] static int heldRequests();

Q_SIGNALS:
    void requestReceived(const QString &method, const QString &path);

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    struct Scripted
    {
        QByteArray method;
        QString path;
        Response response;
        int remaining;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void dispatch(QTcpSocket *socket, Request request);
    void record(const Request &request);
    void send(QPointer<QTcpSocket> socket, Response response, bool closeAfter);
    void sendChunks(QPointer<QTcpSocket> socket, QList<Chunk> chunks, bool keepOpen);

    QTcpServer _server;
    QList<Route> _routes;
    QList<Scripted> _scripts;
    QList<Request> _requests;
    qsizetype _recordedBodyBytes = 0;
    QHash<QTcpSocket *, QByteArray> _buffers;
};

} // namespace tovana::standin
