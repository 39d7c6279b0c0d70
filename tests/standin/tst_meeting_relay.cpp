// The stand-in's meeting relay over loopback, with the app's relay client on
// both ends: one ordered roster, tiles, stamped senders and refused tokens.
#include "meeting_relay.h"

#include "manual_clock.h"
#include "task_probe.h"

#include "platform/relay_meeting_platform.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace tovana;
using namespace tovana::standin;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Copies a seat field by field into the app's configuration. A test that needs a bad join changes
// the seat first, as wrongTokensAreRefused does, and the relay address is passed separately so
// that the same seat can be pointed at another server.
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

// Runs a coroutine to its end from plain test code: the probe takes over the task, wait() blocks
// until it finishes, and the result is handed back. The value type is deduced, so the same helper
// serves tasks with and without a result.
template<typename T>
T await(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    // QVERIFY leaves its function with a bare return, which does not compile where a value must be
    // returned, so it sits in a void lambda. A failure is recorded for the running test, but only
    // the lambda is left.
    [&] { QVERIFY(probe.wait()); }();
    // For a void task this branch is discarded at compile time, so result() is not needed there.
    if constexpr (!std::is_void_v<T>)
        return probe.result();
}

// Keeps the order of the list, so comparing its output checks the roster's order as well as who is
// on it.
QStringList ids(const QList<MeetingAttendee> &attendees)
{
    QStringList out;
    for (const auto &a : attendees)
        out << a.attendeeId;
    return out;
}

// A media engine that only remembers whether its microphone sends.
class MicrophoneOnlyEngine final : public CallMediaEngine
{
public:
    // Starts muted, so a false here proves that the platform called setMuted(false) and not that
    // nothing happened.
    bool muted = true;
    void prepare(QSize) override {}
    void start(const CallMediaOptions &) override {}
    void stop() override {}
    // Start and stop are ignored, so the engine reports itself running from the beginning.
    [[nodiscard]] bool isRunning() const override { return true; }
    void addPeer(const QString &, bool) override {}
    void removePeer(const QString &) override {}
    [[nodiscard]] bool hasPeer(const QString &) const override { return false; }
    void handleSignal(const QString &, const QJsonObject &) override {}
    void setVideoEnabled(bool) override {}
    void setMuted(bool m) override { muted = m; }
    void setVideoSink(const QString &, QVideoSink *) override {}
    [[nodiscard]] double receivedAudioLevel(const QString &) const override { return 0; }
};

// A listening relay with the book that issues its seats, and a shortcut to clients that have
// already joined. One instance belongs to one test, so rosters and tokens do not carry over to the
// next.
struct Relay
{
    // Must stay declared before the relay, which is constructed from it: members are built in this
    // order and destroyed in reverse, so the book exists for the relay's whole life.
    MeetingTokenBook book;
    MeetingRelay relay{book};
    // A constructor allows a bare return, so QVERIFY needs no lambda here.
    Relay() { QVERIFY(relay.listen()); }

    // Configures first and joins second, since the join uses the address and token that configure
    // was given. The caller owns the returned platform, and the platform takes over the media
    // engine; without one it gets null.
    std::unique_ptr<RelayMeetingPlatform> joined(const MeetingSeat &seat,
                                                 std::unique_ptr<CallMediaEngine> media = nullptr)
    {
        auto platform = std::make_unique<RelayMeetingPlatform>(true, std::move(media));
        await(platform->configure(configurationFor(seat, relay.url())));
        const bool ok = await(platform->join());
        // The lambda is needed again because the function returns a value. After a refused join
        // the failure is recorded and the caller still receives the platform.
        [&] { QVERIFY(ok); }();
        return platform;
    }
};

// A raw socket to the relay, as a hostile client would hold one.
std::unique_ptr<QWebSocket> rawSocket(const QUrl &url)
{
    auto socket = std::make_unique<QWebSocket>();
    // A text of up to 1,048,576 bytes leaves as a single frame instead of being split, which lets
    // a test hit a limit with one large frame.
    socket->setOutgoingFrameSize(1024 * 1024);
    socket->open(url);
    // open() returns before the handshake is done, and a text sent too early would not go out, so
    // the socket is handed over only once it is connected.
    [&] { QTRY_COMPARE(socket->state(), QAbstractSocket::ConnectedState); }();
    return socket;
}

