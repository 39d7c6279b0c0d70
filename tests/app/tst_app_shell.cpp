/*
 * Checks how the application starts and what it does while running: the order of the start-up
 * steps, the root's starters, the idle timer, lifecycle reports, late loading of heavy libraries
 * and the route table. Two recording subclasses replace the steps of AppStartup and AppRoot with
 * entries in one shared journal, which the tests compare as a whole list. Most waiting is done on
 * a manual clock, so a coroutine stays suspended until the test advances the time. The journal,
 * the wakelock, the lifecycle state and the libraries mapped into the process outlive a single
 * test, so clearing, restoring and the order of the tests matter.
 */
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "platform/desktop_background.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "app/app_root.h"
#include "app/app_routes.h"
#include "app/app_startup.h"
#include "app/call_startup.h"
#include "foundation/auth_bridge.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/analytics_sink.h"
#include "platform/call_media_engine.h"
#include "platform/relay_meeting_platform.h"
#include "platform/wakelock.h"
#include "signin/country_catalog.h"

#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTest>
#include <QThreadPool>
#include <QWindow>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {
// Whether a library whose file name starts so is mapped into this process.
bool processHasLibrary(const QByteArray &name)
{
    // Linux lists the files mapped into a process here. A failed open gives false, the same answer
    // as "not mapped", so callers first check that the file exists.
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The slash ties the match to the start of a file name: "libphonenumber" matches
    // "/usr/lib/libphonenumber.so.8" but not "/usr/lib/mylibphonenumber.so".
    return maps.readAll().contains('/' + name);
}

// The one list both recorders below write to. It keeps its entries from test to test, so each test
// that compares it has to start from a cleared list, either by itself or through RootFixture.
QStringList &journal()
{
    static QStringList entries;
    return entries;
}

// Records each start-up step instead of running it.
class RecordingStartup : public AppStartup
{
protected:
    void setSystemStatusBarStyle() override { journal() << u"status bar"_s; }
    void bindToolkit(QQmlApplicationEngine *) override { journal() << u"toolkit"_s; }
    void logPushDeferred() override { journal() << u"push deferred"_s; }
    QCoro::Task<> initStorage() override
    {
        journal() << u"storage"_s;
        co_return;
    }
    QCoro::Task<> initFeatureFlags() override
    {
        journal() << u"feature flags"_s;
        co_return;
    }
    void printConfiguration() override { journal() << u"configuration"_s; }
    QCoro::Task<> initDeviceFingerprint() override
    {
        journal() << u"device id"_s;
        co_return;
    }
    QCoro::Task<> initEndpointVersion() override
    {
        journal() << u"endpoint version"_s;
        co_return;
    }
    void createLoadingStateManager() override { journal() << u"loading state"_s; }
    QString readLanguageCode() override
    {
        journal() << u"language"_s;
        // The sequence has to hand this code on to startRoot, which is why the last expected entry
        // is "root es".
        return u"es"_s;
    }
    QCoro::Task<> configureIdentity() override
    {
        journal() << u"identity"_s;
        // The only step here that suspends, which lets the test look at the journal while the
        // sequence is held up.
        co_await Clock::instance().sleep(10); // every step is awaited before the next
    }
    void lockOrientation() override { journal() << u"orientation"_s; }
    void enableWakelock() override { journal() << u"wakelock"_s; }
    QCoro::Task<> initAuthBridge() override
    {
        journal() << u"auth bridge"_s;
        co_return;
    }
    void startRoot(QQmlApplicationEngine *, const QString &code) override { journal() << u"root "_s + code; }
};

// Records the root's starters; each waits before finishing, so their first
// steps show the order and none holds up the next.
class RecordingRoot : public AppRoot
{
public:
    using AppRoot::AppRoot;

protected:
    // The name is taken by value because the coroutine reads it again after the sleep, when a
    // temporary passed by reference would be gone.
    QCoro::Task<> step(QString name)
    {
        journal() << name + u" start"_s;
        co_await Clock::instance().sleep(5);
        journal() << name + u" end"_s;
    }
    QCoro::Task<> initializeAnalytics() override { return step(u"analytics"_s); }
    QCoro::Task<> initializeAdjust() override { return step(u"adjust"_s); }
    QCoro::Task<> initializeMetaSdk() override { return step(u"meta"_s); }
    QCoro::Task<> initializeNotificationService() override { return step(u"notifications"_s); }
    QCoro::Task<> initializeUpdateChecker() override { return step(u"update check"_s); }
    // This and the deep links step are plain calls, so they leave one entry each instead of a
    // start and an end.
    void initializeCallService() override { journal() << u"calls"_s; }
    void initializeDeepLinks() override { journal() << u"links"_s; }
};

