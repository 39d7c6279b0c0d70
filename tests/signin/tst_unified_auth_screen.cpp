/*
 * Drives the sign-in screen's controller through session checks, restore, mode changes, mock
 * login, cancel and links, and then through the loaded QML page. A test first arranges the fake
 * identity, the stored data and the backend on a shared fixture, then lets the controller act. The
 * outcome is read from the navigator's top page, the stored values and the recorded events. Fades
 * follow the fixture's clock, so a test advances it before it expects a new mode or shown content.
 * The navigator is a singleton, so tests that need another stack reset it and build their own.
 */
#include "tst_unified_auth_screen_fixture.h"

#include "qml_load_helper.h"
#include "signin/unified_auth_flow_state.h"
#include "signin/unified_auth_screen_controller.h"

#include "foundation/env_config.h"
#include "platform/url_opener.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// The same id and address seed the fixture and serve as the expected values; the id also becomes
// part of the request path that restoreFromSession looks for.
const auto kSub = u"returning-9"_s;
const auto kEmail = u"returning9@example.com"_s;

// Takes the place of the real opener, so no browser is started; a test reads the requested URLs
// from it and chooses the result the controller gets.
class RecordingUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override
    {
        // The URL is recorded whatever the answer is, so refused requests are in the list too.
        opened.append(url);
        return answer;
    }
    QList<QUrl> opened;
    bool answer = true;
};

} // namespace

// init builds a new fixture for each test and cleanup destroys it. The controllers and QML helpers
// are locals of the test functions, so they are gone before the fixture they work with.
class TestUnifiedAuthScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInScreenFixture> f;

    // Runs the check to its end and fails when the task ended with an error. QVERIFY returns only
    // from the function it stands in, so after a failure here the calling test still goes on to
    // its own checks.
    void runStatusCheck(UnifiedAuthScreenController &controller)
    {
        TaskProbe<void> run(controller.checkAuthStatus());
        QVERIFY(f->settle(run));
        QVERIFY2(run.errorText().isEmpty(), qPrintable(run.errorText()));
    }

