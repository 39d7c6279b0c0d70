#include "foundation/api_exception.h"
#include "foundation/env_config.h"
#include "foundation/preferences.h"
#include "foundation/profile_image_service.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"

#include "fake_identity_client.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "routes_profile_photo.h"
#include "routes_users.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <QCoroTask>

// The HTTP client sends a request again, once, when a kept-alive connection
// closes before any answer; a lost connection has to stay lost for both.
inline int kTimesFor(const tovana::standin::Response &response)
{
    return response.drop ? 2 : 1;
}

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

using Outcome = ProfileImageUploadResult::Outcome;

namespace {

// Builds an answer with a JSON content type. With drop set, the connection is closed without an
// answer, so the status and body given then have no effect on the client.
standin::Response answer(int status, const QByteArray &body = "{}", bool drop = false)
{
    auto response = standin::Response::text(body, status, "application/json");
    response.drop = drop;
    return response;
}

} // namespace

class TestProfileImageService : public QObject
{
    Q_OBJECT

private:
    standin::StandinBackend &backend() { return **_backend; }
    standin::ProfilePhotoArea &photos() { return *backend().area<standin::ProfilePhotoArea>(); }
    QString userId() { return backend().demo().userId; }
    QString writePhoto(const QString &name, const QByteArray &bytes = "\xFF\xD8 photo bytes")
    {
        const auto path = _dir->filePath(name);
        QFile file(path);
        // QVERIFY cannot be used here, as it returns without a value and this function has to
        // return one; qFatal ends the whole run instead. The same holds for upload().
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the test photo");
        file.write(bytes);
        return path;
    }
    void storeToken(const QString &token)
    {
        TaskProbe<void> save(Preferences::instance().saveUserToken(token));
        if (!save.wait())
            qFatal("token not stored");
    }
    // Uploads as the demo user and waits for the end. Tests that expect an exception build their
    // own probe instead, since they must look at the failure and not at a result.
    ProfileImageUploadResult upload(const QString &path)
    {
        TaskProbe<ProfileImageUploadResult> probe(ProfileImageService().uploadProfileImage(path, userId()));
        if (!probe.wait())
            qFatal("upload did not finish");
        return probe.result();
    }
    int requestsTo(const QString &path) { return int(_backend->http().requestsTo(path).size()); }
    // Counts attempts, not successes: a PUT that storage refuses is listed as well. Uploads to a
    // path outside /storage/ are not seen here.
    QList<standin::Request> storagePuts()
    {
        QList<standin::Request> puts;
        for (const auto &r : _backend->http().requests()) {
            if (r.method == "PUT" && r.path.startsWith(u"/storage/"_s))
                puts.append(r);
        }
        return puts;
    }
    // The marker keeps a key that was not written apart from one that holds empty text. Both cases
    // occur: a failed read leaves the key absent, removing the photo leaves it empty.
    QString setting(const QString &key) { return Preferences::instance().getString(key).value_or(u"<absent>"_s); }

    std::unique_ptr<ManualClockGuard> _clock;
    std::unique_ptr<TestServices> _services;
    std::unique_ptr<FakeIdentityGuard> _identity;
    std::unique_ptr<TestBackend> _backend;
    std::unique_ptr<QTemporaryDir> _dir;

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so scripted answers, settings
    // and recorded requests do not carry over from one row to the next.
    void init()
    {
        _clock = std::make_unique<ManualClockGuard>();
        _services = std::make_unique<TestServices>();
        _identity = std::make_unique<FakeIdentityGuard>();
        _backend = std::make_unique<TestBackend>();
        _dir = std::make_unique<QTemporaryDir>();
        // Signed out of the identity service: the stored token is what gets sent.
        (*_identity)->signedIn = false;
        // Comes last because the token is taken from the backend created above. Tests that need a
        // missing token remove it again themselves.
        storeToken(backend().demoToken());
    }
    // Takes things down in the reverse order of init(), so each object goes while the ones built
    // before it still exist.
    void cleanup()
    {
        _dir.reset();
        _backend.reset();
        _identity.reset();
        _services.reset();
        _clock.reset();
    }

