// Redirects never carry a request's credentials or body to another origin:
// each network client is pointed at a stand-in that redirects to a second
// local server on another port, which must see nothing.
#include "chat/sse_client_with_body.h"
#include "chatpackage/data/chat_sse_client.h"
#include "foundation/env_config.h"
#include "foundation/http_transport.h"
#include "platform/user_pool_identity_client.h"
#include "voice/speech_service_config.h"
#include "voice/speech_to_text_request.h"

#include "../chatpackage/stream_recorder.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using standin::Response;

namespace {

const QString kMovedPath = QStringLiteral("/moved");

// The JSON is nested from the inside out: the pool object sits under Default, then
// CognitoUserPool, awsCognitoAuthPlugin, plugins and auth. identitySignUp hands the text to
// configure() before it signs up.
QString identityConfiguration()
{
    const QJsonObject pool{{u"PoolId"_s, u"us-west-2_Tq8LmZ3pK"_s},
                           {u"AppClientId"_s, u"k2bq9rm5xw8ve3ct1hz6ds4pjn"_s}};
    const QJsonObject plugin{{u"CognitoUserPool"_s, QJsonObject{{u"Default"_s, pool}}}};
    return QString::fromUtf8(
        QJsonDocument(
            QJsonObject{{u"auth"_s, QJsonObject{{u"plugins"_s, QJsonObject{{u"awsCognitoAuthPlugin"_s, plugin}}}}}})
            .toJson());
}

// The app's backend (a stand-in) and a second origin that a redirect points at.
struct TwoOrigins
{
    // Members are destroyed in reverse order, so the services outlive both servers.
    TestServices services;
    TestBackend home;
    standin::HttpServer elsewhere;

    TwoOrigins()
    {
        // Without a listening second origin, a count of zero requests there would prove nothing,
        // so the run is aborted.
        if (!elsewhere.listen())
            qFatal("second origin could not listen");
        SpeechServiceConfig::setSpeechToTextOriginForTesting(home->origin());
    }
    ~TwoOrigins() { SpeechServiceConfig::setSpeechToTextOriginForTesting({}); }

    // The target may be a full address on another origin or a bare path such as "/health". The
    // redirect is scripted for one request unless `times` says otherwise.
    void redirect(const QByteArray &method, const QString &path, int status, const QString &target, int times = 1)
    {
        Response moved;
        moved.status = status;
        moved.withHeader("Location", target.toUtf8());
        home.http().script(method, path, moved, times);
    }
};

// sameOriginRedirects compares the header that arrives with the literal token used here, so change
// both together.
const HttpHeaders kCredentials{{u"Authorization"_s, u"Bearer secret-token"_s}, {u"X-Device-ID"_s, u"device-1"_s}};
const QByteArray kSecretBody = R"({"password":"Hunter2!","message":"private words"})";

// Sends one request through a client to `path` on the backend and returns
// once the client has given up or finished.
using Send = std::function<void(TwoOrigins &, const QString &path)>;

void backendRequest(TwoOrigins &o, const QString &path)
{
    TaskProbe<HttpResponse> probe(
        HttpTransport::send("POST", QUrl(o.home->origin() + path), kCredentials, kSecretBody));
    // A failed QVERIFY returns from this helper only; the calling test records the failure and
    // runs on.
    QVERIFY(probe.wait());
}

void chatStream(TwoOrigins &o, const QString &path)
{
    // Declared before the client, because both closing callbacks write to it by reference. Either
    // one counts: the test asks only that the stream has ended, not how.
    bool settled = false;
    SSEClientWithBody client(
        o.home->origin() + path, kCredentials, QString::fromUtf8(kSecretBody), [](const QString &) {},
        [&](const StreamError &) { settled = true; }, [&] { settled = true; });
    TaskProbe<void> connecting(client.connect());
    QVERIFY(QTest::qWaitFor([&] { return settled; }, TOVANA_TEST_WAIT_MS));
}

// This client is given the bare token and the message fields rather than kCredentials and
// kSecretBody.
void chatPackageStream(TwoOrigins &o, const QString &path)
{
    const chatpackage::ChatSSEClient client(o.home->origin(), u"secret-token"_s);
    StreamRecorder<chatpackage::StreamEvent> recorder(client.stream({{u"message"_s, u"private words"_s}}, path));
    QVERIFY(recorder.waitEnded());
}

void speechUpload(TwoOrigins &o, const QString &)
{
    // The upload's path is fixed; the redirect is scripted on it.
    TaskProbe<HttpResponse> probe(SpeechToTextRequest::post(kCredentials, {{u"model"_s, u"whisper-1"_s}},
                                                            {u"file"_s, u"a.m4a"_s, u"audio/mp4"_s, {}, kSecretBody},
                                                            5000, u"timed out"_s));
    QVERIFY(probe.wait());
}

void identitySignUp(TwoOrigins &o, const QString &path)
{
    UserPoolIdentityClient client(QUrl(o.home->origin() + path));
    // Configuration has to finish before the sign-up, which needs the pool it names.
    TaskProbe<void> configured(client.configure(identityConfiguration()));
    QVERIFY(configured.wait());
    TaskProbe<SignUpResult> signUp(client.signUp(u"ada@example.com"_s, u"Hunter2!"_s, {}));
    QVERIFY(signUp.wait());
    // The redirect must surface as a failed sign-up; waiting alone would also pass for one that
    // succeeded.
    QVERIFY(signUp.failed());
}

} // namespace

