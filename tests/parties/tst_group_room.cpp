#include "group_room_screen_state.h"

#include "call/chime_service.h"
#include "call/video_room_controller.h"
#include "call/video_session_result.h"
#include "incall/extension_modal_controller.h"
#include "parties_fixture.h"
#include "platform/connectivity.h"
#include "platform/scripted_meeting_platform.h"
#include "platform/wakelock.h"
#include "routes_video_rooms.h"

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// A group call as its page runs it: a seeded group joined over the stand-in,
// its meeting scripted, the keep-talking sheet's controller handed in.
struct GroupRoomFixture : PartiesFixture
{
    GroupRoomFixture()
    {
        signInAsDemo();
        navigator().push(u"RoomBrowserScreen"_s);
        sheet.setServices(&services.root());
        for (const auto &room : std::as_const(rooms().rooms)) {
            if (room.roomName == u"Morning Bible Study"_s)
                roomId = room.roomId;
        }
    }
    ~GroupRoomFixture() { state.reset(); }

    standin::VideoRoomsArea &rooms() { return *backend->area<standin::VideoRoomsArea>(); }

    // Opens the screen (pushed as the search pushes it) and waits for the join.
    GroupRoomScreenState &open()
    {
        navigator().push(u"VideoRoomScreen"_s, {{u"roomId"_s, roomId}, {u"token"_s, backend->demoToken()}});
        state = std::make_unique<GroupRoomScreenState>();
        state->setServices(&services.root());
        state->setRoomId(roomId);
        state->setToken(backend->demoToken());
        state->setPlatforms(&meeting, &Connectivity::instance(), &wakelock);
        state->setExtensionSheet(&sheet);
        state->start();
        runUntil([&] { return !state->isLoading(); });
        return *state;
    }
    ChimeService &chime() { return *state->controller()->chimeService(); }
    // The seeded group's three members enter the meeting, cameras on.
    void membersJoin()
    {
        auto list = meeting.attendees();
        for (int i = 1; i <= 3; ++i) {
            MeetingAttendee a;
            a.attendeeId = u"att-%1"_s.arg(i);
            a.externalUserId = u"member-1-%1"_s.arg(i);
            a.muted = false;
            a.videoOn = true;
            a.tile = MeetingVideoTile{10 + i, QSize(640, 480)};
            list.append(a);
        }
        meeting.pushAttendees(list);
        runUntil([&] { return state->cells().size() == 3; });
    }
    // Camera and microphone on, as a person who joined talking.
    void mediaOn()
    {
        if (!chime().isVideoEnabled())
            state->toggleVideo();
        runUntil([&] { return chime().isVideoEnabled(); });
        if (!chime().isAudioEnabled())
            state->toggleAudio();
        runUntil([&] { return chime().isAudioEnabled(); });
    }
    void advanceSeconds(int seconds) { QVERIFY(advanceInSteps(services.clock(), seconds * 1000LL, 1000)); }
    void reachTimesUp()
    {
        state->setRemainingToFiveSeconds();
        advanceSeconds(5);
        QVERIFY(state->isTimesUpShowing());
    }
    void choose(ArcadeExtension option)
    {
        sheet.selectOption(int(option));
        sheet.confirm();
        runUntil([&] { return !sheet.isOpen(); });
        pumpIdle();
    }
    QList<standin::Request> sessionEnds() { return backend.http().requestsTo(u"/video/session/end"_s); }

    QString roomId;
    ScriptedMeetingPlatform meeting;
    RecordingWakelock wakelock;
    ExtensionModalController sheet;
    std::unique_ptr<GroupRoomScreenState> state;
};

} // namespace

