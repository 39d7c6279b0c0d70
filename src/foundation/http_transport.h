#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace tovana {

// Header name and value, in the order they are sent.
using HttpHeaders = QList<QPair<QString, QString>>;

// A complete HTTP answer, whatever its status.
struct HttpResponse
{
    int statusCode = 0;
    QString reasonPhrase;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    [[nodiscard]] QString text() const { return QString::fromUtf8(body); }
};

// Sends one request through the thread's QNetworkAccessManager and waits for
// the whole answer. A time-out here limits the whole request, not just a
// silent transfer, and runs on the Clock so tests can pass it virtually.
class HttpTransport
{
public:
    // Raises SocketException, HttpException, ClientException or
    // TimeoutException (network_failure.h) when no HTTP answer arrives.
    // timeoutMs <= 0 sets no limit of our own. A DELETE or GET with no body
    // sends none.
    static QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers,
                                          std::optional<QByteArray> body = std::nullopt, qint64 timeoutMs = 0);

    // One manager per thread, created on first use.
    static QNetworkAccessManager &networkManager();

    // Requests sent and not yet answered, on every thread: lets a program
    // that moves a virtual clock wait for answers on the way first.
    static int requestsInFlight();

    // Counts a request sent on networkManager() some other way (a multipart
    // upload) in requestsInFlight() while it lives.
    class CountedRequest
    {
    public:
        CountedRequest();
        ~CountedRequest();
        CountedRequest(const CountedRequest &) = delete;
        CountedRequest &operator=(const CountedRequest &) = delete;
    };
};

} // namespace tovana
