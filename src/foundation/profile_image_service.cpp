/*
 * Gets a profile photo to the backend by the best route that works, and records in Preferences
 * which address stands for it. An upload first asks the backend for a presigned address, puts the
 * file into object storage there and then points the user record at the public address. When that
 * route fails, the photo goes as base64 inside a user update, and if that is refused too, it is
 * kept on this device only. A session that cannot be renewed while the presigned address is
 * requested ends the upload with an exception instead of a fallback. The address checks at the top
 * decide which upload targets and picture addresses are acceptable, and the stored address and
 * device-only mark tell later callers whether the backend has a photo.
 */
#include "profile_image_service.h"

#include "api_error.h"
#include "api_exception.h"
#include "env_config.h"
#include "json_read.h"
#include "log_redaction.h"
#include "network_failure.h"
#include "preferences.h"
#include "request_pipeline.h"
#include "token_provider.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfileImage, "tovana.foundation.profileimage")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const auto kImageUrlKey = u"profile_image_url"_s;
const auto kImageLocalPathKey = u"profile_image_local_path"_s;
// Set with a "local://" address: whether the backend never got that photo.
const auto kImageDeviceOnlyKey = u"profile_image_device_only"_s;

QUrl backendAddress(const QString &path)
{
    // Plain concatenation, so the path has to bring its own leading slash.
    return QUrl(EnvConfig::backendOrigin() + path);
}

HttpHeaders backendHeaders(const std::optional<QString> &token)
{
    HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s}};
    // With no token or an empty one the header is left out altogether, and the request still goes
    // out without credentials.
    if (token && !token->isEmpty())
        headers.append({u"Authorization"_s, u"Bearer "_s + *token});
    return headers;
}

// A body for the log: only in developer builds, credentials masked, and
// the presigned upload address left out whole (its query is the signature).
QString loggableBody(const QByteArray &body)
{
    if (!LogRedaction::bodiesLogged())
        return u"[body not logged]"_s;
    // A body that is not valid JSON gives a null document, so it falls through to the plain-text
    // masking at the end.
    auto doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        auto object = doc.object();
        for (const auto &key : {u"upload_url"_s, u"presigned_url"_s}) {
            // Only top-level keys are looked at, and a key is masked only if present, so the log
            // never shows a field the backend did not send.
            if (object.contains(key))
                object.insert(key, LogRedaction::kMask);
        }
        return LogRedaction::json(object);
    }
    return LogRedaction::body(body);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The exception lets the caller tell an unreadable file from an empty one, which comes back as
    // an empty array.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read the photo file: " + file.errorString()).toStdString());
    return file.readAll();
}

QString localAddress(const QString &userId)
{
    return u"local://profile_"_s + userId + u".jpg"_s;
}

// Every request is tried once, with no time limit of its own: each step has
// a fallback of its own (base64, then the device) instead of a retry.
QCoro::Task<HttpResponse> sendImageRequest(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body)
{
    return RequestPipeline::sendOnce({std::move(method), std::move(url), std::move(headers), std::move(body)});
}

// The storage upload, the presigned address, the base64 upload and the
// removal count only a 200 answer; saving the public address takes any 2xx.
bool storageAnswered(const HttpResponse &response)
{
    return kOnlyOk.accepts(response.statusCode);
}

} // namespace

QString ProfileImageService::contentTypeFor(const QString &path)
{
    // Takes the text after the last dot in lower case, so "/a/me.PNG" gives "png". A path without
    // a dot comes back whole and ends in the JPEG default.
    const auto extension = path.section(u'.', -1).toLower();
    if (extension == u"jpg"_s || extension == u"jpeg"_s)
        return u"image/jpeg"_s;
    if (extension == u"png"_s)
        return u"image/png"_s;
    if (extension == u"gif"_s)
        return u"image/gif"_s;
    if (extension == u"webp"_s)
        return u"image/webp"_s;
    return u"image/jpeg"_s;
}

