/*
 * Streams one GET into a file from a coroutine, checking size and time while data arrives, and
 * status, type and emptiness once it ends. After the file is open, problems meet in one text,
 * refusal: the first reason stays, later checks are skipped and the file is removed. The clock is
 * held by reference and must outlive the download, while url and path are copied into the
 * coroutine.
 */
#include "clip_export.h"

#include "clip_feed_rules.h"

#include "platform/clock.h"
#include "platform/http_status.h"
#include "platform/network_manager.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroSignal>

#include <memory>

using namespace Qt::StringLiterals;

namespace tovana {

QCoro::Task<ClipExport::Result> ClipExport::download(QUrl url, QString path, Clock &clock, qint64 maxBytes)
{
    std::unique_ptr<QNetworkAccessManager> manager(createNetworkManager(RedirectRule::SameOrigin));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return Result{false, u"cannot write the clip's file"_s};

    QString refusal;
    auto *raw = reply.get();
    const auto stop = [raw, &refusal](const QString &why) {
        // Set before abort(), which ends the reply with an error of its own; the checks after the
        // wait then keep this reason.
        if (refusal.isEmpty())
            refusal = why;
        raw->abort();
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, maxBytes, stop] {
        const auto length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            stop(u"the clip is larger than allowed"_s);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &file, maxBytes, stop] {
        const auto chunk = raw->readAll();
        // Content-Length may be missing, so the bytes themselves are counted too. Exactly maxBytes
        // is allowed: with a cap of 100 and 90 on file, a chunk of 10 is written and one of 11
        // stops the download.
        if (file.size() + chunk.size() > maxBytes) {
            stop(u"the clip is larger than allowed"_s);
            return;
        }
        file.write(chunk);
    });
    QPointer<ClockTimer> limit = clock.singleShot(kTimeLimitMs, raw, [stop] { stop(u"the download took too long"_s); });

    // A reply that is already finished does not emit finished again, and the wait would not end.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    if (limit)
        limit->stop();
    // Takes bytes still held by the reply, under the same cap.
    if (refusal.isEmpty() && raw->bytesAvailable() > 0) {
        const auto rest = raw->readAll();
        if (file.size() + rest.size() > maxBytes)
            refusal = u"the clip is larger than allowed"_s;
        else
            file.write(rest);
    }
    file.close();

    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto type = raw->header(QNetworkRequest::ContentTypeHeader).toString();
    if (refusal.isEmpty() && raw->error() != QNetworkReply::NoError)
        refusal = u"the download failed: "_s + raw->errorString();
    if (refusal.isEmpty() && !isSuccessStatus(status))
        refusal = u"the download was answered with status "_s + QString::number(status);
    if (refusal.isEmpty() && !ClipFeedRules::isVideoContentType(type))
        refusal = u"the download is no video"_s;
    if (refusal.isEmpty() && file.size() == 0)
        refusal = u"the download was empty"_s;
    if (!refusal.isEmpty()) {
        file.remove();
        co_return Result{false, refusal};
    }
    co_return Result{true, {}};
}

} // namespace tovana
