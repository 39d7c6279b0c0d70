/*
 * Lets a person upload a photo, serves it, and attaches its address to their user record. An
 * authorized caller gets an upload address that carries a signature over a fresh path and an
 * expiry; the PUT route recomputes that signature before it stores the bytes in `objects`, and the
 * GET route reads them back by the same path. Uploading alone changes no user record: that takes
 * an /updateUserInfo with either the address or the picture itself as base64. Both forms end in
 * setProfilePicture.
 */
#include "routes_profile_photo.h"

#include "routes_users.h"

#include "platform/clock.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {

// The routes and the generated paths share this prefix, so a path from newObjectPath fits the
// {user}/{file} pattern.
const auto kStoragePrefix = u"/storage/profile-photos/"_s;

// A fresh storage path for one person's photo (decoded form).
QString newObjectPath(const QString &userId)
{
    // A new UUID per call gives each photo its own address, so storing a new one leaves the
    // earlier object in place.
    return kStoragePrefix + userId + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".jpg"_s;
}

QString encodedPath(const QString &path)
{
    // The slash is exempt from encoding so the path keeps its segments: "/a b/c" becomes
    // "/a%20b/c". Signing and storing use the plain path; only addresses use this form.
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

const QSet<QString> &imageTypes()
{
    static const QSet<QString> types{u"image/jpeg"_s, u"image/png"_s, u"image/gif"_s, u"image/webp"_s};
    return types;
}

} // namespace

ProfilePhotoArea::ProfilePhotoArea(StandinBackend &backend)
    : _backend(backend)
{
    // The key is drawn anew for each instance, so an upload address signed by one instance does
    // not verify in another.
    _signingKey.resize(32);
    QRandomGenerator::system()->generate(_signingKey.begin(), _signingKey.end());

    auto &http = _backend.http();

    http.route("POST", u"/getProfileImageUploadUrl"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        if (!body.value(u"user_id"_s).isString() || !imageTypes().contains(body.value(u"content_type"_s).toString()))
            return Response::error(400, u"user_id and an image content_type are required"_s);

        // The path takes the authorized caller's id; the body's user_id is only checked here for
        // being text.
        const auto path = newObjectPath(who->userId);
        // An absolute time in seconds, not a duration: at 1,000,000 ms this is 1000 + 900 = 1900,
        // while expires_in below stays 900.
        const qint64 expires = Clock::instance().nowMs() / 1000 + kUploadUrlLifetimeSeconds;
        const auto uploadUrl = _backend.origin() + encodedPath(path) + u"?X-Amz-Expires="_s + QString::number(expires)
                               + u"&X-Amz-Signature="_s + QString::fromLatin1(sign(path, expires));
        return Response::json(QJsonObject{{u"upload_url"_s, uploadUrl},
                                          {u"public_url"_s, _backend.origin() + encodedPath(path)},
                                          {u"expires_in"_s, kUploadUrlLifetimeSeconds}});
    });

    http.route("PUT", kStoragePrefix + u"{user}/{file}"_s, [this](const Request &r) {
        // Like object storage: the signature in the address is the only credential.
        if (!r.header("authorization").isEmpty())
            return Response::error(400, u"Only one auth mechanism allowed"_s);
        const auto &path = r.path;
        const auto expires = r.query.queryItemValue(u"X-Amz-Expires"_s).toLongLong();
        const auto signature = r.query.queryItemValue(u"X-Amz-Signature"_s).toLatin1();
        // The expiry is part of the signed input, so changing it in the address breaks the match.
        // A missing or unreadable expiry is read as 0.
        if (signature.isEmpty() || signature != sign(path, expires))
            return Response::error(403, u"SignatureDoesNotMatch"_s);
        // The last second still counts: with an expiry of 1900, a PUT at 1900 is accepted and one
        // at 1901 is refused.
        if (Clock::instance().nowMs() / 1000 > expires)
            return Response::error(403, u"Request has expired"_s);
        const auto contentType = r.header("content-type");
        if (!imageTypes().contains(QString::fromLatin1(contentType)) || r.body.isEmpty())
            return Response::error(400, u"An image body is required"_s);
        // A second PUT to the same address before it expires replaces the stored object.
        objects.insert(path, StoredObject{r.body, contentType});
        return Response::text({}, 200);
    });

    http.route("GET", kStoragePrefix + u"{user}/{file}"_s, [this](const Request &r) {
        const auto it = objects.constFind(r.path);
        if (it == objects.cend())
            return Response::error(404, u"NoSuchKey"_s);
        return Response::text(it->bytes, 200, it->contentType);
    });

    // The user-record update carries the photo keys; every other update is
    // the users area's business.
    http.route("PUT", u"/updateUserInfo"_s, [this](const Request &r) {
        const auto body = r.jsonBody();
        // Presence of the key decides, not its value, so an empty text is still handled here
        // instead of being passed on.
        const bool hasPicture = body.contains(u"profile_picture"_s);
        const bool hasBase64 = body.contains(u"profile_picture_base64"_s);
        if (!hasPicture && !hasBase64)
            return Response::pass();
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;

        // When both keys are sent, the base64 picture wins and profile_picture is not looked at.
        if (hasBase64) {
            // The abort option makes a stray character fail the decoding instead of being skipped.
            // A value that is not text reads as empty and is refused as well.
            const auto decoded = QByteArray::fromBase64Encoding(
                body.value(u"profile_picture_base64"_s).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.isEmpty())
                return Response::error(400, u"profile_picture_base64 is not a picture"_s);
            const auto path = newObjectPath(who->userId);
            objects.insert(path, StoredObject{decoded.decoded, "image/jpeg"});
            setProfilePicture(who->userId, _backend.origin() + encodedPath(path));
        } else {
            const auto value = body.value(u"profile_picture"_s);
            if (!value.isString())
                return Response::error(400, u"profile_picture must be text"_s);
            const auto url = value.toString();
            const auto *users = _backend.area<UsersArea>();
            if (users && !users->isOwnPicture(url))
                return Response::error(400, u"profile_picture must be a picture of this service"_s);
            setProfilePicture(who->userId, url);
        }
        return Response::json(QJsonObject{{u"message"_s, u"User updated successfully"_s}});
    });
}

// HMAC-SHA256 over method, path and expiry on separate lines, as in
// "PUT\n/storage/profile-photos/u1/a.jpg\n1900". Hex output needs no escaping in the query.
QByteArray ProfilePhotoArea::sign(const QString &path, qint64 expires) const
{
    const auto input = "PUT\n" + path.toUtf8() + '\n' + QByteArray::number(expires);
    return QMessageAuthenticationCode::hash(input, _signingKey, QCryptographicHash::Sha256).toHex();
}

// Keeps this area's map and the person's avatarUrl in step. The map gets its entry even when there
// is no users area or it does not know the id.
void ProfilePhotoArea::setProfilePicture(const QString &userId, const QString &url)
{
    profilePictures.insert(userId, url);
    if (auto *users = _backend.area<UsersArea>()) {
        if (auto *person = users->find(userId))
            person->avatarUrl = url;
    }
}

} // namespace tovana::standin
