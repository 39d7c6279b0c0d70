// Screenshot prevention: enabling and disabling over the platform's guard,
// and what each event from it becomes.
#include "screenshot_prevention_service.h"

#include "task_probe.h"

#include "platform/screenshot_guard.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;

namespace {
// Runs a task to its end. QVERIFY in a helper returns from the helper only: a task that does not
// finish is recorded as a failure, but the calling test goes on with its next line.
void run(QCoro::Task<> task)
{
    TaskProbe<void> probe(std::move(task));
    QVERIFY(probe.wait());
}
} // namespace

class TestScreenshotPrevention : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only a string with a known name counts. The map and the byte array carry the right word in
    // the wrong type and must raise nothing, and "screenshot" shows that part of a name is not
    // enough.
    void events_data()
    {
        QTest::addColumn<QVariant>("event");
        QTest::addColumn<int>("screenshots");
        QTest::addColumn<int>("recordings");
        QTest::newRow("screenshot") << QVariant(QStringLiteral("screenshot_taken")) << 1 << 0;
        QTest::newRow("recording started") << QVariant(QStringLiteral("screen_recording_started")) << 0 << 1;
        // The end of a recording is a known event, yet neither signal may fire for it.
        QTest::newRow("recording stopped") << QVariant(QStringLiteral("screen_recording_stopped")) << 0 << 0;
        QTest::newRow("unknown text") << QVariant(QStringLiteral("screenshot")) << 0 << 0;
        QTest::newRow("a number") << QVariant(42) << 0 << 0;
        QTest::newRow("a map") << QVariant(QVariantMap{{QStringLiteral("event"), QStringLiteral("screenshot_taken")}})
                               << 0 << 0;
        QTest::newRow("bytes") << QVariant(QByteArray("screenshot_taken")) << 0 << 0;
    }

    void events()
    {
        QFETCH(QVariant, event);
        QFETCH(int, screenshots);
        QFETCH(int, recordings);
        FakeScreenshotGuard guard;
        // The service is handed the guard, so the guard is declared first and outlives it.
        ScreenshotPreventionService service(guard);
        QSignalSpy screenshot(&service, &ScreenshotPreventionService::onScreenshotTaken);
        QSignalSpy recording(&service, &ScreenshotPreventionService::onScreenRecordingStarted);
        // Has to come before the call that logs. It is also a check: Qt Test fails the test if the
        // message does not arrive.
        QTest::ignoreMessage(QtDebugMsg, "[ScreenshotPrevention] Enabled");
        run(service.enable());
        // A second enable replaces the subscription: one event, one report.
        run(service.enable());
        // Sent after two enables. If the first subscription were still alive, the counts below
        // would be doubled.
        guard.emitEvent(event);
        QCOMPARE(screenshot.count(), screenshots);
        QCOMPARE(recording.count(), recordings);
    }

    void disableEndsTheReports()
    {
        FakeScreenshotGuard guard;
        ScreenshotPreventionService service(guard);
        QSignalSpy screenshot(&service, &ScreenshotPreventionService::onScreenshotTaken);
        run(service.enable());
        guard.emitError(QStringLiteral("channel closed"));
        QVERIFY(service.isSubscribed()); // an error on the stream keeps it

        // The order of the two disables matters: the failing one comes first, to show that the
        // subscription survives it, and the second then ends it.
        guard.failDisable = true;
        run(service.disable());
        QVERIFY(service.isSubscribed()); // a failed disable leaves it as it was

        guard.failDisable = false;
        run(service.disable());
        QVERIFY(!service.isSubscribed());
        // The same event that gives one signal in the table test; after the disable it must reach
        // nobody.
        guard.emitEvent(QStringLiteral("screenshot_taken"));
        QCOMPARE(screenshot.count(), 0);
        // The guard was asked both times: the failed attempt counts, and the service did try
        // again.
        QCOMPARE(guard.disableCount, 2);
    }

    void aPlatformWithoutProtectionOnlyLogs()
    {
        FakeScreenshotGuard guard;
        // The guard refuses, so enable ends normally with a log line, and the service must not
        // count itself as subscribed.
        guard.failEnable = true;
        ScreenshotPreventionService service(guard);
        QTest::ignoreMessage(QtDebugMsg, "[ScreenshotPrevention] Failed to enable: not implemented");
        run(service.enable());
        QVERIFY(!service.isSubscribed());
#ifndef Q_OS_WIN
        // This desktop's own guard has no protection to offer.
        SystemScreenshotGuard system;
        // The same expectation with the real guard in place of the fake, which ties the fake's
        // failure to what the platform class really answers.
        ScreenshotPreventionService real(system);
        QTest::ignoreMessage(QtDebugMsg, "[ScreenshotPrevention] Failed to enable: not implemented");
        run(real.enable());
        QVERIFY(!real.isSubscribed());
#endif
    }
};

QTEST_MAIN(TestScreenshotPrevention)
#include "tst_screenshot_prevention.moc"
