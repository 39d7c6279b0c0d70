// The call road's faults on both of its screens: the one-to-one call screen
// and the community group room take the same connection controller, the same
// lifecycle and the same ending, so what is mended for one holds for the
// other. Each test runs once per screen.
#include "group_room_screen_state.h"

#include "call/chime_service.h"
#include "call/video_room_controller.h"
#include "incall/extension_modal_controller.h"
#include "incall/video_room_screen_state.h"
#include "matchmaking/video_chat_flow.h"
#include "parties_fixture.h"
#include "platform/meeting_platform.h"
#include "platform/scripted_meeting_platform.h"
#include "platform/wakelock.h"
#include "routes_video_rooms.h"
#include "shell/keyboard_shortcut_manager.h"

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using Outcome = ScriptedMeetingPlatform::JoinOutcome;

namespace {

enum class Road { oneToOne, groupRoom };

// One screen of the road, opened as its page opens it, on a scripted meeting
// with the process's meeting, network and wake lock replaced.
struct RoadFixture : PartiesFixture
{
    explicit RoadFixture(Road road)
        : road(road)
    {
        signInAsDemo();
        MeetingPlatform::setInstance(meeting);
        Wakelock::setInstance(wakelock);
        VideoChatFlow::resetForTesting();
        KeyboardShortcutManager::resetForTesting();
        auto *rooms = backend->area<standin::VideoRoomsArea>();
        if (road == Road::groupRoom) {
            navigator().push(u"RoomBrowserScreen"_s);
            for (const auto &room : std::as_const(rooms->rooms)) {
                if (room.roomName == u"Morning Bible Study"_s)
                    roomId = room.roomId;
            }
        } else {
            roomId = rooms->createRoom(u"1on1"_s, {backend->demo().userId, backend->second().userId});
        }
        sheet.setServices(&services.root());
    }
    ~RoadFixture()
    {
        close();
        MeetingPlatform::setInstance(nullptr);
        Wakelock::setInstance(nullptr);
    }

    // Opens the screen and waits until the meeting admitted us.
    bool open()
    {
        if (road == Road::oneToOne) {
            const QVariantMap arguments{{u"roomId"_s, roomId},
                                        {u"token"_s, backend->demoToken()},
                                        {u"matchedUserId"_s, backend->second().userId},
                                        {u"partnerName"_s, u"Sam"_s},
                                        {u"interests"_s, QStringList{u"make_friends"_s}}};
            navigator().push(u"VideoRoomScreenV2"_s, arguments);
            oneToOne = std::make_unique<VideoRoomScreenState>();
            oneToOne->setServices(&services.root());
            oneToOne->setArguments(arguments);
            oneToOne->start();
        } else {
            navigator().push(u"VideoRoomScreen"_s, {{u"roomId"_s, roomId}, {u"token"_s, backend->demoToken()}});
            group = std::make_unique<GroupRoomScreenState>();
            group->setServices(&services.root());
            group->setRoomId(roomId);
            group->setToken(backend->demoToken());
            group->setExtensionSheet(&sheet);
            group->start();
        }
        return runUntil([&] {
            return controller()->chimeService() && !controller()->isConnecting() && meeting->isMeetingActive();
        });
    }
    void close()
    {
        oneToOne.reset();
        group.reset();
        pumpIdle();
    }
    [[nodiscard]] VideoRoomController *controller() const
    {
        return oneToOne ? oneToOne->controller() : group->controller();
    }
    // What the screen shows of a lost line.
    [[nodiscard]] bool showsReconnecting() const
    {
        return oneToOne ? oneToOne->isReconnecting() : group->isReconnecting();
    }
    // Someone else comes into the meeting.
    void someoneJoins()
    {
        MeetingAttendee other;
        other.attendeeId = u"att-1"_s;
        other.externalUserId = backend->second().userId;
        other.videoOn = true;
        other.tile = MeetingVideoTile{11, QSize(640, 480)};
        meeting->putAttendee(other);
        QVERIFY(runUntil([&] { return controller()->partnerHasJoined(); }));
    }
    void advanceSeconds(int seconds) { QVERIFY(advanceInSteps(services.clock(), seconds * 1000LL, 1000)); }
    QList<standin::Request> requestsTo(const QString &path) { return backend.http().requestsTo(path); }

    Road road;
    QString roomId;
    std::shared_ptr<ScriptedMeetingPlatform> meeting = std::make_shared<ScriptedMeetingPlatform>();
    std::shared_ptr<RecordingWakelock> wakelock = std::make_shared<RecordingWakelock>();
    ExtensionModalController sheet;
    std::unique_ptr<VideoRoomScreenState> oneToOne;
    std::unique_ptr<GroupRoomScreenState> group;
};

void addRoads()
{
    QTest::addColumn<Road>("road");
    QTest::newRow("one to one") << Road::oneToOne;
    QTest::newRow("group room") << Road::groupRoom;
}

} // namespace

