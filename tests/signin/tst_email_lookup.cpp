// The account lookup (backend first, identity probe second) and the e-mail
// step that moves the flow on from its answer.
#include "signin/unified_auth_flow_state.h"
#include "signin/user_lookup_service.h"

#include "fake_identity_client.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/toast_hub.h"
#include "routes_signin_email.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using standin::Response;

Q_DECLARE_METATYPE(tovana::AuthMode)

namespace {

// The ways the fake identity client can answer a request to resend the sign-up code, which is what
// the lookup uses as its probe. NotCalled and Sends both let the call return normally; the first
// marks rows in which no probe is expected.
enum class Probe {
    NotCalled,
    Sends,
    NotFound,
    AlreadyConfirmed,
    OtherParameter,
    OtherRefusal,
    Unreachable,
    Unreadable,
    Fails
};

// Turns a table entry into the backend's scripted response: a few keywords stand for broken
// answers, and any other text is taken as the JSON body itself.
Response backendAnswer(const QString &kind)
{
    if (kind == u"404")
        return Response::error(404, u"Not found"_s);
    if (kind == u"500")
        return Response::error(500, u"boom"_s);
    // Status 200 with a page instead of JSON, so the status alone does not tell that the answer is
    // unusable.
    if (kind == u"html")
        return Response::text("<html><body>Bad gateway</body></html>", 200, "text/html");
    // The key is present but holds a string where a boolean belongs.
    if (kind == u"wrong type")
        return Response::json(QJsonObject{{u"exists"_s, u"yes"_s}});
    // Text that is not a JSON object would end up as an empty object here, the same as "{}".
    return Response::json(QJsonDocument::fromJson(kind.toUtf8()).object());
}

// Installs the probe's behaviour on the fake. The handler holds its own copy of the value, and a
// later call replaces it, which lets a test change the answer halfway.
void scriptProbe(FakeIdentityClient &identity, Probe probe)
{
    identity.onResendSignUpCode = [probe](const QString &) {
        switch (probe) {
        case Probe::NotCalled:
        case Probe::Sends:
            return;
        case Probe::NotFound:
            // These cases have no break because raise is relied on not to return; if it did,
            // control would run on into the next case.
            IdentityServiceException::raise(u"UserNotFoundException"_s, u"Username/client id combination not found."_s);
        case Probe::AlreadyConfirmed:
            // Shares its exception name with the next case, so only the message tells "already
            // confirmed" from any other bad parameter.
            IdentityServiceException::raise(u"InvalidParameterException"_s, u"User is already confirmed."_s);
        case Probe::OtherParameter:
            IdentityServiceException::raise(u"InvalidParameterException"_s, u"Invalid email address format."_s);
        case Probe::OtherRefusal:
            IdentityServiceException::raise(u"LimitExceededException"_s, u"Attempt limit exceeded."_s);
        case Probe::Unreachable:
            throw IdentityTransportException(IdentityTransportException::Kind::Unreachable,
                                             u"Network error: Connection refused"_s);
        case Probe::Unreadable:
            throw IdentityTransportException(IdentityTransportException::Kind::Unreadable,
                                             u"The identity service's answer could not be read (HTTP 200)"_s);
        case Probe::Fails:
            // Neither of the two identity exception types used above, so it stands for a failure
            // outside the service.
            throw std::runtime_error("offline");
        }
    };
}

} // namespace

class TestEmailLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookup_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("probe");
        // Whether the identity service must have been asked. A usable answer from the backend that
        // the account exists makes the probe unnecessary.
        QTest::addColumn<bool>("probed");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("needsVerification");
        QTest::addColumn<QString>("userId");

        const auto confirmed = u"{\"exists\":true,\"needsVerification\":false,\"userId\":\"u-1\"}"_s;
        const auto unconfirmed = u"{\"exists\":true,\"needsVerification\":true}"_s;
        const auto absent = u"{\"exists\":false}"_s;
        // The enum travels through the table as int, which needs no metatype, and is cast back in
        // the test.
        const int sends = int(Probe::Sends), notFound = int(Probe::NotFound),
                  confirmedProbe = int(Probe::AlreadyConfirmed);
        QTest::newRow("backend: confirmed") << confirmed << sends << false << true << false << u"u-1"_s;
        QTest::newRow("backend: unconfirmed") << unconfirmed << sends << false << true << true << QString();
        // Here the backend did answer, saying there is no account, and the probe contradicts it:
        // the account counts as existing and still in need of verification. Compare the 404 row
        // below, where the same probe gives no such need.
        QTest::newRow("backend absent, probe already confirmed")
            << absent << confirmedProbe << true << true << true << QString();
        QTest::newRow("backend absent, probe sends a code") << absent << sends << true << true << true << QString();
        QTest::newRow("backend absent, probe not found") << absent << notFound << true << false << false << QString();
        // An object without the key is taken as a complete answer of "no account", unlike an
        // explicit false, which is checked with the probe.
        QTest::newRow("no exists key: no probe") << u"{}"_s << sends << false << false << false << QString();
        // The backend gave no usable answer, so the probe alone decides: already confirmed means
        // that the account exists and needs no verification.
        QTest::newRow("404, probe already confirmed")
            << u"404"_s << confirmedProbe << true << true << false << QString();
        QTest::newRow("500, probe sends") << u"500"_s << sends << true << true << true << QString();
        QTest::newRow("html page, probe not found") << u"html"_s << notFound << true << false << false << QString();
        QTest::newRow("wrong kind, probe sends") << u"wrong type"_s << sends << true << true << true << QString();
        // The same exception name as for a confirmed user, but a different message, so it is no
        // proof of an account.
        QTest::newRow("404, other parameter error")
            << u"404"_s << int(Probe::OtherParameter) << true << false << false << QString();
        // A refusal that the service itself states still counts as an answer, here "no account".
        // Not reaching the service is treated differently, as the next test shows.
        QTest::newRow("404, another refusal of the service")
            << u"404"_s << int(Probe::OtherRefusal) << true << false << false << QString();
    }
    void lookup()
    {
        QFETCH(QString, backend);
        QFETCH(int, probe);
        QFETCH(bool, probed);
        QFETCH(bool, exists);
        QFETCH(bool, needsVerification);
        QFETCH(QString, userId);

        TestServices services;
        TestBackend server;
        FakeIdentityGuard identity;
        scriptProbe(*identity, Probe(probe));
        // Scripted before the lookup is created, so the response is ready when the request
        // arrives.
        server.http().script("POST", u"/checkUserExists"_s, backendAnswer(backend));

        UserLookupService lookup;
        TaskProbe<UserExistsResult> task(lookup.checkUserExists(u"ada@example.com"_s));
        QVERIFY(task.wait());
        const auto result = task.result();
        QCOMPARE(result.exists, exists);
        QCOMPARE(result.needsVerification, needsVerification);
        QCOMPARE(result.userId.value_or(QString()), userId);
        // The fake logs each call as its name and address joined by a colon; searching for that
        // entry checks both at once.
        QCOMPARE(identity->calls.contains(u"resendSignUpCode:ada@example.com"_s), probed);

        const auto sent = server.http().requestsTo(u"/checkUserExists"_s);
        // Exactly one request, also in the rows with a 404 or 500: a failing backend is not asked
        // again.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonBody().value(u"email"_s).toString(), u"ada@example.com"_s);
        // The user is not signed in at this point, so the request must go out without credentials.
        QVERIFY(sent.first().header("authorization").isEmpty());
    }

    // When neither the backend nor the identity service can tell, nothing is
    // known about the account: the e-mail step says so and offers the same
    // step again, never a sign-up for an address that may have an account.
    void lookupThatCannotTellIsAnError_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("probe");
        QTest::newRow("404, service not reached") << u"404"_s << int(Probe::Unreachable);
        // The backend's "no" is not enough by itself: with the probe unreadable, the lookup fails
        // instead of reporting a missing account.
        QTest::newRow("no account per backend, service answer unreadable")
            << u"{\"exists\":false}"_s << int(Probe::Unreadable);
        QTest::newRow("html page, service not reached") << u"html"_s << int(Probe::Unreachable);
        QTest::newRow("500, probe fails outside the service") << u"500"_s << int(Probe::Fails);
    }
    void lookupThatCannotTellIsAnError()
    {
        QFETCH(QString, backend);
        QFETCH(int, probe);
        TestServices services;
        TestBackend server;
        FakeIdentityGuard identity;
        scriptProbe(*identity, Probe(probe));
        // Scripted for two requests, because the direct lookup and the submitted e-mail step each
        // send one.
        server.http().script("POST", u"/checkUserExists"_s, backendAnswer(backend), 2);

        UserLookupService lookup;
        TaskProbe<UserExistsResult> direct(lookup.checkUserExists(u"ada@example.com"_s));
        QVERIFY(direct.wait());
        // Called directly, the lookup passes the failure on to its caller; the e-mail step below
        // has to catch it and show a message.
        QVERIFY(direct.failed());

        UnifiedAuthFlowState flow;
        flow.setMode(AuthMode::email);
        flow.initialize();
        QSignalSpy changes(&flow, &UnifiedAuthFlowState::modeChange);
        QSignalSpy dialog(&flow, &UnifiedAuthFlowState::verificationDialogRequested);
        flow.setEmailText(u"ada@example.com"_s);
        TaskProbe<void> task(flow._handleSubmit());
        QVERIFY(task.wait());
        QCOMPARE(flow.errorMessage(), u"Unable to verify email. Please try again."_s);
        QVERIFY(!flow.isLoading());
        // Neither signal may be emitted: the flow stays on the e-mail step with the typed address
        // ready for another try.
        QCOMPARE(changes.size(), 0);
        QCOMPARE(dialog.size(), 0);
        QCOMPARE(flow.mode(), AuthMode::email);

        // Trying again once the service answers moves on.
        scriptProbe(*identity, Probe::NotFound);
        // With the handler replaced above, a 404 and "not found" together mean a new address, so
        // the second submit clears the error and asks for sign-up.
        server.http().script("POST", u"/checkUserExists"_s, backendAnswer(u"404"_s));
        TaskProbe<void> retry(flow._handleSubmit());
        QVERIFY(retry.wait());
        QVERIFY(!flow.hasError());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).value<AuthMode>(), AuthMode::signup);
    }

    // No response is scripted here, so the test backend answers from its own data, which includes
    // the demo person.
    void standinKnowsItsPeople()
    {
        TestServices services;
        TestBackend server;
        FakeIdentityGuard identity;
        // Keeps the probe from turning the unknown address into an existing account, which a
        // normal return of the call would do.
        scriptProbe(*identity, Probe::NotFound);
        UserLookupService lookup;
        TaskProbe<UserExistsResult> known(lookup.checkUserExists(server->demo().email));
        QVERIFY(known.wait());
        QVERIFY(known.result().exists && !known.result().needsVerification);
        // Asked without a token: the answer never names whose account it is.
        QVERIFY(!known.result().userId);

        TaskProbe<UserExistsResult> unknown(lookup.checkUserExists(u"new@example.com"_s));
        QVERIFY(unknown.wait());
        QVERIFY(!unknown.result().exists);
    }

    void emailStepMovesOn_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("probe");
        QTest::addColumn<int>("nextMode"); // -1: stays, with the code dialog
        QTest::newRow("new account") << u"{\"exists\":false}"_s << int(Probe::NotFound) << int(AuthMode::signup);
        // The body leaves out needsVerification, and the missing key counts as false: the flow
        // goes on to the password.
        QTest::newRow("confirmed account")
            << u"{\"exists\":true}"_s << int(Probe::NotCalled) << int(AuthMode::password);
        QTest::newRow("unconfirmed account")
            << u"{\"exists\":true,\"needsVerification\":true}"_s << int(Probe::NotCalled) << -1;
    }
    void emailStepMovesOn()
    {
        QFETCH(QString, backend);
        QFETCH(int, probe);
        QFETCH(int, nextMode);

        TestServices services;
        TestBackend server;
        FakeIdentityGuard identity;
        scriptProbe(*identity, Probe(probe));
        server.http().script("POST", u"/checkUserExists"_s, backendAnswer(backend));

        UnifiedAuthFlowState flow;
        flow.setMode(AuthMode::email);
        flow.initialize();
        QSignalSpy changes(&flow, &UnifiedAuthFlowState::modeChange);
        QSignalSpy dialog(&flow, &UnifiedAuthFlowState::verificationDialogRequested);
        // Mixed case on purpose: the request, the signal and the dialog must all carry the
        // lower-case form.
        flow.setEmailText(u"Ada.Lovelace@Example.com"_s);

        // The step is called directly rather than through submit, so that the test holds the task
        // and can wait for it.
        TaskProbe<void> task(flow._handleSubmit());
        // Has to be checked before the wait: the task has started and is still held up by the
        // lookup.
        QVERIFY(flow.isLoading());
        QVERIFY(task.wait());
        QVERIFY(!flow.isLoading());
        QVERIFY(!flow.hasError());

        const auto sent = server.http().requestsTo(u"/checkUserExists"_s);
        QCOMPARE(sent.first().jsonBody().value(u"email"_s).toString(), u"ada.lovelace@example.com"_s);
        // A negative mode marks the unconfirmed account: the flow asks for the code dialog and
        // must not ask for a mode change as well.
        if (nextMode < 0) {
            QCOMPARE(changes.size(), 0);
            QCOMPARE(dialog.size(), 1);
            QCOMPARE(dialog.first().first().toString(), u"ada.lovelace@example.com"_s);
            QCOMPARE(flow.verificationEmail(), u"ada.lovelace@example.com"_s);
            // No code was sent by the lookup: the dialog's resend sends one.
            QVERIFY(identity->calls.isEmpty());
        } else {
            // The address goes along with the mode, so the host can hand it to the next step.
            QCOMPARE(changes.size(), 1);
            QCOMPARE(int(changes.first().at(0).value<AuthMode>()), nextMode);
            QCOMPARE(changes.first().at(1).value<QVariant>().toString(), u"ada.lovelace@example.com"_s);
            QCOMPARE(dialog.size(), 0);
        }
    }

    void invalidAddressStopsBeforeTheLookup()
    {
        TestServices services;
        TestBackend server;
        FakeIdentityGuard identity;
        UnifiedAuthFlowState flow;
        flow.setMode(AuthMode::email);
        // The leading blank is not trimmed away but makes the address invalid, so the step ends
        // with a field message and sends nothing.
        flow.setEmailText(u" ada@example.com"_s);
        TaskProbe<void> task(flow._handleSubmit());
        QVERIFY(task.wait());
        QCOMPARE(flow.emailError(), u"Please enter a valid email address"_s);
        QVERIFY(server.http().requestsTo(u"/checkUserExists"_s).isEmpty());
    }

    void changeBringsBackTheTypedAddress()
    {
        TestServices services;
        TestBackend server;
        FakeIdentityGuard identity;
        server.http().script("POST", u"/checkUserExists"_s, backendAnswer(u"{\"exists\":true}"_s));
        UnifiedAuthFlowState flow;
        flow.setMode(AuthMode::email);
        flow.initialize();
        // The host: takes the mode, and the address only when one is passed.
        connect(&flow, &UnifiedAuthFlowState::modeChange, &flow, [&flow](AuthMode mode, const QVariant &email) {
            flow.setMode(mode);
            // changeEmail passes an invalid variant. Without this check its empty string would
            // overwrite the stored address, and the last comparisons would fail.
            if (email.isValid())
                flow.setEmail(email.toString());
        });
        flow.setEmailText(u"ada@example.com"_s);
        TaskProbe<void> task(flow._handleSubmit());
        QVERIFY(task.wait());
        QCOMPARE(flow.mode(), AuthMode::password);
        QCOMPARE(flow.email(), u"ada@example.com"_s);
        // The handler runs within this call, as signal and receiver live in the same thread, so
        // the mode can be checked right away. The address must survive the way to the password
        // step and back, both as text and as the stored value.
        flow.changeEmail();
        QCOMPARE(flow.mode(), AuthMode::email);
        QCOMPARE(flow.emailText(), u"ada@example.com"_s);
        QCOMPARE(flow.email(), u"ada@example.com"_s);
    }
};

QTEST_GUILESS_MAIN(TestEmailLookup)
#include "tst_email_lookup.moc"
