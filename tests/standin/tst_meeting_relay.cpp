// The stand-in's meeting relay over loopback, with the app's relay client on
// both ends: one ordered roster, tiles, stamped senders and refused tokens.
#include "meeting_relay.h"

#include "task_probe.h"

#include "platform/relay_meeting_platform.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using namespace tovana;
using namespace tovana::standin;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

MeetingConfiguration configurationFor(const MeetingSeat &seat, const QUrl &relay)
{
    MeetingConfiguration c;
    c.meetingId = seat.meetingId;
    c.signalingUrl = relay.toString();
    c.attendeeId = seat.attendeeId;
    c.externalUserId = seat.externalUserId;
    c.joinToken = seat.joinToken;
    return c;
}

template<typename T>
T await(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    [&] { QVERIFY(probe.wait()); }();
    if constexpr (!std::is_void_v<T>)
        return probe.result();
}

QStringList ids(const QList<MeetingAttendee> &attendees)
{
    QStringList out;
    for (const auto &a : attendees)
        out << a.attendeeId;
    return out;
}

struct Relay
{
    MeetingTokenBook book;
    MeetingRelay relay{book};
    Relay() { QVERIFY(relay.listen()); }

    std::unique_ptr<RelayMeetingPlatform> joined(const MeetingSeat &seat)
    {
        auto platform = std::make_unique<RelayMeetingPlatform>(true);
        await(platform->configure(configurationFor(seat, relay.url())));
        const bool ok = await(platform->join());
        [&] { QVERIFY(ok); }();
        return platform;
    }
};

} // namespace