// Services, a recording wakelock and the analytics sink for the tests that run a root. Declare it
// before the root, so that the root is destroyed first, while the clock and the wakelock still
// exist.
struct RootFixture
{
    RootFixture()
        : wakelock(std::make_shared<RecordingWakelock>())
        , sink(services.analyticsSink())
    {
        Wakelock::setInstance(wakelock);
        services.startAnalytics();
        // Cleared last, so entries from earlier tests or from the set-up above don't reach the
        // comparison.
        journal().clear();
    }
    // The wakelock is set process-wide, so it is taken out again before the next test.
    ~RootFixture() { Wakelock::setInstance(nullptr); }
    // The "action" of each "App Lifecycle" event in the order tracked; events with other names are
    // passed over.
    QStringList lifecycleActions() const
    {
        QStringList actions;
        for (const auto &call : sink->tracked()) {
            if (call.name == u"App Lifecycle"_s)
                actions << call.properties.value(u"action"_s).toString();
        }
        return actions;
    }
    // Must stay above the clock and the sink, since members are initialised in declaration order
    // and both are taken from it.
    TestServices services;
    ManualClock *clock = &services.clock();
    std::shared_ptr<RecordingWakelock> wakelock;
    std::shared_ptr<RecordingAnalyticsSink> sink;
};
} // namespace

