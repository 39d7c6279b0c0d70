// The call screen's dispatcher of in-call data messages: routing by type, the
// one sender gate, the end of the call in direct and group calls, and a
// message through the meeting service to its signal.
#include "in_call_dispatcher.h"

#include "video_chat_api.h"
#include "video_room_controller.h"

#include "manual_clock.h"
#include "roster_fixture.h"
#include "task_probe.h"
#include "test_backend.h"

#include "foundation/meta_sdk_service.h"
#include "platform/app_events_sink.h"
#include "platform/connectivity.h"
#include "platform/scripted_meeting_platform.h"
#include "routes_video_rooms.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;

namespace {

// Which signal fired, by name, for every signal of the dispatcher.
struct Recorder
{
    // The lambdas hold this object's address and have no context object to end the connections. A
    // Recorder must therefore stay where it was built, and its dispatcher must not emit once it is
    // gone.
    explicit Recorder(InCallDispatcher &d)
    {
        QObject::connect(&d, &InCallDispatcher::chatReceived, [this] { fired << "chat"; });
        QObject::connect(&d, &InCallDispatcher::typingReceived, [this] { fired << "typing"; });
        QObject::connect(&d, &InCallDispatcher::icebreakerReceived, [this] { fired << "icebreaker"; });
        QObject::connect(&d, &InCallDispatcher::extensionReceived, [this] { fired << "extension"; });
        QObject::connect(&d, &InCallDispatcher::photoRequestReceived, [this] { fired << "photoRequest"; });
        QObject::connect(&d, &InCallDispatcher::photoResponseReceived, [this] { fired << "photoResponse"; });
        QObject::connect(&d, &InCallDispatcher::photoCountdownReceived, [this] { fired << "photoCountdown"; });
        QObject::connect(&d, &InCallDispatcher::participantLeft, [this] { fired << "participantLeft"; });
        QObject::connect(&d, &InCallDispatcher::callEndedByPartner, [this] { fired << "callEnded"; });
    }
    // In order of firing. Apart from the two names for the end of a call, each name equals the
    // message type that causes it, so gate_data can use the type itself as the expected entry.
    QStringList fired;
};

// Unlike a plain test attendee, this one needs a chosen external id, because that is where the
// partner's real user id goes.
MeetingAttendee attendee(const QString &id, const QString &externalUserId)
{
    MeetingAttendee a;
    a.attendeeId = id;
    a.externalUserId = externalUserId;
    return a;
}

} // namespace

