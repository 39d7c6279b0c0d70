#include "tst_post_auth_gate_fixture.h"

#include "signin/invite_code_service.h"

#include <QJsonObject>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Must be the key completeInviteReferral reads; with another one completionClearsTheCodeOnce would
// see no request at all.
const QString kKey = u"pending_invite_code"_s;
const QString kPath = u"/invite/complete"_s;

struct InviteFixture : GateFixture
{
    InviteFixture() { signIn(); }
    // Waits up to ten seconds for the task. A timeout is recorded as a failure but returns only
    // from this helper, so the calling test goes on to its next check.
    void complete()
    {
        TaskProbe<void> run(completeInviteReferral(backend->demo().userId));
        QVERIFY(run.wait(10000));
    }
    // Counts over the fixture's whole life, so a second complete() that sends nothing leaves it at
    // 1.
    [[nodiscard]] int sent() { return int(backend.http().requestsTo(kPath).size()); }
};

} // namespace

class TestInvite : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingPendingSendsNothing_data()
    {
        QTest::addColumn<bool>("setEmpty");
        QTest::newRow("absent") << false;
        QTest::newRow("empty text") << true;
    }
    void nothingPendingSendsNothing()
    {
        QFETCH(bool, setEmpty);
        InviteFixture f;
        if (setEmpty)
            Preferences::instance().setString(kKey, QString());
        f.complete();
        QCOMPARE(f.sent(), 0);
        // Other events may have been tracked; only a failure event breaks the case.
        QVERIFY(f.shell.sink->tracked().isEmpty() || f.shell.events(u"invite_referral_failed"_s).isEmpty());
    }

    void completionClearsTheCodeOnce()
    {
        InviteFixture f;
        Preferences::instance().setString(kKey, u"TOVANA-DEMO"_s);
        f.complete();
        QCOMPARE(f.sent(), 1);
        const auto request = f.backend.http().requestsTo(kPath).constFirst();
        // Compares the whole body, so an extra field fails it as much as a missing one.
        QCOMPARE(request.jsonBody(),
                 (QJsonObject{{u"code"_s, u"TOVANA-DEMO"_s}, {u"new_user_id"_s, f.backend->demo().userId}}));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        // The backend takes the new user from the caller's token.
        QVERIFY(QString::fromUtf8(request.header("Authorization")).startsWith(u"Bearer "_s));
        QCOMPARE(f.stored(kKey), QString());
        const auto completed = f.shell.events(u"invite_referral_completed"_s);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.constFirst().value(u"invite_code"_s).toString(), u"TOVANA-DEMO"_s);
        QCOMPARE(completed.constFirst().value(u"new_user_id"_s).toString(), f.backend->demo().userId);
        QCOMPARE(f.backend->area<standin::SigninArea>()->completions.size(), 1);
        // A second sign-up on this device sends nothing.
        f.complete();
        QCOMPARE(f.sent(), 1);
    }

    void failuresKeepTheCode_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // "-" for a 2xx without success: no error property
        QTest::newRow("404 with message")
            << 404 << QByteArray(R"({"message":"Invite code not found"})") << u"Invite code not found"_s;
        // With both fields present, error wins over message.
        QTest::newRow("400 with error") << 400 << QByteArray(R"({"error":"Own code","message":"m"})") << u"Own code"_s;
        // Neither this html nor the bare object below offers a text, so the message is built from
        // the status: 500 here, 422 there.
        QTest::newRow("500 html") << 500 << QByteArray("<html>Server Error</html>") << u"Error 500"_s;
        QTest::newRow("422 bare object") << 422 << QByteArray("{}") << u"Error 422"_s;
        QTest::newRow("2xx success false") << 200 << QByteArray(R"({"success":false})") << u"-"_s;
        QTest::newRow("2xx success absent") << 201 << QByteArray(R"({"message":"ok"})") << u"-"_s;
        QTest::newRow("2xx not json") << 200 << QByteArray("done") << u"Failed to complete invite"_s;
        QTest::newRow("2xx success not bool")
            << 200 << QByteArray(R"({"success":"yes"})") << u"Failed to complete invite"_s;
        // success is true here, yet the wrongly typed message makes the whole reply a failure and
        // the code stays.
        QTest::newRow("2xx message not text")
            << 200 << QByteArray(R"({"success":true,"message":5})") << u"Failed to complete invite"_s;
    }
    void failuresKeepTheCode()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        InviteFixture f;
        Preferences::instance().setString(kKey, u"ABC"_s);
        // The content type stays application/json even for the html and plain text rows, so the
        // rows differ by status and body alone.
        f.backend.http().script("POST", kPath, standin::Response::text(body, status, "application/json"));
        f.complete();
        QCOMPARE(f.stored(kKey), u"ABC"_s);
        const auto failed = f.shell.events(u"invite_referral_failed"_s);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.constFirst().value(u"invite_code"_s).toString(), u"ABC"_s);
        if (error == u"-"_s)
            QVERIFY(!failed.constFirst().contains(u"error"_s));
        else
            QCOMPARE(failed.constFirst().value(u"error"_s).toString(), error);
        QVERIFY(f.shell.events(u"invite_referral_completed"_s).isEmpty());
    }

    void standInRefusesSomeoneElsesAccount()
    {
        InviteFixture f;
        // The token belongs to the demo user while the call names another one; the refusal must
        // leave no completion recorded.
        TaskProbe<ApiResponse<InviteCompletionResult>> call(
            InviteCodeService::instance().completeInvite(u"TOVANA-DEMO"_s, u"another-user"_s));
        QVERIFY(call.wait(10000));
        QVERIFY(!call.result().isSuccess());
        QCOMPARE(call.result().errorMessage(), u"Forbidden"_s);
        QVERIFY(f.backend->area<standin::SigninArea>()->completions.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInvite)
#include "tst_invite.moc"
