#include "http_transport.h"

#include "network_failure.h"
#include "platform/clock.h"
#include "platform/network_manager.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QNetworkRequest>
#include <QThread>
#include <QThreadStorage>
#include <atomic>

#include <QCoroSignal>

#include <memory>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
} // namespace

namespace {
QThreadStorage<QNetworkAccessManager *> &managers()
{
    static QThreadStorage<QNetworkAccessManager *> perThread;
    return perThread;
}

// Left to itself, the main thread's manager would go only after the
// application object, once Qt has already deleted its TLS backends. Its
// network thread may still be opening a connection then (a request started
// just before the end) and would run on in freed code. Going while the
// application is still whole, the manager ends that thread first.
void releaseMainThreadManager()
{
    if (managers().hasLocalData())
        managers().setLocalData(nullptr);
}
} // namespace

QNetworkAccessManager &HttpTransport::networkManager()
{
    auto &perThread = managers();
    if (!perThread.hasLocalData()) {
        // Backend routes, speech and update checks may move within their own
        // origin, never to another one with our headers.
        perThread.setLocalData(createNetworkManager(RedirectRule::SameOrigin));
        const auto *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            qAddPostRoutine(releaseMainThreadManager);
    }
    return *perThread.localData();
}

namespace {
QNetworkReply *startRequest(const QByteArray &method, const QUrl &url, const HttpHeaders &headers,
                            const std::optional<QByteArray> &body)
{
    QNetworkRequest request(url);
    for (const auto &header : headers)
        request.setRawHeader(header.first.toUtf8(), header.second.toUtf8());
    // Left alone, Qt fills in the system locale; a request that names no
    // language must not claim one.
    if (!request.hasRawHeader("Accept-Language"))
        request.setRawHeader("Accept-Language", "*");

    auto &manager = HttpTransport::networkManager();
    const auto verb = method.toUpper();
    if (verb == "GET" && !body)
        return manager.get(request);
    if (verb == "DELETE" && !body)
        return manager.deleteResource(request);
    if (body)
        return manager.sendCustomRequest(request, verb, *body);
    return manager.sendCustomRequest(request, verb);
}

HttpResponse responseOf(QNetworkReply &reply)
{
    HttpResponse response;
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reasonPhrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.body = reply.readAll();
    response.headers = reply.rawHeaderPairs();
    return response;
}
} // namespace

namespace {
std::atomic<int> inFlight{0};
} // namespace

HttpTransport::CountedRequest::CountedRequest()
{
    ++inFlight;
}

HttpTransport::CountedRequest::~CountedRequest()
{
    --inFlight;
}

int HttpTransport::requestsInFlight()
{
    return inFlight.load();
}

QCoro::Task<HttpResponse> HttpTransport::send(QByteArray method, QUrl url, HttpHeaders headers,
                                              std::optional<QByteArray> body, qint64 timeoutMs)
{
    const CountedRequest counted;
    std::unique_ptr<QNetworkReply, DeleteLater> reply(startRequest(method, url, headers, body));

    // Written by the timer's slot; kept off the coroutine frame on purpose.
    auto timedOut = std::make_shared<bool>(false);
    std::unique_ptr<ClockTimer, DeleteLater> timer;
    if (timeoutMs > 0) {
        timer.reset(Clock::instance().createTimer());
        timer->setSingleShot(true);
        QNetworkReply *raw = reply.get();
        QObject::connect(timer.get(), &ClockTimer::timeout, raw, [timedOut, raw] {
            *timedOut = true;
            raw->abort();
        });
        timer->start(timeoutMs);
    }

    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (timer)
        timer->stop();

    NetworkFailure::raiseFor(*reply, *timedOut);
    co_return responseOf(*reply);
}

} // namespace tovana