// The first three tests call handleDataMessage directly, with the sender given as an argument, and
// read the outcome from the signals. The last one sends encoded messages through a scripted
// platform and a real controller, so decoding and the controller's part in ending a call are
// covered too.
class TestInCallDispatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty "matched" makes the row a group call, where the roster decides who may send;
    // otherwise only the matched partner may. "fired" lists the expected signals in order, and an
    // empty list means that the message was dropped.
    void gate_data()
    {
        QTest::addColumn<QString>("matched");
        QTest::addColumn<QStringList>("participants");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QStringList>("fired");

        const QStringList none;
        const QStringList group{"ann", "ben", "me"};
        // A matched call: the partner's messages pass, a stranger's deck,
        // photo, extension and end messages are dropped.
        for (const auto type : {"icebreaker", "extension", "photoRequest", "photoResponse", "photoCountdown"}) {
            QTest::addRow("matched: %s from partner", type)
                << "partner" << none << type << "partner" << QStringList{type};
            // "ann" is in the roster and is dropped all the same: in a matched call, being a
            // participant is not enough.
            QTest::addRow("matched: %s from stranger", type) << "partner" << group << type << "ann" << none;
            QTest::addRow("group: %s from participant", type) << "" << group << type << "ben" << QStringList{type};
            QTest::addRow("group: %s from outsider", type) << "" << group << type << "zed" << none;
        }
        // Chat and typing are not gated. The sender here is neither the partner nor in the roster,
        // which is empty, and the message still passes.
        QTest::newRow("chat from anyone") << "partner" << none << "chat"
                                          << "ann" << QStringList{"chat"};
        QTest::newRow("typing from anyone") << "partner" << none << "typing"
                                            << "ann" << QStringList{"typing"};
        // Sent by the partner, so the type is the only possible reason for dropping it.
        QTest::newRow("unknown type dropped") << "partner" << none << "unknown"
                                              << "partner" << none;
        QTest::newRow("other type dropped") << "partner" << none << "selfie"
                                            << "partner" << none;
        QTest::newRow("matched: endCall from partner") << "partner" << none << "endCall"
                                                       << "partner" << QStringList{"callEnded"};
        QTest::newRow("matched: endCall from stranger") << "partner" << group << "endCall"
                                                        << "ann" << none;
        // With "ann" gone "ben" is still there, so one person has left but the call goes on.
        QTest::newRow("group: endCall from one of two others") << "" << group << "endCall"
                                                               << "ann" << QStringList{"participantLeft"};
        // Only the local user remains after "ann", so the same message also ends the call, and the
        // leaving is signalled first.
        QTest::newRow("group: endCall from the only other") << "" << QStringList{"ann", "me"} << "endCall"
                                                            << "ann" << QStringList{"participantLeft", "callEnded"};
        QTest::newRow("group: endCall from outsider") << "" << group << "endCall"
                                                      << "zed" << none;
        // "me" is in the roster but is also the local id, which is never accepted as a sender.
        QTest::newRow("group: my own id is no sender") << "" << group << "photoRequest"
                                                       << "me" << none;
    }

    void gate()
    {
        QFETCH(QString, matched);
        QFETCH(QStringList, participants);
        QFETCH(QString, type);
        QFETCH(QString, sender);
        QFETCH(QStringList, fired);

        // Declared before the dispatcher, which keeps a pointer to it, so the roster is destroyed
        // last.
        CallRoster roster;
        fillRoster(roster, participants);
        InCallDispatcher dispatcher;
        dispatcher.setMatchedUserId(matched);
        dispatcher.setRoster(&roster);
        dispatcher.setLocalUserId("me");
        Recorder recorder(dispatcher);
        // All rows share one payload, so their results differ only by type, sender and kind of
        // call.
        dispatcher.handleDataMessage(type, {{"isVisible", true}}, sender);
        // Comparing the whole list also catches a signal too many or a wrong order.
        QCOMPARE(recorder.fired, fired);
    }

    // The typed payloads reach their signals unchanged, the sender from the
    // meeting and never from the payload.
    void payloadsAndSender()
    {
        InCallDispatcher dispatcher;
        dispatcher.setMatchedUserId("partner");
        QSignalSpy chat(&dispatcher, &InCallDispatcher::chatReceived);
        QSignalSpy photo(&dispatcher, &InCallDispatcher::photoRequestReceived);
        QSignalSpy extension(&dispatcher, &InCallDispatcher::extensionReceived);
        // The payload claims to come from the partner while the meeting says "ann". The signal
        // must carry "ann".
        dispatcher.handleDataMessage("chat", {{"text", "hi"}, {"sender", "partner"}}, "ann");
        QCOMPARE(chat.first().at(0).toJsonObject().value("text").toString(), QStringLiteral("hi"));
        QCOMPARE(chat.first().at(1).toString(), QStringLiteral("ann"));
        // The same false claim on a gated type: the gate looks at the meeting's sender, so nothing
        // may fire.
        dispatcher.handleDataMessage("photoRequest", {{"sender", "partner"}}, "ann");
        QVERIFY(photo.isEmpty());
        const QJsonObject ext{{"extensionType", "fifteenMinutes"}, {"coverBoth", true}};
        dispatcher.handleDataMessage("extension", ext, "partner");
        QCOMPARE(extension.first().at(0).toJsonObject(), ext);
    }

    // Group room: each end takes one person out; the call ends for this side
    // only when the last one leaves, and only once.
    void groupRoomEndsWhenNoOneRemains()
    {
        CallRoster roster;
        fillRoster(roster, {"ann", "ben", "me"});
        InCallDispatcher dispatcher;
        dispatcher.setRoster(&roster);
        dispatcher.setLocalUserId("me");
        Recorder recorder(dispatcher);
        dispatcher.handleDataMessage("endCall", {{"reason", "skipped"}}, "ann");
        // "ann" is out and "me" is not counted, which leaves "ben".
        QCOMPARE(dispatcher.remainingParticipantIds(), QStringList{"ben"});
        // A second end from the one who left is no longer a participant's.
        dispatcher.handleDataMessage("endCall", {}, "ann");
        dispatcher.handleDataMessage("endCall", {}, "ben");
        dispatcher.handleDataMessage("endCall", {}, "ben");
        // Four messages give three signals: the first from "ann" one, her second none, the first
        // from "ben" two, and his second none.
        QCOMPARE(recorder.fired, (QStringList{"participantLeft", "participantLeft", "callEnded"}));
    }

    // Over the meeting service: while the controller joins, an end is
    // ignored; once joined, the partner's photo request and end arrive by
    // their signals, a stranger's are dropped, the controller learns first
    // that the partner left, and a second end finds the call ending.
    void throughTheMeetingService()
    {
        ManualClockGuard clock;
        TestBackend backend;
        auto events = std::make_shared<RecordingAppEventsSink>();
        // The sink and MetaSdkService are shared by the whole process. Both are set up here and
        // put back at the end, so that other tests do not see this one's state.
        AppEventsSink::setInstance(events);
        MetaSdkService::resetForTesting();
        ScriptedMeetingPlatform platform;
        FakeConnectivity connectivity;
        VideoChatApi api{nullptr, &*clock};
        const auto partnerId = backend->second().userId;
        // The room has to exist on the backend with both users in it, since the controller joins
        // it by its id with the demo user's token.
        const auto roomId = backend->area<standin::VideoRoomsArea>()->createRoom(QStringLiteral("1on1"),
                                                                                 {backend->demo().userId, partnerId});

        InCallDispatcher dispatcher;
        dispatcher.setMatchedUserId(partnerId);
        VideoRoomOptions options;
        options.roomId = roomId;
        options.token = backend->demoToken();
        VideoRoomController controller(
            VideoRoomServices{api, platform, connectivity, *clock, MetaSdkService::instance()}, options, &dispatcher);
        // The controller was given the dispatcher when it was built, and this makes the link work
        // both ways. The dispatcher needs it to see whether a join is under way and to tell the
        // controller that the partner left.
        dispatcher.setController(&controller);
        Recorder recorder(dispatcher);
        bool partnerLeftFirst = false;
        // Reads the controller at the moment the signal fires, not afterwards, which is the only
        // way to prove the order. The flag starts as false, so a signal that never comes fails the
        // test too.
        connect(&dispatcher, &InCallDispatcher::callEndedByPartner, this,
                [&] { partnerLeftFirst = controller.partnerHasLeft(); });

        // Keeps the join open long enough to send an end of call in the middle of it.
        platform.joinDelayMs = 1000;
        TaskProbe<void> join(controller.initializeChime());
        // Waits for a first platform call as well, so that the join has really reached the
        // platform.
        QVERIFY(pumpUntil(*clock, [&] { return controller.isConnecting() && !platform.calls.isEmpty(); }));
        dispatcher.handleDataMessage("endCall", {}, partnerId);
        QVERIFY(recorder.fired.isEmpty());
        QVERIFY(pumpUntil(*clock, [&] { return join.done(); }));
        QVERIFY(!controller.isConnecting());
        platform.putAttendee(attendee("a-partner", partnerId));

        // Sends a message as the meeting would: encoded in an envelope, stamped with virtual time
        // and carrying the sender's user id beside the payload. Settling lets it be delivered
        // before the next one is pushed.
        const auto push = [&](const QString &type, const QString &sender) {
            platform.pushMessage({"a-" + sender, sender, InCallEnvelope{type, {}, clock->nowMs()}.encode()});
            ManualClock::settle();
        };
        push("photoRequest", "stranger");
        push("photoRequest", partnerId);
        push("endCall", "stranger");
        push("endCall", partnerId);
        push("endCall", partnerId);
        // Of five messages two get through: both from the stranger are dropped, and the partner's
        // second end finds the call already ending.
        QCOMPARE(recorder.fired, (QStringList{"photoRequest", "callEnded"}));
        QVERIFY(partnerLeftFirst);

        // Disposed before the shared sink and service are reset, so the controller does not
        // outlast them while active.
        controller.dispose();
        AppEventsSink::setInstance(nullptr);
        MetaSdkService::resetForTesting();
    }
};

// Needs only a core application without a display, as the test opens no window.
QTEST_GUILESS_MAIN(TestInCallDispatcher)
#include "tst_in_call_dispatcher.moc"
