// The call's connection controller: credentials from the stand-in, the
// meeting on a scripted platform (virtual time) or on the stand-in's relay.
#include "video_room_controller.h"

#include "call_round.h"
#include "video_chat_api.h"

#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"

#include "chime_credentials.h"

#include "foundation/app_services.h"
#include "foundation/meta_sdk_service.h"
#include "foundation/preferences.h"
#include "platform/app_events_sink.h"
#include "platform/connectivity.h"
#include "platform/relay_meeting_platform.h"
#include "platform/scripted_meeting_platform.h"
#include "routes_video_matchmaking.h"
#include "routes_video_rooms.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using namespace tovana;
using namespace tovana::test;
using Outcome = ScriptedMeetingPlatform::JoinOutcome;
using Quality = VideoRoomController::ConnectionQuality;

namespace {

// Swallows the data messages the controller hands on. The controller's constructor takes a
// listener pointer, and the tests here judge a call by its signals, state and platform calls
// instead.
class NullListener final : public InCallMessageListener
{
public:
    void handleDataMessage(const QString &, const QJsonObject &, const QString &) override {}
};

// Builds an attendee to put into the scripted meeting, with a user id derived from the attendee
// id: "p" becomes "user-p". The tile is separate from the camera flag, so remote("p", true)
// describes a partner whose camera is on but whose picture is missing, which the video health test
// relies on.
MeetingAttendee remote(const QString &id, bool videoOn = false, std::optional<int> tile = std::nullopt)
{
    MeetingAttendee a;
    a.attendeeId = id;
    a.externalUserId = QStringLiteral("user-") + id;
    a.videoOn = videoOn;
    if (tile)
        a.tile = MeetingVideoTile{*tile, QSize(640, 480)};
    return a;
}

// One call screen's controller for the demo account in a room with the
// second seeded account.
struct Room
{
    // Sets up the surroundings first and the controller last. With realRoom false the room id
    // names a room that was not created, so the backend has no credentials to give for it. Options
    // the caller has set are kept; only an unset room id or token is filled in here.
    explicit Room(std::shared_ptr<MeetingPlatform> meeting = std::make_shared<ScriptedMeetingPlatform>(),
                  VideoRoomOptions options = {}, bool realRoom = true)
        : platform(std::move(meeting))
    {
        // The recording sink has to be in place before the controller exists, so that
        // matchConnected() can count what the controller reports. The SDK service is reset for the
        // same reason: this call starts without state from an earlier test.
        AppEventsSink::setInstance(events);
        MetaSdkService::resetForTesting();
        auto *rooms = backend->area<standin::VideoRoomsArea>();
        roomId = realRoom
                     ? rooms->createRoom(QStringLiteral("1on1"), {backend->demo().userId, backend->second().userId})
                     : QStringLiteral("no-such-room");
        if (!options.roomId)
            options.roomId = roomId;
        if (!options.token)
            options.token = backend->demoToken();
        controller = std::make_unique<VideoRoomController>(
            VideoRoomServices{api, *platform, connectivity, *clock, MetaSdkService::instance()}, options, &listener);
    }
    ~Room()
    {
        // The controller goes first, while the sink, the SDK service and the members it was given
        // by reference still exist. Clearing the globals before it would leave its teardown
        // running against a missing sink.
        controller.reset();
        AppEventsSink::setInstance(nullptr);
        MetaSdkService::resetForTesting();
    }