// The values go into the JSON as they are, without escaping, so they must not contain quotes or
// backslashes. The three-argument arg() replaces all markers in one pass, so a value is not
// searched for markers itself.
QString joinMessage(const MeetingSeat &seat)
{
    return QStringLiteral(R"({"type":"join","meetingId":"%1","attendeeId":"%2","token":"%3"})")
        .arg(seat.meetingId, seat.attendeeId, seat.joinToken);
}

// bodyBytes counts only the letters of the sdp text, one byte each. The body around them,
// {"sdp":""}, adds 10 more, so asking for exactly a limit gives a body 10 bytes over it; asking
// for 100 gives 110.
QString signalMessage(const QString &from, const QString &to, qsizetype bodyBytes)
{
    return QStringLiteral(R"({"type":"signal","from":"%1","to":"%2","body":{"sdp":"%3"}})")
        .arg(from, to, QString(bodyBytes, QLatin1Char('s')));
}

} // namespace

// The slots share no members: each test that needs a server builds its own, which is why they can
// all reuse the same meeting and user names. A slot ending in _data supplies the rows for the slot
// of the same name.
class TestMeetingRelay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoAttendeesShareOneRoster()
    {
        Relay r;
        const auto seatA = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        const auto seatB = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-b"));
        // Two seats in one meeting still get separate tokens, so a token identifies the attendee
        // and not just the meeting.
        QVERIFY(seatA.joinToken != seatB.joinToken);
        // The order of these two joins is the roster order checked below, so swapping them breaks
        // the comparison.
        auto a = r.joined(seatA);
        auto b = r.joined(seatB);
        const QStringList order{seatA.attendeeId, seatB.attendeeId};
        // The first client learns of the second through a later roster message, so its list is
        // polled rather than read once.
        QTRY_COMPARE(ids(a->attendees()), order);
        QTRY_COMPARE(ids(b->attendees()), order);
        QCOMPARE(b->attendee(seatA.attendeeId)->externalUserId, QStringLiteral("user-a"));
        // Attendees come in muted without having asked for it, so the toggleMute further down is
        // an unmute.
        QVERIFY(b->attendee(seatA.attendeeId)->muted);

        // Each time a camera comes on it is a new tile.
        await(a->toggleLocalVideo());
        // The tile is optional and is read directly below, so its arrival has to be waited for
        // first.
        QTRY_VERIFY(b->attendee(seatA.attendeeId)->tile.has_value());
        const int firstTile = b->attendee(seatA.attendeeId)->tile->tileId;
        QCOMPARE(b->attendee(seatA.attendeeId)->tile->contentSize, QSize(640, 480));
        await(a->toggleLocalVideo());
        // The switch-off must be seen by the other side before the camera goes on again. Otherwise
        // the next wait could be satisfied by the first tile, and the comparison of ids would say
        // nothing.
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
        // A spy keeps one argument list per emission: the first first() picks the emission, the
        // second its first argument.
        const auto message = received.first().first().value<MeetingDataMessage>();
        QCOMPARE(message.senderAttendeeId, seatA.attendeeId);
        QCOMPARE(message.senderExternalUserId, QStringLiteral("user-a"));

        // A payload over 2 KB is not sent.
        QVERIFY(!await(a->sendDataMessage(QString(2049, QLatin1Char('x')))));

        // Call-media signals reach the one attendee named, stamped.
        QSignalSpy signal(b.get(), &RelayMeetingPlatform::signalReceived);
        // Unlike sendDataMessage this returns a plain bool at once, so there is no task to await.
        QVERIFY(a->sendSignal(seatB.attendeeId, {{QStringLiteral("sdp"), QStringLiteral("offer")}}));
        QTRY_COMPARE(signal.count(), 1);
        // The signal's first argument is the sender's attendee id; the body, which
        // oversizedInputIsNotRead looks at, is the second.
        QCOMPARE(signal.first().first().toString(), seatA.attendeeId);

        await(b->stop());
        QTRY_COMPARE(ids(a->attendees()), QStringList{seatA.attendeeId});
    }

    // A leader's mute holds in the meeting: the member's own unmute is
    // refused until the hold is released, and everyone sees them muted.
    void aHeldMuteRefusesTheUnmute()
    {
        Relay r;
        const auto seatA = r.book.issue(u"lobby"_s, u"leader"_s);
        const auto seatB = r.book.issue(u"lobby"_s, u"member"_s);
        auto a = r.joined(seatA);
        auto engine = std::make_unique<MicrophoneOnlyEngine>();
        // Taken before the engine is moved into the platform, which owns it from then on. The
        // pointer is good only while b lives.
        const auto *microphone = engine.get();
        auto b = r.joined(seatB, std::move(engine));
        // attendee() returns an optional that the next checks dereference, so the member must be
        // on the leader's list first.
        QTRY_VERIFY(a->attendee(seatB.attendeeId).has_value());
        // The member unmutes first so that the hold has something to overturn; a member still
        // muted from joining would pass the later checks without any hold.
        await(b->toggleMute());
        QTRY_VERIFY(!a->attendee(seatB.attendeeId)->muted);
        QVERIFY(!microphone->muted);

        // The media goes peer to peer: the held member's own microphone stops.
        r.relay.holdMuted(u"lobby"_s, u"member"_s, true);
        // The hold has to show in three places: the roster the leader sees, the member's own
        // state, and the engine that actually sends the sound.
        QTRY_VERIFY(a->attendee(seatB.attendeeId)->muted);
        QTRY_VERIFY(b->localMuteState());
        QTRY_VERIFY(microphone->muted);
        await(b->toggleMute());
        QTRY_VERIFY(b->localMuteState());
        QTRY_VERIFY(microphone->muted);
        QVERIFY(a->attendee(seatB.attendeeId)->muted);
        // Holds are kept by meeting and external user id, so holding the member leaves the leader
        // in the same meeting unaffected.
        QVERIFY(!r.relay.isHeldMuted(u"lobby"_s, u"leader"_s));

        r.relay.holdMuted(u"lobby"_s, u"member"_s, false);
        // Releasing the hold does not unmute anyone. It only makes the member's own toggle work
        // again, which the following lines show.
        QVERIFY(a->attendee(seatB.attendeeId)->muted);
        await(b->toggleMute());
        QTRY_VERIFY(!a->attendee(seatB.attendeeId)->muted);
    }

    // A raw socket joins with seat A's real token and then names seat B, and another user, as the
    // sender of its data. The receiver must see seat A and user-a, the identity bound to the
    // connection at the join.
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
        // The join and the data follow each other without waiting for an answer. That works
        // because one connection delivers its messages in order, so the relay handles the join
        // before the data.
        raw.sendTextMessage(QStringLiteral(R"({"type":"join","meetingId":"m-1","attendeeId":"%1","token":"%2"})")
                                .arg(seatA.attendeeId, seatA.joinToken));
        raw.sendTextMessage(
            QStringLiteral(R"({"type":"data","payload":"hi","from":"%1","fromExternalUserId":"someone-else"})")
                .arg(seatB.attendeeId));
        QTRY_COMPARE(received.count(), 1);
        const auto message = received.first().first().value<MeetingDataMessage>();
        QCOMPARE(message.senderAttendeeId, seatA.attendeeId);
        QCOMPARE(message.senderExternalUserId, QStringLiteral("user-a"));
        // Only the sender fields are replaced; the payload arrives unchanged.
        QCOMPARE(message.payload, QStringLiteral("hi"));
    }

    // Nothing large is read from a socket, joined or not: the frame and the
    // message end at the limit, and a signal's body at its own.
    void oversizedInputIsNotRead()
    {
        Relay r;
        const auto seatA = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        const auto seatB = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-b"));
        auto b = r.joined(seatB);
        // The trailing underscore is needed because Qt defines signals as a macro.
        QSignalSpy signals_(b.get(), &RelayMeetingPlatform::signalReceived);

        // A socket that never joined sends one large frame: closed unread.
        auto stranger = rawSocket(r.relay.url());
        // One byte past the limit: the letters are ASCII, so characters and bytes count the same.
        stranger->sendTextMessage(QString(MeetingRelay::kMaxMessageBytes + 1, QLatin1Char('x')));
        QTRY_COMPARE(stranger->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(stranger->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);

        // A joined attendee's signal over its limit is dropped; the next is carried.
        auto a = rawSocket(r.relay.url());
        a->sendTextMessage(joinMessage(seatA));
        // Both must be on the roster before the signals go out, so that what happens next is due
        // to their size and not to a sender that has not joined.
        QTRY_COMPARE(r.relay.rosterIds(QStringLiteral("m-1")).size(), 2);
        // The sdp text alone fills the signal limit, and the JSON around it takes the body over.
        // The socket must survive this one, unlike the larger message further down, because the
        // next signal uses the same connection.
        a->sendTextMessage(signalMessage(seatA.attendeeId, seatB.attendeeId, MeetingRelay::kMaxSignalBytes));
        a->sendTextMessage(signalMessage(seatA.attendeeId, seatB.attendeeId, 100));
        // Messages keep their order, so a carried first signal would have arrived before the
        // second. One arrival with an sdp of 100 letters therefore proves that the large one was
        // dropped.
        QTRY_COMPARE(signals_.count(), 1);
        QCOMPARE(signals_.first().at(1).toJsonObject().value(u"sdp"_s).toString().size(), 100);

        // A message past the limit closes even a joined socket.
        a->sendTextMessage(signalMessage(seatA.attendeeId, seatB.attendeeId, MeetingRelay::kMaxMessageBytes));
        QTRY_COMPARE(a->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(a->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        // The closed socket also loses its place in the meeting, so only the second attendee
        // remains.
        QTRY_COMPARE(r.relay.rosterIds(QStringLiteral("m-1")), QStringList{seatB.attendeeId});
        // Still the one signal from before: the message that closed the socket was not passed on
        // either.
        QCOMPARE(signals_.count(), 1);

        // The app's side sends no signal over the limit either.
        QVERIFY(!b->sendSignal(seatB.attendeeId, {{u"sdp"_s, QString(MeetingRelay::kMaxSignalBytes, u's')}}));
    }

    // A socket that only holds its connection open is closed at the join
    // deadline, and one address cannot hold many waiting at once.
    void socketsThatDoNotJoinAreClosed()
    {
        // Declared before the relay and so destroyed after it: the join deadline is reached by
        // advancing this clock, without waiting in real time.
        ManualClockGuard clock;
        Relay r;
        std::vector<std::unique_ptr<QWebSocket>> waiting;
        // Fills the allowance exactly. All these sockets come from the loopback address, so they
        // count against the same limit.
        for (int i = 0; i < MeetingRelay::kMaxWaitingPerAddress; ++i)
            waiting.push_back(rawSocket(r.relay.url()));
        QWebSocket extra;
        // Being turned away is observed through the signal, because an unconnected state is also
        // what a socket has before it opens.
        QSignalSpy extraGone(&extra, &QWebSocket::disconnected);
        extra.open(r.relay.url());
        QTRY_COMPARE(extraGone.count(), 1);
        // Gives the event loop 50 ms of real time in which a wrongly closed socket would show,
        // before checking that the earlier ones kept their connection.
        QTest::qWait(50);
        for (const auto &socket : waiting)
            QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);

        // Joined sockets do not count as waiting.
        const auto seat = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        waiting.front()->sendTextMessage(joinMessage(seat));
        // The place among the waiting sockets is free only once the relay has processed the join,
        // so the next connection must not be opened before this.
        QTRY_COMPARE(r.relay.rosterIds(QStringLiteral("m-1")).size(), 1);
        auto next = rawSocket(r.relay.url());

        // Virtual time has not been advanced since the first socket opened, so one step of the
        // full deadline expires the latest socket together with the earlier ones.
        clock->advance(MeetingRelay::kJoinDeadlineMs);
        QTRY_COMPARE(next->state(), QAbstractSocket::UnconnectedState);
        // Starts at 1 because socket 0 has joined; the deadline no longer applies to it, as the
        // last check confirms.
        for (std::size_t i = 1; i < waiting.size(); ++i)
            QTRY_COMPARE(waiting[i]->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(waiting.front()->state(), QAbstractSocket::ConnectedState);
    }

    // What a hostile relay sends is bounded on the app's side too.
    void theAppReadsLittleFromAHostileRelay()
    {
        // A plain server plays the relay here, so it can send what the real one would refuse to
        // carry.
        QWebSocketServer server(u"hostile"_s, QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QWebSocket *peer = nullptr;
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            peer->setParent(&server);
            // Lets the oversized text leave as one frame, as in rawSocket.
            peer->setOutgoingFrameSize(1024 * 1024);
            // Any text from the app sets off the whole script; the first is its join. The order
            // matters: the admission comes first, then a signal over the limit, then a small one,
            // and last the data message that makes the app close the connection.
            connect(peer, &QWebSocket::textMessageReceived, peer, [&](const QString &) {
                peer->sendTextMessage(uR"({"type":"joined"})"_s);
                peer->sendTextMessage(signalMessage(u"other"_s, u"me"_s, MeetingRelay::kMaxSignalBytes));
                peer->sendTextMessage(signalMessage(u"other"_s, u"me"_s, 100));
                peer->sendTextMessage(QStringLiteral(R"({"type":"data","from":"other","payload":"%1"})")
                                          .arg(QString(RelayMeetingPlatform::kMaxIncomingMessageBytes, u'x')));
            });
        });
        // Written by hand and not issued by a book, because this server admits everyone without
        // looking at the token.
        MeetingSeat seat{u"m-1"_s, u"me"_s, u"user-a"_s, u"token"_s};
        QUrl url;
        url.setScheme(u"ws"_s);
        url.setHost(u"127.0.0.1"_s);
        url.setPort(server.serverPort());
        RelayMeetingPlatform platform(true);
        QSignalSpy signals_(&platform, &RelayMeetingPlatform::signalReceived);
        QSignalSpy messages(&platform, &MeetingPlatform::messageReceived);
        await(platform.configure(configurationFor(seat, url)));
        QVERIFY(await(platform.join()));
        // Just the 100-letter signal is reported; the large one before it is dropped without
        // ending the connection.
        QTRY_COMPARE(signals_.count(), 1);
        QTRY_VERIFY(peer && peer->state() == QAbstractSocket::UnconnectedState);
        // The code is read at the server's end, so it shows the reason the app gave for closing.
        QCOMPARE(peer->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QCOMPARE(messages.count(), 0);
    }

    // A scripted partner leaves with the last person, with nothing of it left.
    void theScriptedPartnerGoesWithTheLastPerson()
    {
        MeetingTokenBook book;
        book.setScriptedPartner(QStringLiteral("partner"));
        MeetingRelay relay(book);
        QVERIFY(relay.listen());
        relay.setScriptedPartners(true);
        // Two rounds in separate meetings, m-0 and m-1, with the same relay: the second shows that
        // a partner is still provided after the first has been cleared away.
        for (int call = 0; call < 2; ++call) {
            const auto seat = book.issue(QStringLiteral("m-%1").arg(call), QStringLiteral("user-a"));
            RelayMeetingPlatform a(true);
            await(a.configure(configurationFor(seat, relay.url())));
            QVERIFY(await(a.join()));
            // The person and the partner. No test code adds the partner; the relay does so when
            // someone joins.
            QTRY_COMPARE(a.attendees().size(), 2);
            await(a.stop());
            QTRY_VERIFY(relay.rosterIds(seat.meetingId).isEmpty());
            // The peers are children of the relay, so none may be found once the meeting is over.
            // This is polled separately because an empty roster does not mean the objects are
            // already deleted.
            QTRY_VERIFY(relay.findChildren<ScriptedMeetingPeer *>().isEmpty());
        }
    }

    // A roster's join times come from the relay: one no integer holds reads
    // as unknown instead of an undefined conversion.
    void rosterJoinTimesAreChecked_data()
    {
        // Holds a piece of raw JSON, not a number, so that rows can carry values no qint64 can
        // hold and even a quoted string.
        QTest::addColumn<QString>("joinedAt");
        QTest::addColumn<qint64>("entryTimeMs");
        QTest::newRow("milliseconds") << u"1760000000123"_s << qint64(1760000000123);
        // A qint64 ends near 9.2e18, so 1e300 is valid JSON but cannot be converted; the expected
        // reading is 0.
        QTest::newRow("past every integer") << u"1e300"_s << qint64(0);
        QTest::newRow("below every integer") << u"-1e300"_s << qint64(0);
        QTest::newRow("text") << u"\"soon\""_s << qint64(0);
    }
    void rosterJoinTimesAreChecked()
    {
        QFETCH(QString, joinedAt);
        QFETCH(qint64, entryTimeMs);
        QWebSocketServer server(u"hostile"_s, QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QWebSocket *peer = nullptr;
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            peer->setParent(&server);
            connect(peer, &QWebSocket::textMessageReceived, peer, [&](const QString &) {
                peer->sendTextMessage(uR"({"type":"joined"})"_s);
                // The adjacent literals form one string before arg() runs. The marker stands
                // without quotes, so 1e300 arrives as a number and the text row brings its own
                // quotes.
                peer->sendTextMessage(uR"({"type":"roster","attendees":[{"attendeeId":"other",)"
                                      uR"("externalUserId":"user-b","joinedAt":%1}]})"_s.arg(joinedAt));
            });
        });
        MeetingSeat seat{u"m-1"_s, u"me"_s, u"user-a"_s, u"token"_s};
        QUrl url;
        url.setScheme(u"ws"_s);
        url.setHost(u"127.0.0.1"_s);
        url.setPort(server.serverPort());
        RelayMeetingPlatform platform(true);
        await(platform.configure(configurationFor(seat, url)));
        QVERIFY(await(platform.join()));
        // The join is complete before the roster has necessarily been read, so the entry is waited
        // for before its time is looked at.
        QTRY_VERIFY(platform.attendee(u"other"_s).has_value());
        QCOMPARE(platform.attendee(u"other"_s)->entryTimeMs, entryTimeMs);
        await(platform.stop());
    }

    void wrongTokensAreRefused_data()
    {
        QTest::addColumn<QString>("meeting");
        QTest::addColumn<QString>("token");
        QTest::newRow("wrong token") << "m-1"
                                     << "0000";
        QTest::newRow("empty token") << "m-1"
                                     << "";
        // This row's token column is not used: the test keeps the seat's real token and changes
        // the meeting instead.
        QTest::newRow("token of another meeting") << "m-2"
                                                  << "";
    }

    void wrongTokensAreRefused()
    {
        QFETCH(QString, meeting);
        QFETCH(QString, token);
        Relay r;
        // Starts from a valid seat and spoils a single field, so a refusal can be traced to that
        // field.
        auto seat = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        if (meeting == QStringLiteral("m-2"))
            seat.meetingId = meeting; // the right token, offered for another meeting
        else
            seat.joinToken = token;
        RelayMeetingPlatform platform(true);
        await(platform.configure(configurationFor(seat, r.relay.url())));
        QVERIFY(!await(platform.join()));
        QVERIFY(!platform.isMeetingActive());
        // The refusal must leave no trace at the relay: nobody was added to the meeting the seat
        // was issued for.
        QVERIFY(r.relay.rosterIds(QStringLiteral("m-1")).isEmpty());
    }

    // The rows spell out the rule: wss is accepted even outside a developer build, while ws needs
    // both a developer build and a loopback host. A private network address does not count as
    // loopback, and other schemes or an empty address are refused even for developers.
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
        // The relay keeps ownership of the peer. It appears on the roster only after its own
        // join() below.
        auto *peer = r.relay.addScriptedPeer(QStringLiteral("m-1"), QStringLiteral("partner"));
        peer->join();
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. The partner comes second because it joined second.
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
        // The answer's payload is itself JSON with the text nested under data, so it is parsed
        // instead of compared as a string, which would depend on key order and other fields.
        QCOMPARE(
            QJsonDocument::fromJson(answer.payload.toUtf8())[QStringLiteral("data")][QStringLiteral("text")].toString(),
            QStringLiteral("You said: hello"));
        // The peer has seen the one message sent to it and not its own answer.
        QCOMPARE(peer->receivedPayloads.size(), 1);

        peer->leave();
        QTRY_COMPARE(ids(a->attendees()), QStringList{seat.attendeeId});
    }

    // The scripted partner plays along with the call's features.
    void theScriptedPeerAnswersTheFeatures_data()
    {
        // Whole messages go in, but the answers column lists only the data object expected in each
        // reply.
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("photo request") << QStringList{uR"({"type":"photoRequest","data":{}})"_s}
                                       << QStringList{uR"({"approved":true})"_s};
        // Three messages but two answers: index 2 is answered, the repeated 2 is not, and the
        // change to 3 is answered again.
        QTest::newRow("new question, the same again, another")
            << QStringList{uR"({"type":"icebreaker","data":{"isVisible":true,"questionIndex":2}})"_s,
                           uR"({"type":"icebreaker","data":{"isVisible":true,"questionIndex":2}})"_s,
                           uR"({"type":"icebreaker","data":{"isVisible":true,"questionIndex":3}})"_s}
            << QStringList{uR"({"text":"Ooh, good question. Let me think..."})"_s,
                           uR"({"text":"Ooh, good question. Let me think..."})"_s};
        // A card that is not visible asks nothing, so no answer is expected.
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
        // A chat line after them: the peer answers in order over the one
        // connection, so once its echo is here every earlier answer is too.
        QVERIFY(await(a->sendDataMessage(uR"({"type":"chat","data":{"text":"last"}})"_s)));
        // Reads the data object of the i-th message received. The index must exist, as at() does
        // not check it for the caller.
        const auto dataAt = [&](qsizetype i) {
            const auto payload = received.at(i).first().value<MeetingDataMessage>().payload;
            return QJsonDocument::fromJson(payload.toUtf8())[u"data"_s].toObject();
        };
        const QJsonObject echo{{u"text"_s, u"You said: last"_s}};
        // The empty check comes first because with no messages the index would be -1. Waiting for
        // the echo to be last also means that no fixed delay is needed to prove a missing answer.
        QTRY_VERIFY(!received.isEmpty() && dataAt(received.count() - 1) == echo);
        // The extra one is the echo: two answers make 3 messages, and a closed deck makes 1. An
        // unexpected answer shows up here as a higher count.
        QCOMPARE(received.count(), answers.size() + 1);
        for (int i = 0; i < answers.size(); ++i)
            QCOMPARE(dataAt(i), QJsonDocument::fromJson(answers.at(i).toUtf8()).object());
    }

    void aScriptedPartnerMeetsWhoeverJoinsAlone()
    {
        MeetingTokenBook book;
        book.setScriptedPartner(QStringLiteral("partner"));
        // Built without the Relay helper, because the partner's user id goes into the book and the
        // partners are switched on at the relay separately.
        MeetingRelay relay(book);
        QVERIFY(relay.listen());
        relay.setScriptedPartners(true);
        const auto seat = book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        RelayMeetingPlatform a(true);
        await(a.configure(configurationFor(seat, relay.url())));
        QVERIFY(await(a.join()));
        QTRY_COMPARE(a.attendees().size(), 2);
        // This is a copy from the moment the partner arrived, so the tile below is read from a
        // fresh list.
        const auto partner = a.attendees().at(1);
        QCOMPARE(partner.externalUserId, QStringLiteral("partner"));
        QTRY_VERIFY(a.attendees().at(1).tile.has_value());
        QVERIFY(!a.attendees().at(1).muted);
    }

    // A joined connection that carries nothing any more is noticed within
    // the silence limit; the relay's answers to the keepalive keep a quiet
    // but living one open.
    void aSilentRelayConnectionCountsAsLost_data()
    {
        QTest::addColumn<bool>("relayAnswers");
        QTest::newRow("the relay answers") << true;
        QTest::newRow("the relay went silent") << false;
    }

    void aSilentRelayConnectionCountsAsLost()
    {
        QFETCH(bool, relayAnswers);
        // The silence limit and the keepalives run on this clock, so it is set up before the relay
        // and the platform.
        ManualClockGuard clock;
        Relay r;
        // A relay that admits and then never says another word.
        QWebSocketServer silent(QStringLiteral("silent"), QWebSocketServer::NonSecureMode);
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QWebSocket *> held;
        connect(&silent, &QWebSocketServer::newConnection, &silent, [&] {
            auto *socket = silent.nextPendingConnection();
            socket->setParent(&silent);
            held << socket;
            // Only the join gets a reply. Keepalives are read and ignored while the socket stays
            // open, so nothing but the silence can reveal the loss.
            connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString &text) {
                if (text.contains(QStringLiteral("\"join\"")))
                    socket->sendTextMessage(QStringLiteral(R"({"type":"joined"})"));
            });
        });
        // Takes everything but the port from the real relay's address, so the two rows differ only
        // in who answers.
        QUrl silentUrl = r.relay.url();
        silentUrl.setPort(silent.serverPort());

        const auto seat = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        RelayMeetingPlatform platform(true);
        await(platform.configure(configurationFor(seat, relayAnswers ? r.relay.url() : silentUrl)));
        QVERIFY(await(platform.join()));
        QSignalSpy lost(&platform, &MeetingPlatform::connectionLost);
        // Relies on the platform keeping its socket as a child object, and must come after the
        // join, when that socket exists.
        auto *socket = platform.findChild<QWebSocket *>();
        QVERIFY(socket);
        QSignalSpy heard(socket, &QWebSocket::textMessageReceived);
        const qint64 joinedAt = clock->nowMs();
        // Runs for twice the silence limit in steps of one second. A single large jump would leave
        // no room for answers between keepalives, and even the living connection would look
        // silent.
        for (qint64 t = 0; t < 2 * RelayMeetingPlatform::kSilenceLimitMs; t += 1000) {
            clock->advance(1000);
            // Each keepalive's answer is in before time moves on: on a loaded
            // machine it may take any number of turns of the event loop.
            const qint64 pings = (clock->nowMs() - joinedAt) / RelayMeetingPlatform::kKeepaliveIntervalMs;
            // The division rounds down: two and a half keepalive intervals after the join, 2
            // answers are due. The silent row has nothing to wait for, so it just gives the event
            // loop a short turn.
            if (relayAnswers)
                QTRY_VERIFY(heard.count() >= pings);
            else
                QTest::qWait(5);
        }
        // The silent row runs on for about another full limit after the loss, so a count of 1 also
        // shows that the loss is reported once and not repeated.
        QCOMPARE(lost.count(), relayAnswers ? 0 : 1);
        QCOMPARE(platform.isMeetingActive(), relayAnswers);
        // The lost meeting keeps the list it knew: nobody left.
        QCOMPARE(ids(platform.attendees()), QStringList{seat.attendeeId});
    }

    // The others hear whether someone left or their connection broke.
    void aBrokenConnectionIsToldApartFromALeave_data()
    {
        QTest::addColumn<bool>("breaks");
        QTest::newRow("leaves") << false;
        QTest::newRow("connection breaks") << true;
    }

    void aBrokenConnectionIsToldApartFromALeave()
    {
        QFETCH(bool, breaks);
        Relay r;
        const auto seatA = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-a"));
        const auto seatB = r.book.issue(QStringLiteral("m-1"), QStringLiteral("user-b"));
        auto a = r.joined(seatA);
        auto b = r.joined(seatB);
        // The first client must have both on its list before one goes, or there would be no
        // departure for it to notice.
        QTRY_COMPARE(a->attendees().size(), 2);
        QSignalSpy dropped(a.get(), &MeetingPlatform::attendeeDropped);
        QSignalSpy lostB(b.get(), &MeetingPlatform::connectionLost);
        // Records how many drops had been reported when the list shrank to one. It stays -1 if
        // that never happens, so 0 or 1 below also proves that the change was seen.
        int droppedBeforeRoster = -1;
        connect(a.get(), &MeetingPlatform::attendeesChanged, a.get(), [&](const QList<MeetingAttendee> &list) {
            if (list.size() == 1)
                droppedBeforeRoster = int(dropped.count());
        });
        // abort() cuts the socket at once without the platform's own goodbye, while stop() leaves
        // the meeting in the regular way.
        if (breaks)
            b->findChild<QWebSocket *>()->abort();
        else
            await(b->stop());
        QTRY_COMPARE(ids(a->attendees()), QStringList{seatA.attendeeId});
        QCOMPARE(dropped.count(), breaks ? 1 : 0);
        // Checks the order as well as the count: for a broken line the value 1 means that
        // attendeeDropped came before the shorter roster, so a listener already knows the reason
        // when the list changes.
        QCOMPARE(droppedBeforeRoster, breaks ? 1 : 0);
        if (breaks)
            QCOMPARE(dropped.first().first().toString(), seatB.attendeeId);
        // The side whose line broke hears it as a lost connection.
        QCOMPARE(lostB.count(), breaks ? 1 : 0);
    }
};

// Supplies main() with an application object, whose event loop the sockets need. The moc include
// after it is required because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestMeetingRelay)
#include "tst_meeting_relay.moc"
