/*
 * Drives the gate that runs after sign-in against a scripted backend and judges it by what it
 * leaves behind: the page on the navigator, the stored keys and the requests the backend received.
 * Each test builds its own GateFixture, stores credentials and any pending party keys, and only
 * then starts the gate, which reads that stored state. Where the phone is unverified, the gate
 * opens the verification screen, and the screen's controller either signs out or sends the person
 * through the gate again. The suspended tests go on to the home controller, since the ban is found
 * there and not in the gate.
 */
#include "tst_post_auth_gate_fixture.h"

#include "signin/phone_verification_controller.h"
#include "signin/post_auth_gate.h"

#include "foundation/ban_status_service.h"
#include "shell/chat_home_wrapper_controller.h"

#include <QJsonObject>
#include <QPointer>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// The tests write these values through the savePartyJoin... methods but read them back by raw key.
// The strings have to match what those methods use, or the checks that a key is gone would pass
// without proving anything.
const QString kPartyId = u"pending_party_join_id"_s;
const QString kShareCode = u"pending_party_join_share_code"_s;
const QString kIntent = u"pending_party_join_intent"_s;

// Runs the gate to its end, allowing 10 seconds. A QVERIFY that fails here returns from this
// helper only, so the test is marked failed but its remaining lines still run.
void runGate(QObject *context = nullptr)
{
    TaskProbe<void> gate(PostAuthGate::navigate(AppServices::current(), context));
    QVERIFY(gate.wait(10000));
}

} // namespace

