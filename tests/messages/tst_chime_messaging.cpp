#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "messages/sigv4_signer.h"

#include "foundation/auth_bridge.h"
#include "foundation/base_api_service.h"
#include "foundation/field_limits.h"

#include "log_watch.h"
#include "routes_direct_messages.h"
#include "routes_video_matchmaking.h"
#include "video_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// The stand-in, a signed-in demo person and their socket service.
struct SocketFixture
{
    // Comes first because the area, the clock and the backend used below live in it, and goes
    // last, after the socket that still uses them.
    VideoFixture f;
    // Refers to the running backend's own area, so a test sees what the server holds at that
    // moment.
    standin::DirectMessagesArea &area = *f.backend->area<standin::DirectMessagesArea>();
    ChimeMessagingService socket{*f.clock, DMService::instance()};
    // The spies listen from before the first connect, so their counts start at zero and miss
    // nothing.
    QSignalSpy errors{&socket, &ChimeMessagingService::errorOccurred};
    QSignalSpy received{&socket, &ChimeMessagingService::messageReceived};
    QSignalSpy updated{&socket, &ChimeMessagingService::messageUpdated};

    // Asks for a token at the moment of the call, so after a key rotation it gets one under the
    // new key.
    bool connectDemo() { return f.run(socket.connect(f.backend->demoToken())); }
    QString demo() { return f.backend->demo().userId; }
    standin::DirectMessagesArea::Channel &channelWithSecond()
    {
        const auto created = f.run(
            DMService::instance().getOrCreateDirectChannel(f.backend->second().userId, f.backend->demoToken()));
        return area.channels[created.data()->channelId];
    }
    // The text of each error so far in the order reported; an empty list means none.
    QStringList errorTexts() const
    {
        QStringList out;
        for (const auto &e : errors)
            out.append(e.at(0).toString());
        return out;
    }
};

// Whether no socket of the service is still opening: a refusal or a
// handshake is on its way in real time.
bool noSocketOpening(SocketFixture &s)
{
    // The service owns its sockets as QObject children, which is how they are found here without
    // access to its members. With no socket at all the answer is true, so a pending credentials
    // request has to be watched separately, through answersLanded.
    const auto sockets = s.socket.findChildren<QWebSocket *>();
    return std::none_of(sockets.begin(), sockets.end(), [](const QWebSocket *socket) {
        return socket->state() == QAbstractSocket::HostLookupState
               || socket->state() == QAbstractSocket::ConnectingState;
    });
}

// Moves virtual time on in quarter seconds until `ms` passed or `done`
// holds. Before each step it waits in real time for what is on its way (the
// credentials' answer, the socket's opening or refusal), so only the waits
// between attempts pass in virtual time, however slow the machine; it ends
// with nothing on its way. False when something did not arrive in time.
bool runFor(SocketFixture &s, qint64 ms, const std::function<bool()> &done = {})
{
    const auto landed = [&] {
        // Both conditions have to hold at once: a credentials answer that lands may straight away
        // lead to a socket that is opening.
        if (!QTest::qWaitFor([&] { return answersLanded() && noSocketOpening(s); }, kRealTimeLimitMs))
            return false;
        // What the answer queued (the next request, the socket's open) runs.
        ManualClock::settle();
        // Waits a second time, because the settling may itself have sent a request or begun to
        // open a socket.
        return QTest::qWaitFor([&] { return answersLanded() && noSocketOpening(s); }, kRealTimeLimitMs);
    };
    // Five minutes make 1200 steps. A step of 250 ms also sets how late a wait can be seen to end,
    // which tests of the waits have to allow for.
    for (qint64 passed = 0; passed < ms; passed += 250) {
        if (!landed())
            return false;
        // Checked before a step and not after the last one, so a true result says that nothing is
        // on its way, not that `done` held; callers check their condition themselves.
        if (done && done())
            return true;
        s.f.clock->advance(250);
    }
    return landed();
}

// Builds a frame in the service's envelope. The payload is normally JSON written as a string
// inside the JSON, and with `payloadAsText` false a nested object. The channel is named in the
// header alone, so a message without a channel in its payload belongs to h1.
QByteArray chimeEvent(const QString &type, const QJsonObject &payload, bool payloadAsText = true)
{
    return QJsonDocument(
               QJsonObject{{u"Headers"_s, QJsonObject{{u"x-amz-chime-event-type"_s, type},
                                                      {u"x-amz-chime-channel-arn"_s, u"arn:x/channel/h1"_s}}},
                           {u"Payload"_s, payloadAsText ? QJsonValue(QString::fromUtf8(QJsonDocument(payload).toJson()))
                                                        : QJsonValue(payload)}})
        .toJson(QJsonDocument::Compact);
}
} // namespace