bool ProfileImageService::isAcceptableUploadAddress(const QUrl &url)
{
    // The host test turns away relative and file addresses, which can be valid URLs without naming
    // a server.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https"_s)
        return true;
    // Plain http passes only in a developer build, and then only for this machine.
    if (url.scheme() != u"http"_s || !EnvConfig::isDeveloperBuild())
        return false;
    const auto host = url.host();
    return host == u"localhost"_s || QHostAddress(host).isLoopback();
}

bool ProfileImageService::isAcceptableImageAddress(const QUrl &url)
{
    // Stricter than the upload check: an address carrying a user name or password is refused, and
    // the origin must be one configured for images.
    return isAcceptableUploadAddress(url) && url.userInfo().isEmpty() && EnvConfig::isImageOrigin(url);
}

std::optional<QString> ProfileImageService::peerPicture(const std::optional<QString> &address)
{
    // Strict parsing makes a malformed address invalid instead of quietly repairing it, so what is
    // checked matches the string handed back below.
    if (!address || !isAcceptableImageAddress(QUrl(*address, QUrl::StrictMode)))
        return std::nullopt;
    return address;
}

QString ProfileImageService::peerPicture(const QString &address)
{
    // The explicit optional selects the other overload; passing the plain string would make this
    // function call itself. A refused address becomes an empty string.
    return peerPicture(std::optional<QString>(address)).value_or(QString());
}

bool ProfileImageService::hasBackendPhoto(const Preferences &preferences)
{
    // A key never written and the empty string left by a removal both mean no photo.
    const auto address = preferences.getString(kImageUrlKey).value_or(QString());
    if (address.isEmpty())
        return false;
    if (!address.startsWith(u"local://"_s))
        return true;
    // An older copy without the mark counts as this device's only.
    return !preferences.getBool(kImageDeviceOnlyKey).value_or(true);
}

// Runs the storage route, then the fallback. Of the standard exceptions raised in the body, only
// AuthenticationRequiredException from the presigned step is passed on to the caller; other
// failures end in the returned result.
QCoro::Task<ProfileImageUploadResult> ProfileImageService::uploadProfileImage(QString filePath, QString userId)
{
    QString publicUrl;
    try {
        const auto presigned = co_await _getPresignedUrl(userId);
        if (!presigned) {
            qCDebug(lcProfileImage).noquote() << u"⚠️ Presigned URL not available, trying base64 upload..."_s;
            // The helper takes the user id first and the path second, the reverse of this method.
            // Both are strings, so the compiler would not notice a swap.
            co_return co_await _uploadViaBase64OrLocal(userId, filePath);
        }
        // The two values arrive as raw JSON, so a missing, null or non-string field is caught
        // here, before anything is sent.
        if (!presigned->uploadUrl.isString() || !presigned->publicUrl.isString())
            throw FormatException(u"the presigned answer lacks its upload or public address"_s);
        const QUrl uploadUrl(presigned->uploadUrl.toString(), QUrl::StrictMode);
        // Checked before the file is read, so no photo bytes go to an unacceptable address. The
        // exception lands in the handler below and leads to the base64 route.
        if (!isAcceptableUploadAddress(uploadUrl))
            throw std::runtime_error("the presigned upload address is not a secure address");
        publicUrl = presigned->publicUrl.toString();

        const auto bytes = readFile(filePath);
        // Object storage takes the signature in the address as its only
        // credential: the bearer token never goes there.
        const HttpHeaders uploadHeaders{{u"Content-Type"_s, contentTypeFor(filePath)}};
        const auto response = co_await sendImageRequest("PUT", uploadUrl, uploadHeaders, bytes);
        if (storageAnswered(response)) {
            qCDebug(lcProfileImage).noquote() << u"✅ Profile image uploaded successfully: "_s + publicUrl;
            // The record is updated only after storage has confirmed the file; the other way
            // round, a failed upload would leave the record pointing at nothing.
            const bool saved = co_await _updateUserProfileImage(publicUrl);
            // The photo is in storage either way, but unless the user record
            // points to it the backend does not show it.
            co_return ProfileImageUploadResult{saved ? ProfileImageUploadResult::Outcome::Uploaded
                                                     : ProfileImageUploadResult::Outcome::Failed,
                                               publicUrl};
        }
        qCDebug(lcProfileImage).noquote()
            << u"❌ S3 upload failed: %1 - %2"_s.arg(response.statusCode).arg(loggableBody(response.body));
        co_return co_await _uploadViaBase64OrLocal(userId, filePath);
    } catch (const AuthenticationRequiredException &) {
        // This handler has to stand before the general one. Otherwise an ended session would be
        // logged and treated as an ordinary failure, and the caller would never learn that a new
        // sign-in is needed.
        throw;
    } catch (const std::exception &error) {
        qCDebug(lcProfileImage).noquote() << u"❌ Error uploading profile image: "_s + NetworkFailure::text(error);
    }
    // The fallback sits outside the handler above because C++ does not allow co_await inside a
    // catch block.
    try {
        co_return co_await _uploadViaBase64OrLocal(userId, filePath);
    } catch (const std::exception &error) {
        qCDebug(lcProfileImage).noquote() << u"❌ Error uploading profile image: "_s + NetworkFailure::text(error);
    }
    co_return ProfileImageUploadResult{};
}

