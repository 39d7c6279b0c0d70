// The stand-in's routes against a hostile caller over real sockets: nobody
// writes into another person's history, sees clips not agreed to, joins a
// meeting with spent credentials, or reaches someone who blocked them.
#include "routes_chat.h"
#include "routes_clips.h"
#include "routes_direct_messages.h"
#include "routes_users.h"
#include "routes_video_rooms.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

// Both fields keep values no test expects when an exchange fails: a reply without an HTTP status
// leaves 0, and a reply that is not a JSON object leaves an empty body.
struct Answer
{
    int status = 0;
    QJsonObject body;
};

// One in-process backend with a client of its own, built anew by each test. The order of the
// members matters: they are built from top to bottom and destroyed in reverse, so the services
// outlive the backend and the network manager goes before the backend it talks to.
struct Fixture
{
    test::TestServices services;
    test::TestBackend backend;
    QNetworkAccessManager network;
    // These two ids are read from the backend while the fixture is being built, so they must stay
    // declared after it.
    QString demo = backend->demo().userId;
    QString second = backend->second().userId;

    // The path goes onto the backend's origin as it stands, query included, so callers do their
    // own percent-encoding. An empty token leaves out the Authorization header altogether, which
    // is how the tests call as someone signed out.
    Answer call(const QByteArray &method, const QString &path, const QJsonObject &body, const QString &token)
    {
        QNetworkRequest request(QUrl(backend.http().origin() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // A custom request lets one function serve GET, POST and DELETE alike. The body is sent
        // with each of them, so an empty object travels as "{}" even on a GET.
        auto *reply = network.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QSignalSpy done(reply, &QNetworkReply::finished);
        // The macro leaves its enclosing function with a plain return when it fails, which a
        // function returning an Answer cannot have, hence the lambda. On a timeout the failure is
        // recorded and only the lambda is left: the lines below still run on the unfinished reply.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), TOVANA_TEST_WAIT_MS); }();
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      QJsonDocument::fromJson(reply->readAll()).object()};
        // The body has been read out by now; the reply itself is deleted later, once the event
        // loop gets to it.
        reply->deleteLater();
        return answer;
    }
    Answer post(const QString &path, const QJsonObject &body, const QString &token)
    {
        return call("POST", path, body, token);
    }
};

// Whether the relay lets these credentials in, asked as a client would.
bool relayAdmits(const QUrl &relay, const QJsonObject &credentials)
{
    // The socket lives for this call only, so each check is a fresh connection that shares nothing
    // with an earlier one.
    QWebSocket socket;
    QString answer;
    // Only the first text message is kept as the relay's verdict; whatever follows cannot
    // overwrite it.
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString &text) {
        if (answer.isEmpty())
            answer = text;
    });
    socket.open(relay);
    // False stands for no connection and for no reply as well as for a refusal. A test that
    // expects a refusal should therefore first see the same relay admit someone.
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, TOVANA_TEST_WAIT_MS))
        return false;
    // The credentials are the whole body of a /video/room/join answer. Its keys are spelled
    // MeetingId, AttendeeId and JoinToken there, but meetingId, attendeeId and token in the
    // message to the relay.
    const auto meeting = credentials[u"meeting"_s].toObject();
    const auto attendee = credentials[u"attendee"_s].toObject();
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{u"type"_s, u"join"_s},
                                                                       {u"meetingId"_s, meeting[u"MeetingId"_s]},
                                                                       {u"attendeeId"_s, attendee[u"AttendeeId"_s]},
                                                                       {u"token"_s, attendee[u"JoinToken"_s]}})
                                                 .toJson(QJsonDocument::Compact)));
    if (!QTest::qWaitFor([&] { return !answer.isEmpty(); }, TOVANA_TEST_WAIT_MS))
        return false;
    return QJsonDocument::fromJson(answer.toUtf8())[u"type"_s].toString() == u"joined"_s;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Every test makes its own Fixture, once per row where there are rows, so blocks, clips
