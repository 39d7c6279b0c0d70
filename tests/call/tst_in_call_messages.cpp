// In-call data messages: the envelope on the wire, what a received payload
// becomes for the listeners, and the messenger of the in-call features.
#include "../foundation/log_capture.h"
#include "chime_in_call_messenger.h"
#include "chime_service.h"
#include "in_call_dispatcher.h"

#include "manual_clock.h"
#include "task_probe.h"

#include "platform/connectivity.h"
#include "platform/scripted_meeting_platform.h"

#include <QJsonDocument>
#include <QTest>

#include <stdexcept>

using namespace tovana;
using namespace tovana::test;

namespace {

// The fields stand in the order of the callback's parameters, because the listener below fills
// them by position. Type and sender are both strings, so swapping them would still compile.
struct Received
{
    QString type;
    QJsonObject data;
    QString sender;
};

// Keeps what the service delivers, in order of arrival, and can be told to throw after it has
// recorded. The test owns it and hands the service a bare pointer, so it has to stay alive for as
// long as it is registered and messages arrive.
class RecordingListener final : public InCallMessageListener
{
public:
    void handleDataMessage(const QString &type, const QJsonObject &data, const QString &sender) override
    {
        received.append({type, data, sender});
        // Thrown after the append, so that a failing listener still shows that the message reached
        // it.
        if (fails)
            throw std::runtime_error("listener broke");
    }
    QList<Received> received;
    bool fails = false;
};

// A service that has already joined a meeting, on a scripted platform and a manual clock. The
// service is built from references to the three members above it, so they are declared first:
// members are built in that order and destroyed in reverse.
struct Call
{
    ManualClockGuard clock;
    ScriptedMeetingPlatform platform;
    FakeConnectivity connectivity;
    ChimeService service{platform, connectivity, *clock};

    Call()
    {
        ChimeCredentials c;
        c.meeting.meetingId = QStringLiteral("meeting-1");
        c.attendee.attendeeId = QStringLiteral("local-1");
        c.attendee.externalUserId = QStringLiteral("me");
        c.attendee.joinToken = QStringLiteral("t");
        // The join runs on the manual clock, so awaiting it also moves the virtual time that it
        // needs. "local-1" becomes the own attendee id, which ownMessagesAndNoListener later uses
        // as a sender.
        QVERIFY(awaitInVirtualTime(*clock, service.joinRoom(c, QStringLiteral("room-1"))));
        // Drops whatever the join may have sent, so that a test can compare the whole list with
        // its own payload.
        platform.sentPayloads.clear();
    }

    // Delivers a payload as if an attendee had sent it. The external id is the attendee id with
    // "user-" in front, so the default sender reaches a listener as "user-partner-1". Settling
    // afterwards lets queued work finish, so that tests can look at the listener right away.
    void receive(const QString &payload, const QString &from = QStringLiteral("partner-1"))
    {
        platform.pushMessage({from, QStringLiteral("user-") + from, payload});
        ManualClock::settle();
    }
};

} // namespace

class TestInCallMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds the exact text expected on the wire. The test compares strings, not parsed
    // JSON, so the order of the keys, the missing spaces and the escaping are all part of the
    // check.
    void sentEnvelopes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("payload");
        // Sent at once: a first join waits for nothing.
        const QString ts = QString::number(1'767'225'600'000);
        QTest::newRow("chat") << "chat"
                              << "{\"type\":\"chat\",\"data\":{\"text\":\"hi \\\"you\\\"\"},\"timestamp\":" + ts + "}";
        QTest::newRow("typing") << "typing"
                                << "{\"type\":\"typing\",\"data\":{\"isTyping\":true},\"timestamp\":" + ts + "}";
        QTest::newRow("icebreaker")
            << "icebreaker"
            << "{\"type\":\"icebreaker\",\"data\":{\"isVisible\":true,\"questionIndex\":4},\"timestamp\":" + ts + "}";
        QTest::newRow("photo request") << "photoRequest"
                                       << "{\"type\":\"photoRequest\",\"data\":{},\"timestamp\":" + ts + "}";
        QTest::newRow("photo response") << "photoResponse"
                                        << "{\"type\":\"photoResponse\",\"data\":{\"approved\":false},\"timestamp\":"
                                               + ts + "}";
        // The test passes no number to sendPhotoCountdown(), so the 3 seconds come from the
        // messenger itself.
        QTest::newRow("photo countdown") << "photoCountdown"
                                         << "{\"type\":\"photoCountdown\",\"data\":{\"seconds\":3},\"timestamp\":" + ts
                                                + "}";
        // The end of a call carries the time twice, once inside its data and once in the envelope,
        // and both must show the same instant.
        QTest::newRow("end call") << "endCall"
                                  << "{\"type\":\"endCall\",\"data\":{\"timestamp\":" + ts + "},\"timestamp\":" + ts
                                         + "}";
    }

    // Sends one message of the row's kind and compares it with the row's text. The last branch
    // stands for "endCall", which goes out through the service itself and not through the
    // messenger; a new row whose kind has no branch would land there too.
    void sentEnvelopes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, payload);
        Call call;
        ChimeInCallMessenger messenger(&call.service);
        auto &clock = *call.clock;
        bool sent = false;
        if (kind == "chat")
            sent = awaitInVirtualTime(clock, messenger.sendChatMessage(QStringLiteral("hi \"you\"")));
        else if (kind == "typing")
            sent = awaitInVirtualTime(clock, messenger.sendTypingIndicator(true));
        else if (kind == "icebreaker")
            sent = awaitInVirtualTime(clock, messenger.sendIcebreakerState(true, 4));
        else if (kind == "photoRequest")
            sent = awaitInVirtualTime(clock, messenger.sendPhotoRequest());
        else if (kind == "photoResponse")
            sent = awaitInVirtualTime(clock, messenger.sendPhotoResponse(false));
        else if (kind == "photoCountdown")
            sent = awaitInVirtualTime(clock, messenger.sendPhotoCountdown());
        else
            sent = awaitInVirtualTime(clock, call.service.sendEndCallNotification());
        QVERIFY(sent);
        // The whole list is compared, so a second copy of the message would fail the test as well.
        QCOMPARE(call.platform.sentPayloads, QStringList{payload});
    }

    // Goes through three ways for a send to come back false: the platform refuses it, the meeting
    // has been left, or the service has been deleted.
    void sendingNeedsAMeetingAndReportsThePlatform()
    {
        Call call;
        ChimeInCallMessenger chat(&call.service);
        call.platform.sendResult = false;
        QVERIFY(!awaitInVirtualTime(*call.clock, chat.sendChatMessage(QStringLiteral("x"))));
        // One payload reached the platform although it reported failure: the send was tried, and
        // it was not repeated.
        QCOMPARE(call.platform.sentPayloads.size(), 1);

        awaitInVirtualTime(*call.clock, call.service.leaveRoom());
        // Empties the record of calls, so that the check below covers just the send made after
        // leaving.
        call.platform.calls.clear();
        QVERIFY(!awaitInVirtualTime(*call.clock, chat.sendChatMessage(QStringLiteral("x"))));
        QVERIFY(!call.platform.calls.contains(QStringLiteral("sendDataMessage")));

        // A messenger whose service is gone sends nothing.
        auto *service = new ChimeService(call.platform, call.connectivity, *call.clock);
        ChimeInCallMessenger messenger(service);
        // The messenger outlives its service here. It was given a plain pointer, so it must notice
        // the deletion by itself; using that pointer afterwards would be undefined behaviour.
        delete service;
        QVERIFY(!awaitInVirtualTime(*call.clock, messenger.sendPhotoRequest()));
    }

    // The data column is JSON text that the test parses before comparing, so key order does not
    // matter here, unlike in the sent envelopes. The rows separate a missing field, which gets a
    // default, from a field of the wrong kind, which turns the whole payload into a chat line.
    void received_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("data");
        QTest::newRow("envelope") << "{\"type\":\"typing\",\"data\":{\"isTyping\":true},\"timestamp\":5}"
                                  << "typing"
                                  << "{\"isTyping\":true}";
        QTest::newRow("no type") << "{\"data\":{\"a\":1}}"
                                 << "unknown"
                                 << "{\"a\":1}";
        QTest::newRow("no data") << "{\"type\":\"photoRequest\"}"
                                 << "photoRequest"
                                 << "{}";
        QTest::newRow("not JSON") << "hello"
                                  << "chat"
                                  << "{\"text\":\"hello\"}";
        // Valid JSON, but not an object, so it is treated like plain text.
        QTest::newRow("an array") << "[1,2]"
                                  << "chat"
                                  << "{\"text\":\"[1,2]\"}";
        // A missing type reads as "unknown", but a type that is a number makes the payload no
        // envelope at all: its full text, {"type":3}, arrives as chat.
        QTest::newRow("type not a string") << "{\"type\":3}"
                                           << "chat"
                                           << "{\"text\":\"{\\\"type\\\":3}\"}";
        QTest::newRow("data not an object") << "{\"type\":\"chat\",\"data\":\"x\"}"
                                            << "chat"
                                            << "{\"text\":\"{\\\"type\\\":\\\"chat\\\",\\\"data\\\":\\\"x\\\"}\"}";
    }

    void received()
    {
        QFETCH(QString, payload);
        QFETCH(QString, type);
        QFETCH(QString, data);
        Call call;
        RecordingListener listener;
        call.service.addMessageListener(&listener);
        call.receive(payload);
        QCOMPARE(listener.received.size(), 1);
        QCOMPARE(listener.received.first().type, type);
        QCOMPARE(listener.received.first().data, QJsonDocument::fromJson(data.toUtf8()).object());
        // The sender comes from the meeting, never from the payload.
        QCOMPARE(listener.received.first().sender, QStringLiteral("user-partner-1"));
    }

    void ownMessagesAndNoListener()
    {
        Call call;
        call.receive(QStringLiteral("{\"type\":\"chat\"}")); // nobody listens: dropped
        RecordingListener listener;
        call.service.addMessageListener(&listener);
        // Sent under the attendee id that the fixture joined with, so the service takes it for its
        // own message and does not deliver it.
        call.receive(QStringLiteral("{\"type\":\"chat\"}"), QStringLiteral("local-1"));
        // An empty list covers both messages: the own one was dropped, and the one from before the
        // listener was added was not kept for it.
        QVERIFY(listener.received.isEmpty());
    }

    void aFailingListenerDoesNotStopTheOthers()
    {
        Call call;
        RecordingListener failing;
        failing.fails = true;
        RecordingListener next;
        // The failing listener is registered ahead of the other, so with delivery in that order
        // the second one is reached only if the exception is caught.
        call.service.addMessageListener(&failing);
        call.service.addMessageListener(&next);
        call.receive("{\"type\":\"photoResponse\",\"data\":{\"approved\":true}}");
        // Each heard the message once, as what it was: no chat line made of the payload.
        QCOMPARE(failing.received.size(), 1);
        QCOMPARE(next.received.size(), 1);
        QCOMPARE(next.received.first().type, QStringLiteral("photoResponse"));
    }

    void listenerList()
    {
        Call call;
        RecordingListener a;
        RecordingListener b;
        call.service.addMessageListener(&a);
        call.service.addMessageListener(&b);
        call.service.addMessageListener(&a);
        call.receive("{\"type\":\"chat\",\"data\":{\"text\":\"1\"}}");
        // Registering twice is not merged into one entry: a heard the single message twice, b
        // once.
        QCOMPARE(a.received.size(), 2);
        QCOMPARE(b.received.size(), 1);
        call.service.removeMessageListener(&a);
        call.service.removeMessageListener(&a);
        call.service.removeMessageListener(&a); // not there any more: nothing happens
        // The one entry left belongs to b. Both entries of a are gone, and the surplus removal did
        // not touch b.
        QCOMPARE(call.service.messageListenerCount(), 1);
        call.receive("{\"type\":\"chat\",\"data\":{\"text\":\"2\"}}");
        QCOMPARE(a.received.size(), 2);
        QCOMPARE(b.received.size(), 2);
    }

    void envelopeRoundTrip()
    {
        // The text mixes a letter outside ASCII with an emoji that takes two UTF-16 units, so a
        // conversion that loses or splits characters would show.
        const InCallEnvelope envelope{QStringLiteral("chat"), {{QStringLiteral("text"), QStringLiteral("ü 😀")}}, 12};
        const auto decoded = InCallEnvelope::decode(envelope.encode());
        QVERIFY(decoded);
        QCOMPARE(decoded->type, envelope.type);
        QCOMPARE(decoded->data, envelope.data);
        QCOMPARE(decoded->timestamp, 12);
    }

    // What a peer chose (its message types, its id) reaches the developer
    // log only as a kind and a length, whichever way the message goes.
    void peerChosenValuesStayOutOfTheLog_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("matched");
        // Long enough to pass the limit of 100 characters from which the test searches the log for
        // the start of the type. "photoRequest" has 12, so the rows with known types check just
        // the sender's id.
        const QString longType = QStringLiteral("x").repeated(1900);
        QTest::newRow("an unknown type from the partner") << longType << true;
        QTest::newRow("an unknown type from a stranger") << longType << false;
        QTest::newRow("a known type from a stranger") << QStringLiteral("photoRequest") << false;
        QTest::newRow("an end from a stranger") << QStringLiteral("endCall") << false;
    }
    void peerChosenValuesStayOutOfTheLog()
    {
        QFETCH(QString, type);
        QFETCH(bool, matched);
        Call call;
        InCallDispatcher dispatcher;
        // receive() delivers as "user-partner-1", so this id makes the sender the matched partner
        // and the other one makes it a stranger.
        dispatcher.setMatchedUserId(matched ? QStringLiteral("user-partner-1") : QStringLiteral("someone-else"));
        call.service.addMessageListener(&dispatcher);
        // Created after the join, so that the lines under test are those of the message.
        LogCapture log;
        const QString payload = QStringLiteral("{\"type\":\"%1\",\"data\":{}}").arg(type);
        call.receive(payload);
        // Without this check, a log that stayed empty would let the searches below pass without
        // testing anything.
        QVERIFY(!log.lines().isEmpty());
        if (type.size() > 100)
            QVERIFY2(!log.anyContains(type.left(100)), qPrintable(log.lines().join(u'\n').left(300)));
        // "partner-1" is also the end of "user-partner-1", so one search covers both the attendee
        // id and the external id.
        QVERIFY2(!log.anyContains(QStringLiteral("partner-1")), qPrintable(log.lines().join(u'\n')));
        // The dispatcher is declared after the call and therefore destroyed before it; removing it
        // first keeps the service from holding a dangling pointer.
        call.service.removeMessageListener(&dispatcher);
    }

    // The peer writes the time stamp: one that no integer holds reads as none.
    void envelopeTimestamp_data()
    {
        // Raw JSON text that the test pastes into the envelope without adding quotes, which is why
        // the text row brings its own.
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<qint64>("read");
        QTest::newRow("milliseconds") << "1760000000123" << qint64(1760000000123);
        // The fraction is cut off, not rounded: 12.9 reads as 12.
        QTest::newRow("a fraction") << "12.9" << qint64(12);
        QTest::newRow("past every integer") << "1e300" << qint64(0);
        QTest::newRow("below every integer") << "-1e300" << qint64(0);
        // One more than the largest qint64, 9223372036854775807, and so the smallest positive
        // whole number that must read as 0.
        QTest::newRow("2^63") << "9223372036854775808" << qint64(0);
        QTest::newRow("text") << "\"5\"" << qint64(0);
    }
    void envelopeTimestamp()
    {
        QFETCH(QString, timestamp);
        QFETCH(qint64, read);
        const auto decoded = InCallEnvelope::decode(QStringLiteral("{\"type\":\"chat\",\"timestamp\":") + timestamp
                                                    + u'}');
        // An unusable time stamp costs just the time: the envelope still decodes and its message
        // is not lost.
        QVERIFY(decoded);
        QCOMPARE(decoded->timestamp, read);
    }
};

QTEST_MAIN(TestInCallMessages)
#include "tst_in_call_messages.moc"