    // The cast is unchecked, so call this only on a Room built with a ScriptedMeetingPlatform,
    // which is the default. The relay tests pass another platform and must not use it.
    ScriptedMeetingPlatform &scripted() { return static_cast<ScriptedMeetingPlatform &>(*platform); }
    // Runs the join to its end, moving virtual time as needed. A failed QVERIFY returns from this
    // helper only, so the calling test is marked as failed but goes on with its next line.
    void initialize()
    {
        TaskProbe<void> probe(controller->initializeChime());
        QVERIFY(pumpUntil(*clock, [&] { return probe.done(); }));
    }
    // Moves virtual time in steps of 10 ms instead of one jump, so that timers and answers falling
    // inside the span are handled in order. The span is rounded up to a whole step: 100 makes ten
    // steps, and 5 would still move the clock by 10.
    void advance(qint64 ms)
    {
        for (qint64 done = 0; done < ms; done += 10) {
            // The backend's answers on their way land before time moves on.
            QVERIFY(waitForAnswers());
            clock->advance(10);
            // Work woken by this step gets its turn before the next one, so a timer it starts
            // counts from the right moment.
            ManualClock::settle();
        }
    }
    int matchConnected() const
    {
        return static_cast<int>(std::count_if(events->events.cbegin(), events->events.cend(), [](const auto &e) {
            return e.name == QStringLiteral("MatchConnected");
        }));
    }

    // The order of the members matters. The clock is declared first because api takes its address
    // while being initialized, and the controller last because it uses nearly everything above it;
    // members are destroyed in the reverse order.
    ManualClockGuard clock;
    TestBackend backend;
    std::shared_ptr<RecordingAppEventsSink> events = std::make_shared<RecordingAppEventsSink>();
    std::shared_ptr<MeetingPlatform> platform;
    FakeConnectivity connectivity;
    VideoChatApi api{nullptr, &*clock};
    NullListener listener;
    QString roomId;
    std::unique_ptr<VideoRoomController> controller;
};

// Differs from the default options in one flag, so that whatever changes in a test using it comes
// from the missing video.
VideoRoomOptions audioOnly()
{
    VideoRoomOptions o;
    o.isAudioOnly = true;
    return o;
}

} // namespace