// An empty result means the caller should try another route, while AuthenticationRequiredException
// means no usable session could be had. At most two requests are sent: the first, and one more
// after a 401. Parameters are taken by value so that they outlive each suspension.
QCoro::Task<std::optional<ProfileImageService::PresignedUpload>> ProfileImageService::_getPresignedUrl(QString userId)
{
    try {
        auto token = co_await TokenProvider::instance().storedToken();
        const bool hasToken = token && !token->isEmpty();
        qCDebug(lcProfileImage).noquote()
            << u"🔑 Token available: "_s + (hasToken ? u"YES (%1 chars)"_s.arg(token->size()) : u"NO"_s);
        if (!hasToken) {
            qCDebug(lcProfileImage).noquote() << u"⚠️ No token available, attempting to refresh..."_s;
            // An absent token is renewed before the first request, since sending without one would
            // only cost a round trip.
            token = co_await _tryRefreshToken();
            if (!token) {
                qCDebug(lcProfileImage).noquote() << u"❌ Could not get token - user needs to re-login"_s;
                throw AuthenticationRequiredException(u"Please log in to upload a profile photo"_s);
            }
        }

        const auto body = compactJson(QJsonObject{{u"user_id"_s, userId}, {u"content_type"_s, u"image/jpeg"_s}});
        const auto url = backendAddress(u"/getProfileImageUploadUrl"_s);
        auto response = co_await sendImageRequest("POST", url, backendHeaders(token), body);
        qCDebug(lcProfileImage).noquote()
            << u"📡 Response: %1 - %2"_s.arg(response.statusCode).arg(loggableBody(response.body));

        const auto refusal = ReplyMapper::fromResponse(response, {});
        // Only a 401 earns a second attempt with a new token. Other refusals go straight to the
        // status check below.
        if (refusal && refusal->kind == ApiError::Kind::Unauthorized) {
            qCDebug(lcProfileImage).noquote() << u"⚠️ Got 401, attempting to refresh token..."_s;
            const auto fresh = co_await _tryRefreshToken();
            if (!fresh) {
                qCDebug(lcProfileImage).noquote() << u"❌ Token refresh failed - user needs to re-login"_s;
                throw AuthenticationRequiredException(u"Session expired. Please log in again."_s);
            }
            qCDebug(lcProfileImage).noquote() << u"✅ Token refreshed, retrying request..."_s;
            // The same body goes out with the fresh token. A second 401 is not retried: it fails
            // the check below and yields an empty result.
            response = co_await sendImageRequest("POST", url, backendHeaders(fresh), body);
            qCDebug(lcProfileImage).noquote()
                << u"📡 Retry response: %1 - %2"_s.arg(response.statusCode).arg(loggableBody(response.body));
        }

        if (storageAnswered(response)) {
            const auto doc = QJsonDocument::fromJson(response.body);
            if (!doc.isObject())
                throw FormatException(u"the presigned answer is not a JSON object"_s);
            const auto answer = doc.object();
            const auto pick = [&answer](const QString &first, const QString &second) {
                // The second name is used when the first is absent or null: {"upload_url": null,
                // "presigned_url": "x"} picks "x". An empty string under the first name is kept,
                // and if both are missing the undefined value goes to the caller, which checks for
                // a string.
                const auto value = answer.value(first);
                return value.isUndefined() || value.isNull() ? answer.value(second) : value;
            };
            co_return PresignedUpload{pick(u"upload_url"_s, u"presigned_url"_s), pick(u"public_url"_s, u"file_url"_s)};
        }
        qCDebug(lcProfileImage).noquote() << u"❌ Failed to get presigned URL: %1"_s.arg(response.statusCode);
        qCDebug(lcProfileImage).noquote() << u"❌ Response body: "_s + loggableBody(response.body);
    } catch (const AuthenticationRequiredException &) {
        throw;
    } catch (const std::exception &error) {
        qCDebug(lcProfileImage).noquote() << u"❌ Error getting presigned URL: "_s + NetworkFailure::text(error);
    }
    // Reached after an answer other than 200 and after a caught error alike.
    co_return std::nullopt;
}