private Q_SLOTS:
    void init() { f = std::make_unique<SignInScreenFixture>(); }
    void cleanup()
    {
        // The developer-build override and the opener are static and would outlive the fixture. Qt
        // Test calls cleanup after a failed test too, so what mockLogin or legalLinks set is
        // undone in that case as well.
        UnifiedAuthScreenController::setDeveloperBuildForTesting(std::nullopt);
        UrlOpener::setInstance(nullptr);
        f.reset();
    }

    // A live session with stored credentials goes on without a tap.
    void liveSessionContinues()
    {
        // The session, the verified phone and the intake are all in place here, so nothing should
        // hold the user on the sign-in screen.
        f->identity->signedIn = true;
        f->sessionFor(kSub, kEmail);
        f->phoneVerified(kSub);
        f->setIntake(kSub, QJsonObject{{u"gender"_s, u"female"_s}});
        UnifiedAuthScreenController controller;
        runStatusCheck(controller);
        // The method name tells the two roads apart: "session_check" when credentials were already
        // stored, "session_restore" when they had to be fetched, as in restoreFromSession.
        const auto logins = f->events(u"auth_auto_login"_s);
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().properties.value(u"method"_s), u"session_check"_s);
        // The onboarding check ran.
        QCOMPARE(f->backend.http().requestsTo(u"/getIntake"_s).size(), 1);
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
    }

    // The e-mail flow's success runs the same checks, without names.
    void emailFlowSuccessRunsTheChecks()
    {
        f->identity->signedIn = true;
        f->sessionFor(kSub, kEmail);
        f->phoneVerified(kSub);
        f->addBackendUser(kSub, u"Eve"_s, u"Stone"_s);
        UnifiedAuthScreenController controller;
        // flowSucceeded is called without a task to settle, so the test waits for the page to
        // change. No intake was set, and the first and last name from the backend end up joined as
        // "Eve Stone".
        controller.flowSucceeded();
        QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s, TOVANA_TEST_WAIT_MS);
        // Not onboarded and not social: the backend's name is stored.
        QCOMPARE(f->text(u"user_name"_s), u"Eve Stone"_s);
        QCOMPARE(f->flag(u"terms_accepted"_s), true);
    }

    void signedOutOrFailingCheckStays_data()
    {
        QTest::addColumn<bool>("fetchFails");
        QTest::newRow("not signed in") << false;
        QTest::newRow("session fetch failing") << true;
    }
    void signedOutOrFailingCheckStays()
    {
        QFETCH(bool, fetchFails);
        // In the "not signed in" row the fixture stays as it was built, with no session. The other
        // row makes the fetch itself fail; both have to end in the same quiet way.
        if (fetchFails)
            f->identity->fetchError = u"network down"_s;
        UnifiedAuthScreenController controller;
        runStatusCheck(controller);
        QVERIFY(f->events(u"auth_auto_login"_s).isEmpty());
        QCOMPARE(AppNavigator::instance().topPage(), u"UnifiedAuthScreen"_s);
        // A failed fetch does not prove that the session is bad, so the user must not be signed
        // out, unlike in failedRestoreSignsOutAndRollsBack.
        QCOMPARE(f->identity->signOutCount, 0);
        QVERIFY(f->toasts.isEmpty());
    }

    // Signed in with the identity service but nothing stored: the session
    // is taken from the identity service and the gate opens directly.
    void restoreFromSession_data()
    {
        QTest::addColumn<QString>("identities");
        QTest::addColumn<bool>("social");
        QTest::newRow("social") << u"[{\"providerName\":\"Google\"}]"_s << true;
        QTest::newRow("empty identities") << u""_s << false;
        // "<absent>" is a marker of this test: no identities attribute is added at all, while the
        // row above adds one with an empty value. Both must count as not social.
        QTest::newRow("no identities") << u"<absent>"_s << false;
    }
    void restoreFromSession()
    {
        QFETCH(QString, identities);
        QFETCH(bool, social);
        f->identity->signedIn = true;
        // A token without a subject: the stored user id cannot be synced from it.
        f->identity->idToken = f->backend->tokens().issue(QString(), kEmail);
        f->setAttributes({{u"sub"_s, kSub}, {u"email"_s, kEmail}});
        // The attribute is appended after setAttributes, so it joins the sub and email set there.
        if (identities != u"<absent>"_s)
            f->identity->attributes.append({u"identities"_s, identities});
        f->phoneVerified(kSub);
        UnifiedAuthScreenController controller;
        runStatusCheck(controller);

        // The token has no subject, so this id can only have come from the "sub" attribute.
        QCOMPARE(f->text(u"user_id"_s), kSub);
        QCOMPARE(f->text(u"user_email"_s), kEmail);
        QCOMPARE(f->storedToken(), f->identity->idToken);
        const auto logins = f->events(u"auth_auto_login"_s);
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().properties.value(u"method"_s), u"session_restore"_s);
        QCOMPARE(logins.first().properties.value(u"is_social_signin"_s).toBool(), social);
        QCOMPARE(f->flag(u"terms_accepted"_s), true);
        // No onboarding check on this road.
        QVERIFY(f->backend.http().requestsTo(u"/getIntake"_s).isEmpty());
        // The phone check must ask once, for the restored id, which shows that the id was known
        // before the gate was reached.
        QCOMPARE(f->backend.http().requestsTo(u"/user/%1/phone-verification-status"_s.arg(kSub)).size(), 1);
    }

    // A restore that cannot finish signs out and leaves nothing new behind.
    void failedRestoreSignsOutAndRollsBack()
    {
        f->identity->signedIn = true;
        f->identity->idToken = f->backend->tokens().issue(QString(), kEmail);
        // Only "sub" is set here; restoreFromSession sets "email" as well. The restore cannot
        // finish and has to end in exactly one sign-out.
        f->setAttributes({{u"sub"_s, kSub}});
        UnifiedAuthScreenController controller;
        runStatusCheck(controller);
        QCOMPARE(f->identity->signOutCount, 1);
        // Token, id and address must all be missing afterwards. A part left behind could look like
        // stored credentials at the next check.
        QVERIFY(!f->storedToken());
        QVERIFY(!f->text(u"user_id"_s));
        QVERIFY(!f->text(u"user_email"_s));
        QVERIFY(f->events(u"auth_auto_login"_s).isEmpty());
        QCOMPARE(AppNavigator::instance().topPage(), u"UnifiedAuthScreen"_s);
        QVERIFY(f->toasts.isEmpty());
    }

    void startReportsAndFadesIn()
    {
        UnifiedAuthScreenController controller;
        controller.start();
        // start does not show the content at once; it appears when the clock has moved by
        // kFadeStartDelayMs.
        QVERIFY(!controller.contentShown());
        f->clock->advance(UnifiedAuthScreenController::kFadeStartDelayMs);
        QVERIFY(controller.contentShown());
        const auto views = f->events(u"screen_view"_s);
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.first().properties.value(u"screen_name"_s), u"unified_auth"_s);
        QCOMPARE(views.first().properties.value(u"auth_mode"_s), u"initial"_s);
    }

    // The content fades out, the mode changes, and it fades back in; an
    // e-mail is kept until another one is passed.
    void modeChangeKeepsRememberedEmail()
    {
        UnifiedAuthScreenController controller;
        controller.updateAuthMode(u"email"_s, u"a@b.co"_s);
        // Right after the call the content is hidden but the mode is still "initial". The switch
        // happens only once the fade-out time has passed, so the old view does not change while it
        // can still be seen.
        QVERIFY(!controller.contentShown());
        QCOMPARE(controller.modeName(), u"initial"_s);
        f->clock->advance(UnifiedAuthScreenController::kFadeMs);
        QCOMPARE(controller.modeName(), u"email"_s);
        QCOMPARE(controller.email(), u"a@b.co"_s);
        QVERIFY(controller.contentShown());

        // The mode may be given by name, as above, or as the enum's number, as here. No address is
        // passed, so the earlier one has to stay.
        controller.updateAuthMode(QVariant::fromValue(int(AuthMode::password)));
        f->clock->advance(UnifiedAuthScreenController::kFadeMs);
        QCOMPARE(controller.mode(), AuthMode::password);
        QCOMPARE(controller.email(), u"a@b.co"_s);

        const auto changes = f->events(u"auth_mode_changed"_s);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).properties.value(u"new_mode"_s), u"AuthMode.email"_s);
        QCOMPARE(changes.at(0).properties.value(u"has_email"_s).toBool(), true);
        QCOMPARE(changes.at(1).properties.value(u"new_mode"_s), u"AuthMode.password"_s);
        QCOMPARE(changes.at(1).properties.value(u"has_email"_s).toBool(), false);
    }

    // The logo's mock login: only in a developer build, with the configured
    // token; back to the previous route, or through the gate when alone.
    void mockLogin_data()
    {
        QTest::addColumn<bool>("developer");
        QTest::addColumn<bool>("onlyRoute");
        QTest::newRow("developer build, only route") << true << true;
        QTest::newRow("developer build, above another route") << true << false;
        QTest::newRow("release build") << false << true;
    }
    void mockLogin()
    {
        QFETCH(bool, developer);
        QFETCH(bool, onlyRoute);
        // The override is set before the controller is created, so the controller sees it from the
        // start.
        UnifiedAuthScreenController::setDeveloperBuildForTesting(developer);
        auto &navigator = AppNavigator::instance();
        // This row replaces the fixture's stack with ChatHomeWrapper below UnifiedAuthScreen, two
        // routes deep. Closing the top one leaves depth 1, the same end state that the gate gives
        // when the screen is alone.
        if (!onlyRoute) {
            AppNavigator::resetForTesting();
            AppNavigator::instance().attach(u"ChatHomeWrapper"_s);
            AppNavigator::instance().push(u"UnifiedAuthScreen"_s);
        }
        // The gate also looks at the phone, so the mock user needs a verified one to reach the
        // home page.
        f->phoneVerified(QString::fromLatin1(UnifiedAuthScreenController::kMockUserId));
        UnifiedAuthScreenController controller;
        QCOMPARE(controller.mockLoginEnabled(), developer);
        TaskProbe<void> run(controller.handleMockAuthentication());
        QVERIFY(f->settle(run));

        // The handler was called although mockLoginEnabled is false, so it has to refuse by
        // itself: nothing is stored and the page stays.
        if (!developer) {
            QVERIFY(!f->storedToken());
            QVERIFY(!f->text(u"user_id"_s));
            QCOMPARE(AppNavigator::instance().topPage(), u"UnifiedAuthScreen"_s);
            return;
        }
        // An empty configured token would make the next comparison say little, so it is ruled out
        // first.
        QVERIFY(!EnvConfig::mockLoginToken().isEmpty());
        QCOMPARE(f->storedToken(), EnvConfig::mockLoginToken());
        QCOMPARE(f->text(u"user_id"_s), u"dev_user_123"_s);
        QCOMPARE(f->text(u"user_name"_s), u"Dev User"_s);
        QCOMPARE(f->text(u"first_name"_s), u"Dev"_s);
        QCOMPARE(f->text(u"last_name"_s), u"User"_s);
        QVERIFY(!f->text(u"user_email"_s).value_or(QString()).isEmpty());
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
        QCOMPARE(AppNavigator::instance().depth(), 1);
        Q_UNUSED(navigator);
    }

    void cancelOnOnlyRouteGoesThroughTheGate()
    {
        UnifiedAuthScreenController controller;
        // The spy is connected before the task starts, since it only records signals emitted after
        // that. It is needed here: the top page is UnifiedAuthScreen before and after, so the page
        // alone could not show that the stack was cleared.
        QSignalSpy cleared(&AppNavigator::instance(), &AppNavigator::clearAndPushRequested);
        TaskProbe<void> run(controller.runCancel());
        QVERIFY(f->settle(run));
        QCOMPARE(f->events(u"auth_cancelled"_s).size(), 1);
        QCOMPARE(f->events(u"auth_cancelled"_s).first().properties.value(u"source"_s), u"cancel_button"_s);
        // No credentials: a fresh sign-in screen on a cleared stack.
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(cleared.first().at(0).toString(), u"UnifiedAuthScreen"_s);
    }

    void cancelAbovePreviousRouteCloses()
    {
        // The fixture's stack is replaced by one with a page below the sign-in screen, so cancel
        // has somewhere to go back to.
        AppNavigator::resetForTesting();
        AppNavigator::instance().attach(u"ChatHomeWrapper"_s);
        AppNavigator::instance().push(u"UnifiedAuthScreen"_s);
        UnifiedAuthScreenController controller;
        TaskProbe<void> run(controller.runCancel());
        QVERIFY(f->settle(run));
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
    }

    void legalLinks()
    {
        // The test keeps its own shared pointer, so it can read the list and change the answer
        // after handing the opener over.
        auto opener = std::make_shared<RecordingUrlOpener>();
        UrlOpener::setInstance(opener);
        UnifiedAuthScreenController controller;
        controller.openPrivacyPolicy();
        QCOMPARE(opener->opened.size(), 1);
        QCOMPARE(opener->opened.first().path(), u"/privacy-policy/"_s);
        QCOMPARE(opener->opened.first().scheme(), u"https"_s);
        // The refused open must do no visible harm: the test goes on with the same controller and
        // expects the terms page to open normally.
        opener->answer = false;
        controller.openPrivacyPolicy(); // logged only

        controller.openTermsScreen();
        QCOMPARE(AppNavigator::instance().topPage(), u"TermsAndPrivacy"_s);
        // The terms page is reached from a link here, so it must be told that this is not the
        // first-time visit.
        QCOMPARE(AppNavigator::instance().routes().last().arguments.value(u"isFirstTime"_s).toBool(), false);
    }

    // Tab walks the initial view's buttons in order, each showing the focus
    // ring, and Enter or Space presses the one that has it.
    void keyboardPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keyboardPressesTheFocusedButton()
    {
        QFETCH(int, key);
        QmlLoadHelper helper;
        auto *page = qobject_cast<QQuickItem *>(
            helper.load(QUrl(u"qrc:/qt/qml/Tovana/SignIn/UnifiedAuthScreen.qml"_s)));
        QVERIFY(page);
        page->setSize({420, 800});
        auto *controller = page->property("controller").value<UnifiedAuthScreenController *>();
        // The content is hidden until the start delay has passed, so the clock is advanced before
        // any key is sent.
        f->clock->advance(UnifiedAuthScreenController::kFadeStartDelayMs);
        auto *window = helper.window();
        // Focus may sit on an item inside a button, so the search climbs from the focused item to
        // the nearest one whose name ends in "Button". It gives an empty string when there is
        // none.
        const auto focusedButton = [&]() -> QString {
            for (auto *item = window->activeFocusItem(); item; item = item->parentItem()) {
                if (item->objectName().endsWith(u"Button"_s))
                    return item->objectName();
            }
            return {};
        };
        QStringList order;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            order.append(focusedButton());
            // The ring is looked up inside the button that has just received focus, so a ring
            // shown on another button does not pass.
            auto *ring = itemByName(itemByName(page, order.last()), u"focusRing"_s);
            QVERIFY2(ring && ring->isVisible(), qPrintable(order.last()));
        }
        QCOMPARE(order, (QStringList{u"googleButton"_s, u"emailButton"_s, u"cancelButton"_s}));
        // After three Tabs the focus is on cancelButton; Shift+Tab goes one back, to emailButton,
        // which also proves the reverse direction.
        QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focusedButton(), u"emailButton"_s);
        QTest::keyClick(window, Qt::Key(key));
        // The key press only starts the mode change; the mode is "email" once the fade-out time
        // has passed.
        f->clock->advance(UnifiedAuthScreenController::kFadeMs);
        QCOMPARE(controller->modeName(), u"email"_s);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }

    // The page loads offscreen without a warning, narrow and wide.
    void pageLoads_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 380;
        QTest::newRow("wide") << 900;
    }
    void pageLoads()
    {
        QFETCH(int, width);
        QmlLoadHelper helper;
        auto *page = qobject_cast<QQuickItem *>(helper.load(QUrl(u"qrc:/qt/qml/Tovana/SignIn/UnifiedAuthScreen.qml"_s),
                                                            {}, u"unified_auth_screen_%1"_s.arg(width)));
        QVERIFY(page);
        page->setWidth(width);
        page->setHeight(800);
        // The limit is inclusive: a width of 380 is compact, 900 is not.
        QCOMPARE(page->property("compact").toBool(), width <= 380);
        QVERIFY(page->findChild<QObject *>(u"googleButton"_s));
        QVERIFY(page->findChild<QObject *>(u"emailButton"_s));
        QVERIFY(page->findChild<QObject *>(u"cancelButton"_s));
        auto *controller = page->property("controller").value<UnifiedAuthScreenController *>();
        QVERIFY(controller);
        f->clock->advance(UnifiedAuthScreenController::kFadeStartDelayMs);
        QVERIFY(controller->contentShown());
        // Pictures are saved only when the variable names a directory; a normal run skips this and
        // its wait of more than two seconds.
        if (const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR"); !dir.isEmpty()) {
            QTest::qWait(2300); // the entrance runs in real time
            helper.window()->grabWindow().save(dir + u"/unified_auth_screen_%1_settled.png"_s.arg(width));
        }

        // "Continue with Email" hosts the e-mail flow in place of the initial view.
        controller->updateAuthMode(u"email"_s);
        f->clock->advance(UnifiedAuthScreenController::kFadeMs);
        QVERIFY(!page->findChild<QQuickItem *>(u"initialView"_s)->isVisible());
        // A short run of the event loop lets work that was put off by the mode change happen, so
        // its warnings are caught by the next check.
        QTest::qWait(50);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
        // The hosted flow follows the screen's mode: its e-mail step shows
        // the header, the title and the field, not only the button.
        auto *flow = page->findChild<UnifiedAuthFlowState *>();
        QVERIFY(flow);
        QCOMPARE(flow->modeName(), u"email"_s);
        for (const auto *name : {"header", "title", "emailField", "submitButton"}) {
            auto *item = page->findChild<QQuickItem *>(QString::fromLatin1(name));
            // A visible item can still have no height and show nothing, so the height is checked
            // too.
            QVERIFY2(item && item->isVisible() && item->height() > 0, name);
        }
        QVERIFY(!page->findChild<QQuickItem *>(u"title"_s)->property("text").toString().isEmpty());

        // The flow's own step change goes through the screen and back.
        flow->setEmailText(u"ada@example.com"_s);
        // The switch is made on the screen's controller, not on the flow. The flow must then
        // report "password" and swap its fields, which shows that the screen's mode drives the
        // hosted flow after loading too.
        controller->updateAuthMode(QVariant::fromValue(int(AuthMode::password)), u"ada@example.com"_s);
        f->clock->advance(UnifiedAuthScreenController::kFadeMs);
        QCOMPARE(flow->modeName(), u"password"_s);
        QVERIFY(page->findChild<QQuickItem *>(u"passwordField"_s)->isVisible());
        QVERIFY(!page->findChild<QQuickItem *>(u"emailField"_s)->isVisible());
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestUnifiedAuthScreen)
#include "tst_unified_auth_screen.moc"