    void contentTypeFollowsTheExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::newRow("jpg") << u"/a/b.jpg"_s << u"image/jpeg"_s;
        QTest::newRow("JPEG") << u"b.JPEG"_s << u"image/jpeg"_s;
        QTest::newRow("PNG") << u"photo.PNG"_s << u"image/png"_s;
        QTest::newRow("gif") << u"x.gif"_s << u"image/gif"_s;
        // Only the part after the last dot counts, so "v2" is ignored. The rows above also show
        // that upper and lower case make no difference.
        QTest::newRow("webp") << u"x.v2.webp"_s << u"image/webp"_s;
        // An extension that is not known, or none at all, falls back to image/jpeg and is not an
        // error.
        QTest::newRow("unknown") << u"x.heic"_s << u"image/jpeg"_s;
        QTest::newRow("none") << u"photo"_s << u"image/jpeg"_s;
    }
    void contentTypeFollowsTheExtension()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QCOMPARE(ProfileImageService::contentTypeFor(path), type);
    }

    void acceptsOnlySecureUploadAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        // Plain http is accepted for a loopback host in developer builds only. Taking the expected
        // value from the build lets the same rows hold in both kinds of build.
        const bool developer = EnvConfig::isDeveloperBuild();
        QTest::newRow("https") << u"https://bucket.storage.example/p.jpg?X-Amz-Signature=1"_s << true;
        QTest::newRow("http elsewhere") << u"http://bucket.storage.example/p.jpg"_s << false;
        QTest::newRow("http loopback") << u"http://127.0.0.1:8765/storage/p.jpg"_s << developer;
        QTest::newRow("http localhost") << u"http://localhost:8765/storage/p.jpg"_s << developer;
        QTest::newRow("other scheme") << u"ftp://bucket.storage.example/p.jpg"_s << false;
        QTest::newRow("file") << u"file:///tmp/p.jpg"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void acceptsOnlySecureUploadAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(ProfileImageService::isAcceptableUploadAddress(QUrl(address)), accepted);
    }

    // Another person's picture comes only from the backend's origin: its
    // host on another port is another server, which anyone may run.
    void peerPicturesOnlyFromTheBackendsOrigin()
    {
        if (!EnvConfig::isDeveloperBuild())
            QSKIP("the stand-in's loopback origin is accepted in developer builds only");
        const QUrl origin(backend().origin());
        // Copies the origin and changes just the port and path, so the two checks below differ in
        // nothing but the port. peerPicture() answers with the address itself when it accepts it
        // and with an empty string when it does not.
        const auto at = [&](int port) {
            auto address = origin;
            address.setPort(port);
            address.setPath(u"/storage/p.jpg"_s);
            return ProfileImageService::peerPicture(address.toString());
        };
        QCOMPARE(at(origin.port()), origin.toString() + u"/storage/p.jpg"_s);
        QCOMPARE(at(origin.port() + 1), QString());
    }

    void uploadsThroughThePresignedAddress()
    {
        if (!EnvConfig::isDeveloperBuild())
            QSKIP("the stand-in's loopback storage is accepted in developer builds only");
        // Has to exist before the upload starts, otherwise the lines written during it would be
        // missing from the check at the end.
        LogCapture logs;
        const auto path = writePhoto(u"photo.PNG"_s);
        const auto result = upload(path);

        QCOMPARE(result.outcome, Outcome::Uploaded);
        QVERIFY(result.address && result.address->startsWith(backend().origin() + u"/storage/profile-photos/"_s));
        QCOMPARE(setting(u"profile_image_url"_s), *result.address);

        const auto presign = _backend->http().requestsTo(u"/getProfileImageUploadUrl"_s);
        QCOMPARE(presign.size(), 1);
        // The presign request names image/jpeg although the file is a PNG; the real type is sent
        // only with the PUT, as checked below. Comparing the whole object also rules out extra
        // fields.
        QCOMPARE(presign.first().jsonBody(),
                 (QJsonObject{{u"user_id"_s, userId()}, {u"content_type"_s, u"image/jpeg"_s}}));
        QVERIFY(presign.first().header("authorization").startsWith("Bearer "));

        // The photo went to storage with its own type and without the bearer token.
        const auto puts = storagePuts();
        QCOMPARE(puts.size(), 1);
        QVERIFY(puts.first().header("authorization").isEmpty());
        QCOMPARE(puts.first().header("content-type"), QByteArray("image/png"));
        // Storage keeps objects by request path. A path that is not there gives a default object,
        // whose empty bytes then fail the comparison.
        const auto stored = photos().objects.value(puts.first().path);
        QCOMPARE(stored.bytes, QByteArray("\xFF\xD8 photo bytes"));

        // The user record points at the public address.
        const auto save = _backend->http().requestsTo(u"/updateUserInfo"_s).constLast();
        QCOMPARE(save.jsonBody(), (QJsonObject{{u"profile_picture"_s, *result.address}}));
        QCOMPARE(backend().area<standin::UsersArea>()->find(userId())->avatarUrl, *result.address);

        // The signature in the upload address never reaches the log.
        const auto signature = puts.first().query.queryItemValue(u"X-Amz-Signature"_s);
        // These two checks give the loop its meaning: an empty signature would be contained in
        // every line and fail for the wrong reason, while an empty log would pass without testing
        // anything.
        QVERIFY(!signature.isEmpty());
        QVERIFY(!logs.lines().isEmpty());
        for (const auto &line : logs.lines())
            QVERIFY2(!line.contains(signature), qPrintable(line));
    }

    void usesTheAlternativeAnswerKeys()
    {
        if (!EnvConfig::isDeveloperBuild())
            QSKIP("the stand-in's loopback storage is accepted in developer builds only");
        QByteArray received;
        // This path lies outside /storage/, so neither the storage area nor storagePuts() sees the
        // upload; the handler copies the body out to be compared later.
        _backend->http().route("PUT", u"/alt-upload/{file}"_s, [&received](const standin::Request &r) {
            received = r.body;
            return standin::Response::text({}, 200);
        });
        const auto origin = backend().origin();
        // Answers with "presigned_url" and "file_url" in place of "upload_url" and "public_url".
        // The service has to take the first for the PUT and the second as the resulting address.
        _backend->http().script(
            "POST", u"/getProfileImageUploadUrl"_s,
            standin::Response::json(QJsonObject{{u"presigned_url"_s, origin + u"/alt-upload/p.jpg"_s},
                                                {u"file_url"_s, origin + u"/public/p.jpg"_s}}));
        const auto result = upload(writePhoto(u"p.jpg"_s, "jpeg"));
        QCOMPARE(result.outcome, Outcome::Uploaded);
        QCOMPARE(result.address, std::optional(origin + u"/public/p.jpg"_s));
        QCOMPARE(received, QByteArray("jpeg"));
    }

    void fallsBackToBase64_data()
    {
        QTest::addColumn<standin::Response>("presignAnswer");
        QTest::addColumn<int>("storagePuts");
        // In each row the service gives up before it has an address it may use, so no PUT to
        // storage is expected.
        QTest::newRow("presign refused") << answer(500) << 0;
        QTest::newRow("presign dropped") << answer(200, {}, true) << 0;
        QTest::newRow("answer lacks both addresses") << answer(200, R"({"expires_in":900})") << 0;
        QTest::newRow("address not text") << answer(200, "{\"upload_url\":5,\"public_url\":\"https://x/p.jpg\"}") << 0;
        // Both addresses are present and well formed here; it is the plain http host outside
        // loopback that rules the upload address out.
        QTest::newRow("insecure upload address")
            << answer(200, "{\"upload_url\":\"http://storage.example/p.jpg\",\"public_url\":\"https://x/p.jpg\"}") << 0;
    }
    void fallsBackToBase64()
    {
        QFETCH(standin::Response, presignAnswer);
        QFETCH(int, storagePuts);
        // A status answer is scripted once and a dropped connection twice. With one drop only, the
        // client's automatic second send would get a proper address and the fallback would not be
        // reached.
        _backend->http().script("POST", u"/getProfileImageUploadUrl"_s, presignAnswer, kTimesFor(presignAnswer));
        const auto path = writePhoto(u"me.jpg"_s, "jpeg bytes");
        const auto result = upload(path);

        // This address is a marker made from the user id, not a file path. The real location of
        // the photo is kept under the separate local path setting checked below.
        const auto local = u"local://profile_"_s + userId() + u".jpg"_s;
        QCOMPARE(result.outcome, Outcome::Uploaded);
        QCOMPARE(result.address, std::optional(local));
        QCOMPARE(setting(u"profile_image_url"_s), local);
        QCOMPARE(setting(u"profile_image_local_path"_s), path);
        // The test column of the same name hides the member function in this scope, so the call
        // needs "this->".
        QCOMPARE(this->storagePuts().size(), storagePuts);
        const auto body = _backend->http().requestsTo(u"/updateUserInfo"_s).constLast().jsonBody();
        QCOMPARE(body.value(u"user_id"_s).toString(), userId());
        QCOMPARE(QByteArray::fromBase64(body.value(u"profile_picture_base64"_s).toString().toLatin1()),
                 QByteArray("jpeg bytes"));
        // The stand-in now serves the photo from the user record.
        QVERIFY(backend().area<standin::UsersArea>()->find(userId())->avatarUrl.startsWith(backend().origin()));
    }

    void storageRefusalFallsBackToBase64()
    {
        if (!EnvConfig::isDeveloperBuild())
            QSKIP("the stand-in's loopback storage is accepted in developer builds only");
        // An upload address whose signature was tampered with is refused by storage.
        _backend->http().route("POST", u"/getProfileImageUploadUrl"_s, [this](const standin::Request &) {
            // The addresses have the right origin and so pass the service's own check; the refusal
            // comes from storage, which does not accept this signature.
            const auto origin = backend().origin();
            return standin::Response::json(QJsonObject{
                {u"upload_url"_s, origin + u"/storage/profile-photos/u/p.jpg?X-Amz-Expires=1&X-Amz-Signature=00"_s},
                {u"public_url"_s, origin + u"/storage/profile-photos/u/p.jpg"_s}});
        });
        const auto result = upload(writePhoto(u"me.jpg"_s));
        // One PUT shows that the upload was really tried and that the fallback began only after
        // storage had answered.
        QCOMPARE(storagePuts().size(), 1);
        QCOMPARE(result.outcome, Outcome::Uploaded);
        QVERIFY(result.address->startsWith(u"local://"_s));
    }

    void bothUploadsFailingKeepsThePhotoOnTheDeviceOnly_data()
    {
        QTest::addColumn<standin::Response>("presignAnswer");
        QTest::addColumn<standin::Response>("base64Answer");
        QTest::newRow("backend errors") << answer(500) << answer(500);
        QTest::newRow("backend unreachable") << answer(200, {}, true) << answer(200, {}, true);
    }
    void bothUploadsFailingKeepsThePhotoOnTheDeviceOnly()
    {
        QFETCH(standin::Response, presignAnswer);
        QFETCH(standin::Response, base64Answer);
        _backend->http().script("POST", u"/getProfileImageUploadUrl"_s, presignAnswer, kTimesFor(presignAnswer));
        // The base64 upload uses the same PUT route as saving a public address, so this script
        // makes the second way fail after the first one has.
        _backend->http().script("PUT", u"/updateUserInfo"_s, base64Answer, kTimesFor(base64Answer));
        const auto path = writePhoto(u"me.jpg"_s);
        const auto result = upload(path);
        const auto local = u"local://profile_"_s + userId() + u".jpg"_s;
        // The address and both settings are the same as after a successful base64 upload. Only the
        // outcome tells the caller that the backend does not have the photo.
        QCOMPARE(result.outcome, Outcome::KeptOnDeviceOnly);
        QVERIFY(!result.isUploaded());
        QCOMPARE(result.address, std::optional(local));
        QCOMPARE(setting(u"profile_image_url"_s), local);
        QCOMPARE(setting(u"profile_image_local_path"_s), path);
    }

    void failedSaveOfThePublicAddressIsAFailure()
    {
        if (!EnvConfig::isDeveloperBuild())
            QSKIP("the stand-in's loopback storage is accepted in developer builds only");
        _backend->http().script("PUT", u"/updateUserInfo"_s, answer(500, R"({"error":"db down"})"));
        const auto result = upload(writePhoto(u"me.jpg"_s));
        QCOMPARE(storagePuts().size(), 1);
        // Once storage holds the photo there is no base64 attempt. The 500 is scripted for one
        // request only, so a second try would have reached the normal route and ended as Uploaded.
        QCOMPARE(result.outcome, Outcome::Failed);
        // The address is still kept, as the photo is in storage.
        QVERIFY(result.address && result.address->startsWith(backend().origin()));
        QCOMPARE(setting(u"profile_image_url"_s), *result.address);
    }

    void savingThePublicAddressTakesAny2xx_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("saved");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("204") << 204 << true;
        // Marks the upper end of the accepted range, 200 to 299. The 204 row is sent with an empty
        // body, so success must not depend on reading JSON from the answer.
        QTest::newRow("299") << 299 << true;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("401") << 401 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("503") << 503 << false;
    }
    void savingThePublicAddressTakesAny2xx()
    {
        if (!EnvConfig::isDeveloperBuild())
            QSKIP("the stand-in's loopback storage is accepted in developer builds only");
        QFETCH(int, status);
        QFETCH(bool, saved);
        _backend->http().script("PUT", u"/updateUserInfo"_s, answer(status, status == 204 ? "" : "{}"));
        const auto result = upload(writePhoto(u"me.jpg"_s));
        QCOMPARE(storagePuts().size(), 1);
        // Holds for the refused statuses too: with the identity signed out, even a 401 leads to no
        // second save request.
        QCOMPARE(requestsTo(u"/updateUserInfo"_s), 1);
        QCOMPARE(result.outcome, saved ? Outcome::Uploaded : Outcome::Failed);
        QVERIFY(result.address && result.address->startsWith(backend().origin()));
    }

    void onlyARefusedTokenRefreshesThePresign_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("presignRequests");
        QTest::newRow("401 refreshes and asks again") << 401 << 2;
        QTest::newRow("400") << 400 << 1;
        QTest::newRow("403") << 403 << 1;
        QTest::newRow("404") << 404 << 1;
        QTest::newRow("502") << 502 << 1;
    }
    void onlyARefusedTokenRefreshesThePresign()
    {
        QFETCH(int, status);
        QFETCH(int, presignRequests);
        (*_identity)->signedIn = true;
        (*_identity)->idToken = backend().demoToken();
        // Scripted for a single request, so after a 401 the repeated presign reaches the normal
        // route and gets a real address. For the other statuses no second request is made.
        _backend->http().script("POST", u"/getProfileImageUploadUrl"_s, answer(status, R"({"message":"no"})"));
        const auto result = upload(writePhoto(u"me.jpg"_s));
        QCOMPARE(requestsTo(u"/getProfileImageUploadUrl"_s), presignRequests);
        QCOMPARE(result.outcome, Outcome::Uploaded);
        // Refused without a refresh, the photo goes up as base64 instead.
        QCOMPARE(storagePuts().size(), presignRequests == 2 && EnvConfig::isDeveloperBuild() ? 1 : 0);
    }

    // The path is inside the temporary folder but no file was written there. The service must not
    // touch the settings before it has read the photo, or they would point at something that does
    // not exist.
    void unreadableFileIsAFailure()
    {
        const auto result = upload(_dir->filePath(u"missing.jpg"_s));
        QCOMPARE(result.outcome, Outcome::Failed);
        QVERIFY(!result.address);
        QCOMPARE(setting(u"profile_image_url"_s), u"<absent>"_s);
        QCOMPARE(setting(u"profile_image_local_path"_s), u"<absent>"_s);
    }

    void missingSignInRaises_data()
    {
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("presignRequests");
        QTest::newRow("no token, refresh fails") << false << u"Please log in to upload a profile photo"_s << 0;
        QTest::newRow("401, refresh fails") << true << u"Session expired. Please log in again."_s << 1;
    }
    void missingSignInRaises()
    {
        QFETCH(bool, tokenStored);
        QFETCH(QString, message);
        QFETCH(int, presignRequests);
        // init() has stored a token and left the identity signed out, so removing the token leaves
        // nothing to send and no way to get a new one. The other row keeps the token and has the
        // backend refuse it.
        if (!tokenStored) {
            TaskProbe<void> clear(SecureStore::instance().remove(u"user_token"_s));
            QVERIFY(clear.wait());
        } else {
            _backend->http().script("POST", u"/getProfileImageUploadUrl"_s,
                                    answer(401, R"({"message":"Invalid token"})"));
        }
        TaskProbe<ProfileImageUploadResult> probe(
            ProfileImageService().uploadProfileImage(writePhoto(u"me.jpg"_s), userId()));
        QVERIFY(probe.wait());
        // A missing sign-in is raised as an exception, unlike other failures, which come back as
        // an outcome. The counts below show that it also ends the upload: no base64 is sent, as
        // that would need the same token.
        QVERIFY(probe.failedWith<AuthenticationRequiredException>());
        QCOMPARE(probe.errorText(), message);
        QCOMPARE(requestsTo(u"/getProfileImageUploadUrl"_s), presignRequests);
        QCOMPARE(requestsTo(u"/updateUserInfo"_s), 0);
    }

    void refreshesOnceAfter401()
    {
        // The identity session can hand out a fresh token; the backend refuses twice anyway.
        (*_identity)->signedIn = true;
        (*_identity)->idToken = backend().demoToken();
        // Two refusals cover the first request and the one after the refresh. The service then
        // stops asking and falls back to base64, where a failed refresh would have raised an
        // exception.
        _backend->http().script("POST", u"/getProfileImageUploadUrl"_s, answer(401, R"({"message":"Invalid token"})"),
                                2);
        const auto result = upload(writePhoto(u"me.jpg"_s));
        QCOMPARE(requestsTo(u"/getProfileImageUploadUrl"_s), 2);
        QCOMPARE(result.outcome, Outcome::Uploaded);
        QVERIFY(result.address->startsWith(u"local://"_s));
    }

    void removesThePhoto()
    {
        Preferences::instance().setString(u"profile_image_url"_s, u"https://x/p.jpg"_s);
        // Refuses only the first removal; the second one further down reaches the normal route. A
        // refusal has to leave the stored address alone, so that the app and the backend still
        // agree.
        _backend->http().script("PUT", u"/updateUserInfo"_s, answer(500));
        TaskProbe<bool> refused(ProfileImageService().deleteProfileImage());
        QVERIFY(refused.wait());
        QCOMPARE(refused.result(), false);
        QCOMPARE(setting(u"profile_image_url"_s), u"https://x/p.jpg"_s);

        // Gives the user record a picture first. Without it the final check for an empty avatar
        // could pass even if the removal had changed nothing.
        backend().area<standin::UsersArea>()->find(userId())->avatarUrl = u"https://x/p.jpg"_s;
        TaskProbe<bool> removed(ProfileImageService().deleteProfileImage());
        QVERIFY(removed.wait());
        QCOMPARE(removed.result(), true);
        // Removal stores empty text and does not delete the key, or setting() would return
        // "<absent>" here. The backend is likewise sent an empty string as the picture.
        QCOMPARE(setting(u"profile_image_url"_s), QString());
        QCOMPARE(_backend->http().requestsTo(u"/updateUserInfo"_s).constLast().jsonBody(),
                 (QJsonObject{{u"profile_picture"_s, u""_s}}));
        QCOMPARE(backend().area<standin::UsersArea>()->find(userId())->avatarUrl, QString());
    }
};

QTEST_GUILESS_MAIN(TestProfileImageService)
#include "tst_profile_image_service.moc"