Q_DECLARE_METATYPE(Road)

class TestCallRoads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // While open the screen keeps the display awake, protects the call from
    // capture and holds the home shortcuts; closing it gives each back
    // once and stops the meeting once.
    void closingGivesEverythingBack_data() { addRoads(); }
    void closingGivesEverythingBack()
    {
        QFETCH(Road, road);
        RoadFixture f(road);
        QVERIFY(f.open());
        QVERIFY(isVideoChatFlowActive());
        QVERIFY(KeyboardShortcutManager::instance().isSuspended());
        QCOMPARE(f.wakelock->calls, QList<QString>{u"enable"_s});
        const auto stops = f.meeting->calls.count(u"stop"_s);
        f.close();
        QVERIFY(!isVideoChatFlowActive());
        QVERIFY(!KeyboardShortcutManager::instance().isSuspended());
        QCOMPARE(f.wakelock->calls, (QList<QString>{u"enable"_s, u"disable"_s}));
        QCOMPARE(f.meeting->calls.count(u"stop"_s), stops + 1);
    }

    // The network going away is shown as reconnecting and its return ends
    // it; the call goes on.
    void theNetworkDropsAndReturns_data() { addRoads(); }
    void theNetworkDropsAndReturns()
    {
        QFETCH(Road, road);
        RoadFixture f(road);
        QVERIFY(f.open());
        f.someoneJoins();
        f.connectivity->setOnline(false);
        QVERIFY(f.runUntil([&] { return f.showsReconnecting(); }));
        f.advanceSeconds(3);
        QCOMPARE(f.controller()->reconnectSeconds(), 3);
        f.connectivity->setOnline(true);
        QVERIFY(f.runUntil([&] { return !f.showsReconnecting(); }));
        f.advanceSeconds(5);
        QVERIFY(f.navigator().topPage() != u"VideoCallResultsScreen"_s);
        QVERIFY(f.requestsTo(u"/video/session/end"_s).isEmpty());
    }

    // A line to the meeting that cannot be restored ends the call, said so,
    // with the session ended once and the results showing why.
    void aConnectionThatCannotBeRestoredEndsTheCall_data() { addRoads(); }
    void aConnectionThatCannotBeRestoredEndsTheCall()
    {
        QFETCH(Road, road);
        RoadFixture f(road);
        QSignalSpy snackBars(&f.services.root().toastHub(), &ToastHub::snackBarRequested);
        QVERIFY(f.open());
        f.someoneJoins();
        f.meeting->joinOutcomes = QQueue<Outcome>(QList<Outcome>(3 * 5, Outcome::NotJoined));
        f.meeting->loseConnection();
        f.advanceSeconds(1);
        QVERIFY(f.showsReconnecting());
        // A second a turn, but none while a request is on its way: the
        // session end's time limit must not run out before its answer came.
        QVERIFY(f.runUntil([&] {
            if (answersLanded())
                f.services.clock().advance(1000);
            return f.navigator().topPage() == u"VideoCallResultsScreen"_s;
        }));
        QCOMPARE(f.navigator().routes().constLast().arguments.value(u"endReason"_s).toString(), u"disconnected"_s);
        QCOMPARE(f.requestsTo(u"/video/session/end"_s).size(), 1);
        QCOMPARE(snackBars.size(), 1);
        QCOMPARE(snackBars.first().first().toString(), u"The call's connection was lost and could not be restored"_s);
        f.close();
        QCOMPARE(f.requestsTo(u"/video/session/end"_s).size(), 1);
        QVERIFY(!f.wakelock->enabled);
    }

    // The camera on without a picture for three checks is switched off and
    // on again.
    void aStuckCameraIsRestarted_data() { addRoads(); }
    void aStuckCameraIsRestarted()
    {
        QFETCH(Road, road);
        RoadFixture f(road);
        QVERIFY(f.open());
        // The group room leaves the camera as it joined; the person turns it on.
        if (!f.controller()->isVideoEnabled())
            awaitInVirtualTime(f.services.clock(), f.controller()->toggleVideo());
        QVERIFY(f.controller()->isVideoEnabled());
        f.someoneJoins();
        auto local = *f.meeting->attendee(f.meeting->localAttendeeId());
        local.tile.reset();
        f.meeting->putAttendee(local);
        const auto toggles = f.meeting->calls.count(u"toggleLocalVideo"_s);
        f.advanceSeconds(16);
        QCOMPARE(f.meeting->calls.count(u"toggleLocalVideo"_s), toggles + 2);
        QVERIFY(f.meeting->localVideoState());
    }
};

QTEST_MAIN(TestCallRoads)
#include "tst_call_roads.moc"