// Lets a Send be stored in a test table column and fetched again; the macro belongs outside any
// namespace.
Q_DECLARE_METATYPE(Send)

class TestRedirectPolicy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingReachesAnotherOrigin_data()
    {
        QTest::addColumn<Send>("send");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        const QList<QPair<const char *, QPair<Send, QString>>> clients{
            {"backend request", {backendRequest, u"/users/me"_s}},
            {"chat stream", {chatStream, u"/chat/stream"_s}},
            {"chat package stream", {chatPackageStream, u"/chat/package"_s}},
            {"speech upload", {speechUpload, QString::fromLatin1(SpeechToTextRequest::kPath)}},
            {"identity service", {identitySignUp, u"/identity/"_s}},
        };
        for (const auto &[name, client] : clients) {
            // Clients commonly turn a POST into a GET on 302, while 307 and 308 keep method and
            // body, so those two would carry the secret body along. Five clients by three statuses
            // make 15 rows, named like "chat stream, 307".
            for (const int status : {302, 307, 308}) {
                QTest::addRow("%s, %d", name, status) << client.first << client.second << status;
            }
        }
    }
    void nothingReachesAnotherOrigin()
    {
        QFETCH(Send, send);
        QFETCH(QString, path);
        QFETCH(int, status);
        TwoOrigins o;
        o.redirect("POST", path, status, o.elsewhere.origin() + kMovedPath);
        send(o, path);
        // Exactly one request shows that the client really met the redirect; with none, the
        // silence of the second origin would mean nothing.
        QCOMPARE(o.home.http().requestsTo(path).size(), 1);
        pumpIdle(); // a followed request would be on its way by now
        // Counts requests to any path, not only kMovedPath.
        QCOMPARE(o.elsewhere.requests().size(), 0);
    }

    // Within the backend's own origin a moved route is still followed, with
    // its headers; the identity service never redirects, so nothing is.
    void sameOriginRedirects()
    {
        TwoOrigins o;
        // A Location without a host is resolved against the address of the request, so this one
        // stays on the backend's origin.
        o.redirect("GET", u"/old"_s, 302, u"/health"_s);
        TaskProbe<HttpResponse> followed(HttpTransport::send("GET", QUrl(o.home->origin() + u"/old"_s), kCredentials));
        QVERIFY(followed.wait());
        QCOMPARE(followed.result().statusCode, 200);
        const auto arrived = o.home.http().requestsTo(u"/health"_s);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().header("authorization"), QByteArray("Bearer secret-token"));

        // The target shares the backend's origin, so a client that refused only foreign origins
        // would follow it and fail the count below. identitySignUp also checks that the sign-up
        // fails.
        o.redirect("POST", u"/identity/"_s, 307, o.home->origin() + u"/identity/again"_s);
        identitySignUp(o, u"/identity/"_s);
        QCOMPARE(o.home.http().requestsTo(u"/identity/again"_s).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRedirectPolicy)
#include "tst_redirect_policy.moc"