class TestChimeMessaging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensThePresignedAddressAndAnswersPings()
    {
        SocketFixture s;
        // A true result means the whole way has been walked: credentials fetched, address signed,
        // socket opened.
        QVERIFY(s.connectDemo());
        QVERIFY(s.socket.isConnected());
        QCOMPARE(s.area.socket().openSocketsOf(s.demo()), 1);
        QVERIFY(s.area.socket().refusals.isEmpty());
        // A pong is no news: the stand-in's log stays quiet about it.
        LogWatch pongLines(u"PONG"_s);
        s.area.socket().pingAll();
        QVERIFY(s.f.settleUntil([&] { return !s.area.socket().received.isEmpty(); }));
        QCOMPARE(s.area.socket().received.first(), (QJsonObject{{u"type"_s, u"PONG"_s}}));
        QCOMPARE(pongLines.count(), 0);
        // Connecting again keeps the one socket.
        QVERIFY(s.connectDemo());
        QCOMPARE(s.area.socket().openSocketsOf(s.demo()), 1);

        s.socket.sendTypingIndicator(u"c1"_s);
        // Two frames in all: the pong from above and this one, so the second connect sent nothing.
        QVERIFY(s.f.settleUntil([&] { return s.area.socket().received.size() == 2; }));
        // The typing frame names the person by the ARN that came with the credentials, not by the
        // bare user id.
        QCOMPARE(s.area.socket().received.last().value(u"user_arn"_s).toString(),
                 standin::DirectMessagesArea::userArn(s.demo()));
    }

    // One person keeps only a few sockets open: a new one past the bound
    // closes their oldest, and others' sockets stay.
    void onePersonKeepsAFewSocketsOpen()
    {
        SocketFixture s;
        ChimeMessagingService second{*s.f.clock, DMService::instance()};
        QVERIFY(s.f.run(second.connect(s.f.backend->secondToken())));
        std::vector<std::unique_ptr<ChimeMessagingService>> more;
        // Runs one past the bound, and s.socket itself is not connected here, so the demo person
        // opens exactly one socket too many.
        for (int i = 0; i <= standin::MessagingSocketServer::kSocketsPerPerson; ++i) {
            more.push_back(std::make_unique<ChimeMessagingService>(*s.f.clock, DMService::instance()));
            QVERIFY(s.f.run(more.back()->connect(s.f.backend->demoToken())));
        }
        // The oldest is the one that has to go; the newest is checked below, as closing that one
        // would give the same count.
        QVERIFY(s.f.settleUntil([&] { return !more.front()->isConnected(); }));
        QCOMPARE(s.area.socket().openSocketsOf(s.demo()), standin::MessagingSocketServer::kSocketsPerPerson);
        QVERIFY(more.back()->isConnected());
        QCOMPARE(s.area.socket().openSocketsOf(s.f.backend->second().userId), 1);
    }

    // Signing out while the credentials request waits for its next try
    // ends it: the signed-out person's token is never sent again.
    void signingOutEndsTheCredentialRetries()
    {
        SocketFixture s;
        s.f.backend->setDown(true);
        LogWatch failed(u"🌐 API Error: "_s);
        TaskProbe<bool> connecting(s.socket.connect(s.f.backend->demoToken()));
        // Waits for the first failure to be logged, so that the sign-out below falls into the
        // pause before the second try.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kRealTimeLimitMs);
        AuthBridge::clear();
        s.socket.disconnect();
        // The backend is up again before the clock moves, so a retry with the old token would get
        // through and be counted.
        s.f.backend->setDown(false);
        // Goes just past the pause after the first failure, the moment at which the next try would
        // be due.
        s.f.clock->advance(BaseApiService::kRetryPolicy.delayAfter(1) + 100);
        QVERIFY(connecting.wait());
        // The waiting connect has to finish, with false, and not hang on a retry that no longer
        // comes.
        QCOMPARE(connecting.result(), false);
        QCOMPARE(s.f.backend.http().requestsTo(u"/dm/websocket-credentials"_s).size(), 0);
    }

    void theOpenedAddressIsTheSignedOneByteForByte()
    {
        ManualClockGuard clock;
        // Token and ARN carry a slash, plus, equals sign and space: characters that may be encoded
        // in more than one way in a query.
        const SigV4Signer signer(u"AKID"_s, u"s/e+c=r"_s, u"tok/+="_s, *clock);
        const auto signedUrl = signer.signWebSocketUrl(u"http://127.0.0.1:4567"_s, u"arn:a:b/user/u 1"_s);
        const auto opened = ChimeMessagingService::openableUrl(signedUrl, u"http://127.0.0.1:4567"_s, true);
        QVERIFY(opened);
        // The signature covers the encoded query, so a QUrl that encoded even one character
        // differently would be refused. Hence the comparison of bytes and not of decoded values.
        QCOMPARE(opened->query(QUrl::FullyEncoded).toUtf8(), signedUrl.mid(signedUrl.indexOf('?') + 1));
        // The test endpoint's port has to survive the change of scheme to a socket address.
        QCOMPARE(opened->port(), 4567);
        // A release build opens wss only; ws only to loopback in a developer build.
        QVERIFY(!ChimeMessagingService::openableUrl(signedUrl, u"http://127.0.0.1:4567"_s, false));
        QVERIFY(!ChimeMessagingService::openableUrl("ws://example.com/connect?a=b", u"http://example.com"_s, true));
        // wss needs no developer build, and the endpoint may come as a bare host name without a
        // scheme.
        QVERIFY(ChimeMessagingService::openableUrl("wss://example.com/connect?a=b", u"example.com"_s, false));
    }

    void verifierAcceptsTheClientsAddressOnly()
    {
        VideoFixture f;
        auto &server = f.backend->area<standin::DirectMessagesArea>()->socket();
        // Makes the key, secret, token and person known to the server; it can verify only
        // addresses signed with what it issued.
        server.issue({u"AKID"_s, u"secret/+="_s, u"token/+="_s, u"u1"_s, u"arn:x/user/u1"_s});
        const SigV4Signer signer(u"AKID"_s, u"secret/+="_s, u"token/+="_s, *f.clock);
        const auto url = signer.signWebSocketUrl(u"http://127.0.0.1:9"_s, u"arn:x/user/u1"_s);
        const auto now = f.clock->nowMs();
        QCOMPARE(server.verify(QUrl::fromEncoded(url), now).userId, std::optional<QString>(u"u1"_s));

        auto changed = url;
        // "sessionId=session-" is 18 characters long, so this is the first character of the
        // session's own part.
        const auto at = changed.indexOf("sessionId=session-") + 18;
        // Picks a digit that surely differs from the one there. The address stays well formed, so
        // only the signature can give the change away.
        changed[at] = changed[at] == '1' ? '2' : '1';
        QCOMPARE(server.verify(QUrl::fromEncoded(changed), now).refusal, u"signature mismatch"_s);
        // The untouched address, 301 seconds after signing: correct, but too old.
        QCOMPARE(server.verify(QUrl::fromEncoded(url), now + 301'000).refusal, u"expired"_s);
        // The same key and secret, with another session token. The address is properly signed in
        // itself, so the refusal has to come from comparing the token.
        const SigV4Signer foreign(u"AKID"_s, u"secret/+="_s, u"other"_s, *f.clock);
        QCOMPARE(
            server.verify(QUrl::fromEncoded(foreign.signWebSocketUrl(u"http://127.0.0.1:9"_s, u"arn:x/user/u1"_s)), now)
                .refusal,
            u"foreign session token"_s);
    }

    void eventsBecomeMessagesAndOwnCreatesAreDropped()
    {
        SocketFixture s;
        QVERIFY(s.connectDemo());
        // The channel has to exist on the server before the partner can write in it.
        auto &channel = s.channelWithSecond();
        // The partner writes: the demo's socket hears it, sender from the ARN.
        const auto sent = s.f.run(
            DMService::instance().sendMessage(channel.channelId, u"hello"_s, s.f.backend->secondToken()));
        QVERIFY(sent.isSuccess());
        QVERIFY(s.f.settleUntil([&] { return s.received.size() == 1; }));
        const auto message = s.received.first().at(0).value<DMMessage>();
        QCOMPARE(message.channelId, channel.channelId);
        QCOMPARE(message.senderId, s.f.backend->second().userId);
        QCOMPARE(message.content, u"hello"_s);
        // The socket's copy and the answer to the sender carry the same id, which lets a client
        // match the two.
        QCOMPARE(message.messageId, sent.data()->messageId);

        // The demo's own post comes back through its answer only; its edit is published.
        const auto own = s.f.run(
            DMService::instance().sendMessage(channel.channelId, u"mine"_s, s.f.backend->demoToken()));
        const auto edited = s.f.run(DMService::instance().editMessage(channel.channelId, u"mine!"_s, std::nullopt,
                                                                      own.data()->messageId, s.f.backend->demoToken()));
        QVERIFY(edited.isSuccess());
        // The edit follows the post, so once it has arrived, an event for the post would have
        // arrived as well. That gives the unchanged count of received messages below its meaning.
        QVERIFY(s.f.settleUntil([&] { return s.updated.size() == 1; }));
        QCOMPARE(s.received.size(), 1);
        const auto update = s.updated.first().at(0).value<DMMessage>();
        QCOMPARE(update.content, u"mine!"_s);
        // The edit time has to match as text, too: the answer and the event describe one edit.
        QCOMPARE(update.editedAtIso(), edited.data()->editedAtIso());
    }

    // Frames are bounded both ways: the app drops a socket that sends it
    // more than any event weighs, and the stand-in keeps only the latest of
    // what a client sends.
    void framesAreBoundedBothWays()
    {
        SocketFixture s;
        QVERIFY(s.connectDemo());
        // The client may know of the open socket before the server has counted it; frames are sent
        // once both agree.
        QVERIFY(s.f.settleUntil([&] { return s.area.socket().openSocketsOf(s.demo()) == 1; }));
        for (int i = 0; i < standin::MessagingSocketServer::kKeptFrames + 50; ++i)
            s.socket.sendTypingIndicator(u"c-%1"_s.arg(i));
        QVERIFY(s.f.settleUntil([&] {
            return !s.area.socket().received.isEmpty()
                   && s.area.socket().received.last().value(u"channel_id"_s) == u"c-149"_s;
        }));
        // The count is read after the last frame is in, so it shows that the oldest fifty were let
        // go.
        QCOMPARE(s.area.socket().received.size(), standin::MessagingSocketServer::kKeptFrames);

        // The content alone is as large as the limit, so with the envelope around it the frame is
        // over.
        const QString huge(FieldLimits::kSocketMessageBytes, u'x');
        s.area.socket().pushTo(
            s.demo(), chimeEvent(u"CREATE_CHANNEL_MESSAGE"_s, {{u"MessageId"_s, u"m-1"_s}, {u"Content"_s, huge}}));
        // Seen from the server: the client ends the connection and does not just skip the frame.
        // Nothing of the message may reach the app.
        QVERIFY(s.f.settleUntil([&] { return s.area.socket().openSocketsOf(s.demo()) == 0; }));
        QVERIFY(s.received.isEmpty());
    }

    void framesAreReadOneByOne_data()
    {
        QTest::addColumn<QByteArray>("frame");
        // How many messages the frame itself should give, without the good frame that the test
        // sends after it.
        QTest::addColumn<int>("published");
        const QJsonObject payload{{u"MessageId"_s, u"m1"_s},
                                  {u"Content"_s, u"hi"_s},
                                  {u"Sender"_s, QJsonObject{{u"Arn"_s, u"arn:x/user/p1"_s}}}};
        QTest::newRow("payload as text, channel from header") << chimeEvent(u"CREATE_CHANNEL_MESSAGE"_s, payload) << 1;
        // Also spells the event type in the other way, CreateChannelMessage, which has to mean the
        // same as the capitals.
        QTest::newRow("payload as object") << chimeEvent(u"CreateChannelMessage"_s, payload, false) << 1;
        QTest::newRow("not JSON") << "PING"_ba << 0;
        QTest::newRow("a list") << "[1]"_ba << 0;
        QTest::newRow("headers not an object") << R"({"Headers":[],"Payload":"{}"})"_ba << 0;
        // A field of the wrong type drops the whole message; it does not become one with empty
        // content.
        QTest::newRow("content a number")
            << chimeEvent(u"CREATE_CHANNEL_MESSAGE"_s, QJsonObject{{u"Content"_s, 5}}) << 0;
        QTest::newRow("delete") << chimeEvent(u"DELETE_CHANNEL_MESSAGE"_s, payload) << 0;
        QTest::newRow("typing") << R"({"type":"TYPING"})"_ba << 0;
    }
    void framesAreReadOneByOne()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, published);
        SocketFixture s;
        QVERIFY(s.connectDemo());
        s.area.socket().pushTo(s.demo(), frame);
        // A known-good frame after it still arrives: the socket stayed open.
        s.area.socket().pushTo(s.demo(), chimeEvent(u"CREATE_CHANNEL_MESSAGE"_s,
                                                    QJsonObject{{u"MessageId"_s, u"last"_s}, {u"Content"_s, u"x"_s}}));
        // Frames on one socket arrive in order, so when the good one is in, the frame under test
        // has been dealt with.
        QVERIFY(s.f.settleUntil([&] { return s.received.size() == published + 1; }));
        // Gives a surplus message time to show up, which the wait above would have missed by
        // ending early.
        pumpIdle();
        QCOMPARE(s.received.size(), published + 1);
        if (published) {
            const auto message = s.received.first().at(0).value<DMMessage>();
            // h1 is taken from the end of the channel ARN in the header and p1 from the end of the
            // sender's ARN.
            QCOMPARE(message.channelId, u"h1"_s);
            QCOMPARE(message.senderId, u"p1"_s);
            QCOMPARE(message.status, DMMessageStatus::sent);
        }
        QVERIFY(s.socket.isConnected());
    }

    // Two kinds of missing edit time: a text that is no date leaves the message without one, while
    // an update with no such field still gets one. Both updates are published.
    void updateTimes()
    {
        SocketFixture s;
        QVERIFY(s.connectDemo());
        s.area.socket().pushTo(
            s.demo(), chimeEvent(u"UPDATE_CHANNEL_MESSAGE"_s, QJsonObject{{u"LastEditedTimestamp"_s, u"no date"_s}}));
        s.area.socket().pushTo(s.demo(), chimeEvent(u"UPDATE_CHANNEL_MESSAGE"_s, QJsonObject{}));
        QVERIFY(s.f.settleUntil([&] { return s.updated.size() == 2; }));
        QVERIFY(!s.updated.at(0).at(0).value<DMMessage>().editedAt);
        QVERIFY(s.updated.at(1).at(0).value<DMMessage>().editedAt);
    }

    // A peer's flood of frames the app does not act on is not a flood of
    // log lines: one line per kind of frame.
    void ignoredFramesAreLoggedOncePerKind()
    {
        SocketFixture s;
        QVERIFY(s.connectDemo());
        // Static, because the message handler is a plain function pointer and its lambda can
        // capture nothing; cleared, as the list would outlive a run.
        static QStringList lines;
        lines.clear();
        const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (text.contains(u"Ignored a frame"_s))
                lines.append(text);
        });
        // Two hundred frames of one kind and then one of another. As they arrive in order, the
        // second line shows that the whole flood has been read.
        for (int i = 0; i < 200; ++i)
            s.area.socket().pushTo(s.demo(), QByteArray(R"({"type":"TYPING","channel_id":"c"})"));
        s.area.socket().pushTo(s.demo(), QByteArray(R"({"type":"SOMETHING_ELSE"})"));
        QVERIFY(s.f.settleUntil([&] { return lines.size() >= 2; }));
        // Lets late lines in before the normal handler comes back, so the count is final.
        pumpIdle();
        qInstallMessageHandler(previous);
        QCOMPARE(lines.size(), 2);
        QVERIFY(s.socket.isConnected());
    }

    // A time later than now (a forged year 9999) reads as now; the text of
    // an edited time is kept as it came, for the next edit to send back.
    void futureTimesAreNow()
    {
        SocketFixture s;
        QVERIFY(s.connectDemo());
        // Valid as a date, so it is its distance from now, not its form, that has to be caught.
        const auto far = u"9999-12-31T23:59:59.000Z"_s;
        s.area.socket().pushTo(s.demo(),
                               chimeEvent(u"CREATE_CHANNEL_MESSAGE"_s, QJsonObject{{u"CreatedTimestamp"_s, far}}));
        s.area.socket().pushTo(s.demo(),
                               chimeEvent(u"UPDATE_CHANNEL_MESSAGE"_s,
                                          QJsonObject{{u"CreatedTimestamp"_s, far}, {u"LastEditedTimestamp"_s, far}}));
        QVERIFY(s.f.settleUntil([&] { return s.received.size() == 1 && s.updated.size() == 1; }));
        // Exact equality works because the service reads the same manual clock, which does not run
        // on by itself.
        const auto now = s.f.clock->now();
        QCOMPARE(s.received.first().at(0).value<DMMessage>().createdAt, now);
        const auto edit = s.updated.first().at(0).value<DMMessage>();
        QCOMPARE(edit.createdAt, now);
        QCOMPARE(edit.editedAt, std::optional(now));
        // The time and its text part ways here: the row shows now, while the text still holds the
        // year 9999 as sent.
        QCOMPARE(edit.editedAtText, std::optional(far));
    }

    void dropsReconnect()
    {
        SocketFixture s;
        QVERIFY(s.connectDemo());
        s.area.socket().dropAll();
        QVERIFY(s.f.settleUntil([&] { return !s.socket.isConnected(); }));
        // The drop by itself plans the next attempt; nobody has to call connect again.
        QVERIFY(s.socket.reconnectPending());
        // About a second later it is back, and the count starts again.
        QVERIFY(pumpUntil(*s.f.clock, [&] { return s.socket.isConnected(); }));
        QCOMPARE(s.socket.reconnectAttempts(), 0);
    }

    void reconnectWaitsDoubleToACapWithJitter_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<double>("draw");
        QTest::addColumn<qint64>("expected");
        // The step doubles from 1000 ms to at most 30000, and the wait is half the step plus the
        // draw's share of the other half. A first attempt with draw 0 gives 500.
        QTest::newRow("first, low draw") << 0 << 0.0 << qint64(500);
        QTest::newRow("first, high draw") << 0 << 0.999 << qint64(999);
        // Attempt 2 has a step of 4000: 2000 fixed and half of the other 2000 gives 3000.
        QTest::newRow("third") << 2 << 0.5 << qint64(3000);
        // Doubling five times would give 32000, so the cap of 30000 holds, and the full draw waits
        // all of it.
        QTest::newRow("sixth reaches the cap") << 5 << 1.0 << qint64(30'000);
        // So many doublings fit no integer; the step has to stay at the cap, and the lowest draw
        // gives half of it.
        QTest::newRow("far past the cap") << 1000 << 0.0 << qint64(15'000);
        // The draw is held to 1 at most, so a step of 2000 gives 2000 and not several times that.
        QTest::newRow("a draw out of range") << 1 << 7.0 << qint64(2000);
    }
    void reconnectWaitsDoubleToACapWithJitter()
    {
        QFETCH(int, attempt);
        QFETCH(double, draw);
        QFETCH(qint64, expected);
        QCOMPARE(ChimeMessagingService::reconnectDelayMs(attempt, draw), expected);
    }

    // A socket that never opens is tried for as long as someone is signed
    // in, each wait within its jittered step, and never given up on.
    void aSocketThatNeverOpensIsTriedOn()
    {
        SocketFixture s;
        // A fixed seed makes the waits the same from run to run.
        s.socket.seedJitter(7);
        // The credentials are complete and get as far as signing, but nothing is expected to
        // listen on their port, so the failure comes at the opening of the socket.
        auto credentials = QJsonObject{{u"endpoint"_s, u"http://127.0.0.1:1"_s},
                                       {u"user_arn"_s, u"arn:x/user/u"_s},
                                       {u"access_key_id"_s, u"k"_s},
                                       {u"secret_access_key"_s, u"s"_s},
                                       {u"session_token"_s, u"t"_s}};
        s.f.backend.http().script("GET", u"/dm/websocket-credentials"_s, standin::Response::json(credentials), 100);
        QList<qint64> asked;
        // Notes the virtual time of each credentials request. Each attempt fetches credentials
        // anew, so the gaps between the requests are the waits between the attempts.
        QObject::connect(&s.f.backend.http(), &standin::HttpServer::requestReceived, &s.socket,
                         [&](const QString &, const QString &path) {
                             if (path == u"/dm/websocket-credentials"_s)
                                 asked.append(s.f.clock->nowMs());
                         });
        QSignalSpy outages(&s.socket, &ChimeMessagingService::outageChanged);
        // The first attempt ends (refused) with the clock standing still.
        TaskProbe<bool> first(s.socket.connect(s.f.backend->demoToken()));
        QVERIFY(first.wait());
        // The caller learns of the first failure at once; the further attempts go on behind it.
        QVERIFY(!first.result());
        QVERIFY(runFor(s, 5 * 60'000));
        // At their longest the waits are 1, 2, 4, 8 and 16 seconds and then 30 each. Thirteen of
        // them fit into five minutes, with the first request 14 in all, so 12 leaves some room.
        QVERIFY2(asked.size() >= 12, qPrintable(QString::number(asked.size())));
        for (int i = 1; i < asked.size(); ++i) {
            // The step before request i: 1000 for i = 1, 4000 for i = 3, and 30000 from i = 6 on.
            // Stopping the shift at 20 keeps it in range however long the list gets.
            const auto step = std::min<qint64>(1000LL << std::min(i - 1, 20), 30'000);
            const auto waited = asked.at(i) - asked.at(i - 1);
            // From half the step up to the full one, with a second to spare for the quarter-second
            // stride of runFor. For i = 3 that is 2000 to 5000 ms.
            QVERIFY2(waited >= step / 2 && waited <= step + 1000, qPrintable(u"%1: %2"_s.arg(i).arg(waited)));
        }
        QVERIFY(!s.errorTexts().join(u' ').contains(u"Max reconnect"_s));
        QVERIFY(s.socket.reconnectPending());
        QCOMPARE(s.socket.outage(), ChimeMessagingService::Outage::service);
        // The outage is announced when it begins, not again with each failed attempt.
        QCOMPARE(outages.size(), 1);
        // Nothing the socket reports names a credential.
        QVERIFY(!s.errorTexts().join(u' ').contains(u"X-Amz"_s));
        // Signing out ends it.
        s.socket.disconnect();
        // Being signed out is not an outage: the state clears although the socket never opened.
        QCOMPARE(s.socket.outage(), ChimeMessagingService::Outage::none);
        const auto before = asked.size();
        // Two minutes are several times the longest wait, so a planned attempt left behind would
        // have shown itself.
        QVERIFY(runFor(s, 2 * 60'000));
        QCOMPARE(asked.size(), before);
    }

    // The whole backend down for a while (the credentials cannot be fetched
    // either): the socket comes back by itself once it is up, and says so.
    void anOutageEndsWithTheSocketBackByItself()
    {
        SocketFixture s;
        // Listens from before the first connect, and is still at zero below: an ordinary first
        // opening does not count as coming back.
        QSignalSpy back(&s.socket, &ChimeMessagingService::reconnected);
        QVERIFY(s.connectDemo());
        s.f.backend->setDown(true);
        QVERIFY(s.f.settleUntil([&] { return !s.socket.isConnected(); }));
        // Long enough for the waits to grow to the cap, so the return is tested at its slowest.
        QVERIFY(runFor(s, 90'000));
        QVERIFY(!s.socket.isConnected());
        QCOMPARE(s.socket.outage(), ChimeMessagingService::Outage::service);
        QCOMPARE(back.size(), 0);
        s.f.backend->setDown(false);
        // 45 seconds are more than the longest single wait of 30, so at least one attempt falls
        // due after the backend is up.
        QVERIFY(runFor(s, 45'000, [&] { return s.socket.isConnected(); }));
        QVERIFY(s.socket.isConnected());
        QCOMPARE(s.socket.outage(), ChimeMessagingService::Outage::none);
        QCOMPARE(back.size(), 1);
        // The many failed attempts must not leave a second socket beside the new one.
        QCOMPARE(s.area.socket().openSocketsOf(s.demo()), 1);
    }

    void incompleteCredentialsEndTheChain()
    {
        SocketFixture s;
        // Everything but the session token, without which no address can be signed for the server.
        s.f.backend.http().script("GET", u"/dm/websocket-credentials"_s,
                                  standin::Response::json(QJsonObject{{u"endpoint"_s, u"x"_s},
                                                                      {u"user_arn"_s, u"a"_s},
                                                                      {u"access_key_id"_s, u"k"_s},
                                                                      {u"secret_access_key"_s, u"s"_s}}));
        QVERIFY(!s.connectDemo());
        QCOMPARE(s.errorTexts(), QStringList{u"WebSocket credentials missing or expired"_s});
        // A wait is no use against an answer that is incomplete, so unlike a refused socket this
        // plans no further attempt.
        QVERIFY(!s.socket.reconnectPending());
        // An expired bearer token gets no credentials and schedules nothing.
        QVERIFY(!s.f.run(s.socket.connect(s.f.backend->demoToken(-10))));
        QCOMPARE(s.errorTexts().last(), u"Token expired"_s);
        QVERIFY(!s.socket.reconnectPending());
    }

    // The backend no longer takes the token (the session ended there): the
    // socket stops asking with it, also when a screen asks it to connect,
    // and the next sign-in's token opens it again.
    void aRefusedTokenEndsTheChainUntilTheNextSignIn()
    {
        SocketFixture s;
        QVERIFY(s.connectDemo());
        // Taken before the rotation, so it belongs to the old key.
        const auto refused = s.f.backend->demoToken();
        // From here the backend refuses the tokens handed out so far, while new ones are good.
        s.f.backend->tokens().rotateKey();
        s.area.socket().dropAll();
        QVERIFY(s.f.settleUntil([&] { return !s.socket.isConnected(); }));
        runFor(s, 5 * 60'000);
        // One request from the first connect and one that was refused after the drop; in five
        // minutes no third.
        QCOMPARE(s.f.requestsTo(u"/dm/websocket-credentials"_s), 2);
        QVERIFY(!s.socket.reconnectPending());
        // Asking again with the refused token fails without a request, as the unchanged count
        // below shows.
        QVERIFY(!s.f.run(s.socket.connect(refused)));
        runFor(s, 60'000);
        QCOMPARE(s.f.requestsTo(u"/dm/websocket-credentials"_s), 2);

        // A token made under the new key is a different one, so it lifts the stop.
        QVERIFY(s.f.run(s.socket.connect(s.f.backend->demoToken())));
        QCOMPARE(s.area.socket().openSocketsOf(s.demo()), 1);
    }

    void signOutForgetsThePerson()
    {
        SocketFixture s;
        QVERIFY(s.connectDemo());
        s.socket.disconnect();
        QVERIFY(!s.socket.isConnected());
        // The server has to see the socket go as well, not only the client's own state change.
        QVERIFY(s.f.settleUntil([&] { return s.area.socket().openSockets() == 0; }));
        pumpIdle();
        QVERIFY(!s.socket.reconnectPending());
        // Without a token nothing reconnects, and typing sends nothing.
        s.socket.sendTypingIndicator(u"c"_s);
        // A minute is longer than any wait between attempts, so a reconnect still planned would
        // have run.
        s.f.clock->advance(60'000);
        pumpIdle();
        QCOMPARE(s.area.socket().openSockets(), 0);
        QVERIFY(s.area.socket().received.isEmpty());
    }

    void overlappingConnectsEndWithOneSocket()
    {
        SocketFixture s;
        // Both connects begin before either has its credentials; the second starts while the first
        // is under way.
        TaskProbe<bool> first(s.socket.connect(s.f.backend->demoToken()));
        TaskProbe<bool> second(s.socket.connect(s.f.backend->demoToken()));
        QVERIFY(pumpUntil(*s.f.clock, [&] { return first.done() && second.done(); }));
        QVERIFY(first.result());
        QVERIFY(second.result());
        pumpIdle();
        QCOMPARE(s.area.socket().openSocketsOf(s.demo()), 1);
        // One request for the two: the second call shares the first one's attempt and result
        // instead of starting its own.
        QCOMPARE(s.f.requestsTo(u"/dm/websocket-credentials"_s), 1);
    }

    void samAnswersOverTheSocket()
    {
        SocketFixture s;
        s.area.seedConversations();
        QVERIFY(s.connectDemo());
        QString samChannel;
        // as_const keeps the loop from detaching the container, which would copy it just for
        // reading.
        for (const auto &c : std::as_const(s.area.channels)) {
            if (c.participants.contains(standin::VideoMatchmakingArea::kScriptedPartnerId))
                samChannel = c.channelId;
        }
        // Without the conversation the message would go to no channel, so the test stops here with
        // a clear reason.
        QVERIFY(!samChannel.isEmpty());
        QVERIFY(s.f.run(DMService::instance().sendMessage(samChannel, u"__CLIP_REQUEST__{\"clip_id\":\"c7\"}"_s,
                                                          s.f.backend->demoToken()))
                    .isSuccess());
        // The answer is the only message to arrive, since one's own request does not come back
        // over the socket. The clock is moved while waiting, for answers that come after a pause.
        QVERIFY(pumpUntil(*s.f.clock, [&] { return s.received.size() == 1; }));
        // The clip's id c7 has to return in the answer: that is what ties an approval to its
        // request.
        QCOMPARE(s.received.first().at(0).value<DMMessage>().content, u"__CLIP_APPROVED__c7"_s);
    }
};

QTEST_GUILESS_MAIN(TestChimeMessaging)
#include "tst_chime_messaging.moc"
