/*
 * Stores one PNG in three requests: the backend gives an upload address and a photo id, the
 * picture is put at that address, and the backend is told to save the id with the room and
 * partner. A refused address or a failed status in the first two steps ends the chain early. The
 * caller gets the photo id or nothing, with the reason in the log. The shorter uploadAndSave
 * fetches the stored token and passes on to the longer one.
 */
#include "photo_upload_client.h"

#include "foundation/api_config.h"
#include "foundation/api_error.h"
#include "foundation/profile_image_service.h"
#include "foundation/request_pipeline.h"
#include "foundation/token_provider.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPhotoUpload, "tovana.incall.photo.upload")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Each step is tried once: a photo that did not save is simply not kept.
const RetryPolicy kRetryPolicy = RetryPolicy::single();

// The request is taken by value, so it lives in the coroutine's frame while the answer is awaited.
QCoro::Task<HttpResponse> sendOnce(ApiRequest request)
{
    auto sending = RequestPipeline::send(std::move(request), kRetryPolicy);
    auto response = co_await std::move(sending);
    co_return response;
}

ApiRequest backendPost(const QString &path, const QString &token, const QJsonObject &body)
{
    return {QByteArrayLiteral("POST"),
            ApiConfig::urlFor(path),
            {{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + token}},
            QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

// usable is true only when the answer held a photo id and an address that passed the check;
// uploadAndSave goes no further without it.
struct UploadTarget
{
    QUrl url;
    QString photoId;
    bool usable = false;
};

ApiRequest uploadUrlRequest(const QString &token, const QString &roomId)
{
    // The format named here has to agree with the content type in uploadRequest and with the
    // encoding the caller used for the bytes.
    return backendPost(u"/video/photo/upload-url"_s, token, {{u"room_id"_s, roomId}, {u"format"_s, u"png"_s}});
}

UploadTarget uploadTargetOf(const HttpResponse &response)
{
    // A body that is not a JSON object parses to an empty one, so the photo id is empty and the
    // target stays unusable; no separate parse check is needed.
    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    UploadTarget target{QUrl(answer.value(u"upload_url"_s).toString()), answer.value(u"photo_id"_s).toString()};
    target.usable = !target.photoId.isEmpty() && ProfileImageService::isAcceptableUploadAddress(target.url);
    return target;
}

// The storage address is its own credential: no bearer token goes there.
ApiRequest uploadRequest(const QUrl &url, const QByteArray &png)
{
    return {QByteArrayLiteral("PUT"), url, {{u"Content-Type"_s, u"image/png"_s}}, png};
}

ApiRequest saveRequest(const QString &token, const QString &photoId, const QString &roomId,
                       const QString &partnerUserId)
{
    return backendPost(u"/video/photo/save"_s, token,
                       {{u"photo_id"_s, photoId}, {u"room_id"_s, roomId}, {u"partner_user_id"_s, partnerUserId}});
}

void logFailure(const char *what, int status, const char *detail = nullptr)
{
    // A status of 0 means there is none to show. "Failed to get upload URL: " with 500 ends in the
    // number, while a caught exception passes 0 and its text as the detail.
    QString line = QString::fromUtf8(what);
    if (status != 0)
        line += QString::number(status);
    if (detail)
        line += QString::fromUtf8(detail);
    qCWarning(lcPhotoUpload).noquote() << line;
}

} // namespace

QCoro::Task<std::optional<QString>> PhotoUploadClient::uploadAndSave(QByteArray png, QString token, QString roomId,
                                                                     QString partnerUserId)
{
    // A standard exception from any of the three requests is logged and becomes an empty result,
    // so callers need only test the optional.
    try {
        const HttpResponse address = co_await sendOnce(uploadUrlRequest(token, roomId));
        if (!kOnlyOk.accepts(address.statusCode)) {
            logFailure("📸 Failed to get upload URL: ", address.statusCode);
            co_return std::nullopt;
        }
        const UploadTarget target = uploadTargetOf(address);
        if (!target.usable) {
            logFailure("📸 The upload address was refused", 0);
            co_return std::nullopt;
        }
        const HttpResponse upload = co_await sendOnce(uploadRequest(target.url, png));
        if (!kOnlyOk.accepts(upload.statusCode)) {
            logFailure("📸 S3 upload failed: ", upload.statusCode);
            co_return std::nullopt;
        }
        // The save's answer is not examined: the photo is stored by now.
        co_await sendOnce(saveRequest(token, target.photoId, roomId, partnerUserId));
        co_return target.photoId;
    } catch (const std::exception &error) {
        logFailure("📸 Error uploading photo: ", 0, error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PhotoUploadClient::uploadAndSave(QByteArray png, QString roomId,
                                                                     QString partnerUserId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    // Without a token the chain ends before any request is made, and nothing is logged here.
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await uploadAndSave(std::move(png), *token, roomId, partnerUserId);
}

} // namespace tovana