// Folds an empty token and a thrown error into one empty result, so callers have a single case to
// test and a returned token is never empty.
QCoro::Task<std::optional<QString>> ProfileImageService::_tryRefreshToken()
{
    qCDebug(lcProfileImage).noquote() << u"🔄 Attempting to refresh token..."_s;
    try {
        // One refresh through the identity service, kept for every later request.
        auto refreshing = TokenProvider::instance().refresh();
        const auto token = co_await std::move(refreshing);
        if (token.isEmpty()) {
            qCDebug(lcProfileImage).noquote() << u"❌ Token refresh failed: no token could be had"_s;
            co_return std::nullopt;
        }
        qCDebug(lcProfileImage).noquote() << u"✅ Token refreshed successfully"_s;
        co_return token;
    } catch (const std::exception &error) {
        qCDebug(lcProfileImage).noquote() << u"❌ Token refresh failed: "_s + NetworkFailure::text(error);
    }
    co_return std::nullopt;
}

// Points the user record at an address already in storage and reports whether the backend accepted
// it. Errors are logged and reported as false, not thrown.
QCoro::Task<bool> ProfileImageService::_updateUserProfileImage(QString publicUrl)
{
    qCDebug(lcProfileImage).noquote() << u"📸 Saving profile picture URL to backend..."_s;
    qCDebug(lcProfileImage).noquote() << u"📸 URL: "_s + publicUrl;
    bool saved = false;
    try {
        const auto token = co_await TokenProvider::instance().storedToken();
        const auto url = backendAddress(u"/updateUserInfo"_s);
        const auto body = compactJson(QJsonObject{{u"profile_picture"_s, publicUrl}});
        const auto response = co_await sendImageRequest("PUT", url, backendHeaders(token), body);
        qCDebug(lcProfileImage).noquote() << u"📸 updateUserInfo response: %1"_s.arg(response.statusCode);
        // An empty mapping means the answer was not a refusal.
        if (!ReplyMapper::fromResponse(response, {})) {
            qCDebug(lcProfileImage).noquote() << u"✅ Profile picture URL saved to backend successfully"_s;
            saved = true;
        } else {
            qCDebug(lcProfileImage).noquote() << u"❌ Failed to save profile picture URL: %1"_s.arg(response.statusCode);
            qCDebug(lcProfileImage).noquote() << u"❌ Response body: "_s + loggableBody(response.body);
        }
    } catch (const std::exception &error) {
        qCDebug(lcProfileImage).noquote()
            << u"❌ Exception saving profile picture URL: "_s + NetworkFailure::text(error);
    }
    // Runs after success, refusal and exception alike, so the return value is the caller's only
    // sign that the record was not updated.
    Preferences::instance().setString(kImageUrlKey, publicUrl);
    co_return saved;
}

