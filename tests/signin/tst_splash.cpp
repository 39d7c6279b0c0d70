/*
 * Plays the splash screen on a manual clock and checks where it leads: to sign-in, through the
 * gate or, after a launch link, to the party's join screen. A test sets the identity session,
 * stored values and launch link first, then initialises the deep link service, starts the
 * controller and moves the clock past animation and pause. Once the time is up, the splash hands
 * over the launch link, restores the credentials from the identity session and navigates. The
 * singletons are shared between tests, so the fixture resets them.
 */
#include "task_probe.h"
#include "tst_post_auth_gate_fixture.h"

#include "qml_load_helper.h"

#include "platform/link_source.h"
#include "shell/deep_link_service.h"
#include "signin/enhanced_splash_controller.h"

#include <QJsonObject>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// The splash as the root's home, on virtual time, with a scriptable identity
// session and launch link.
struct SplashFixture : GateFixture
{
    // The base fixture has already put the navigator on "Home". It is reset here and attached
    // again with the splash as its root page.
    SplashFixture()
        : links(std::make_shared<FakeLinkSource>())
    {
        LinkSource::setInstance(links);
        DeepLinkService::resetForTesting();
        AppNavigator::resetForTesting();
        AppNavigator::instance().attach(u"EnhancedSplashScreen"_s);
        // Counts each lookup of a party code and knows only PARTY1; any other code gets a 404.
        backend.http().route("GET", u"/party/info/{code}"_s, [this](const standin::Request &r) {
            ++lookups;
            if (r.params.value(u"code"_s) == u"PARTY1"_s)
                return standin::Response::json(QJsonObject{{u"party_id"_s, u"p-1"_s}, {u"intent"_s, u"bible_study"_s}});
            return standin::Response::error(404, u"Party not found"_s);
        });
    }
    // The deep link service is reset first, while the fake link source is still in place.
    ~SplashFixture()
    {
        DeepLinkService::resetForTesting();
        LinkSource::setInstance(nullptr);
    }
    // Plays the 2500 ms animation and the 500 ms pause.
    void playThrough()
    {
        // The pause begins only after the animation has ended. Settling in between lets the
        // controller start that second wait before the clock moves on; a single jump of 3000 ms
        // could leave it pending.
        clock->advance(EnhancedSplashController::kAnimationMs);
        ManualClock::settle();
        clock->advance(EnhancedSplashController::kPauseMs);
        ManualClock::settle();
    }
    // Fills the store but leaves the identity session alone, so that a test can pair stored
    // credentials with a signed-out or failing session.
    void storeCredentials()
    {
        TaskProbe<void> token(Preferences::instance().saveUserToken(backend->demoToken()));
        QVERIFY(token.wait());
        TaskProbe<void> id(Preferences::instance().saveUserId(backend->demo().userId));
        QVERIFY(id.wait());
    }
    // A token the stand-in accepts but that names no subject, so the stored
    // user id cannot be synced from it.
    QString tokenWithoutSubject() { return backend->tokens().issue(QString(), backend->demo().email); }

    ManualClockGuard clock;
    FakeIdentityGuard identity;
    std::shared_ptr<FakeLinkSource> links;
    int lookups = 0;
};

} // namespace