class TestMeetingRelay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoAttendeesShareOneRoster()
    {
        Relay r;
        const auto seatA = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        const auto seatB = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-b"));
        QVERIFY(seatA.joinToken != seatB.joinToken);
        auto a = r.joined(seatA);
        auto b = r.joined(seatB);
        const QStringList order{seatA.attendeeId, seatB.attendeeId};
        QTRY_COMPARE(ids(a->attendees()), order);
        QTRY_COMPARE(ids(b->attendees()), order);
        QCOMPARE(b->attendee(seatA.attendeeId)->externalUserId, QStringLiteral("user-a"));
        QVERIFY(b->attendee(seatA.attendeeId)->muted);

        // Each time a camera comes on it is a new tile.
        await(a->toggleLocalVideo());
        QTRY_VERIFY(b->attendee(seatA.attendeeId)->tile.has_value());
        const int firstTile = b->attendee(seatA.attendeeId)->tile->tileId;
        QCOMPARE(b->attendee(seatA.attendeeId)->tile->contentSize, QSize(640, 480));
        await(a->toggleLocalVideo());
        QTRY_VERIFY(!b->attendee(seatA.attendeeId)->videoOn);
        await(a->toggleLocalVideo());
        QTRY_VERIFY(b->attendee(seatA.attendeeId)->tile.has_value());
        QVERIFY(b->attendee(seatA.attendeeId)->tile->tileId != firstTile);

        await(b->toggleMute());
        QTRY_VERIFY(!a->attendee(seatB.attendeeId)->muted);

        // Data carries the sender the relay knows.
        QSignalSpy received(b.get(), &MeetingPlatform::messageReceived);
        QVERIFY(await(a->sendDataMessage(QStringLiteral("{\"type\":\"chat\"}"))));
        QTRY_COMPARE(received.count(), 1);
        const auto message = received.first().first().value<MeetingDataMessage>();
        QCOMPARE(message.senderAttendeeId, seatA.attendeeId);
        QCOMPARE(message.senderExternalUserId, QStringLiteral("user-a"));

        // A payload over 2 KB is not sent.
        QVERIFY(!await(a->sendDataMessage(QString(2049, QLatin1Char('x')))));

        // Call-media signals reach the one attendee named, stamped.
        QSignalSpy signal(b.get(), &RelayMeetingPlatform::signalReceived);
        QVERIFY(a->sendSignal(seatB.attendeeId, {{QStringLiteral("sdp"), QStringLiteral("offer")}}));
        QTRY_COMPARE(signal.count(), 1);
        QCOMPARE(signal.first().first().toString(), seatA.attendeeId);

        await(b->stop());
        QTRY_COMPARE(ids(a->attendees()), QStringList{seatA.attendeeId});
    }

    void aForgedSenderIsIgnored()
    {
        Relay r;
        const auto seatA = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        const auto seatB = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-b"));
        auto b = r.joined(seatB);
        QSignalSpy received(b.get(), &MeetingPlatform::messageReceived);

        QWebSocket raw;
        raw.open(r.relay.url());
        QTRY_COMPARE(raw.state(), QAbstractSocket::ConnectedState);
        raw.sendTextMessage(QStringLiteral(R"({"type":"join","meetingId":"m-1","attendeeId":"%1","token":"%2"})")
                                .arg(seatA.attendeeId, seatA.joinToken));
        raw.sendTextMessage(
            QStringLiteral(R"({"type":"data","payload":"hi","from":"%1","fromExternalUserId":"someone-else"})")
                .arg(seatB.attendeeId));
        QTRY_COMPARE(received.count(), 1);
        const auto message = received.first().first().value<MeetingDataMessage>();
        QCOMPARE(message.senderAttendeeId, seatA.attendeeId);
        QCOMPARE(message.senderExternalUserId, QStringLiteral("user-a"));
        QCOMPARE(message.payload, QStringLiteral("hi"));
    }

    void wrongTokensAreRefused_data()
    {
        QTest::addColumn<QString>("meeting");
        QTest::addColumn<QString>("token");
        QTest::newRow("wrong token") << "m-1"
                                     << "0000";
        QTest::newRow("empty token") << "m-1"
                                     << "";
        QTest::newRow("token of another meeting") << "m-2"
                                                  << "";
    }

    void wrongTokensAreRefused()
    {
        QFETCH(QString, meeting);
        QFETCH(QString, token);
        Relay r;
        auto seat = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        if (meeting == QStringLiteral("m-2"))
            seat.meetingId = meeting; // the right token, offered for another meeting
        else
            seat.joinToken = token;
        RelayMeetingPlatform platform(true);
        await(platform.configure(configurationFor(seat, r.relay.url())));
        QVERIFY(!await(platform.join()));
        QVERIFY(!platform.isMeetingActive());
        QVERIFY(r.relay.rosterIds(QStringLiteral("m-1")).isEmpty());
    }

    void signalingAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("developer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("wss") << "wss://relay.example/m" << false << true;
        QTest::newRow("ws loopback, developer build") << "ws://127.0.0.1:9/m" << true << true;
        QTest::newRow("ws localhost, developer build") << "ws://localhost:9/m" << true << true;
        QTest::newRow("ws loopback, release") << "ws://127.0.0.1:9/m" << false << false;
        QTest::newRow("ws elsewhere, developer build") << "ws://relay.example/m" << true << false;
        QTest::newRow("ws private address") << "ws://192.168.1.2/m" << true << false;
        QTest::newRow("https") << "https://relay.example/m" << true << false;
        QTest::newRow("empty") << "" << true << false;
    }

    void signalingAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, developer);
        QFETCH(bool, accepted);
        QCOMPARE(RelayMeetingPlatform::isAcceptableSignalingUrl(QUrl(url), developer), accepted);
    }

    void theScriptedPeerJoinsAnswersAndLeaves()
    {
        Relay r;
        const auto seat = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        auto a = r.joined(seat);
        auto *peer = r.relay.addScriptedPeer(QStringLiteral("m-1"), QStringLiteral("partner"));
        peer->join();
        QTRY_COMPARE(ids(a->attendees()), (QStringList{seat.attendeeId, peer->attendeeId()}));
        peer->setVideo(true);
        peer->setMuted(false);
        QTRY_VERIFY(a->attendee(peer->attendeeId())->tile.has_value());
        QTRY_VERIFY(!a->attendee(peer->attendeeId())->muted);

        QSignalSpy received(a.get(), &MeetingPlatform::messageReceived);
        QVERIFY(await(a->sendDataMessage(QStringLiteral(R"({"type":"chat","data":{"text":"hello"},"timestamp":1})"))));
        QTRY_COMPARE(received.count(), 1);
        const auto answer = received.first().first().value<MeetingDataMessage>();
        QCOMPARE(answer.senderExternalUserId, QStringLiteral("partner"));
        QCOMPARE(
            QJsonDocument::fromJson(answer.payload.toUtf8())[QStringLiteral("data")][QStringLiteral("text")].toString(),
            QStringLiteral("You said: hello"));
        QCOMPARE(peer->receivedPayloads.size(), 1);

        peer->leave();
        QTRY_COMPARE(ids(a->attendees()), QStringList{seat.attendeeId});
    }

    // The scripted partner plays along with the call's features.
    void theScriptedPeerAnswersTheFeatures_data()
    {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("photo request") << QStringList{uR"({"type":"photoRequest","data":{}})"_s}
                                       << QStringList{uR"({"approved":true})"_s};
        QTest::newRow("new question, the same again, another")
            << QStringList{uR"({"type":"icebreaker","data":{"isVisible":true,"questionIndex":2}})"_s,
                           uR"({"type":"icebreaker","data":{"isVisible":true,"questionIndex":2}})"_s,
                           uR"({"type":"icebreaker","data":{"isVisible":true,"questionIndex":3}})"_s}
            << QStringList{uR"({"text":"Ooh, good question. Let me think..."})"_s,
                           uR"({"text":"Ooh, good question. Let me think..."})"_s};
        QTest::newRow("deck closed")
            << QStringList{uR"({"type":"icebreaker","data":{"isVisible":false,"questionIndex":1}})"_s} << QStringList{};
    }
    void theScriptedPeerAnswersTheFeatures()
    {
        QFETCH(QStringList, sent);
        QFETCH(QStringList, answers);
        Relay r;
        const auto seat = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        auto a = r.joined(seat);
        auto *peer = r.relay.addScriptedPeer(QStringLiteral("m-1"), QStringLiteral("partner"));
        peer->join();
        QTRY_COMPARE(a->attendees().size(), 2);
        QSignalSpy received(a.get(), &MeetingPlatform::messageReceived);
        for (const auto &payload : sent)
            QVERIFY(await(a->sendDataMessage(payload)));
        QTRY_COMPARE(peer->receivedPayloads.size(), sent.size());
        QTest::qWait(50); // any answer comes on the next turn
        QCOMPARE(received.count(), answers.size());
        for (int i = 0; i < answers.size(); ++i) {
            const auto payload = received.at(i).first().value<MeetingDataMessage>().payload;
            const auto data = QJsonDocument::fromJson(payload.toUtf8())[u"data"_s].toObject();
            QCOMPARE(data, QJsonDocument::fromJson(answers.at(i).toUtf8()).object());
        }
    }

    void aScriptedPartnerMeetsWhoeverJoinsAlone()
    {
        MeetingTokenBook book;
        book.setScriptedPartner(QStringLiteral("partner"));
        MeetingRelay relay(book);
        QVERIFY(relay.listen());
        relay.setScriptedPartners(true);
        const auto seat = book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        RelayMeetingPlatform a(true);
        await(a.configure(configurationFor(seat, relay.url())));
        QVERIFY(await(a.join()));
        QTRY_COMPARE(a.attendees().size(), 2);
        const auto partner = a.attendees().at(1);
        QCOMPARE(partner.externalUserId, QStringLiteral("partner"));
        QTRY_VERIFY(a.attendees().at(1).tile.has_value());
        QVERIFY(!a.attendees().at(1).muted);
    }
};

QTEST_MAIN(TestMeetingRelay)
#include "tst_meeting_relay.moc"