// Tries the base64 upload once and records the photo locally whether or not it succeeds; the
// outcome says which case applied.
QCoro::Task<ProfileImageUploadResult> ProfileImageService::_uploadViaBase64OrLocal(QString userId, QString filePath)
{
    // Without the photo's bytes there is nothing to upload or to keep: a
    // local address would point at a file that cannot be shown.
    QByteArray bytes;
    try {
        bytes = readFile(filePath);
    } catch (const std::exception &error) {
        qCDebug(lcProfileImage).noquote()
            << u"⚠️ Base64 upload error: %1, saving locally only"_s.arg(NetworkFailure::text(error));
        // Returns before any preference is written, so an earlier photo's address stays as it was.
        co_return ProfileImageUploadResult{};
    }

    bool uploaded = false;
    try {
        // Base64 is pure ASCII, so the Latin-1 conversion loses nothing. It turns every 3 bytes
        // into 4 characters, so a 3 MB photo becomes about 4 MB of request text.
        const auto encoded = QString::fromLatin1(bytes.toBase64());
        const auto token = co_await TokenProvider::instance().storedToken();
        qCDebug(lcProfileImage).noquote() << u"📸 Attempting base64 upload via updateUserInfo..."_s;
        const auto url = backendAddress(u"/updateUserInfo"_s);
        const auto body = compactJson(QJsonObject{{u"user_id"_s, userId}, {u"profile_picture_base64"_s, encoded}});
        const auto response = co_await sendImageRequest("PUT", url, backendHeaders(token), body);
        if (storageAnswered(response)) {
            qCDebug(lcProfileImage).noquote() << u"✅ Profile image uploaded via base64"_s;
            uploaded = true;
        } else {
            qCDebug(lcProfileImage).noquote()
                << u"⚠️ Base64 upload failed (%1), saving locally only"_s.arg(response.statusCode);
        }
    } catch (const std::exception &error) {
        // A failure to get the token or send the request counts as not uploaded, and the local
        // record below is still made.
        qCDebug(lcProfileImage).noquote()
            << u"⚠️ Base64 upload error: %1, saving locally only"_s.arg(NetworkFailure::text(error));
    }

    const auto address = localAddress(userId);
    // These three values describe one photo and are written together. The local marker is used
    // even after a successful upload, because the answer's body is not read for an address.
    Preferences::instance().setString(kImageUrlKey, address);
    Preferences::instance().setString(kImageLocalPathKey, filePath);
    Preferences::instance().setBool(kImageDeviceOnlyKey, !uploaded);
    if (!uploaded)
        qCDebug(lcProfileImage).noquote() << u"✅ Profile image saved locally: "_s + filePath;
    co_return ProfileImageUploadResult{uploaded ? ProfileImageUploadResult::Outcome::Uploaded
                                                : ProfileImageUploadResult::Outcome::KeptOnDeviceOnly,
                                       address};
}

// Removal has no fallback: a refusal, a missing connection or another error is reported as false.
QCoro::Task<bool> ProfileImageService::deleteProfileImage()
{
    try {
        const auto token = co_await TokenProvider::instance().storedToken();
        const auto url = backendAddress(u"/updateUserInfo"_s);
        // A null QString becomes an empty JSON string here, so the field is sent as "" and not as
        // null.
        const auto body = compactJson(QJsonObject{{u"profile_picture"_s, QString()}});
        const auto response = co_await sendImageRequest("PUT", url, backendHeaders(token), body);
        if (storageAnswered(response)) {
            // Cleared only once the backend has confirmed, so a failed removal keeps the current
            // picture. The path and device-only mark may remain, but hasBackendPhoto stops at the
            // empty address and does not reach the mark.
            Preferences::instance().setString(kImageUrlKey, QString());
            co_return true;
        }
    } catch (const std::exception &error) {
        qCDebug(lcProfileImage).noquote() << u"❌ Error deleting profile image: "_s + NetworkFailure::text(error);
    }
    co_return false;
}

} // namespace tovana