class TestGroupRoom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selfViewSizes_data()
    {
        QTest::addColumn<double>("screen");
        QTest::addColumn<double>("width");
        QTest::newRow("599") << 599.0 << 100.0;
        QTest::newRow("600") << 600.0 << 130.0;
        QTest::newRow("899") << 899.0 << 130.0;
        QTest::newRow("900") << 900.0 << 160.0;
    }
    void selfViewSizes()
    {
        QFETCH(double, screen);
        QTEST(GroupRoomScreenState::selfViewWidth(screen), "width");
    }

    void joinFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("toast");
        QTest::newRow("room refused") << u"room"_s << u"Failed to join room"_s << u"This group is full"_s;
        QTest::newRow("offline") << u"offline"_s << u"Failed to join room"_s << u"No Internet Connection"_s;
        QTest::newRow("meeting refused") << u"meeting"_s << u"Failed to connect to video"_s << QString();
    }
    void joinFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, error);
        QFETCH(QString, toast);
        GroupRoomFixture f;
        if (failure == u"room"_s)
            f.backend.http().script("POST", u"/video/room/join"_s,
                                    standin::Response::error(403, u"This group is full"_s));
        if (failure == u"offline"_s)
            f.connectivity->setOnline(false);
        if (failure == u"meeting"_s) {
            for (int i = 0; i < ChimeService::kMaxJoinAttempts; ++i)
                f.meeting.joinOutcomes.enqueue(ScriptedMeetingPlatform::JoinOutcome::NotJoined);
        }
        auto &state = f.open();
        QCOMPARE(state.errorMessage(), error);
        QCOMPARE(f.toastTexts(), toast.isEmpty() ? QStringList() : QStringList{toast});
        // No round ran: closing the error view ends no session.
        f.connectivity->setOnline(true);
        f.state.reset();
        pumpIdle(30);
        QVERIFY(f.sessionEnds().isEmpty());
        QVERIFY(!f.wakelock.isEnabled());
    }

    // Each attendee gets a cell of their own, bound to their own tile, and
    // is named from the room's details, never by their user id.
    void oneCellPerAttendee()
    {
        GroupRoomFixture f;
        auto &state = f.open();
        QVERIFY(state.errorMessage().isEmpty());
        // The title is the room's name from its details, not one of its people.
        QCOMPARE(state.title(), u"Morning Bible Study"_s);
        QCOMPARE(state.participantCount(), 1);
        f.membersJoin();
        QCOMPARE(state.participantCount(), 4);
        QStringList names;
        QStringList tiles;
        for (const auto &cell : state.cells()) {
            names.append(cell.toMap().value(u"name"_s).toString());
            tiles.append(cell.toMap().value(u"attendeeId"_s).toString());
        }
        QCOMPARE(names, (QStringList{u"Grace"_s, u"Daniel"_s, u"Miriam"_s}));
        QCOMPARE(tiles, (QStringList{u"att-1"_s, u"att-2"_s, u"att-3"_s}));
        QCOMPARE(state.title(), u"Morning Bible Study"_s);

        // Someone the details did not know yet is asked about once, and shown
        // without a name meanwhile.
        auto list = f.meeting.attendees();
        MeetingAttendee stranger;
        stranger.attendeeId = u"att-9"_s;
        stranger.externalUserId = u"8c1f2d3e-aaaa-bbbb-cccc-000000000009"_s;
        list.append(stranger);
        const int reads = f.backend.http().requestsTo(u"/video/room/"_s + f.roomId).size();
        f.meeting.pushAttendees(list);
        QVERIFY(f.runUntil([&] { return state.cells().size() == 4; }));
        QCOMPARE(state.cells().last().toMap().value(u"name"_s).toString(), QString());
        QVERIFY(
            f.runUntil([&] { return f.backend.http().requestsTo(u"/video/room/"_s + f.roomId).size() == reads + 1; }));
        f.meeting.pushAttendees(list);
        pumpIdle(20);
        QCOMPARE(f.backend.http().requestsTo(u"/video/room/"_s + f.roomId).size(), reads + 1);
    }

    // Alone in a group they made, the room's details list only the person:
    // the results name no partner rather than the person themself.
    void thePersonIsNeverTheirOwnPartner()
    {
        GroupRoomFixture f;
        for (auto &room : f.rooms().rooms) {
            if (room.roomId == f.roomId)
                room.scriptedMembers.clear();
        }
        auto &state = f.open();
        QVERIFY(state.errorMessage().isEmpty());
        QCOMPARE(state.title(), u"Morning Bible Study"_s);
        state.leave();
        QVERIFY(f.runUntil([&] { return f.navigator().topPage() == u"VideoCallResultsScreen"_s; }));
        QVERIFY(f.navigator().routes().constLast().arguments.value(u"partnerName"_s).toString().isEmpty());
    }

    // The round ends 300 s after joining, in the time's-up sheet with camera
    // and microphone off; "+15 minutes" sets the time to 15:00 and turns them
    // back on.
    void roundEndsInTheTimesUpSheet()
    {
        GroupRoomFixture f;
        auto &state = f.open();
        f.mediaOn();
        QCOMPARE(state.timeText(), u"5:00"_s);
        f.advanceSeconds(299);
        QVERIFY(!state.isTimesUpShowing());
        QCOMPARE(state.timeText(), u"0:01"_s);
        f.advanceSeconds(1);
        QVERIFY(state.isTimesUpShowing());
        QVERIFY(f.sheet.isOpen());
        QCOMPARE(state.timeText(), u"0:00"_s);
        QVERIFY(f.runUntil([&] { return !f.chime().isVideoEnabled() && !f.chime().isAudioEnabled(); }));

        QSignalSpy notices(&state, &GroupRoomScreenState::notice);
        f.choose(ArcadeExtension::fifteenMinutes);
        QVERIFY(!state.isTimesUpShowing());
        QCOMPARE(state.timeText(), u"15:00"_s);
        QCOMPARE(state.extensionCount(), 1);
        QVERIFY(!state.hasExtended());
        QCOMPARE(notices.first().first().toString(), u"Extended by 15 minutes"_s);
        QVERIFY(f.runUntil([&] { return f.chime().isVideoEnabled() && f.chime().isAudioEnabled(); }));
        f.advanceSeconds(1);
        QCOMPARE(state.timeText(), u"14:59"_s);
    }

    // From the heart, with 200 s left: fifteen minutes set, not added, and
    // the media untouched.
    void extensionSetsTheTime()
    {
        GroupRoomFixture f;
        auto &state = f.open();
        f.mediaOn();
        f.advanceSeconds(100);
        state.showExtensionModal();
        QVERIFY(f.sheet.isOpen());
        QVERIFY(!state.isTimesUpShowing());
        f.choose(ArcadeExtension::fifteenMinutes);
        QCOMPARE(state.timeText(), u"15:00"_s);
        QVERIFY(f.chime().isVideoEnabled());
        QVERIFY(f.chime().isAudioEnabled());
    }

    // The developer sheet's own offer: the sheet opens with the extensions
    // counted so far, never as extended, and a choice in it changes nothing;
    // its leave entry asks before leaving, as the "End" button does.
    void debugSheetEntries()
    {
        GroupRoomFixture f;
        auto &state = f.open();
        f.mediaOn();
        f.reachTimesUp();
        f.choose(ArcadeExtension::fifteenMinutes);
        f.advanceSeconds(10);
        QCOMPARE(state.extensionCount(), 1);
        QSignalSpy notices(&state, &GroupRoomScreenState::notice);
        QSignalSpy requested(&state, &GroupRoomScreenState::extensionSheetRequested);
        state.debugArcadeModal();
        QCOMPARE(requested.size(), 1);
        QVERIFY(f.sheet.isOpen());
        QVERIFY(!state.isTimesUpShowing());
        const int before = state.remainingSeconds();
        f.choose(ArcadeExtension::unlimited);
        QVERIFY(!f.sheet.isOpen());
        QVERIFY(state.remainingSeconds() <= before);
        QVERIFY(!state.isUnlimited());
        QVERIFY(!state.hasExtended());
        QCOMPARE(state.extensionCount(), 1);
        QCOMPARE(notices.size(), 0);
        QVERIFY(f.chime().isVideoEnabled());

        // The sheet is the page's one sheet: the round's end opens it again
        // at the offer, and a choice there still counts.
        f.reachTimesUp();
        QCOMPARE(f.sheet.view(), u"offer"_s);
        QCOMPARE(f.sheet.selectedOption(), -1);
        f.choose(ArcadeExtension::fifteenMinutes);
        QCOMPARE(state.timeText(), u"15:00"_s);
        QCOMPARE(state.extensionCount(), 2);

        QSignalSpy asked(&state, &GroupRoomScreenState::endConfirmationRequested);
        state.endCall();
        QCOMPARE(asked.size(), 1);
        pumpIdle();
        QCOMPARE(f.navigator().topPage(), u"VideoRoomScreen"_s);
        QVERIFY(f.sessionEnds().isEmpty());
    }

    // Unlimited: "∞", the heart stays set, and time's up never comes again.
    void unlimitedEndsTheCountdown()
    {
        GroupRoomFixture f;
        auto &state = f.open();
        f.reachTimesUp();
        QSignalSpy notices(&state, &GroupRoomScreenState::notice);
        f.choose(ArcadeExtension::unlimited);
        QCOMPARE(state.timeText(), u"∞"_s);
        QVERIFY(state.isUnlimited());
        QVERIFY(state.hasExtended());
        QCOMPARE(notices.first().first().toString(), u"Connected! Enjoy unlimited time"_s);
        QSignalSpy requested(&state, &GroupRoomScreenState::extensionSheetRequested);
        f.advanceSeconds(400);
        QCOMPARE(requested.size(), 0);
        QVERIFY(!state.isTimesUpShowing());
    }

    // The sheet running out ends the round as completed with the media still
    // off; "Leave" ends it as left early. Either way the session is
    // ended once and the results replace the call, with the room as session.
    void endings_data()
    {
        QTest::addColumn<bool>("timeOut");
        QTest::addColumn<QString>("reason");
        QTest::newRow("sheet timed out") << true << u"completed"_s;
        QTest::newRow("leave") << false << u"leftEarly"_s;
    }
    void endings()
    {
        QFETCH(bool, timeOut);
        QFETCH(QString, reason);
        GroupRoomFixture f;
        auto &state = f.open();
        f.mediaOn();
        f.membersJoin();
        f.advanceSeconds(42);
        if (timeOut) {
            f.reachTimesUp();
            QVERIFY(f.runUntil([&] { return !f.chime().isVideoEnabled(); }));
            f.advanceSeconds(ExtensionModalController::kTimeoutSeconds);
        } else {
            state.leave();
            state.leave();
        }
        QVERIFY(f.runUntil([&] { return f.navigator().topPage() == u"VideoCallResultsScreen"_s; }));
        const auto arguments = f.navigator().routes().constLast().arguments;
        QCOMPARE(f.navigator().routes().at(f.navigator().depth() - 2).page, u"RoomBrowserScreen"_s);
        QCOMPARE(arguments.value(u"sessionId"_s).toString(), f.roomId);
        QCOMPARE(arguments.value(u"roomId"_s).toString(), f.roomId);
        QCOMPARE(arguments.value(u"endReason"_s).toString(), reason);
        QCOMPARE(arguments.value(u"partnerName"_s).toString(), u"Grace"_s);
        QVERIFY(arguments.value(u"partnerId"_s).toString().isEmpty());
        QVERIFY(arguments.value(u"participants"_s).toStringList().isEmpty());
        if (timeOut) {
            QVERIFY(!f.chime().isVideoEnabled());
            QVERIFY(!f.chime().isAudioEnabled());
        }
        QCOMPARE(f.sessionEnds().size(), 1);
        // The page goes: the meeting and the room are left, no second end.
        f.state.reset();
        QVERIFY(f.runUntil([&] { return !f.backend.http().requestsTo(u"/video/room/leave"_s).isEmpty(); }));
        QCOMPARE(f.sessionEnds().size(), 1);
        QVERIFY(!f.wakelock.isEnabled());
    }
};

QTEST_MAIN(TestGroupRoom)
#include "tst_group_room.moc"
