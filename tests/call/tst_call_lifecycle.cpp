// What the call screen holds while open and the order it gives it back in.
#include "call_lifecycle.h"

#include "call_screen_fixture.h"
#include "screenshot_prevention_service.h"

#include "foundation/env_config.h"
#include "matchmaking/video_chat_flow.h"
#include "platform/screenshot_guard.h"
#include "platform/wakelock.h"
#include "shell/keyboard_shortcut_manager.h"

#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

class TestCallLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this before each test function. The flow flag and the shortcut manager are shared
    // by the whole process, so a suspension left by one test would otherwise upset the next one's
    // counts.
    void init()
    {
        VideoChatFlow::resetForTesting();
        KeyboardShortcutManager::resetForTesting();
    }

    void teardownGivesEverythingBackInOrder()
    {
        CallScreenFixture f(true);
        FakeScreenshotGuard guard;
        ScreenshotPreventionService screenshots(guard);
        RecordingWakelock wakelock;
        auto &shortcuts = KeyboardShortcutManager::instance();
        CallLifecycle life(screenshots, wakelock, shortcuts);

        // From here four things are held: the active flow, the screenshot guard, the suspended
        // shortcuts and the wakelock. The first two go back in releaseFlowAndScreenshots, the
        // others in finish.
        life.start(u"someone@example.com"_s);
        QVERIFY(isVideoChatFlowActive());
        QCOMPARE(guard.enableCount, 1);
        QVERIFY(shortcuts.isSuspended());
        QVERIFY(wakelock.enabled);
        f.join();
        // A QPointer turns null when its object is deleted, so the service can be looked at after
        // the teardown whether it was deleted or merely disposed.
        QPointer<ChimeService> chime(f.controller->chimeService());
        QVERIFY(chime);

        life.releaseFlowAndScreenshots();
        QVERIFY(!isVideoChatFlowActive());
        QCOMPARE(guard.disableCount, 1);
        // The features go between the halves; the rest still holds.
        QVERIFY(shortcuts.isSuspended());
        QVERIFY(wakelock.enabled);
        QVERIFY(!chime->isDisposed());

        // Taken just before finish, so the later comparison counts the stops of the teardown
        // alone.
        const auto stopsBefore = f.scripted().calls.count(u"stop"_s);
        life.finish(f.controller.get());
        QVERIFY(!shortcuts.isSuspended());
        QCOMPARE(wakelock.calls, (QList<QString>{u"enable"_s, u"disable"_s}));
        QVERIFY(!chime || chime->isDisposed());
        // A second teardown stops the meeting no second time.
        life.finish(f.controller.get());
        // The controller is disposed as well, and pumpIdle lets pending work run before the count;
        // a late second stop would otherwise go unseen.
        f.controller->dispose();
        pumpIdle();
        QCOMPARE(f.scripted().calls.count(u"stop"_s), stopsBefore + 1);
        // A second finish must not resume the shortcuts or release the wakelock again: the count
        // rests at 0 and the wakelock has seen one enable and one disable.
        QCOMPARE(shortcuts.suspendCount(), 0);
        QCOMPARE(wakelock.calls.size(), 2);
        // Nothing is sent to the backend on the way out.
        QCOMPARE(f.requestsTo(u"/video/room/leave"_s), 0);
        QCOMPARE(f.requestsTo(u"/video/session/end"_s), 0);
    }

    void screenshotExemptionOnlyInADeveloperBuild()
    {
        FakeScreenshotGuard guard;
        ScreenshotPreventionService screenshots(guard);
        RecordingWakelock wakelock;
        CallLifecycle life(screenshots, wakelock, KeyboardShortcutManager::instance());
        life.setScreenshotExemptEmails({u"tester@tovana.dev"_s});
        // The expectation is read from the build itself, so the test holds in both kinds of build.
        const bool exempt = EnvConfig::isDeveloperBuild();
        // The listed address is in lower case and the question in mixed case, so the comparison
        // must ignore case.
        QCOMPARE(life.isScreenshotExempt(u"Tester@Tovana.dev"_s), exempt);
        QVERIFY(!life.isScreenshotExempt(u"other@tovana.dev"_s));
        QVERIFY(!life.isScreenshotExempt(std::nullopt));
        life.start(u"TESTER@tovana.dev"_s);
        // An exempt account never turns the guard on, so the count stays at 0 instead of 1.
        QCOMPARE(guard.enableCount, exempt ? 0 : 1);
    }
};

QTEST_MAIN(TestCallLifecycle)
#include "tst_call_lifecycle.moc"
