// The waiting screen's peep viewer over a scripted meeting platform, in
// virtual time: what it hands the platform, and how it fails.
#include "meeting_peep_viewer.h"

#include "manual_clock.h"
#include "task_probe.h"

#include "chime_credentials.h"
#include "platform/relay_meeting_platform.h"
#include "platform/scripted_meeting_platform.h"

#include <QSignalSpy>
#include <QTest>
#include <QVideoSink>

using namespace tovana;
using namespace tovana::test;

namespace {

// Built through ChimeCredentials and its toJson, so the tests feed the viewer the same JSON shape
// the type itself writes. The values are distinct, which lets a test notice two fields that were
// swapped on the way to the platform.
QJsonObject credentials()
{
    ChimeCredentials c;
    c.meeting.meetingId = QStringLiteral("meeting-1");
    c.meeting.mediaRegion = QStringLiteral("eu-central-1");
    c.meeting.mediaPlacement.signalingUrl = QStringLiteral("ws://127.0.0.1:1/meeting");
    c.attendee.attendeeId = QStringLiteral("peeper-1");
    c.attendee.externalUserId = QStringLiteral("user-peeper");
    c.attendee.joinToken = QStringLiteral("secret-token");
    return c.toJson();
}

// Holds a viewer and all it leans on. Member order matters: the viewer takes a reference to the
// platform and is given the sink's address, so it is declared last and destroyed first, and the
// clock outlives them all.
struct Peep
{
    ManualClockGuard clock;
    ScriptedMeetingPlatform platform;
    QVideoSink sink;
    MeetingPeepViewer viewer{platform};

    // The sink is set here because a start without one is refused; the test for that case takes it
    // away again.
    Peep() { viewer.setVideoSink(&sink); }
    // Starts the viewer and moves the manual clock until the task ends, so delays of seconds cost
    // no real time. The result is the viewer's own answer: true once the preview runs.
    bool start(const QJsonObject &c = credentials()) { return awaitInVirtualTime(*clock, viewer.start(c)); }
};

} // namespace

class TestMeetingPeepViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one preview from start to stop and compares the platform's call list after the
    // steps. That list shows what really reached the platform, where the viewer's own flags could
    // not.
    void startsAndStopsThePreview()
    {
        Peep p;
        QSignalSpy active(&p.viewer, &MeetingPeepViewer::activeChanged);
        QVERIFY(p.start());
        QVERIFY(p.viewer.isActive());
        QVERIFY(p.platform.isPreviewRunning());
        QCOMPARE(p.platform.calls, QStringList{"startReceiveOnlyPreview"});
        // This refers into the platform's list, so it is read before the next start, which could
        // move the elements if it added one.
        const auto &c = p.platform.configurations.last();
        QCOMPARE(c.meetingId, QStringLiteral("meeting-1"));
        QCOMPARE(c.attendeeId, QStringLiteral("peeper-1"));
        QCOMPARE(c.externalUserId, QStringLiteral("user-peeper"));
        QCOMPARE(c.joinToken, QStringLiteral("secret-token"));
        QCOMPARE(c.signalingUrl, QStringLiteral("ws://127.0.0.1:1/meeting"));
        // A second start while one runs is refused and changes nothing.
        QVERIFY(!p.start());
        QCOMPARE(p.platform.calls.size(), 1);

        awaitInVirtualTime(*p.clock, p.viewer.stop());
        QVERIFY(!p.viewer.isActive());
        QVERIFY(!p.platform.isPreviewRunning());
        // Two changes in all, one on and one off: the refused second start must not have signalled
        // anything.
        QCOMPARE(active.size(), 2);
        // Stopping again reaches nothing.
        awaitInVirtualTime(*p.clock, p.viewer.stop());
        QCOMPARE(p.platform.calls, (QStringList{"startReceiveOnlyPreview", "stopReceiveOnlyPreview"}));
    }

    // The calls column says how far a start got. A missing sink or meeting is noticed before the
    // platform is asked, so the list is empty; missing video is noticed only after the platform
    // was called.
    void failsCleanly_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("no video output") << "no sink" << QStringList{};
        QTest::newRow("credentials without a meeting") << "bad credentials" << QStringList{};
        // Only the start is listed: the viewer does not send a stop after a start that the
        // platform answered with no.
        QTest::newRow("no video in time") << "no frames" << QStringList{"startReceiveOnlyPreview"};
    }
    void failsCleanly()
    {
        QFETCH(QString, failure);
        QFETCH(QStringList, calls);
        Peep p;
        QJsonObject c = credentials();
        if (failure == "no sink")
            p.viewer.setVideoSink(nullptr);
        if (failure == "bad credentials")
            c.remove(QStringLiteral("meeting"));
        // Set for all rows, but it matters only for the one that reaches the platform; the other
        // two fail before either setting is read.
        p.platform.previewShows = failure != "no frames";
        p.platform.previewDelayMs = 2000;
        QVERIFY(!p.start(c));
        QVERIFY(!p.viewer.isActive());
        QVERIFY(!p.platform.isPreviewRunning());
        QCOMPARE(p.platform.calls, calls);
        // A failed start leaves nothing to stop.
        awaitInVirtualTime(*p.clock, p.viewer.stop());
        QCOMPARE(p.platform.calls, calls);
    }

    // A stop must settle a start that is still pending: the waiting coroutine has to finish with
    // false, neither hanging nor turning the viewer active later.
    void stopWhileStartingEndsTheStart()
    {
        Peep p;
        p.platform.previewDelayMs = 2000;
        // The probe holds the running task without waiting for it, which leaves the test free to
        // act in the middle of the start.
        TaskProbe<bool> starting(p.viewer.start(credentials()));
        // 500 ms of the 2000 ms delay, so the start is under way but cannot have finished.
        p.clock->advance(500);
        ManualClock::settle();
        QVERIFY(!starting.done());
        awaitInVirtualTime(*p.clock, p.viewer.stop());
        QVERIFY(pumpUntil(*p.clock, [&] { return starting.done(); }));
        QVERIFY(!starting.result());
        QVERIFY(!p.viewer.isActive());
        QVERIFY(!p.platform.isPreviewRunning());
    }

    // The relay platform says no at once where it cannot look: no media
    // engine, or credentials naming no meeting.
    void relayPlatformWithoutMediaOrCredentials()
    {
        ManualClockGuard clock;
        QVideoSink sink;
        RelayMeetingPlatform platform(true);
        MeetingConfiguration c;
        c.meetingId = QStringLiteral("meeting-1");
        c.attendeeId = QStringLiteral("a-1");
        c.joinToken = QStringLiteral("t");
        c.signalingUrl = QStringLiteral("ws://127.0.0.1:1/meeting");
        // This configuration has all four fields filled, so the refusal is not about the
        // credentials; the empty one in the next call covers that case.
        QVERIFY(!awaitInVirtualTime(*clock, platform.startReceiveOnlyPreview(c, &sink)));
        QVERIFY(!awaitInVirtualTime(*clock, platform.startReceiveOnlyPreview({}, &sink)));
        // A refused preview must leave no trace of a meeting behind, neither an active state nor
        // attendees.
        QVERIFY(!platform.isMeetingActive());
        QVERIFY(platform.attendees().isEmpty());
        // The inert default has no preview at all.
        InertMeetingPlatform inert;
        QVERIFY(!awaitInVirtualTime(*clock, inert.startReceiveOnlyPreview(c, &sink)));
    }
};

QTEST_MAIN(TestMeetingPeepViewer)
#include "tst_meeting_peep_viewer.moc"