// and rooms set up in one do not reach the next.
class TestStandinRoutes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The request names two sessions under two spellings of the key. The 200 together with the
    // empty history shows that sessionId decides and that session_id is not followed into
    // someone's session; naming the owned session in sessionId itself gives 403.
    void thePublicStreamWritesOnlyItsOwnSession()
    {
        Fixture f;
        auto *chat = f.backend->area<standin::ChatArea>();
        // The session needs an owner before the guest calls, or there would be nobody's history to
        // protect and no reason for the 403.
        QVERIFY(chat->claimSession(u"s-demo"_s, f.demo));
        const auto guest = f.post(
            u"/talkToTovanaPublic/stream"_s,
            {{u"sessionId"_s, u"guest"_s}, {u"session_id"_s, u"s-demo"_s}, {u"message"_s, u"hi"_s}}, {});
        QCOMPARE(guest.status, 200);
        // The history is read with the owner's token, so a 200 with no items means an empty
        // history and not a refused read.
        const auto history = f.call("GET", u"/getChatHistory?session_id=s-demo"_s, {}, f.backend->demoToken());
        QCOMPARE(history.status, 200);
        QCOMPARE(history.body[u"items"_s].toArray().size(), 0);
        QCOMPARE(f.post(u"/talkToTovanaPublic/stream"_s, {{u"sessionId"_s, u"s-demo"_s}, {u"message"_s, u"hi"_s}}, {})
                     .status,
                 403);
    }

    // The past chats come newest first, the one just started at the top,
    // and a page continues back in time.
    void pastChatsComeNewestFirst()
    {
        Fixture f;
        const auto token = f.backend->demoToken();
        // The clock moves before the session is created, so that the new chat does not tie with
        // those already there and its first place follows from its time.
        f.services.clock().advance(60'000);
        QCOMPARE(f.post(u"/createDailySession"_s, {{u"user_id"_s, f.demo}}, token).status, 200);
        const auto listed = f.call("GET", u"/getPastSessions?user_id="_s + f.demo, {}, token);
        QCOMPARE(listed.status, 200);
        const auto sessions = listed.body[u"sessions"_s].toArray();
        // The checks below need several entries: the loop compares neighbours, and the page with
        // offset 1 is held against the second one.
        QVERIFY(sessions.size() > 2);
        QVERIFY(sessions.first()[u"title"_s].toString().startsWith(u"Conversation"_s));
        // Equal timestamps are allowed; only a later chat below an earlier one fails.
        for (int i = 1; i < sessions.size(); ++i)
            QVERIFY(sessions[i - 1][u"timestamp"_s].toDouble() >= sessions[i][u"timestamp"_s].toDouble());
        const auto page = f.call("GET", u"/getPastSessions?limit=2&offset=1&user_id="_s + f.demo, {}, token);
        // Offset 1 skips the newest chat, so the page must open with the full list's second entry,
        // compared as a whole object.
        QCOMPARE(page.body[u"sessions"_s].toArray().first(), sessions[1]);
    }

    void thePublicFeedShowsOnlyClipsBothAgreedTo()
    {
        Fixture f;
        auto *clips = f.backend->area<standin::ClipsArea>();
        // The pending clip keeps the state addClip gives it. The other two get their consent
        // status written straight into the record, without going through a consent route.
        const auto pending = clips->addClip(u"room-x"_s, u"a"_s, u"b"_s, u"pending"_s);
        const auto declined = clips->addClip(u"room-x"_s, u"a"_s, u"b"_s, u"declined"_s);
        clips->clips[declined].record.insert(u"consent_status"_s, u"declined"_s);
        const auto agreed = clips->addClip(u"room-x"_s, u"a"_s, u"b"_s, u"agreed"_s);
        clips->clips[agreed].record.insert(u"consent_status"_s, u"approved"_s);

        QStringList seen;
        QString cursor;
        // The feed is followed to its end, since a clip missing from one page could still be on
        // the next. The first request has no next_token; a page without one reads as an empty
        // string and ends the loop.
        do {
            const auto page = f.call(
                "GET", u"/video/clips/feed/v2?limit=50"_s + (cursor.isEmpty() ? QString() : u"&next_token="_s + cursor),
                {}, f.backend->demoToken());
            QCOMPARE(page.status, 200);
            for (const auto &clip : page.body[u"clips"_s].toArray())
                seen << clip[u"clip_id"_s].toString();
            cursor = page.body[u"next_token"_s].toString();
        } while (!cursor.isEmpty());
        // Finding the agreed clip shows that the feed was really read, which gives the two
        // absences below their meaning.
        QVERIFY(seen.contains(agreed));
        QVERIFY(!seen.contains(pending));
        QVERIFY(!seen.contains(declined));
    }

    // A clip not yet public is its two people's: nobody else likes it,
    // reports on it or fetches its video by its id; a public clip is
    // anyone's to like and watch.
    void aClipNotYetPublicIsItsPeoplesAlone_data()
    {
        // A clip is open only when it is both approved and published. Each closed row fails one of
        // the two: the first is published without consent, the second has consent but is private.
        QTest::addColumn<QString>("consent");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("open");
        QTest::newRow("awaiting consent") << u"consent_pending"_s << u"published"_s << false;
        QTest::newRow("approved, kept private") << u"approved"_s << u"private"_s << false;
        QTest::newRow("public") << u"approved"_s << u"published"_s << true;
    }
    void aClipNotYetPublicIsItsPeoplesAlone()
    {
        QFETCH(QString, consent);
        QFETCH(QString, feed);
        QFETCH(bool, open);
        Fixture f;
        auto *clips = f.backend->area<standin::ClipsArea>();
        // The demo account is one of the clip's two people; the second account is the stranger.
        const auto id = clips->addClip(u"room-x"_s, u"someone"_s, f.demo, u"ours"_s);
        clips->clips[id].record.insert(u"consent_status"_s, consent);
        clips->clips[id].record.insert(u"feed_status"_s, feed);
        const auto stranger = f.backend->secondToken();
        const auto clip = u"/video/clips/"_s + id;
        // A stranger is told 404 and not 403, so the answer does not give away that the clip
        // exists.
        QCOMPARE(f.post(clip + u"/like"_s, {}, stranger).status, open ? 200 : 404);
        QCOMPARE(f.call("DELETE", clip + u"/like"_s, {}, stranger).status, open ? 200 : 404);
        QCOMPARE(f.post(clip + u"/view"_s, {{u"watch_ms"_s, 900}, {u"completion_rate"_s, 0.5}}, stranger).status,
                 open ? 200 : 404);
        QCOMPARE(f.post(clip + u"/not-interested"_s, {}, stranger).status, open ? 200 : 404);
        // This holds in every row: in the closed ones the like was refused, in the open one the
        // DELETE took it back. It has to come before the demo account's own like below.
        QCOMPARE(clips->clips[id].likedBy.size(), 0);
        // No token is sent here, so the address alone decides.
        QCOMPARE(f.call("GET", u"/media/clips/"_s + id + u".mp4"_s, {}, {}).status, open ? 200 : 404);

        // Its person likes it and plays it from the address they were given.
        QCOMPARE(f.post(clip + u"/like"_s, {}, f.backend->demoToken()).status, 200);
        const auto mine = f.call("GET", u"/video/clips/room/room-x"_s, {}, f.backend->demoToken());
        const auto address = QUrl(mine.body[u"clips"_s].toArray().first()[u"video_url"_s].toString());
        // Also fetched without a token, yet it answers in the closed rows where the plain address
        // gave 404, so the query of the listed address must be passed on. Only path and query are
        // taken because call() adds the origin itself.
        QCOMPARE(f.call("GET", address.path() + u'?' + address.query(), {}, {}).status, 200);
    }

    // Credentials end with the person's leave and with the session's end.
    void spentMeetingCredentialsDoNotJoin()
    {
        Fixture f;
        auto *rooms = f.backend->area<standin::VideoRoomsArea>();
        const auto roomId = rooms->createRoom(u"1on1"_s, {f.demo, f.second});
        const auto relay = rooms->meetingRelay().url();
        const auto token = f.backend->demoToken();
        const auto joined = f.post(u"/video/room/join"_s, {{u"room_id"_s, roomId}}, token);
        QCOMPARE(joined.status, 200);
        // Admitting them once proves the credentials good, so the refusal after the leave is due
        // to the leave.
        QVERIFY(relayAdmits(relay, joined.body));

        QCOMPARE(f.post(u"/video/room/leave"_s, {{u"room_id"_s, roomId}}, token).status, 200);
        QVERIFY(!relayAdmits(relay, joined.body));

        // The first set is spent, so the session's end is tried on a new one, this time with no
        // leave before it.
        const auto again = f.post(u"/video/room/join"_s, {{u"room_id"_s, roomId}}, token);
        QVERIFY(relayAdmits(relay, again.body));
        QCOMPARE(f.post(u"/video/session/end"_s, {{u"room_id"_s, roomId}, {u"duration_seconds"_s, 60}}, token).status,
                 200);
        QVERIFY(!relayAdmits(relay, again.body));
    }

    // A group counts its members as they come and go, its creator from the
    // moment it is made, and the search finds it at once.
    void aCreatedGroupCountsItsMembersAndIsFoundAtOnce()
    {
        Fixture f;
        const auto demoToken = f.backend->demoToken();
        const auto secondToken = f.backend->secondToken();
        const auto created = f.post(u"/video/room/create"_s,
                                    {{u"room_name"_s, u"Hiking Club"_s},
                                     {u"room_type"_s, u"GROUP"_s},
                                     {u"max_participants"_s, 50},
                                     {u"is_public"_s, true}},
                                    demoToken);
        QCOMPARE(created.status, 201);
        const auto room = created.body[u"room"_s].toObject();
        QCOMPARE(room[u"current_participant_count"_s].toInt(), 1);
        QCOMPARE(room[u"participants"_s].toArray().first()[u"user_id"_s].toString(), f.demo);
        const auto roomId = room[u"room_id"_s].toString();
        // Searches as the second account and gives the group's count, or -1 when it is not among
        // the results, which keeps "not found" apart from a count of 0. The query goes into the
        // address unencoded, so a space must come in as %20.
        const auto countInSearch = [&](const QString &query) {
            const auto found = f.call("GET", u"/video/rooms/search?limit=30&q="_s + query, {}, secondToken);
            for (const auto &entry : found.body[u"rooms"_s].toArray()) {
                if (entry[u"room_id"_s].toString() == roomId)
                    return entry[u"current_participant_count"_s].toInt();
            }
            return -1;
        };
        // The lower-case word must find "Hiking Club", so the search ignores case. From here the
        // count runs 1, 2 after the second account joins, 2, 1 after it leaves, and 1 after the
        // round's end.
        QCOMPARE(countInSearch(u"hiking"_s), 1);
        QCOMPARE(f.post(u"/video/room/join"_s, {{u"room_id"_s, roomId}}, secondToken).status, 200);
        QCOMPARE(countInSearch(u"Hiking%20Club"_s), 2);
        // The creator has been counted since the group was made, so joining again succeeds but
        // must not count them twice.
        QCOMPARE(f.post(u"/video/room/join"_s, {{u"room_id"_s, roomId}}, demoToken).status, 200);
        QCOMPARE(countInSearch(u"club"_s), 2);
        QCOMPARE(f.post(u"/video/room/leave"_s, {{u"room_id"_s, roomId}}, secondToken).status, 200);
        QCOMPARE(countInSearch(u"club"_s), 1);
        // A round's end leaves the group open and its people counted.
        QCOMPARE(
            f.post(u"/video/session/end"_s, {{u"room_id"_s, roomId}, {u"duration_seconds"_s, 30}}, demoToken).status,
            200);
        QCOMPARE(countInSearch(u"club"_s), 1);
    }

    // A full call between two people leaves a highlight both of them see on
    // their results page; a short one leaves none.
    void fullCallLeavesAHighlightForBoth()
    {
        Fixture f;
        auto *rooms = f.backend->area<standin::VideoRoomsArea>();
        // Both rooms hold the same two people, so only the length of the call, 146 seconds against
        // 30, can make the difference. The exact limit between them is not pinned down here.
        const auto full = rooms->createRoom(u"1on1"_s, {f.demo, f.second});
        const auto brief = rooms->createRoom(u"1on1"_s, {f.demo, f.second});
        const auto token = f.backend->demoToken();
        QCOMPARE(f.post(u"/video/session/end"_s, {{u"room_id"_s, full}, {u"duration_seconds"_s, 146}}, token).status,
                 200);
        QCOMPARE(f.post(u"/video/session/end"_s, {{u"room_id"_s, brief}, {u"duration_seconds"_s, 30}}, token).status,
                 200);
        // Only the demo account reported the end of the call, yet the highlight has to show for
        // the second account too.
        for (const auto &who : {token, f.backend->secondToken()}) {
            const auto clips = f.call("GET", u"/video/clips/room/"_s + full, {}, who).body[u"clips"_s].toArray();
            QCOMPARE(clips.size(), 1);
            QCOMPARE(clips.first()[u"room_id"_s].toString(), full);
        }
        QVERIFY(f.call("GET", u"/video/clips/room/"_s + brief, {}, token).body[u"clips"_s].toArray().isEmpty());
    }

    // The accepted values are whole numbers from zero up. 1e300 is a whole number as a double but
    // far outside 64 bits, and 2^63 is just one above the largest signed 64-bit value,
    // 9223372036854775807. The text "60" is refused, not converted.
    void sessionDurationsMustBeWholeSeconds_data()
    {
        QTest::addColumn<QJsonValue>("duration");
        QTest::addColumn<int>("status");
        QTest::newRow("whole") << QJsonValue(60) << 200;
        QTest::newRow("zero") << QJsonValue(0) << 200;
        QTest::newRow("1e300") << QJsonValue(1e300) << 400;
        QTest::newRow("-1e300") << QJsonValue(-1e300) << 400;
        QTest::newRow("2^63") << QJsonValue(9223372036854775808.0) << 400;
        QTest::newRow("negative") << QJsonValue(-1) << 400;
        QTest::newRow("fraction") << QJsonValue(1.5) << 400;
        QTest::newRow("text") << QJsonValue(u"60"_s) << 400;
    }
    void sessionDurationsMustBeWholeSeconds()
    {
        QFETCH(QJsonValue, duration);
        QFETCH(int, status);
        Fixture f;
        const auto roomId = f.backend->area<standin::VideoRoomsArea>()->createRoom(u"1on1"_s, {f.demo, f.second});
        const auto answer = f.post(u"/video/session/end"_s, {{u"room_id"_s, roomId}, {u"duration_seconds"_s, duration}},
                                   f.backend->demoToken());
        QCOMPARE(answer.status, status);
        // An accepted duration must come back unchanged; the refused rows have no duration to
        // compare.
        if (status == 200)
            QCOMPARE(answer.body[u"duration_seconds"_s], duration);
    }

    // Nothing passes between two people one of whom blocked the other, and
    // nothing goes to people who do not exist.
    void blocksAndUnknownPeople()
    {
        Fixture f;
        const auto demoToken = f.backend->demoToken();
        const auto secondToken = f.backend->secondToken();
        // The channel is made and used before the block, so the refusals further down concern a
        // conversation that already existed and worked.
        const auto direct = f.post(u"/dm/channel/create"_s,
                                   {{u"participant_ids"_s, QJsonArray{f.second}}, {u"is_group_chat"_s, false}},
                                   demoToken);
        QCOMPARE(direct.status, 201);
        const auto channel = direct.body[u"channel_id"_s].toString();
        const auto messagePath = u"/dm/channel/%1/message"_s.arg(channel);
        QCOMPARE(f.post(messagePath, {{u"content"_s, u"hi"_s}}, secondToken).status, 201);

        // The block is set in one direction only, demo blocking second, and written straight into
        // the area's data. The checks that follow expect 403 in both directions.
        f.backend->area<standin::UsersArea>()->blocked[f.demo].insert(f.second);
        QCOMPARE(f.post(messagePath, {{u"content"_s, u"hi"_s}}, secondToken).status, 403);
        QCOMPARE(f.post(messagePath, {{u"content"_s, u"hi"_s}}, demoToken).status, 403);
        // A group chat is no way round the block either.
        QCOMPARE(f.post(u"/dm/channel/create"_s,
                        {{u"participant_ids"_s, QJsonArray{f.demo}}, {u"is_group_chat"_s, true}}, secondToken)
                     .status,
                 403);
        QCOMPARE(f.post(u"/friend-request/send"_s, {{u"to_user_id"_s, f.demo}}, secondToken).status, 403);
        QCOMPARE(f.post(u"/friend-request/send"_s, {{u"to_user_id"_s, f.second}}, demoToken).status, 403);

        QCOMPARE(f.post(u"/friend-request/send"_s, {{u"to_user_id"_s, u"nobody"_s}}, demoToken).status, 404);
        QCOMPARE(f.post(u"/dm/channel/create"_s,
                        {{u"participant_ids"_s, QJsonArray{u"nobody"_s}}, {u"is_group_chat"_s, false}}, demoToken)
                     .status,
                 404);
        // An oversized list is turned down as a bad request, 400, where a single unknown person
        // gives 404.
        QJsonArray many;
        for (int i = 0; i < 10'000; ++i)
            many.append(u"user-%1"_s.arg(i));
        QCOMPARE(f.post(u"/dm/channel/create"_s, {{u"participant_ids"_s, many}, {u"is_group_chat"_s, true}}, demoToken)
                     .status,
                 400);
        // Only the channel from the start exists, so none of the refused creations left one
        // behind.
        QCOMPARE(f.backend->area<standin::DirectMessagesArea>()->channels.size(), 1);
    }

    // The seeded people's pictures come from the stand-in itself, so the app
    // loads them offline; nothing but a plain picture name is answered.
    void seededPicturesAreServed()
    {
        Fixture f;
        const auto avatar = f.backend->area<standin::UsersArea>()->people.value(f.demo).avatarUrl;
        QVERIFY2(avatar.startsWith(f.backend.http().origin() + u"/media/avatars/"_s), qPrintable(avatar));
        // Takes a full address, unlike call(), and returns the content type next to the status. No
        // token is sent: the pictures load without signing in.
        const auto fetch = [&](const QString &address) {
            auto *reply = f.network.get(QNetworkRequest(QUrl(address)));
            [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), TOVANA_TEST_WAIT_MS); }();
            reply->deleteLater();
            return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                             reply->header(QNetworkRequest::ContentTypeHeader).toString()};
        };
        // The extra parentheses keep the macro from splitting the pair at its comma.
        QCOMPARE(fetch(avatar), (std::pair{200, u"image/svg+xml"_s}));
        // %3F is an encoded question mark, so it belongs to the picture's name and does not start
        // a query.
        QCOMPARE(fetch(f.backend.http().origin() + u"/media/avatars/demo.svg%3F"_s).first, 404);
        QCOMPARE(fetch(f.backend.http().origin() + u"/media/avatars/Demo.png"_s).first, 404);
    }

    // A suspended account signs in like any other: its address is known and
    // the reads of its own account on the way to the home container answer;
    // everything it could act with is refused.
    void aSuspendedAccountReadsOnlyItsOwnAccount_data()
    {
        // The same two routes answer 200 for the account's own id and 403 for another's, so it is
        // the id that decides there. Preferences are refused although they are the account's own.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // "{self}" is the suspended account's id, "{demo}" someone else's.
        QTest::newRow("own id") << QByteArray("GET") << u"/getUserId"_s << 200;
        QTest::newRow("own record") << QByteArray("GET") << u"/getUserInfo?user_id={self}"_s << 200;
        QTest::newRow("phone status") << QByteArray("GET") << u"/user/{self}/phone-verification-status"_s << 200;
        QTest::newRow("ban status") << QByteArray("GET") << u"/safety/ban-status"_s << 200;
        QTest::newRow("someone's record") << QByteArray("GET") << u"/getUserInfo?user_id={demo}"_s << 403;
        QTest::newRow("someone's phone") << QByteArray("GET") << u"/user/{demo}/phone-verification-status"_s << 403;
        QTest::newRow("preferences") << QByteArray("GET") << u"/user/preferences"_s << 403;
        // The POST rows go out with an empty body and still expect 403, so the suspension must be
        // noticed before any missing field is.
        QTest::newRow("handle") << QByteArray("POST") << u"/handle/auto-generate"_s << 403;
        QTest::newRow("friend request") << QByteArray("POST") << u"/friend-request/send"_s << 403;
    }
    void aSuspendedAccountReadsOnlyItsOwnAccount()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        Fixture f;
        // The ids are known only once the fixture exists, while the rows are built before it,
        // hence the placeholders filled in here.
        path.replace(u"{self}"_s, f.backend->suspended().userId).replace(u"{demo}"_s, f.demo);
        const auto exists = f.post(u"/checkUserExists"_s, {{u"email"_s, f.backend->suspended().email}}, QString());
        // The whole body is compared, so an extra field, such as one telling of the suspension,
        // would fail the test.
        QCOMPARE(exists.body, (QJsonObject{{u"exists"_s, true}, {u"needsVerification"_s, false}}));
        const auto answer = f.call(method, path, {}, f.backend->suspendedToken());
        QCOMPARE(answer.status, status);
        if (path.contains(u"phone-verification-status"_s) && status == 200)
            QCOMPARE(answer.body[u"phone_verified"_s], QJsonValue(true));
    }
};

// The macro creates the application object whose event loop the sockets and the waits depend on.
// The moc output is included after it because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestStandinRoutes)
#include "tst_standin_routes.moc"
