// The meeting service over a scripted meeting platform, in virtual time.
#include "chime_service.h"

#include "manual_clock.h"
#include "task_probe.h"

#include "platform/connectivity.h"
#include "platform/desktop_background.h"
#include "platform/scripted_meeting_platform.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using Outcome = ScriptedMeetingPlatform::JoinOutcome;
using Quality = ChimeService::ConnectionQuality;

namespace {

// Only the attendee id varies between callers. Every meeting here shares the external id
// "user-local", so a test that starts two joins passes "local-2" to tell the second local attendee
// from the first. The other values are fixed because joinAttempts reads some of them back from the
// platform's configuration.
ChimeCredentials credentials(const QString &attendeeId = QStringLiteral("local-1"))
{
    ChimeCredentials c;
    c.meeting.meetingId = QStringLiteral("meeting-1");
    c.meeting.mediaRegion = QStringLiteral("eu-central-1");
    c.meeting.mediaPlacement.signalingUrl = QStringLiteral("wss://relay.example/meeting");
    c.attendee.attendeeId = attendeeId;
    c.attendee.externalUserId = QStringLiteral("user-local");
    c.attendee.joinToken = QStringLiteral("secret-token");
    return c;
}

// The defaults give someone who is silent and unseen, so a test changes only what it is about. The
// external id is built from the attendee id, so "a" becomes "user-a", and the roster order check
// in attendeesAndActiveSpeaker relies on that form.
MeetingAttendee attendee(const QString &id, bool muted = true, bool videoOn = false)
{
    MeetingAttendee a;
    a.attendeeId = id;
    a.externalUserId = QStringLiteral("user-") + id;
    a.muted = muted;
    a.videoOn = videoOn;
    return a;
}

// One service with everything it runs on. The order of the fields matters: the service takes
// references to the platform, the connectivity and the clock while it is being built, so they must
// be declared above it, and they are then destroyed after it.
struct Meeting
{
    ManualClockGuard clock;
    std::shared_ptr<ScriptedMeetingPlatform> platform = std::make_shared<ScriptedMeetingPlatform>();
    FakeConnectivity connectivity;
    ChimeService service{*platform, connectivity, *clock};

    // Runs the whole join to its end, moving virtual time as far as the join needs. It uses the
    // same credentials each time; a test that must act while a join is still under way starts
    // joinRoom in a TaskProbe instead.
    bool join(const QString &room = QStringLiteral("room-1"))
    {
        return awaitInVirtualTime(*clock, service.joinRoom(credentials(), room));
    }
    void run(QCoro::Task<> task) { awaitInVirtualTime(*clock, std::move(task)); }
    // Moves time in steps of 10 ms and settles after each, so work woken by one step can run
    // before the next. A single large jump would blur the order of waits that follow one another.
    // The time is rounded up to a whole step: 2990 takes 299 steps, 15 would move 20 ms, and zero
    // moves nothing.
    void advance(qint64 ms)
    {
        for (qint64 done = 0; done < ms; done += 10) {
            clock->advance(10);
            ManualClock::settle();
        }
    }
    // Returns a copy, so a list taken earlier does not grow with later calls. Several tests clear
    // the platform's own list after joining, to see only the calls that follow.
    QStringList platformCalls() const { return platform->calls; }
};

} // namespace

