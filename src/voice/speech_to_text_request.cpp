/*
 * Sends one file with its form fields as a multipart POST and hands back the whole response.
 * post() wraps _postOnce() in a pipeline that allows a single attempt; _postOnce() builds the
 * body, starts the request and waits until the reply finishes. A timer runs beside the reply until
 * the headers arrive, and the flag it sets decides whether the outcome is a timeout or is left to
 * NetworkFailure. The reply owns the multipart, which owns the file device, so all three last as
 * long as the upload.
 */
#include "speech_to_text_request.h"

#include "speech_service_config.h"

#include "foundation/network_failure.h"
#include "foundation/request_pipeline.h"
#include "platform/clock.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Defers deletion to the event loop, because the coroutine may resume, and drop its reply, from
// inside one of the reply's own signals.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
} // namespace

QUrl SpeechToTextRequest::endpoint()
{
    return QUrl(SpeechServiceConfig::speechToTextOrigin() + QString::fromLatin1(kPath));
}

QCoro::Task<HttpResponse> SpeechToTextRequest::post(HttpHeaders headers, QList<QPair<QString, QString>> fields,
                                                    File file, qint64 headerLimitMs, QString timeoutMessage)
{
    // One try; the limit is the attempt's own, as it covers the headers only
    // and a whole-request limit would cut a long upload.
    const RequestPipeline::Attempt attempt = [headers, fields, file, headerLimitMs, timeoutMessage] {
        return _postOnce(headers, fields, file, headerLimitMs, timeoutMessage);
    };
    auto sending = RequestPipeline::retry(attempt, RetryPolicy::single());
    auto response = co_await std::move(sending);
    co_return response;
}

QCoro::Task<HttpResponse> SpeechToTextRequest::_postOnce(HttpHeaders headers, QList<QPair<QString, QString>> fields,
                                                         File file, qint64 headerLimitMs, QString timeoutMessage)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : std::as_const(fields)) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, u"form-data; name=\"%1\""_s.arg(name));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       u"form-data; name=\"%1\"; filename=\"%2\""_s.arg(file.fieldName, file.fileName));
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
    if (!file.path.isEmpty()) {
        // The device is read while the upload runs, so it belongs to the multipart. When it fails
        // to open, no reply owns the multipart yet, so it is deleted by hand, device included.
        auto *device = new QFile(file.path, multipart);
        if (!device->open(QIODevice::ReadOnly)) {
            delete multipart;
            throw std::runtime_error(("cannot read " + file.path).toStdString());
        }
        filePart.setBodyDevice(device);
    } else {
        filePart.setBody(file.bytes);
    }
    multipart->append(filePart);

    QNetworkRequest request(endpoint());
    for (const auto &[name, value] : std::as_const(headers))
        request.setRawHeader(name.toUtf8(), value.toUtf8());

    const HttpTransport::CountedRequest counted;
    std::unique_ptr<QNetworkReply, DeleteLater> reply(HttpTransport::networkManager().post(request, multipart));
    multipart->setParent(reply.get());

    bool timedOut = false;
    std::unique_ptr<ClockTimer> limit(Clock::instance().createTimer());
    limit->setSingleShot(true);
    // Aborting finishes the reply, which wakes the wait below; the flag records that the limit
    // caused it.
    QObject::connect(limit.get(), &ClockTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    // Arriving headers end the limit, so a slow body is not cut off: with a limit of 5000 ms,
    // headers after 2000 ms leave the body free to run past it.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, limit.get(), [l = limit.get()] { l->stop(); });
    limit->start(headerLimitMs);

    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    limit->stop();
    // Comes before raiseFor(), which would otherwise see only an aborted reply and not why it was
    // aborted.
    if (timedOut)
        throw TimeoutException(timeoutMessage);
    NetworkFailure::raiseFor(*reply, false);

    HttpResponse response;
    // toInt() gives 0 when the reply carries no status.
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    co_return response;
}

} // namespace tovana