class TestPostAuthGate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missingCredentialsGoBackToSignIn_data()
    {
        // The row with both flags true is left out because that is the signed-in case the other
        // tests cover.
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("withUserId");
        QTest::newRow("token only") << true << false;
        QTest::newRow("user id only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    // The token and the user id are both required; having just one counts as signed out.
    void missingCredentialsGoBackToSignIn()
    {
        QFETCH(bool, withToken);
        QFETCH(bool, withUserId);
        GateFixture f;
        if (withToken) {
            // Saving is asynchronous, so it has to finish before the gate starts, or the row would
            // test an empty store.
            TaskProbe<void> save(Preferences::instance().saveUserToken(f.backend->demoToken()));
            QVERIFY(save.wait());
        }
        if (withUserId) {
            TaskProbe<void> save(Preferences::instance().saveUserId(f.backend->demo().userId));
            QVERIFY(save.wait());
        }
        runGate();
        QCOMPARE(f.pages(), QStringList{u"UnifiedAuthScreen"_s});
        // The missing credential is noticed locally: the phone status must not even be requested.
        QVERIFY(f.backend.http()
                    .requestsTo(u"/user/%1/phone-verification-status"_s.arg(f.backend->demo().userId))
                    .isEmpty());
    }

    // Only a successful answer that says the phone is verified lets the person pass. Each row
    // breaks that in a different way and must end on the verification screen.
    void unverifiedPhoneOpensVerificationAndKeepsPendingParty_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404") << 404 << QByteArray(R"({"error":"not found"})");
        QTest::newRow("verified false") << 200 << QByteArray(R"({"phone_verified":false})");
        QTest::newRow("flag absent") << 200 << QByteArray(R"({"user_id":"x"})");
        QTest::newRow("empty body") << 200 << QByteArray();
        QTest::newRow("html page") << 200 << QByteArray("<html>oops</html>");
        // The body claims a verified phone, but the status is 500, so the claim must not count.
        QTest::newRow("server error") << 500 << QByteArray(R"({"phone_verified":true})");
    }
    void unverifiedPhoneOpensVerificationAndKeepsPendingParty()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        GateFixture f;
        f.signIn();
        Preferences::instance().savePartyJoinId(u"p-7"_s);
        // Every body is labelled as JSON, the HTML page and the empty one included, so those rows
        // exercise the parsing and not a check of the content type.
        standin::Response answer = standin::Response::text(body, status, "application/json");
        f.backend.http().script("GET", u"/user/%1/phone-verification-status"_s.arg(f.backend->demo().userId), answer);
        runGate();
        QCOMPARE(f.pages(), QStringList{u"PhoneVerificationScreen"_s});
        // The route names only a key: the token never travels in the arguments.
        const auto arguments = f.topArguments();
        // The whole key list is compared, so any additional argument fails the test, not just a
        // token.
        QCOMPARE(arguments.keys(), QStringList{u"session"_s});
        // The pending party has to survive this detour, because the gate runs again after
        // verification and routes by it then.
        QCOMPARE(f.stored(kPartyId), u"p-7"_s);
        // No handle generation before the phone check passes.
        QVERIFY(f.backend.http().requestsTo(u"/getUserInfo"_s).isEmpty());
    }

    void backingOutOfPhoneVerificationSignsOut()
    {
        GateFixture f;
        FakeIdentityGuard identity;
        f.signIn();
        f.signin().verifiedPhones.clear();
        runGate();
        QCOMPARE(f.pages(), QStringList{u"PhoneVerificationScreen"_s});

        PhoneVerificationController screen;
        // The key from the route arguments is how the screen finds the session the gate prepared
        // for it.
        screen.setSession(f.topArguments().value(u"session"_s).toString());
        screen.back();
        // Only the page is waited for. The checks below look once, so sign-out and clearing must
        // be complete by the time the sign-in page shows.
        QTRY_COMPARE(f.pages(), QStringList{u"UnifiedAuthScreen"_s});
        QCOMPARE(identity->signOutCount, 1);
        // A missing token and an empty one both count as cleared.
        QVERIFY(!f.storedToken() || f.storedToken()->isEmpty());
        QVERIFY(!f.stored(u"user_id"_s));
    }

    void verifyingThePhoneRunsTheGateAgain()
    {
        GateFixture f;
        f.signIn();
        f.signin().verifiedPhones.clear();
        runGate();
        QCOMPARE(f.pages(), QStringList{u"PhoneVerificationScreen"_s});

        PhoneVerificationController screen;
        screen.setSession(f.topArguments().value(u"session"_s).toString());
        // The number is typed in local format but looked up below as +14155550123, so the
        // controller has to drop the punctuation and add the country code before sending.
        screen.setPhoneText(u"(415) 555-0123"_s);
        screen.sendVerificationCode();
        QTRY_COMPARE(screen.step(), int(PhoneVerificationController::EnterCode));
        const auto code = f.signin().lastCodeFor(u"+14155550123"_s);
        QCOMPARE(code.size(), 6);
        // One digit goes into each box, index 0 to 5. Nothing is submitted explicitly: filling the
        // last box has to start the verification by itself.
        for (int i = 0; i < 6; ++i)
            screen.codeBoxEdited(i, code.mid(i, 1));
        // The gate asks the server once more, finds the number verified and goes home.
        QTRY_COMPARE(f.pages(), QStringList{u"ChatHomeWrapper"_s});
        // One request comes from the first gate run and one from the run after verification. A
        // count of 1 would mean that the screen went home without asking the server again.
        QCOMPARE(
            f.backend.http().requestsTo(u"/user/%1/phone-verification-status"_s.arg(f.backend->demo().userId)).size(),
            2);
    }

    // A pending party is shown on the join screen, never joined by the gate.
    void pendingPartyRouting_data()
    {
        // An empty partyId, shareCode or storedIntent means that the key is not stored at all, as
        // opposed to stored with an empty value.
        QTest::addColumn<QString>("partyId");
        QTest::addColumn<QString>("shareCode");
        QTest::addColumn<QString>("storedIntent");
        QTest::addColumn<QString>("statusCode"); // the status answer's share code; empty: the request fails
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("shownCode");

        // Without an answer there is no code to show, so the person goes home instead of being
        // held up by the failure.
        QTest::newRow("id, status fails")
            << u"p-9"_s << QString() << QString() << QString() << u"ChatHomeWrapper"_s << QString();
        QTest::newRow("id, code from status")
            << u"p-9"_s << QString() << u"dating"_s << u"PARTY9"_s << u"PartyJoinByCodeScreen"_s << u"PARTY9"_s;
        // A code from the server is checked just like a stored one: "../admin" is refused and home
        // opens.
        QTest::newRow("id, hostile code from status")
            << u"p-9"_s << QString() << QString() << u"../admin"_s << u"ChatHomeWrapper"_s << QString();
        QTest::newRow("share code") << QString() << u"PARTY1"_s << QString() << QString() << u"PartyJoinByCodeScreen"_s
                                    << u"PARTY1"_s;
        QTest::newRow("share code not valid")
            << QString() << u"../admin"_s << QString() << QString() << u"ChatHomeWrapper"_s << QString();
        // An intent alone names no party, so it opens no join screen, yet it must still be
        // removed.
        QTest::newRow("only a stale intent")
            << QString() << QString() << u"dating"_s << QString() << u"ChatHomeWrapper"_s << QString();
    }
    void pendingPartyRouting()
    {
        QFETCH(QString, partyId);
        QFETCH(QString, shareCode);
        QFETCH(QString, storedIntent);
        QFETCH(QString, statusCode);
        QFETCH(QString, page);
        QFETCH(QString, shownCode);

        GateFixture f;
        f.signIn();
        QStringList statusAuth;
        int joins = 0;
        // The join route answers normally and just counts, so an unwanted join shows up as a wrong
        // number below.
        f.backend.http().route("POST", u"/party/{id}/join"_s, [&](const standin::Request &) {
            ++joins;
            return standin::Response::json(QJsonObject{});
        });
        f.backend.http().route("GET", u"/party/{id}/status"_s, [&](const standin::Request &r) {
            // Recorded before the failure branch, so the row with the failing status also counts
            // as one request.
            statusAuth.append(QString::fromUtf8(r.header("Authorization")));
            if (statusCode.isEmpty())
                return standin::Response::error(500, u"down"_s);
            return standin::Response::json(QJsonObject{{u"status"_s, u"lobby"_s}, {u"share_code"_s, statusCode}});
        });
        if (!partyId.isEmpty())
            Preferences::instance().savePartyJoinId(partyId);
        if (!shareCode.isEmpty())
            Preferences::instance().savePartyJoinShareCode(shareCode);
        if (!storedIntent.isEmpty())
            Preferences::instance().savePartyJoinIntent(storedIntent);

        runGate();
        QCOMPARE(f.pages(), QStringList{page});
        if (!shownCode.isEmpty())
            QCOMPARE(f.topArguments().value(u"shareCode"_s).toString(), shownCode);
        QCOMPARE(joins, 0);
        // With a party id there is exactly one status request, even when it fails, so there is no
        // retry. A stored share code needs no lookup, which makes the count 0.
        QCOMPARE(statusAuth.size(), partyId.isEmpty() ? 0 : 1);
        // A JWT starts with "ey", the Base64 form of the opening of its JSON header, so this tells
        // a real token from an empty one.
        if (!statusAuth.isEmpty())
            QVERIFY(statusAuth.constFirst().startsWith(u"Bearer ey"_s));
        // The keys are used up in every row, including a failed status and a refused code.
        // Otherwise an old party would come back at the next sign-in.
        QVERIFY(!f.stored(kPartyId));
        QVERIFY(!f.stored(kShareCode));
        QVERIFY(!f.stored(kIntent));
    }

    // The gate does not wait for handle generation, so the page is checked at once while the
    // analytics event is waited for.
    void verifiedRunStartsHandleGenerationWithoutWaiting()
    {
        GateFixture f;
        f.signIn();
        runGate();
        QCOMPARE(f.pages(), QStringList{u"ChatHomeWrapper"_s});
        // The demo account has a handle: one look at the user record, nothing generated.
        QTRY_COMPARE(f.shell.events(u"handle_autogen_skipped_exists"_s).size(), 1);
        QCOMPARE(f.backend.http().requestsTo(u"/getUserInfo"_s).size(), 1);
    }

    // A suspended person is let through like anyone else; the home container's
    // ban check then shows the suspension, checks again when asked and signs
    // the person out to sign-in.
    void aSuspendedPersonReachesTheSuspendedScreen()
    {
        GateFixture f;
        FakeIdentityGuard identity;
        const auto &suspended = f.backend->suspended();
        // The identity session is signed in as well, so that the logout further down has something
        // to end.
        identity->signedIn = true;
        identity->idToken = f.backend->suspendedToken();
        // The credentials are stored by hand because signIn() would store the demo account, which
        // is not suspended.
        TaskProbe<void> token(Preferences::instance().saveUserToken(identity->idToken));
        QVERIFY(token.wait());
        TaskProbe<void> id(Preferences::instance().saveUserId(suspended.userId));
        QVERIFY(id.wait());
        runGate();
        QCOMPARE(f.pages(), QStringList{u"ChatHomeWrapper"_s});

        const auto banCheck = u"/safety/ban-status"_s;
        // The ban service is a shared instance with a cache. Emptying it makes the first check
        // reach the server, which the request count of 2 below relies on.
        BanStatusService::instance().clearCache();
        ChatHomeWrapperController home;
        home.start();
        QTRY_VERIFY(home.isBanned());
        QCOMPARE(home.banType(), u"temporary_ban"_s);
        QCOMPARE(f.shell.events(u"banned_user_blocked"_s).size(), 1);

        // Asks again right after the first answer and must reach the server, not the cache:
        // start() made the first request and this makes the second. The blocked event is reported
        // again too.
        home.checkBanStatus(true);
        QTRY_COMPARE(f.backend.http().requestsTo(banCheck).size(), 2);
        QTRY_COMPARE(f.shell.events(u"banned_user_blocked"_s).size(), 2);
        QVERIFY(home.isBanned());

        // Signing out ends the identity session too: the sign-in screen would
        // otherwise find it and take the person straight back to this screen.
        home.handleBannedLogout();
        QTRY_COMPARE(f.pages(), QStringList{u"UnifiedAuthScreen"_s});
        QCOMPARE(identity->signOutCount, 1);
        QVERIFY(!identity->signedIn);
        QVERIFY(!f.stored(u"user_id"_s));
        QVERIFY(!f.storedToken() || f.storedToken()->isEmpty());
        // The cached ban answer belongs to this person and must not be left for whoever signs in
        // next.
        QVERIFY(!f.stored(u"ban_status_cached"_s));
    }

    // A failing identity sign-out still clears the stored session and leaves.
    void aSuspendedPersonSignsOutWhenTheIdentityServiceFails()
    {
        GateFixture f;
        FakeIdentityGuard identity;
        identity->signedIn = true;
        identity->signOutFails = true;
        identity->idToken = f.backend->suspendedToken();
        TaskProbe<void> token(Preferences::instance().saveUserToken(identity->idToken));
        QVERIFY(token.wait());
        // The controller is never started, which shows that the logout does not depend on an
        // earlier ban check.
        ChatHomeWrapperController home;
        home.handleBannedLogout();
        QTRY_COMPARE(f.pages(), QStringList{u"UnifiedAuthScreen"_s});
        QVERIFY(!f.storedToken() || f.storedToken()->isEmpty());
    }

    void screenGoneMeansNoNavigationButKeysAreConsumed()
    {
        GateFixture f;
        f.signIn();
        Preferences::instance().savePartyJoinId(u"p-3"_s);
        Preferences::instance().savePartyJoinIntent(u"dating"_s);
        // A plain heap object stands in for the screen so that it can be destroyed while the gate
        // is running.
        auto *screen = new QObject;
        TaskProbe<void> gate(PostAuthGate::navigate(AppServices::current(), screen));
        // Deleted after the gate has started but before it is waited for, so the gate has to
        // notice by itself that its context is gone.
        delete screen;
        QVERIFY(gate.wait(10000));
        // "Home" is the page the fixture starts on, so finding it alone means that nothing
        // navigated.
        QCOMPARE(f.pages(), QStringList{u"Home"_s});
        QVERIFY(!f.stored(kPartyId));
        QVERIFY(!f.stored(kIntent));
    }
};

// The controllers are driven directly and no window is shown, so an application without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestPostAuthGate)
#include "tst_post_auth_gate.moc"