// Most tests build their own Room, join with initialize(), change the meeting or the network, let
// virtual time pass and then compare signals and state. The scripted platform serves where a test
// dictates the roster or the join results, the relay platform where real sockets matter. A slot
// ending in _data supplies the rows for the slot of the same name, which runs once per row.
class TestVideoRoomController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void joinSequence()
    {
        // The person's own name goes with the join, for the far side's view
        // of our camera's stand-in.
        AppServices::current().preferences().saveName(QStringLiteral("Dana"));
        // Built after the name is saved, so the name is already there when the join's
        // configuration is put together.
        Room room;
        QSignalSpy timerStart(room.controller.get(), &VideoRoomController::callTimerStarted);
        room.initialize();
        QVERIFY(!room.controller->isConnecting());
        QVERIFY(!room.controller->errorMessage());
        // Camera switched on once, microphone unmuted.
        QCOMPARE(room.scripted().calls.count(QStringLiteral("toggleLocalVideo")), 1);
        QCOMPARE(room.scripted().calls.count(QStringLiteral("toggleMute")), 1);
        QVERIFY(room.controller->isVideoEnabled());
        QVERIFY(room.controller->isMicEnabled());
        QCOMPARE(timerStart.count(), 1);
        // The credentials came from the stand-in's room join.
        QCOMPARE(room.scripted().configurations.constLast().externalMeetingId, room.roomId);
        QCOMPARE(room.scripted().configurations.constLast().externalUserId, room.backend->demo().userId);
        QCOMPARE(room.scripted().configurations.constLast().displayName, QStringLiteral("Dana"));
    }

    // The camera goes on at the moment the meeting admits us: no pause
    // between the join and the picture the partner waits for.
    void theCameraGoesOnRightAfterTheJoin()
    {
        Room room;
        const qint64 start = room.clock->nowMs();
        // The task is started but not pumped yet. pumpUntil works with the virtual clock, and any
        // time it passed would hide a delay between the join and the camera.
        TaskProbe<void> probe(room.controller->initializeChime());
        // Real time passes for the loopback request; virtual time stands still.
        QTRY_VERIFY_WITH_TIMEOUT(room.scripted().calls.contains(QStringLiteral("toggleLocalVideo")),
                                 TOVANA_TEST_WAIT_MS);
        QCOMPARE(room.clock->nowMs(), start);
        QVERIFY(room.scripted().localVideoState());
        // What is left is the service reading back the camera and the
        // microphone, not a fixed delay of the screen's own.
        QVERIFY(pumpUntil(*room.clock, [&] { return probe.done(); }));
        QVERIFY(room.controller->isVideoEnabled());
        // The limit is in virtual time and covers the whole run from before the join. Since the
        // camera went on at 0 ms, all of it is left for the steps after that; a fixed pause of,
        // say, 500 ms would break it.
        QVERIFY2(room.clock->nowMs() - start <= 400, qPrintable(QString::number(room.clock->nowMs() - start)));
    }

    // Without a name of its own (an email sign-in), the cached record's
    // first name goes with the join, never the id.
    void theJoinNamesThePersonFromTheCachedRecord()
    {
        auto &preferences = AppServices::current().preferences();
        // Clearing the saved name keeps one such as the "Dana" of joinSequence from being used in
        // place of the cached first name.
        preferences.saveName(QString());
        preferences.setString(QStringLiteral("firstName"), QStringLiteral("Demo"));
        Room room;
        room.initialize();
        QCOMPARE(room.scripted().configurations.constLast().displayName, QStringLiteral("Demo"));
    }

    void failureTexts_data()
    {
        QTest::addColumn<bool>("realRoom");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("text");
        // This row fails at the credentials, before there is a meeting to join, so its text names
        // neither video nor audio. The other two get their credentials and are refused by the
        // platform, and the call's kind picks the text.
        QTest::newRow("no credentials") << false << false << "Failed to join room";
        QTest::newRow("video join refused") << true << false << "Failed to connect to video";
        QTest::newRow("audio join refused") << true << true << "Failed to connect to audio";
    }

    void failureTexts()
    {
        QFETCH(bool, realRoom);
        QFETCH(bool, audio);
        QFETCH(QString, text);
        Room room(std::make_shared<ScriptedMeetingPlatform>(), audio ? audioOnly() : VideoRoomOptions{}, realRoom);
        // Three refusals are queued, not one, so a join that is tried again is refused again. With
        // a single refusal a second attempt could succeed and no error would be shown.
        room.scripted().joinOutcomes = QQueue<Outcome>(QList<Outcome>(3, Outcome::NotJoined));
        QSignalSpy timerStart(room.controller.get(), &VideoRoomController::callTimerStarted);
        room.initialize();
        // Comparing with an optional also fails when there is no message at all, not only when the
        // text is wrong.
        QCOMPARE(room.controller->errorMessage(), std::optional<QString>(text));
        QVERIFY(!room.controller->isConnecting());
        QCOMPARE(timerStart.count(), 0);
    }

    void roundTexts_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 300 << false << QStringLiteral("5:00");
        QTest::newRow("nine left") << 9 << false << QStringLiteral("0:09");
        QTest::newRow("extended") << 900 << false << QStringLiteral("15:00");
        // A count that has run below zero is shown as zero, without a minus sign.
        QTest::newRow("past zero") << -2 << false << QStringLiteral("0:00");
        // The unlimited flag wins over the seconds: the 12 given here must not show up as "0:12".
        QTest::newRow("unlimited") << 12 << true << QStringLiteral("∞");
    }
    void roundTexts()
    {
        QFETCH(int, seconds);
        QFETCH(bool, unlimited);
        QTEST(CallRound::timeTextFor(seconds, unlimited), "text");
    }

    // A call that takes a timed round counts it from the moment the meeting
    // admitted us, not from the screen's start, and a reconnect on the way
    // neither restarts nor pauses it. An open-ended call has none.
    void aTimedRoundRunsFromTheJoinThroughAReconnect()
    {
        Room untimed;
        QVERIFY(!untimed.controller->round());

        VideoRoomOptions options;
        options.roundSeconds = 60;
        Room room(std::make_shared<ScriptedMeetingPlatform>(), options);
        QSignalSpy started(room.controller.get(), &VideoRoomController::roundStarted);
        // The round object exists as soon as the controller does, which lets the spy attach before
        // the join. It is not counting yet: five seconds pass below and all 60 are still left.
        QSignalSpy timeUp(room.controller->round(), &CallRound::timeUp);
        room.advance(5000);
        QCOMPARE(room.controller->round()->remainingSeconds(), 60);
        room.initialize();
        QCOMPARE(started.count(), 1);
        room.advance(20'000);
        // 60 less the 20 seconds since the join; the five seconds before it are not taken off.
        QCOMPARE(room.controller->round()->remainingSeconds(), 40);
        room.connectivity.setOnline(false);
        room.advance(10'000);
        room.connectivity.setOnline(true);
        QCOMPARE(started.count(), 1);
        // The ten seconds offline are counted like any others, so 40 becomes 30. A paused round
        // would still show 40, a restarted one about 60.
        QCOMPARE(room.controller->round()->remainingSeconds(), 30);
        room.advance(30'000);
        QCOMPARE(timeUp.count(), 1);
        QCOMPARE(room.controller->round()->remainingSeconds(), 0);
        room.advance(5000);
        // Time goes on after the end, but the signal that the time is up is not repeated.
        QCOMPARE(timeUp.count(), 1);
    }

    // A group room leaves the camera and the microphone as the meeting
    // admitted us: neither is touched.
    void aCallMayLeaveTheMediaAsJoined()
    {
        VideoRoomOptions options;
        options.mediaOnAtJoin = false;
        Room room(std::make_shared<ScriptedMeetingPlatform>(), options);
        room.initialize();
        // This check comes first because a join that failed could also leave the two toggles
        // uncalled, and the test would then pass for the wrong reason.
        QVERIFY(!room.controller->errorMessage());
        QVERIFY(!room.scripted().calls.contains(QStringLiteral("toggleLocalVideo")));
        QVERIFY(!room.scripted().calls.contains(QStringLiteral("toggleMute")));
    }

    void audioOnlyLeavesTheCameraOff()
    {
        Room room(std::make_shared<ScriptedMeetingPlatform>(), audioOnly());
        room.initialize();
        QVERIFY(!room.controller->errorMessage());
        QVERIFY(!room.controller->isVideoEnabled());
        QVERIFY(!room.scripted().calls.contains(QStringLiteral("toggleLocalVideo")));
    }

    void partnerNoShowOnce()
    {
        Room room;
        QSignalSpy noShow(room.controller.get(), &VideoRoomController::partnerNoShow);
        room.initialize();
        // Thirty seconds after the join are enough for the no-show to be reported. The further
        // minute below shows that it is reported once and not again at each interval.
        room.advance(30'000);
        QCOMPARE(noShow.count(), 1);
        room.advance(60'000);
        QCOMPARE(noShow.count(), 1);
        QCOMPARE(room.matchConnected(), 0);
    }

    void partnerArrivesAt29Seconds()
    {
        Room room;
        QSignalSpy noShow(room.controller.get(), &VideoRoomController::partnerNoShow);
        room.initialize();
        // One second short of the no-show limit. The ten seconds after the arrival carry the call
        // to 39, well past the limit, so a wait that was not cancelled would show up as a signal.
        room.advance(29'000);
        room.scripted().putAttendee(remote(QStringLiteral("p")));
        room.advance(10'000);
        QCOMPARE(noShow.count(), 0);
        QVERIFY(room.controller->partnerHasJoined());
        QCOMPARE(room.matchConnected(), 1);
    }

    void partnerLeaves_data()
    {
        QTest::addColumn<int>("others");
        QTest::newRow("one to one") << 1;
        QTest::newRow("group of three") << 2;
    }

    void partnerLeaves()
    {
        QFETCH(int, others);
        Room room;
        QSignalSpy left(room.controller.get(), &VideoRoomController::partnerLeft);
        room.initialize();
        for (int i = 0; i < others; ++i)
            room.scripted().putAttendee(remote(QStringLiteral("p%1").arg(i)));
        // A step between the arrivals and the departures lets the controller see the partners in
        // the meeting. Without it they could be gone before they were noticed, and nobody would
        // have left.
        room.advance(10);
        for (int i = 0; i < others; ++i)
            room.scripted().removeAttendee(QStringLiteral("p%1").arg(i));
        room.advance(10);
        // One signal for the whole group: with two others leaving in the same step the count is
        // still 1, not 2.
        QCOMPARE(left.count(), 1);
        QVERIFY(room.controller->partnerHasLeft());
        // Later arrivals and departures are not looked at any more.
        room.scripted().putAttendee(remote(QStringLiteral("q")));
        room.scripted().removeAttendee(QStringLiteral("q"));
        room.advance(10);
        QCOMPARE(left.count(), 1);
    }

    void videoHealthStrikes()
    {
        Room room;
        room.initialize();
        room.scripted().putAttendee(remote(QStringLiteral("p"), true, 9));
        // The local tile goes missing while the camera is on.
        auto local = *room.scripted().attendee(room.scripted().localAttendeeId());
        local.tile.reset();
        room.scripted().putAttendee(local);
        const int togglesBefore = room.scripted().calls.count(QStringLiteral("toggleLocalVideo"));
        room.advance(10'000);
        // Two strikes after ten seconds, so the check runs every five. The partner's tile is
        // present here, which shows that the missing local tile is enough for a strike.
        QCOMPARE(room.controller->videoHealthStrikes(), 2);
        // One healthy tick resets the count.
        local.tile = MeetingVideoTile{5, QSize(640, 480)};
        room.scripted().putAttendee(local);
        room.advance(5000);
        QCOMPARE(room.controller->videoHealthStrikes(), 0);

        local.tile.reset();
        room.scripted().putAttendee(local);
        room.scripted().putAttendee(remote(QStringLiteral("p"), true));
        // Starting again from zero, the checks at 5, 10 and 15 seconds make three strikes, and the
        // third sets off the repair. The extra second leaves room for the camera to go off and on
        // again.
        room.advance(16'000);
        // Off and on again, and the partner's tile is rebuilt.
        QCOMPARE(room.scripted().calls.count(QStringLiteral("toggleLocalVideo")), togglesBefore + 2);
        QVERIFY(room.scripted().localVideoState());
        QCOMPARE(room.controller->partnerVideoRefreshKey(), 1);
        QCOMPARE(room.controller->videoHealthStrikes(), 0);
    }

    void reconnectingFollowsTheNetworkAndTheService()
    {
        Room room;
        QSignalSpy restored(room.controller.get(), &VideoRoomController::connectionRestored);
        room.initialize();
        room.connectivity.setOnline(false);
        // No time is advanced after the network goes, so the controller must react within the call
        // itself. The same holds for the return to online below.
        QVERIFY(room.controller->isReconnecting());
        QCOMPARE(room.controller->connectionQuality(), Quality::disconnected);
        room.advance(3000);
        QCOMPARE(room.controller->reconnectSeconds(), 3);
        room.connectivity.setOnline(true);
        QVERIFY(!room.controller->isReconnecting());
        QCOMPARE(restored.count(), 1);
        QCOMPARE(room.controller->connectionQuality(), Quality::excellent);
        QCOMPARE(room.controller->reconnectSeconds(), 0);
        // A second start restarts the count with one counter.
        room.controller->startReconnecting();
        room.advance(2000);
        room.controller->startReconnecting();
        room.advance(1000);
        // After two seconds, a restart and one more second the count is 1. Had it gone on it would
        // be 3, and with the first counter still running beside the second it would grow by two a
        // second.
        QCOMPARE(room.controller->reconnectSeconds(), 1);
    }

    void withoutARoomTogglesOnlyFlip()
    {
        VideoRoomOptions options;
        options.roomId = QString();
        Room room(std::make_shared<ScriptedMeetingPlatform>(), options);
        // Room fills in a room id that was left unset, so a controller with no room at all has to
        // be built here from default options. It shares the Room's services, and the assignment
        // destroys the earlier controller.
        room.controller = std::make_unique<VideoRoomController>(
            VideoRoomServices{room.api, *room.platform, room.connectivity, *room.clock, MetaSdkService::instance()},
            VideoRoomOptions{}, &room.listener);
        QVERIFY(!room.controller->isRealMode());
        awaitInVirtualTime(*room.clock, room.controller->toggleVideo());
        awaitInVirtualTime(*room.clock, room.controller->toggleAudio());
        // Both switches start as on, so one toggle each turns them off, with no meeting behind
        // them.
        QVERIFY(!room.controller->isVideoEnabled());
        QVERIFY(!room.controller->isMicEnabled());
        room.initialize();
        // Covers the toggles and the initialization together: without a room, none of them reaches
        // the platform.
        QVERIFY(room.scripted().calls.isEmpty());
    }

    void theScriptedPeerJoinsAndLeavesOverTheRelay()
    {
        Room room(std::make_shared<RelayMeetingPlatform>(true));
        QSignalSpy left(room.controller.get(), &VideoRoomController::partnerLeft);
        room.initialize();
        QVERIFY(!room.controller->errorMessage());
        QVERIFY(room.controller->isVideoEnabled());
        auto &relay = room.backend->area<standin::VideoRoomsArea>()->meetingRelay();
        const auto *meeting = room.backend->area<standin::VideoRoomsArea>()->room(room.roomId);
        auto *peer = relay.addScriptedPeer(meeting->meetingId, room.backend->second().userId);
        peer->join();
        QVERIFY(pumpUntil(*room.clock, [&] { return room.controller->partnerHasJoined(); }));
        QCOMPARE(room.matchConnected(), 1);
        peer->leave();
        QVERIFY(pumpUntil(*room.clock, [&] { return left.count() == 1; }));
        room.controller->dispose();
        // Disposing of the controller must also take us out of the meeting on the relay's side.
        // The peer has left already, so an empty roster means our own entry is gone.
        QVERIFY(pumpUntil(*room.clock, [&] { return relay.rosterIds(meeting->meetingId).isEmpty(); }));
    }

    // Our own line to the relay breaking mid-call is not the partner
    // leaving: the reconnecting phase runs and the meeting is joined again.
    void ourRelayConnectionBreaksAndIsRestored()
    {
        Room room(std::make_shared<RelayMeetingPlatform>(true));
        QSignalSpy left(room.controller.get(), &VideoRoomController::partnerLeft);
        QSignalSpy restored(room.controller.get(), &VideoRoomController::connectionRestored);
        room.initialize();
        auto &relay = room.backend->area<standin::VideoRoomsArea>()->meetingRelay();
        const QString meetingId = room.backend->area<standin::VideoRoomsArea>()->room(room.roomId)->meetingId;
        auto *peer = relay.addScriptedPeer(meetingId, room.backend->second().userId);
        peer->join();
        QVERIFY(pumpUntil(*room.clock, [&] { return room.controller->partnerHasJoined(); }));

        // The socket is found as a child object of the platform, since the test has no other
        // handle on it. Aborting it drops the connection at once, without a closing handshake, as
        // a broken line would.
        auto *socket = room.platform->findChild<QWebSocket *>();
        QVERIFY(socket);
        socket->abort();
        QVERIFY(pumpUntil(*room.clock, [&] { return room.controller->isReconnecting(); }));
        QVERIFY(pumpUntil(
            *room.clock, [&] { return restored.count() == 1; }, 15'000));
        QVERIFY(!room.controller->isReconnecting());
        QCOMPARE(left.count(), 0);
        QVERIFY(!room.controller->partnerHasLeft());
        // Two entries again, ourselves and the peer: the rejoin neither left us out nor added us a
        // second time.
        QVERIFY(pumpUntil(*room.clock, [&] { return relay.rosterIds(meetingId).size() == 2; }));
        // Still watching: a real goodbye afterwards is one.
        peer->leave();
        QVERIFY(pumpUntil(*room.clock, [&] { return left.count() == 1; }));
    }

    // A partner whose app vanished lost their connection; one who left, left.
    void thePartnerLeavesOrTheirConnectionBreaks_data()
    {
        QTest::addColumn<bool>("breaks");
        QTest::newRow("leaves") << false;
        QTest::newRow("connection breaks") << true;
    }

    void thePartnerLeavesOrTheirConnectionBreaks()
    {
        QFETCH(bool, breaks);
        Room room(std::make_shared<RelayMeetingPlatform>(true));
        QSignalSpy left(room.controller.get(), &VideoRoomController::partnerLeft);
        QSignalSpy lost(room.controller.get(), &VideoRoomController::partnerDisconnected);
        QSignalSpy back(room.controller.get(), &VideoRoomController::partnerReconnected);
        room.initialize();
        auto *rooms = room.backend->area<standin::VideoRoomsArea>();
        const auto chime = ChimeCredentials::fromJson(
            *rooms->attendeeCredentials(room.roomId, room.backend->second().userId));
        // The friend's side joins with the second account's own credentials from the backend, as
        // that person's app would. The lambda below captures this configuration, so a later
        // platform can join as the same attendee.
        MeetingConfiguration c;
        c.meetingId = chime.meeting.meetingId;
        c.signalingUrl = chime.meeting.mediaPlacement.signalingUrl;
        c.attendeeId = chime.attendee.attendeeId;
        c.externalUserId = chime.externalUserIdOrDefault();
        c.joinToken = chime.attendee.joinToken;
        auto joinFriend = [&](RelayMeetingPlatform &side) {
            awaitInVirtualTime(*room.clock, side.configure(c));
            TaskProbe<bool> joined(side.join());
            QVERIFY(pumpUntil(*room.clock, [&] { return joined.done(); }));
            QVERIFY(joined.result());
        };
        auto friendSide = std::make_unique<RelayMeetingPlatform>(true);
        joinFriend(*friendSide);
        QVERIFY(pumpUntil(*room.clock, [&] { return room.controller->partnerHasJoined(); }));

        if (breaks)
            friendSide->findChild<QWebSocket *>()->abort();
        else
            awaitInVirtualTime(*room.clock, friendSide->stop());
        // Waits for either signal, so that the wrong one fails at the comparisons below at once
        // and not through a timeout here.
        QVERIFY(pumpUntil(*room.clock, [&] { return left.count() + lost.count() == 1; }));
        QCOMPARE(left.count(), breaks ? 0 : 1);
        QCOMPARE(lost.count(), breaks ? 1 : 0);
        QCOMPARE(room.controller->partnerHasLeft(), !breaks);
        if (!breaks)
            return;
        // Their app comes back into the same meeting.
        friendSide = std::make_unique<RelayMeetingPlatform>(true);
        joinFriend(*friendSide);
        QVERIFY(pumpUntil(*room.clock, [&] { return back.count() == 1; }));
        QVERIFY(!room.controller->isPartnerDisconnected());
        QCOMPARE(left.count(), 0);
    }

    // The meeting cannot be joined again: the call is lost, and said so once.
    void aConnectionThatCannotBeRestoredEndsTheCall()
    {
        Room room;
        QSignalSpy lost(room.controller.get(), &VideoRoomController::connectionLost);
        QSignalSpy left(room.controller.get(), &VideoRoomController::partnerLeft);
        room.initialize();
        room.scripted().putAttendee(remote(QStringLiteral("partner")));
        room.advance(100);
        QVERIFY(room.controller->partnerHasJoined());
        // Queued only after the first join has succeeded. Fifteen refusals are meant to outlast
        // the attempts to rejoin; if they ran out early, a later attempt could succeed and the
        // call would be restored.
        room.scripted().joinOutcomes = QQueue<Outcome>(QList<Outcome>(3 * 5, Outcome::NotJoined));
        room.scripted().loseConnection();
        room.advance(1000);
        QVERIFY(room.controller->isReconnecting());
        // One second in, the controller is still trying, so the loss must not be announced yet. It
        // comes within the 90 seconds that follow, and the partner is not reported as having left.
        QCOMPARE(lost.count(), 0);
        room.advance(90'000);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(left.count(), 0);
    }

    // Two people matched with each other meet each other: the relay plays
    // a partner only for the scripted one, never a stand-in for a real
    // person who joins from their own app.
    void twoMatchedPeopleMeetOverTheRelay()
    {
        Room room(std::make_shared<RelayMeetingPlatform>(true));
        auto *rooms = room.backend->area<standin::VideoRoomsArea>();
        // Switched on before the join, so the relay would be free to add a scripted partner if it
        // took this pair for one.
        rooms->meetingRelay().setScriptedPartners(true);
        room.initialize();
        QVERIFY(!room.controller->errorMessage());
        const QString meetingId = rooms->room(room.roomId)->meetingId;
        // Real time, because the test waits for something that must not happen: the relay gets a
        // moment to add a partner, and then the roster must hold only us.
        QTest::qWait(100);
        QCOMPARE(rooms->meetingRelay().rosterIds(meetingId).size(), 1);

        const auto credentials = rooms->attendeeCredentials(room.roomId, room.backend->second().userId);
        QVERIFY(credentials);
        const auto chime = ChimeCredentials::fromJson(*credentials);
        MeetingConfiguration c;
        c.meetingId = chime.meeting.meetingId;
        c.signalingUrl = chime.meeting.mediaPlacement.signalingUrl;
        c.attendeeId = chime.attendee.attendeeId;
        c.externalUserId = chime.externalUserIdOrDefault();
        c.joinToken = chime.attendee.joinToken;
        RelayMeetingPlatform friendSide(true);
        awaitInVirtualTime(*room.clock, friendSide.configure(c));
        TaskProbe<bool> joined(friendSide.join());
        QVERIFY(pumpUntil(*room.clock, [&] { return joined.done(); }));
        QVERIFY(joined.result());
        QVERIFY(pumpUntil(*room.clock, [&] { return room.controller->partnerHasJoined(); }));
        QVERIFY(pumpUntil(*room.clock, [&] { return friendSide.attendees().size() == 2; }));
        QStringList people;
        for (const auto &a : friendSide.attendees())
            people << a.externalUserId;
        // The order counts as well: the demo account joined first and is listed first. Comparing
        // the user ids also shows that the second entry is the real friend and not a substitute.
        QCOMPARE(people, (QStringList{room.backend->demo().userId, room.backend->second().userId}));
        QCOMPARE(rooms->meetingRelay().rosterIds(meetingId).size(), 2);
    }

    // The scripted partner of matched calls still meets whoever is matched
    // with them.
    void theScriptedPartnerMeetsWhoeverItWasMatchedWith()
    {
        // No call is made here, so a backend is enough: the test asks the rooms area directly whom
        // it would play in a meeting.
        TestBackend backend;
        auto *rooms = backend->area<standin::VideoRoomsArea>();
        const auto roomId = rooms->createRoom(
            QStringLiteral("1on1"), {backend->demo().userId, standin::VideoMatchmakingArea::kScriptedPartnerId});
        const QString meetingId = rooms->room(roomId)->meetingId;
        QCOMPARE(rooms->partnerFor(meetingId, backend->demo().userId),
                 standin::VideoMatchmakingArea::kScriptedPartnerId);
        QCOMPARE(rooms->displayNameOf(standin::VideoMatchmakingArea::kScriptedPartnerId), QStringLiteral("Sam"));
        const auto people = rooms->createRoom(QStringLiteral("1on1"),
                                              {backend->demo().userId, backend->second().userId});
        // The counterpart of the check above: for two ordinary accounts the area names nobody to
        // play.
        QCOMPARE(rooms->partnerFor(rooms->room(people)->meetingId, backend->demo().userId), QString());
    }
};

// Supplies main() with an application object, whose event loop the sockets and signals need. The
// moc output is included after it because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestVideoRoomController)
#include "tst_video_room_controller.moc"