// Each test that needs a service builds its own Meeting, scripts the platform, acts through the
// service and then compares both the service's state and the platform's list of calls. Time moves
// only through the manual clock, so waits of many seconds cost nothing and can be checked closely.
// DesktopBackground and AppLifecycle are reached through a shared instance() and outlive a
// Meeting, so a test that reports to them has to put them back.
class TestChimeService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void joinAttempts_data()
    {
        QTest::addColumn<QList<Outcome>>("outcomes");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<QStringList>("calls");
        // The least virtual time the join may take; the test allows 20 ms more.
        QTest::addColumn<qint64>("elapsedMs");

        const QStringList once{"stop", "configure", "join"};
        // With no meeting running before, nothing is waited for.
        QTest::newRow("joins at once") << QList<Outcome>{} << true << once << qint64(0);
        // A refusal is asked again at once, without a pause or a new configuration.
        QTest::newRow("refused three times")
            << QList<Outcome>{Outcome::NotJoined, Outcome::NotJoined, Outcome::NotJoined} << false
            << QStringList{"stop", "configure", "join", "join", "join"} << qint64(0);
        // An error stops, waits 500 then 1000 ms and configures again.
        QTest::newRow("errors twice, then joins")
            << QList<Outcome>{Outcome::Error, Outcome::Error, Outcome::Joined} << true
            << QStringList{"stop", "configure", "join", "stop", "configure", "join", "stop", "configure", "join"}
            << qint64(1500);
        // The third error ends the join without another stop or wait, so the time is again 500 +
        // 1000 = 1500 ms. The calls match the row above as well; only the result tells the two
        // apart.
        QTest::newRow("errors three times")
            << QList<Outcome>{Outcome::Error, Outcome::Error, Outcome::Error} << false
            << QStringList{"stop", "configure", "join", "stop", "configure", "join", "stop", "configure", "join"}
            << qint64(1500);
    }

    void joinAttempts()
    {
        QFETCH(QList<Outcome>, outcomes);
        QFETCH(bool, joined);
        QFETCH(QStringList, calls);
        QFETCH(qint64, elapsedMs);

        Meeting m;
        // Each join call on the platform uses up one outcome, and with none left the platform
        // joins. That is why the first row needs no outcomes, and why tests that want a lasting
        // failure must queue enough of them.
        m.platform->joinOutcomes = QQueue<Outcome>(outcomes);
        // Measured as a difference, so the test does not depend on where the virtual clock starts.
        const qint64 start = m.clock->nowMs();
        QCOMPARE(m.join(), joined);
        const qint64 elapsed = m.clock->nowMs() - start;
        // Bounded on both sides: for 1500 the join must take 1500 to 1520 ms. The lower bound
        // catches a skipped pause, the upper one a pause too many, such as a wait after the last
        // error.
        QVERIFY2(elapsed >= elapsedMs && elapsed <= elapsedMs + 20, qPrintable(QString::number(elapsed)));
        QCOMPARE(m.platformCalls(), calls);
        QCOMPARE(m.service.isConnected(), joined);
        // The room is kept either way, so a later resume can rejoin.
        QCOMPARE(m.service.currentRoomId(), std::optional<QString>(QStringLiteral("room-1")));
        // The latest configuration is the one the final join ran on. Every row configures at least
        // once, so the list has a last entry.
        const auto &configuration = m.platform->configurations.constLast();
        QCOMPARE(configuration.externalMeetingId, QStringLiteral("room-1"));
        QCOMPARE(configuration.externalUserId, QStringLiteral("user-local"));
        QCOMPARE(configuration.joinToken, QStringLiteral("secret-token"));
        if (joined) {
            // The platform joins muted with the camera off.
            QVERIFY(!m.service.isAudioEnabled());
            QVERIFY(!m.service.isVideoEnabled());
        }
    }

    // Two toggles are started together to show that the second waits for the first, instead of
    // reaching the platform in the middle of it.
    void operationsRunOneAtATime()
    {
        Meeting m;
        QVERIFY(m.join());
        // Drops the join's own stop, configure and join, so the lists below hold only the toggles.
        m.platform->calls.clear();
        TaskProbe<void> video(m.service.toggleVideo());
        TaskProbe<void> audio(m.service.toggleAudio());
        // The camera toggle holds the lock through its 200 ms pause.
        QVERIFY(!audio.done());
        QCOMPARE(m.platformCalls(), QStringList{"toggleLocalVideo"});
        // Ends the camera's pause, which lets the waiting microphone toggle have the lock. The
        // microphone then gets time of its own, so its end is checked only after the next advance.
        m.advance(200);
        QVERIFY(video.done());
        m.advance(100);
        QVERIFY(audio.done());
        QCOMPARE(m.platformCalls(), (QStringList{"toggleLocalVideo", "toggleMute"}));
        QVERIFY(m.service.isVideoEnabled());
        QVERIFY(m.service.isAudioEnabled());
    }

    void lockWaitGivesUpAfterThreeSeconds()
    {
        Meeting m;
        // The join holds the lock for ten seconds, far longer than the toggle is ready to wait.
        m.platform->joinDelayMs = 10'000;
        TaskProbe<bool> join(m.service.joinRoom(credentials(), QStringLiteral("room-1")));
        TaskProbe<void> audio(m.service.toggleAudio());
        // The two advances stand on either side of the limit: at 2990 ms the toggle is still
        // waiting, and at 3010 ms it has given up.
        m.advance(2990);
        QVERIFY(!audio.done());
        m.advance(20);
        // It proceeded without the lock and, not connected, changed nothing.
        QVERIFY(audio.done());
        QVERIFY(!join.done());
        QVERIFY(!m.platformCalls().contains(QStringLiteral("toggleMute")));
        // The join must still finish and succeed, so a waiter that gives up does not disturb the
        // operation that holds the lock.
        QVERIFY(pumpUntil(*m.clock, [&] { return join.done(); }));
        QVERIFY(join.result());
    }

    void secondJoinWaitsAndStartsANewGeneration()
    {
        // Both joins are started before either has ended. The second must wait for the first and
        // then replace it, so both succeed but only the second one's room and attendee remain.
        Meeting m;
        TaskProbe<bool> first(m.service.joinRoom(credentials(), QStringLiteral("room-1")));
        TaskProbe<bool> second(m.service.joinRoom(credentials(QStringLiteral("local-2")), QStringLiteral("room-2")));
        QVERIFY(pumpUntil(*m.clock, [&] { return first.done() && second.done(); }));
        QVERIFY(first.result() && second.result());
        // The generation has gone up once for each of the two joins.
        QCOMPARE(m.service.joinGeneration(), 2);
        // The second join stopped the first meeting before it configured its own.
        QCOMPARE(m.platformCalls(), (QStringList{"stop", "configure", "join", "stop", "configure", "join"}));
        // Gives the new meeting's roster a step to arrive before it is read.
        m.advance(10);
        // One participant, not two: "local-1" from the first meeting must not be left in the
        // roster.
        QCOMPARE(m.service.participants().size(), 1);
        QCOMPARE(m.service.participants().first().chimeAttendeeId, std::optional<QString>(QStringLiteral("local-2")));
        QCOMPARE(m.service.currentRoomId(), std::optional<QString>(QStringLiteral("room-2")));
    }

    // Only a meeting that was running gets its moment to let go of the
    // devices before the next join configures.
    void aRunningMeetingSettlesBeforeTheNextJoin()
    {
        Meeting m;
        qint64 start = m.clock->nowMs();
        QVERIFY(m.join());
        // The first join takes no time at all, so the wait measured below can come only from the
        // meeting that is already running.
        QCOMPARE(m.clock->nowMs() - start, qint64(0));
        start = m.clock->nowMs();
        TaskProbe<bool> second(m.service.joinRoom(credentials(QStringLiteral("local-2")), QStringLiteral("room-2")));
        // Stops one step short of the settling time. The only configure so far must still be the
        // first join's.
        m.advance(ChimeService::kPreviousMeetingSettleMs - 10);
        QCOMPARE(m.platformCalls().count(QStringLiteral("configure")), 1);
        QVERIFY(pumpUntil(*m.clock, [&] { return second.done(); }));
        QVERIFY(second.result());
        QVERIFY(m.clock->nowMs() - start >= ChimeService::kPreviousMeetingSettleMs);
    }

    void attendeesAndActiveSpeaker()
    {
        Meeting m;
        QVERIFY(m.join());
        m.advance(10);
        // Muted at first, so this attendee joins the roster without becoming the active speaker.
        auto a = attendee(QStringLiteral("a"));
        m.platform->putAttendee(a);
        QCOMPARE(m.service.participants().size(), 2);
        QVERIFY(!m.service.activeSpeakerId());

        // The change from muted to unmuted is what makes "a" the speaker. The same update brings
        // the camera and tile 7, which must reach the participant's info.
        a.muted = false;
        a.videoOn = true;
        a.tile = MeetingVideoTile{7, QSize(640, 480)};
        m.platform->putAttendee(a);
        QCOMPARE(m.service.activeSpeakerId(), std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(m.service.participantInfos().value(QStringLiteral("a")).tileId, std::optional<int>(7));
        // Index 1 is "a", since the local attendee stands first.
        QVERIFY(m.service.participants().at(1).isVideoEnabled);

        // Someone seen for the first time already unmuted speaks too.
        m.platform->putAttendee(attendee(QStringLiteral("b"), false));
        QCOMPARE(m.service.activeSpeakerId(), std::optional<QString>(QStringLiteral("b")));

        // An attendee who stays unmuted does not take the speaker back.
        m.platform->putAttendee(a);
        QCOMPARE(m.service.activeSpeakerId(), std::optional<QString>(QStringLiteral("b")));

        // Within one update the later attendee in order wins.
        auto list = m.platform->attendees();
        // Index 0 is the local attendee, 1 is "a" and 2 is "b". Both are muted in one update
        // first, so that the next update unmutes both at the same moment; without that step it
        // would hold no change from muted to unmuted.
        list[1].muted = true;
        list[2].muted = true;
        m.platform->pushAttendees(list);
        list[1].muted = false;
        list[2].muted = false;
        m.platform->pushAttendees(list);
        QCOMPARE(m.service.activeSpeakerId(), std::optional<QString>(QStringLiteral("b")));
        // Participants carry the external id as their user id, and their order follows the
        // platform's list.
        const QStringList order{m.service.participants().at(0).userId, m.service.participants().at(1).userId,
                                m.service.participants().at(2).userId};
        QCOMPARE(order, (QStringList{"user-local", "user-a", "user-b"}));
    }

    void toggleVideoReadsThePlatform_data()
    {
        // "ignored" makes the platform accept the toggle without flipping its flag, "tileAlready"
        // gives the local attendee a tile beforehand, and "expected" is what the service must
        // report afterwards.
        QTest::addColumn<bool>("ignored");
        QTest::addColumn<bool>("tileAlready");
        QTest::addColumn<bool>("expected");
        QTest::newRow("camera turns on") << false << false << true;
        // When the flag did not flip, the local tile decides.
        QTest::newRow("flag stuck, tile shown") << true << true << true;
        QTest::newRow("flag stuck, no tile") << true << false << false;
    }

    void toggleVideoReadsThePlatform()
    {
        QFETCH(bool, ignored);
        QFETCH(bool, tileAlready);
        QFETCH(bool, expected);
        Meeting m;
        QVERIFY(m.join());
        if (tileAlready) {
            // The local attendee exists only once the join is done. It is changed as a copy and
            // put back, so that the service hears of the tile as an ordinary roster update.
            auto local = *m.platform->attendee(QStringLiteral("local-1"));
            local.tile = MeetingVideoTile{3, QSize(640, 480)};
            m.platform->putAttendee(local);
        }
        m.platform->videoToggleIgnored = ignored;
        // Attached after the tile was put in place, so that update is not counted as a change made
        // by the toggle.
        QSignalSpy changed(&m.service, &ChimeService::changed);
        m.run(m.service.toggleVideo());
        QCOMPARE(m.service.isVideoEnabled(), expected);
        QVERIFY(changed.count() >= 1);
    }

    void refusedAndFailingToggles()
    {
        Meeting m;
        // Not connected: refused without a platform call.
        m.run(m.service.toggleVideo());
        m.run(m.service.toggleAudio());
        m.run(m.service.ensureAudioUnmuted());
        QVERIFY(m.platformCalls().isEmpty());

        QVERIFY(m.join());
        // One scripted failure for each toggle, so the calls after these two succeed again.
        m.platform->failingVideoToggles = 1;
        m.platform->failingMuteToggles = 1;
        m.run(m.service.toggleVideo());
        m.run(m.service.toggleAudio());
        // A toggle that fails on the platform must leave the state as it was, which after a join
        // is camera off and microphone muted.
        QVERIFY(!m.service.isVideoEnabled());
        QVERIFY(!m.service.isAudioEnabled());
        // Both toggles released the lock: the next ones run at once.
        m.run(m.service.ensureAudioUnmuted());
        QVERIFY(m.service.isAudioEnabled());
        // Already unmuted, so this must not toggle; one more toggle would mute the microphone
        // again.
        m.run(m.service.ensureAudioUnmuted());
        // One call from the toggle that failed and one from the first ensureAudioUnmuted. The
        // second ensureAudioUnmuted adds none.
        QCOMPARE(m.platformCalls().count(QStringLiteral("toggleMute")), 2);
    }

    void backgroundAndResume()
    {
        Meeting m;
        // Without this the reports to DesktopBackground below would not reach the service.
        m.service.followDesktopBackground();
        QVERIFY(m.join());
        // The camera has to be on before the background, or there would be nothing to turn off and
        // bring back. This is the first of the three toggles counted below.
        m.run(m.service.toggleVideo());
        QVERIFY(m.service.isVideoEnabled());
        // The camera's tile goes away later than its flag.
        m.platform->tileLingersOnVideoOff = true;

        // Losing the focus is no background on the desktop.
        AppLifecycle::instance().report(AppLifecycle::State::Inactive);
        m.advance(500);
        QVERIFY(m.service.isVideoEnabled());
        QCOMPARE(m.platformCalls().count(QStringLiteral("toggleLocalVideo")), 1);

        DesktopBackground::instance().report(true);
        // The service reads "off" at once, before any time has passed. The platform's toggle is
        // only looked for 300 ms later.
        QVERIFY(!m.service.isVideoEnabled());
        m.advance(300);
        QCOMPARE(m.platformCalls().count(QStringLiteral("toggleLocalVideo")), 2);
        QVERIFY(!m.platform->localVideoState());
        // The lingering tile must not make the camera read "on" while it is off.
        QVERIFY(!m.service.isVideoEnabled());

        DesktopBackground::instance().report(false);
        // The camera is not brought back at once: after 490 ms there is still no new toggle, and
        // within the next 300 ms the third one comes.
        m.advance(490);
        QCOMPARE(m.platformCalls().count(QStringLiteral("toggleLocalVideo")), 2);
        m.advance(300);
        QCOMPARE(m.platformCalls().count(QStringLiteral("toggleLocalVideo")), 3);
        QVERIFY(m.service.isVideoEnabled());
        // Ends the inactive state reported above, because the shared instance would carry it into
        // the tests that follow.
        AppLifecycle::instance().report(AppLifecycle::State::Resumed);
    }

    void resumeWithCameraAlreadyOnDoesNotToggle()
    {
        Meeting m;
        QVERIFY(m.join());
        m.run(m.service.toggleVideo());
        m.platform->videoToggleIgnored = true; // the platform keeps the camera on
        // Calls the handler directly, so this test neither needs followDesktopBackground nor
        // touches the shared instances.
        m.service.handleAppLifecycleChange(AppLifecycle::State::Paused);
        m.advance(300);
        m.service.handleAppLifecycleChange(AppLifecycle::State::Resumed);
        m.advance(600);
        // One toggle turned the camera on, and one on pausing was ignored by the platform.
        // Resuming must add none: the camera is still on, so a third toggle would ask to turn it
        // off.
        QCOMPARE(m.platformCalls().count(QStringLiteral("toggleLocalVideo")), 2);
        QVERIFY(m.service.isVideoEnabled());
    }

    void qualityFollowsTheNetwork()
    {
        Meeting m;
        QVERIFY(m.join());
        QCOMPARE(m.service.connectionQuality(), Quality::excellent);
        m.connectivity.setOnline(false);
        // The change shows at once, with no advance, while the step to "fair" is only checked ten
        // seconds on.
        QCOMPARE(m.service.connectionQuality(), Quality::disconnected);
        m.advance(10'000);
        QCOMPARE(m.service.connectionQuality(), Quality::fair);
        m.connectivity.setKinds({QStringLiteral("ethernet"), QStringLiteral("wifi")});
        QCOMPARE(m.service.connectionQuality(), Quality::excellent);
    }

    void reconnectionGivesUpAfterFiveAttempts()
    {
        Meeting m;
        QVERIFY(m.join());
        // A later join fails: not connected, credentials kept, monitoring on.
        m.platform->joinOutcomes = QQueue<Outcome>(QList<Outcome>(3 + 15, Outcome::NotJoined));
        QVERIFY(!m.join());
        // Reconnecting starts when the network returns, so it has to be lost first.
        m.connectivity.setOnline(false);
        const qint64 start = m.clock->nowMs();
        m.connectivity.setOnline(true);
        QVERIFY(m.service.isReconnecting());
        QVERIFY(pumpUntil(
            *m.clock,
            [&] {
                // The counter alone is not enough, since it can read 5 while the fifth attempt is
                // still to run. An empty queue shows that this attempt has made all of its three
                // joins.
                return m.service.reconnectAttempts() == 5 && !m.service.isReconnecting()
                       && m.service.connectionQuality() == Quality::disconnected && m.platform->joinOutcomes.isEmpty();
            },
            20'000));
        // Waits of 3, 6, 9, 12 and 15 s and four 3-second retry gaps; the
        // fifth gap ends the attempts.
        m.advance(3000);
        const qint64 elapsed = m.clock->nowMs() - start;
        QVERIFY2(elapsed >= 45'000 + 15'000, qPrintable(QString::number(elapsed)));
        // One successful join, three refused ones from the second join and fifteen from
        // reconnecting: 19 in all.
        QCOMPARE(m.platformCalls().count(QStringLiteral("join")), 1 + 3 + 15);
        QCOMPARE(m.service.connectionQuality(), Quality::disconnected);
        QVERIFY(!m.service.isReconnecting());
    }

    // The meeting's own connection breaking (the relay gone, or silent) is
    // not the partner leaving: the service rejoins, or says it gave up.
    void aLostMeetingConnectionIsRejoined_data()
    {
        // Counted in single joins, three to an attempt. With 3, the first attempt fails and the
        // second finds the queue empty and joins; with 15, all five attempts fail.
        QTest::addColumn<int>("failedRejoins");
        QTest::addColumn<bool>("restored");
        QTest::newRow("the meeting comes back") << 3 << true;
        QTest::newRow("the meeting never comes back") << 3 * 5 << false;
    }

    void aLostMeetingConnectionIsRejoined()
    {
        QFETCH(int, failedRejoins);
        QFETCH(bool, restored);
        Meeting m;
        QVERIFY(m.join());
        // A join leaves the camera off and the microphone muted, so both are turned on here.
        // Otherwise the check after the rejoin could not tell restored from never changed.
        m.run(m.service.toggleVideo());
        m.run(m.service.ensureAudioUnmuted());
        QVERIFY(m.service.isVideoEnabled() && m.service.isAudioEnabled());
        QSignalSpy abandoned(&m.service, &ChimeService::reconnectionAbandoned);
        // Queued after the first join, which would otherwise use up the refusals itself.
        m.platform->joinOutcomes = QQueue<Outcome>(QList<Outcome>(failedRejoins, Outcome::NotJoined));
        m.platform->loseConnection();
        QVERIFY(!m.service.isConnected());
        QVERIFY(m.service.isReconnecting());
        QCOMPARE(m.service.connectionQuality(), Quality::disconnected);
        // Waits for either ending, so both rows share this code; the checks below then tell which
        // one it was.
        QVERIFY(pumpUntil(
            *m.clock, [&] { return m.service.isConnected() || abandoned.count() > 0; }, 120'000));
        // Leaves time after the rejoin for the camera and microphone to be restored.
        m.advance(1000);
        QCOMPARE(m.service.isConnected(), restored);
        QCOMPARE(abandoned.count(), restored ? 0 : 1);
        QVERIFY(!m.service.isReconnecting());
        QCOMPARE(m.service.connectionQuality(), restored ? Quality::excellent : Quality::disconnected);
        if (restored) {
            // The rejoined meeting gets the camera and microphone back.
            QVERIFY(m.platform->localVideoState());
            QVERIFY(!m.platform->localMuteState());
            QVERIFY(m.service.isVideoEnabled() && m.service.isAudioEnabled());
        }
        // A loss after leaving is not ours to act on.
        m.run(m.service.leaveRoom());
        // Taken after leaving, so any later join must come from the second loss. Twenty seconds is
        // well beyond the first 3-second reconnection wait.
        const auto joins = m.platformCalls().count(QStringLiteral("join"));
        m.platform->loseConnection();
        m.advance(20'000);
        QVERIFY(!m.service.isReconnecting());
        QCOMPARE(m.platformCalls().count(QStringLiteral("join")), joins);
    }

    void resumeReconnects()
    {
        Meeting m;
        QVERIFY(m.join());
        // Exactly one join's worth of refusals. The service is left disconnected with its room
        // kept, and the first rejoin after resuming finds the queue empty and succeeds.
        m.platform->joinOutcomes = QQueue<Outcome>(QList<Outcome>(3, Outcome::NotJoined));
        QVERIFY(!m.join());
        m.service.handleAppLifecycleChange(AppLifecycle::State::Resumed);
        QVERIFY(m.service.isReconnecting());
        QVERIFY(pumpUntil(*m.clock, [&] { return m.service.isConnected(); }));
        m.advance(10);
        QVERIFY(!m.service.isReconnecting());
        // A successful reconnection clears the counter, so a later loss starts again with all its
        // attempts.
        QCOMPARE(m.service.reconnectAttempts(), 0);
        QCOMPARE(m.service.connectionQuality(), Quality::excellent);
    }

    void leaveAndDispose()
    {
        Meeting m;
        QVERIFY(m.join());
        m.run(m.service.leaveRoom());
        QVERIFY(!m.service.isConnected());
        QVERIFY(m.service.participants().isEmpty());
        QVERIFY(!m.service.currentRoomId());

        // Not connected: no stop, but still a reset.
        m.platform->calls.clear();
        m.run(m.service.leaveRoom());
        QVERIFY(m.platformCalls().isEmpty());

        QVERIFY(m.join());
        m.platform->calls.clear();
        QSignalSpy changed(&m.service, &ChimeService::changed);
        // dispose is not awaited; the platform's stop is looked for one step later.
        m.service.dispose();
        m.advance(10);
        QCOMPARE(m.platformCalls(), QStringList{"stop"});
        // After dispose neither leaving nor a lost network may reach the platform again, so the
        // single stop remains the only call. No change may be signalled either.
        m.run(m.service.leaveRoom());
        m.connectivity.setOnline(false);
        m.advance(20'000);
        QCOMPARE(m.platformCalls(), QStringList{"stop"});
        QCOMPARE(changed.count(), 0);
        m.service.dispose(); // a second dispose only logs
    }

    // A window counts as paused when it is hidden or minimised. Being maximised or active makes no
    // difference.
    void desktopBackgroundIsMinimisedOrHidden_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("states");
        QTest::addColumn<bool>("paused");
        QTest::newRow("shown") << true << int(Qt::WindowNoState) << false;
        QTest::newRow("maximised") << true << int(Qt::WindowMaximized) << false;
        QTest::newRow("active and shown") << true << int(Qt::WindowActive) << false;
        QTest::newRow("minimised") << true << int(Qt::WindowMinimized) << true;
        QTest::newRow("hidden") << false << int(Qt::WindowNoState) << true;
    }

    void desktopBackgroundIsMinimisedOrHidden()
    {
        QFETCH(bool, visible);
        QFETCH(int, states);
        QFETCH(bool, paused);
        QCOMPARE(DesktopBackground::isPausedWindow(visible, Qt::WindowStates(states)), paused);
    }
};

// Builds the application object and runs the private slots as tests, feeding each from its _data
// slot where it has one. The moc include below must stay, because the class with Q_OBJECT is
// defined in this source file.
QTEST_MAIN(TestChimeService)
#include "tst_chime_service.moc"