class TestSplash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noSessionReplacesTheSplashWithSignInAfterThreeSeconds()
    {
        SplashFixture f;
        f.storeCredentials();
        Preferences::instance().savePartyJoinId(u"p-5"_s);
        // The identity session decides, not the store: a saved token and user id do not get the
        // person past sign-in.
        f.identity->signedIn = false;
        DeepLinkService::instance().init();

        // Taken after the setup, so that only token fetches made by the splash count.
        const int fetchesBefore = f.identity->fetchCount;
        EnhancedSplashController splash;
        splash.start();
        // One millisecond short of 2500 + 500, so the splash must still be showing and must not
        // have asked for tokens.
        f.clock->advance(2999);
        ManualClock::settle();
        QCOMPARE(f.pages(), QStringList{u"EnhancedSplashScreen"_s});
        QCOMPARE(f.identity->fetchCount, fetchesBefore);
        f.clock->advance(1);
        ManualClock::settle();
        // The clock jumped over the end of the animation, so the pause may be counted from 2999
        // and not from 2500. Another full pause makes sure that it has run out.
        f.clock->advance(EnhancedSplashController::kPauseMs);
        QTRY_COMPARE(f.pages(), QStringList{u"UnifiedAuthScreen"_s});
        // Replaced, not a cleared stack; nothing stored was touched.
        QCOMPARE(AppNavigator::instance().depth(), 1);
        // Being signed out is no failure, so the token, user id and pending party stay. Compare
        // failedRenewalClearsTheSession, where they are cleared.
        QVERIFY(f.storedToken().has_value() && !f.storedToken()->isEmpty());
        QCOMPARE(f.stored(u"user_id"_s), f.backend->demo().userId);
        QCOMPARE(f.stored(u"pending_party_join_id"_s), u"p-5"_s);
    }

    void validSessionGoesThroughTheGate()
    {
        SplashFixture f;
        f.identity->signedIn = true;
        f.identity->idToken = f.backend->demoToken();
        DeepLinkService::instance().init();
        EnhancedSplashController splash;
        splash.start();
        f.playThrough();
        QTRY_COMPARE(f.pages(), QStringList{u"ChatHomeWrapper"_s});
        // Nothing was stored beforehand, so this token can only have come from the identity
        // session.
        QCOMPARE(f.storedToken(), f.identity->idToken);
        QVERIFY(splash.handedOver());
    }

    void credentialsAreRestoredFromTheSession()
    {
        SplashFixture f;
        f.identity->signedIn = true;
        // Without a subject in the token, the user id has to be taken from the session's
        // attributes.
        f.identity->idToken = f.tokenWithoutSubject();
        // "sub" appears twice on purpose: the first value must win, so "someone-else" is never
        // stored.
        f.identity->attributes = {
            {u"email"_s, u"demo@tovana.dev"_s}, {u"sub"_s, f.backend->demo().userId}, {u"sub"_s, u"someone-else"_s}};
        DeepLinkService::instance().init();
        EnhancedSplashController splash;
        splash.start();
        f.playThrough();
        // The gate ran (the stand-in does not know this token's subject, so it
        // asks for the phone).
        QTRY_COMPARE(f.pages(), QStringList{u"PhoneVerificationScreen"_s});
        QCOMPARE(f.storedToken(), f.identity->idToken);
        QCOMPARE(f.stored(u"user_id"_s), f.backend->demo().userId);
        QCOMPARE(Preferences::instance().getEmail().value_or(QString()), u"demo@tovana.dev"_s);
    }

    void restoreWithoutEmailSignsIn()
    {
        SplashFixture f;
        f.identity->signedIn = true;
        f.identity->idToken = f.tokenWithoutSubject();
        // The attributes hold an id but no e-mail, which makes the restore fail although the
        // session itself is valid.
        f.identity->attributes = {{u"sub"_s, f.backend->demo().userId}};
        // An earlier person's names and cached record, which the sign-in
        // screen and whoever signs in next must not inherit.
        Preferences::instance().setString(u"first_name"_s, u"Demo"_s);
        Preferences::instance().setString(u"userData"_s, u"{\"firstName\":\"Demo\"}"_s);
        DeepLinkService::instance().init();
        EnhancedSplashController splash;
        splash.start();
        f.playThrough();
        QTRY_COMPARE(f.pages(), QStringList{u"UnifiedAuthScreen"_s});
        QVERIFY(!f.stored(u"user_id"_s));
        QVERIFY(!f.stored(u"first_name"_s));
        QVERIFY(!f.stored(u"userData"_s));
    }

    // The restore saves the new token before it is known to succeed, so a failure has to put back
    // whatever was there, including nothing.
    void failedRestoreRollsBackTheToken_data()
    {
        QTest::addColumn<QString>("previous"); // empty: nothing stored before
        QTest::addColumn<bool>("attributesFail");
        QTest::newRow("no email, nothing before") << QString() << false;
        QTest::newRow("no email, a token before") << u"previous-token"_s << false;
        QTest::newRow("attributes fail") << u"previous-token"_s << true;
    }
    void failedRestoreRollsBackTheToken()
    {
        QFETCH(QString, previous);
        QFETCH(bool, attributesFail);
        SplashFixture f;
        if (!previous.isEmpty()) {
            // Written straight to the secure store, as this text is only a marker to be recognised
            // after the rollback.
            TaskProbe<void> write(SecureStore::instance().write(u"user_token"_s, previous));
            QVERIFY(write.wait());
        }
        f.identity->signedIn = true;
        f.identity->idToken = f.tokenWithoutSubject();
        f.identity->attributes = {{u"sub"_s, f.backend->demo().userId}};
        if (attributesFail)
            f.identity->attributesError = u"Network error"_s;
        // The restore step is called on its own, without splash or clock, so that its result and
        // the stored token can be checked before any navigation or clearing.
        TaskProbe<bool> restore(EnhancedSplashController::_restoreCredentialsFromSession(AppServices::current()));
        QVERIFY(restore.wait());
        QVERIFY(!restore.result());
        // A missing token reads as an empty string here, which matches the row where nothing was
        // stored before.
        QCOMPARE(f.storedToken().value_or(QString()), previous);
        // The attributes did offer a "sub", but a failed restore must not leave half of the
        // credentials behind.
        QVERIFY(!f.stored(u"user_id"_s));
    }

    void failedRenewalClearsTheSession()
    {
        SplashFixture f;
        f.storeCredentials();
        Preferences::instance().savePartyJoinId(u"p-5"_s);
        Preferences::instance().setString(u"first_name"_s, u"Demo"_s);
        Preferences::instance().setString(u"selected_language"_s, u"es"_s);
        f.identity->signedIn = true;
        // The session claims to be signed in, yet its tokens cannot be renewed. This is treated as
        // a lost session and, unlike a plain signed-out start, clears the personal data.
        f.identity->tokensError = u"Session revoked"_s;
        DeepLinkService::instance().init();
        EnhancedSplashController splash;
        splash.start();
        f.playThrough();
        QTRY_COMPARE(f.pages(), QStringList{u"UnifiedAuthScreen"_s});
        QVERIFY(!f.storedToken() || f.storedToken()->isEmpty());
        QVERIFY(!f.stored(u"user_id"_s));
        QVERIFY(!f.stored(u"pending_party_join_id"_s));
        QVERIFY(!f.stored(u"first_name"_s));
        // The chosen language is not part of the session and has to survive the clearing.
        QCOMPARE(f.stored(u"selected_language"_s), u"es"_s);
    }

    void launchLinkIsHandedOverOnceBeforeNavigating_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("page");
        QTest::newRow("signed out") << false << u"UnifiedAuthScreen"_s;
        // The party is shown first; nothing joins before the person's tap.
        QTest::newRow("signed in") << true << u"PartyJoinByCodeScreen"_s;
    }
    void launchLinkIsHandedOverOnceBeforeNavigating()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, page);
        SplashFixture f;
        f.identity->signedIn = signedIn;
        // The token is set in both rows, so the signedIn flag alone makes the difference.
        f.identity->idToken = f.backend->demoToken();
        // The link must be in place before init(), so that it is pending when the splash starts.
        f.links->launchLink = u"https://tovana.ai/join/PARTY1"_s;
        DeepLinkService::instance().init();

        // What the link receiver had done when the first navigation happened.
        int lookupsAtNavigation = -1;
        // Starts as true, so the check below also fails if no navigation is ever seen.
        bool linkStillPending = true;
        // Takes a snapshot at the first stack change only. Counts read at the end of the test
        // could not tell whether the link was handled before or after navigating.
        QObject::connect(&AppNavigator::instance(), &AppNavigator::stackChanged, &AppNavigator::instance(), [&] {
            if (lookupsAtNavigation < 0) {
                lookupsAtNavigation = f.lookups;
                linkStillPending = DeepLinkService::instance().pendingInitialLink().has_value();
            }
        });

        EnhancedSplashController splash;
        splash.start();
        f.playThrough();
        QTRY_COMPARE(f.pages(), QStringList{page});
        QCOMPARE(lookupsAtNavigation, 1);
        QVERIFY(!linkStillPending);
        // Signed in, the code reaches the join screen as a route argument. Signed out, it is
        // stored as the pending share code, which the gate picks up after sign-in.
        if (signedIn) {
            QCOMPARE(f.topArguments().value(u"shareCode"_s).toString(), u"PARTY1"_s);
        } else {
            QCOMPARE(f.stored(u"pending_party_join_share_code"_s), u"PARTY1"_s);
        }
        // A second start hands nothing over again.
        splash.start();
        // nextScreen() is also called directly, to show that the handover is guarded there and not
        // just by the timing in start().
        splash.nextScreen();
        f.playThrough();
        pumpIdle();
        QCOMPARE(f.lookups, 1);
        QCOMPARE(f.pages(), QStringList{page});
    }

    void splashRemovedEarlyDoesNothing()
    {
        SplashFixture f;
        f.identity->signedIn = true;
        f.identity->idToken = f.backend->demoToken();
        DeepLinkService::instance().init();
        auto *splash = new EnhancedSplashController;
        splash->start();
        // 1000 of the 2500 ms have passed, so the controller is deleted in the middle of its
        // animation.
        f.clock->advance(1000);
        delete splash;
        f.playThrough();
        pumpIdle();
        // Playing the remaining time must not wake the deleted controller: it fetches no token and
        // the splash page stays.
        QCOMPARE(f.identity->fetchCount, 0);
        QCOMPARE(f.pages(), QStringList{u"EnhancedSplashScreen"_s});
    }

    void screenLoadsWithoutWarnings()
    {
        SplashFixture f;
        f.identity->signedIn = false;
        QmlLoadHelper helper;
        auto *root = helper.loadType(u"Tovana.SignIn"_s, u"EnhancedSplashScreen"_s,
                                     {{u"width"_s, 1024}, {u"height"_s, 720}}, u"signin_splash"_s);
        // A failed load gives a null root, so this check has to come before the root is used; the
        // warnings explain the failure.
        QVERIFY2(root, qPrintable(helper.warnings().join(u'\n')));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
        QVERIFY(root->findChild<QObject *>(u"splashLogo"_s));
    }
};

// Loading a QML screen needs a GUI application, unlike the gate tests, which run without one.
QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