// Qt Test runs these slots in the order they are declared. The two library tests need a process
// that has not loaded the library yet, so a test that makes a media engine or parses a phone
// number belongs below them.
class TestAppShell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The app does not carry GStreamer from its start (its libraries make
    // every later symbol look-up longer): they come with the first call
    // media. First of the tests, before any of them makes an engine.
    void gstreamerComesWithTheFirstCallMedia()
    {
        // Without the map the look-up would give false throughout, and the last check would fail
        // for the wrong reason.
        if (!QFile::exists(u"/proc/self/maps"_s))
            QSKIP("no process map to read here");
        QVERIFY(!processHasLibrary("libgstreamer-1.0"));
        if (!createCallMediaEngine(false))
            QSKIP("no GStreamer WebRTC here: calls run without media");
        QVERIFY(processHasLibrary("libgstreamer-1.0"));
    }

    // Nor the phone number rules (libphonenumber with protobuf and abseil):
    // they come with the first phone number.
    void phoneNumberRulesComeWithTheFirstPhoneNumber()
    {
        if (!QFile::exists(u"/proc/self/maps"_s))
            QSKIP("no process map to read here");
        QVERIFY(!processHasLibrary("libphonenumber"));
        QCOMPARE(CountryCatalog::dialCodeFor(u"us"_s), u"+1"_s);
        // The number is typed without a country prefix; the region "US" supplies the +1.
        QCOMPARE(CountryCatalog::parse(u"415 555 0123"_s, u"US"_s).international, u"+14155550123"_s);
        QVERIFY(processHasLibrary("libphonenumber"));
    }

    void startUpRunsItsStepsInOrder()
    {
        ManualClockGuard clock;
        journal().clear();
        RecordingStartup startup;
        // A null engine will do, as the recorder's overrides ignore it. The call runs up to the
        // sleep in the identity step and then returns here.
        TaskProbe<void> run(startup.runSequence(nullptr));
        // Orientation, the next step, must not be in the journal yet: this is the proof that the
        // sequence awaits identity.
        QCOMPARE(journal().constLast(), u"identity"_s);
        clock->advance(10);
        QVERIFY(run.done());
        QCOMPARE(journal(), (QStringList{u"status bar"_s, u"toolkit"_s, u"push deferred"_s, u"storage"_s,
                                         u"feature flags"_s, u"configuration"_s, u"device id"_s, u"endpoint version"_s,
                                         u"loading state"_s, u"language"_s, u"identity"_s, u"orientation"_s,
                                         u"wakelock"_s, u"auth bridge"_s, u"root es"_s}));
    }

    void identityIsConfiguredOnceAndAFailureIsOnlyLogged()
    {
        FakeIdentityGuard identity;
        identity->configured = false;
        TaskProbe<void> first(AppStartup::configureIdentityClient());
        QVERIFY(first.done());
        QVERIFY(identity->configured);
        QVERIFY(identity->lastConfiguration.contains(u"tovana://oauth/"_s));
        // Emptied so that a second configuration would show; it staying empty means the client was
        // left alone.
        identity->lastConfiguration.clear();
        TaskProbe<void> second(AppStartup::configureIdentityClient());
        QVERIFY(identity->lastConfiguration.isEmpty());

        // Marked as not configured again, or the call would stop early as the second one did and
        // never meet the failure.
        identity->configured = false;
        identity->configureFails = true;
        TaskProbe<void> broken(AppStartup::configureIdentityClient());
        QVERIFY(broken.done());
        // The task finishes normally although configuring failed, so start-up can carry on without
        // identity.
        QVERIFY(!broken.failed());
        QVERIFY(!identity->configured);
    }

    void rootStartsEveryStarterWithoutWaiting()
    {
        RootFixture f;
        RecordingRoot root(u"en"_s);
        root.initState();
        // The clock has not moved, so no "end" may appear: all five waiting starters began, and
        // the two plain ones ran, without any of them finishing.
        QCOMPARE(journal(), (QStringList{u"analytics start"_s, u"adjust start"_s, u"meta start"_s,
                                         u"notifications start"_s, u"update check start"_s, u"calls"_s, u"links"_s}));
        QVERIFY(root.isInactivityTimerActive());
        f.clock->advance(5);
        // Five starts, two plain entries and five ends make 12.
        QCOMPARE(journal().size(), 12);
    }

    void tenIdleMinutesLetTheScreenSleep()
    {
        RootFixture f;
        RecordingRoot root(u"en"_s);
        root.initState();
        // One millisecond short of the limit. The activity restarts the count, so a second wait of
        // the same length still must not release the wakelock, though nearly twice the limit has
        // passed since the start.
        f.clock->advance(AppRoot::kInactivityMs - 1);
        root.onUserActivity(); // re-arms
        f.clock->advance(AppRoot::kInactivityMs - 1);
        QVERIFY(f.wakelock->calls.indexOf(u"disable"_s) < 0);
        f.clock->advance(1);
        // A single "enable" also shows that activity while the screen is already kept awake adds
        // no further call.
        QCOMPARE(f.wakelock->calls, (QStringList{u"enable"_s, u"disable"_s}));
        QVERIFY(!root.isInactivityTimerActive());
        // Activity after the timeout has to take the wakelock again and restart the timer, not
        // just the latter.
        root.onUserActivity();
        QVERIFY(f.wakelock->enabled);
        QVERIFY(root.isInactivityTimerActive());
    }

    void windowInputCountsAsActivity()
    {
        RootFixture f;
        RecordingRoot root(u"en"_s);
        root.initState();
        // The root is never told of this window, so it has to notice the input by itself.
        QWindow window;
        f.clock->advance(AppRoot::kInactivityMs - 1);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        // Nine milliseconds past the first deadline: without the press counting as activity, the
        // wakelock would be off by now.
        f.clock->advance(10);
        QVERIFY(f.wakelock->enabled);
        QVERIFY(root.isInactivityTimerActive());
    }

    void onlyAMinimisedOrHiddenWindowPausesTheDesktop()
    {
        RootFixture f;
        RecordingRoot root(u"en"_s);
        root.initState();
        QWindow window;
        window.show();
        QTRY_VERIFY(!DesktopBackground::instance().isPaused());
        // Another app taking the focus leaves the call's window in sight.
        root.didChangeAppLifecycleState(AppLifecycle::State::Inactive);
        // Gives a wrong pause time to arrive. QTRY_VERIFY would not do here, as it passes at once
        // when the condition already holds.
        QTest::qWait(5);
        QVERIFY(!DesktopBackground::instance().isPaused());
        window.showMinimized();
        QTRY_VERIFY(DesktopBackground::instance().isPaused());
        window.showNormal();
        QTRY_VERIFY(!DesktopBackground::instance().isPaused());
        window.hide();
        QTRY_VERIFY(DesktopBackground::instance().isPaused());
        window.show();
        QTRY_VERIFY(!DesktopBackground::instance().isPaused());
        // The state is kept in AppLifecycle::instance(), not in the root, so the Inactive set
        // above would otherwise outlast this test.
        root.didChangeAppLifecycleState(AppLifecycle::State::Resumed);
    }

    // "awake" is the expected state of both the wakelock and the idle timer. Hidden and detached
    // release them like paused does, but report nothing to analytics.
    void lifecycleReports_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("awake");
        QTest::newRow("resumed") << int(AppLifecycle::State::Resumed) << QStringList{u"foreground"_s} << true;
        QTest::newRow("inactive") << int(AppLifecycle::State::Inactive) << QStringList{u"background"_s} << false;
        QTest::newRow("paused") << int(AppLifecycle::State::Paused) << QStringList{u"background"_s} << false;
        QTest::newRow("hidden") << int(AppLifecycle::State::Hidden) << QStringList{} << false;
        QTest::newRow("detached") << int(AppLifecycle::State::Detached) << QStringList{} << false;
    }
    void lifecycleReports()
    {
        QFETCH(int, state);
        QFETCH(QStringList, actions);
        QFETCH(bool, awake);
        RootFixture f;
        RecordingRoot root(u"en"_s);
        root.initState();
        // Switched on explicitly, so that finding it off afterwards is the work of the state
        // change.
        f.wakelock->enable();
        root.didChangeAppLifecycleState(AppLifecycle::State(state));
        QCOMPARE(f.lifecycleActions(), actions);
        QCOMPARE(f.wakelock->enabled, awake);
        QCOMPARE(root.isInactivityTimerActive(), awake);
        QCOMPARE(AppLifecycle::instance().current(), AppLifecycle::State(state));
    }

    // Call media is no part of the sign-in screen: it loads after the first
    // frame for someone signed in, otherwise at the sign-in.
    void callMediaLoadsOnceSomeoneIsSignedIn_data()
    {
        QTest::addColumn<bool>("signedInAtStart");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in") << true;
    }
    void callMediaLoadsOnceSomeoneIsSignedIn()
    {
        QFETCH(bool, signedInAtStart);
        if (!createCallMediaEngine(false))
            QSKIP("no GStreamer WebRTC here: calls run without media");
        TestServices services;
        // A failing QVERIFY in here is recorded but returns from the lambda only, not from the
        // test.
        const auto signIn = [&services] {
            TaskProbe<void> save(services.root().preferences().saveUserToken(u"token"_s));
            QVERIFY(save.done());
        };
        // Waits for the pool's jobs first and then handles events, so that results the jobs posted
        // to this thread are delivered. The other way round they would still be queued.
        const auto settle = [] {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        };
        AuthBridge::clear();
        if (signedInAtStart)
            signIn();
        auto platform = std::make_shared<RelayMeetingPlatform>(false, nullptr);
        platform->makeMediaOnUse(false);
        QQuickWindow window;
        loadCallMediaOnceSignedIn(&window, platform);
        settle();
        // Even someone signed in gets no media before the first frame.
        QVERIFY(!platform->media());

        // The window is never shown, so its first frame is signalled by hand.
        Q_EMIT window.frameSwapped();
        settle();
        QCOMPARE(platform->media() != nullptr, signedInAtStart);
        if (signedInAtStart)
            return;
        // For the signed-out row the frame has already passed, so the sign-in alone must bring the
        // media, with no further frame.
        signIn();
        settle();
        QVERIFY(platform->media());
    }

    // An empty page means that no route may be found. Segments after the code are ignored, while a
    // missing code or one like "ab%20cd" gives no route at all.
    void routeTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("code");
        QTest::newRow("join") << u"join/ABC123"_s << u"PartyJoinByCodeScreen"_s << u"ABC123"_s;
        QTest::newRow("slash join") << u"/join/ABC123"_s << u"PartyJoinByCodeScreen"_s << u"ABC123"_s;
        QTest::newRow("extra segment") << u"join/ABC123/extra"_s << u"PartyJoinByCodeScreen"_s << u"ABC123"_s;
        QTest::newRow("chat") << u"/chat"_s << u"ChatScreen"_s << QString();
        QTest::newRow("join alone") << u"join"_s << QString() << QString();
        QTest::newRow("join slash") << u"/join/"_s << QString() << QString();
        QTest::newRow("bad code") << u"join/ab%20cd"_s << QString() << QString();
        QTest::newRow("unknown") << u"/elsewhere"_s << QString() << QString();
    }
    void routeTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, page);
        QFETCH(QString, code);
        const auto route = generateRoute(name);
        QCOMPARE(route.has_value(), !page.isEmpty());
        if (route) {
            QCOMPARE(route->page, page);
            // A route without a share code, such as the chat, yields an empty string here, which
            // matches its row.
            QCOMPARE(route->arguments.value(u"shareCode"_s).toString(), code);
        }
    }
};

// Makes the application object that the windows and events above depend on, then runs the slots.
QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
