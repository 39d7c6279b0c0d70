#include "call/video_chat_api.h"

#include "../foundation/log_capture.h"
#include "foundation/toast_hub.h"
#include "routes_users.h"
#include "routes_video_matchmaking.h"
#include "routes_video_rooms.h"
#include "task_probe.h"
#include "video_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// A third user id, apart from the backend's demo and second users. It serves as the outsider who
// tries to enter a room, and as the member of a room the demo user is not in.
const QString kAda = u"2b1e4c55-7a0d-4f3e-8c61-1d2a3b4c5d6e"_s;

// Sends the bytes as they are under a JSON content type, even when they are not JSON, so a test
// can see how the client copes with a body that does not parse.
standin::Response raw(int status, const QByteArray &body)
{
    return standin::Response::text(body, status, "application/json");
}

// Anything that is not a JSON object becomes an empty one here. Comparing objects also leaves key
// order out of the result, unlike the tests that compare bytes.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Member order matters: the spy attaches to the hub, and the client keeps company with the same
// hub, so the hub comes first and goes last. The token can be taken from the backend in an
// initialiser because base class members are built earlier.
struct ApiFixture : VideoFixture
{
    ApiFixture() { matchmaking().scriptedPartnerAfterMs = -1; }
    standin::VideoMatchmakingArea &matchmaking() { return *backend->area<standin::VideoMatchmakingArea>(); }
    standin::VideoRoomsArea &rooms() { return *backend->area<standin::VideoRoomsArea>(); }
    // The first argument of each toast signal, in the order they were sent. The spy is not cleared
    // between steps, so a test with several failures expects the whole list so far.
    QStringList toastTexts() const
    {
        QStringList out;
        for (const auto &call : toastSpy)
            out.append(call.first().toString());
        return out;
    }

    ToastHub toasts;
    QSignalSpy toastSpy{&toasts, &ToastHub::toastRequested};
    VideoChatApi api{&toasts};
    QString token = backend->demoToken();
};

} // namespace

class TestVideoChatApi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected bodies are bytes, not objects, so the rows fix key order as well as content. Fields
    // without a usable value leave no key at all, with one exception: the group size is written as
    // null.
    void joinBody_data()
    {
        QTest::addColumn<MatchmakingJoinRequest>("request");
        QTest::addColumn<QByteArray>("body");

        // Everyone, any and an empty gender say nothing beyond the defaults, so none of them
        // appears in the body. The intent is not set here either: it is taken from the first
        // interest.
        MatchmakingJoinRequest plain;
        plain.interests = {u"make_friends"_s};
        plain.genderPreference = u"everyone"_s;
        plain.preferredLanguage = u"any"_s;
        plain.userGender = u""_s;
        QTest::newRow("defaults send only interests")
            << plain
            << QByteArray(R"({"interests":["make_friends"],"max_group_size_preference":null,"intent":"make_friends"})");

        // Without interests the array is still sent, but there is no first one to take an intent
        // from, so that key is missing.
        MatchmakingJoinRequest none;
        QTest::newRow("no interests") << none << QByteArray(R"({"interests":[],"max_group_size_preference":null})");

        // Some values only make sense together: a latitude without a longitude is dropped and
        // takes the radius with it, and a lower age bound without an upper one is dropped too. The
        // body equals the one above.
        MatchmakingJoinRequest half = plain;
        half.latitude = 30.2;
        half.radiusMiles = 10;
        half.preferredAgeMin = 25;
        QTest::newRow("latitude alone and one age bound")
            << half
            << QByteArray(R"({"interests":["make_friends"],"max_group_size_preference":null,"intent":"make_friends"})");

        // The order of the interests counts: emotional_support stands first and becomes the
        // intent. The empty faithJourney is the one field set here that must not show up.
        MatchmakingJoinRequest full;
        full.interests = {u"emotional_support"_s, u"bible_study"_s};
        full.maxGroupSizePreference = 4;
        full.latitude = 30.25;
        full.longitude = -97.75;
        full.radiusMiles = 25;
        full.genderPreference = u"female"_s;
        full.userGender = u"male"_s;
        full.intentionText = u"someone to talk to"_s;
        full.preferredAgeMin = 21;
        full.preferredAgeMax = 35;
        full.preferredLanguage = u"es"_s;
        full.vibePreference = u"deep_talk"_s;
        full.lifeStage = u"student"_s;
        full.faithJourney = u""_s;
        full.churchPlaceId = u"place-1"_s;
        full.denomination = u"baptist"_s;
        full.city = u"Austin"_s;
        full.matchMode = u"1on1"_s;
        full.force = true;
        QTest::newRow("everything, in order")
            << full
            << QByteArray(R"({"interests":["emotional_support","bible_study"],"max_group_size_preference":4,)"
                          R"("intent":"emotional_support","latitude":30.25,"longitude":-97.75,"local_radius_miles":25,)"
                          R"("gender_preference":"female","user_gender":"male","intent_detail":"someone to talk to",)"
                          R"("preferred_age_min":21,"preferred_age_max":35,"preferred_language":"es",)"
                          R"("vibe_preference":"deep_talk","life_stage":"student","church_place_id":"place-1",)"
                          R"("denomination":"baptist","city":"Austin","force":true,"match_mode":"1on1"})");
    }
    void joinBody()
    {
        QFETCH(MatchmakingJoinRequest, request);
        QFETCH(QByteArray, body);
        QCOMPARE(VideoChatApi::joinBody(request), body);

        // And that is what goes over the wire, with only the two headers.
        ApiFixture f;
        // The token is set only after the body was compared, and the body on the wire must still
        // be the same: the token travels in the authorization header alone.
        request.token = f.token;
        const auto status = f.run(f.api.joinMatchmaking(request));
        QVERIFY(status);
        const auto sent = f.backend.http().requestsTo(u"/video/matchmaking/join"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body, body);
        QCOMPARE(sent.first().header("content-type"), QByteArray("application/json"));
        QCOMPARE(sent.first().header("authorization"), ("Bearer " + f.token).toUtf8());
    }

    // Being offline is checked twice, half a second apart, before the person is told. A short gap
    // therefore costs a pause and not a toast, which the second half of the test shows.
    void joinOfflineChecksTwice()
    {
        ApiFixture f;
        f.connectivity->setOnline(false);
        MatchmakingJoinRequest request;
        request.token = f.token;
        const auto start = f.clock->nowMs();
        QVERIFY(!f.run(f.api.joinMatchmaking(request)));
        // Measured on the manual clock, so the pause between the two checks is proved without a
        // real wait.
        QVERIFY(f.clock->nowMs() - start >= 500);
        QCOMPARE(f.connectivity->checkCount, 2);
        QCOMPARE(f.toastTexts(), QStringList{u"No Internet Connection"_s});
        QCOMPARE(f.requestsTo(u"/video/matchmaking/join"_s), 0);

        // Back within the half second: the join goes ahead.
        f.connectivity->checkCount = 0;
        TaskProbe<std::optional<MatchmakingStatus>> probe(f.api.joinMatchmaking(request));
        // The join was begun while offline and the clock has not moved since, so the second check
        // is the one that finds the connection.
        f.connectivity->setOnline(true);
        QVERIFY(pumpUntil(*f.clock, [&] { return probe.done(); }));
        QVERIFY(probe.result());
        // Still the one toast from the first attempt: the join that recovered added none.
        QCOMPARE(f.toastSpy.size(), 1);
    }

    // A refusal with 429 or 409 becomes an answer with a status the caller can act on. The client
    // fills in a status, and for 429 a retryable flag, and the body's own keys win over both.
    // Other failures give no result.
    void respondMappings_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected"); // empty: no result
        QTest::newRow("200 as is") << 200 << QByteArray(R"({"status":"ready_to_join","x":1})")
                                   << QByteArray(R"({"status":"ready_to_join","x":1})");
        // The reason code doubles as the status, so a caller that looks only at status can tell
        // this limit from ordinary rate limiting.
        QTest::newRow("daily peep limit")
            << 429 << QByteArray(R"({"reason_code":"daily_peep_limit_reached","retryable":false})")
            << QByteArray(
                   R"({"status":"daily_peep_limit_reached","reason_code":"daily_peep_limit_reached","retryable":false})");
        QTest::newRow("rate limited from error")
            << 429 << QByteArray(R"({"error":"slow down","retryable":true})")
            << QByteArray(R"({"status":"rate_limited","retryable":true,"error":"slow down"})");
        // The body's value comes through as it was sent, as text; the client's false is used only
        // where the key is missing.
        QTest::newRow("retryable only when true") << 429 << QByteArray(R"({"retryable":"yes"})")
                                                  << QByteArray(R"({"status":"rate_limited","retryable":"yes"})");
        QTest::newRow("429 not JSON") << 429 << QByteArray("Too Many")
                                      << QByteArray(R"({"status":"rate_limited","retryable":false})");
        // The body has its own status, so rate_limited is not put in its place, while the missing
        // retryable is still added as false.
        QTest::newRow("body status wins")
            << 429 << QByteArray(R"({"status":"custom"})") << QByteArray(R"({"status":"custom","retryable":false})");
        // A conflict gets a status but no retryable flag, unlike a 429.
        QTest::newRow("409 empty") << 409 << QByteArray("{}") << QByteArray(R"({"status":"conflict"})");
        QTest::newRow("409 reason") << 409 << QByteArray(R"({"reason_code":"match_expired"})")
                                    << QByteArray(R"({"status":"match_expired","reason_code":"match_expired"})");
        // The body has a status, but a 500 is not a refusal the client translates, so nothing is
        // returned.
        QTest::newRow("500") << 500 << QByteArray(R"({"status":"x"})") << QByteArray();
        // Valid JSON is not enough: an array cannot carry a status, so even a 200 gives no result.
        QTest::newRow("200 not an object") << 200 << QByteArray("[1]") << QByteArray();
    }
    void respondMappings()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        ApiFixture f;
        f.backend.http().script("POST", u"/video/matchmaking/respond"_s, raw(status, body));
        const auto result = f.run(f.api.respondToMatch(u"accept"_s, u"room-1"_s, f.token));
        if (expected.isEmpty())
            QVERIFY(!result);
        else
            QCOMPARE(*result, parse(expected));
        const auto sent = f.backend.http().requestsTo(u"/video/matchmaking/respond"_s).first().jsonBody();
        // Compared as a whole object, which also proves that no idempotency_key is sent when the
        // caller gave none.
        QCOMPARE(sent, (QJsonObject{{u"room_id"_s, u"room-1"_s}, {u"response"_s, u"accept"_s}}));
    }

    void respondWithKeyAndOffline()
    {
        ApiFixture f;
        f.matchmaking().scriptRespond(f.backend->demo().userId, 200, QJsonObject{{u"status"_s, u"declined"_s}});
        QVERIFY(f.run(f.api.respondToMatch(u"decline"_s, u"r"_s, f.token, u"k-1"_s)));
        QCOMPARE(
            f.backend.http().requestsTo(u"/video/matchmaking/respond"_s).first().jsonBody().value(u"idempotency_key"_s),
            QJsonValue(u"k-1"_s));
        f.connectivity->setOnline(false);
        // Offline, the answer to a match fails without sending and without a toast, unlike a join.
        // The request count stays at the one made above.
        QVERIFY(!f.run(f.api.respondToMatch(u"accept"_s, u"r"_s, f.token)));
        QCOMPARE(f.requestsTo(u"/video/matchmaking/respond"_s), 1);
        QCOMPARE(f.toastSpy.size(), 0);
    }

    void previewQueryAndAnswers()
    {
        ApiFixture f;
        const auto me = f.backend->demo().userId;
        // A room id with query characters stays one value.
        f.matchmaking().scriptPreview(
            me, 200, parse(R"({"group_members":[{"user_id":"u2","accepted":true}],"accepted_count":1})"));
        // The id holds a space, an ampersand, an equals sign and a hash. Unescaped, the ampersand
        // would start a second parameter and the hash would cut the query off.
        const auto preview = f.run(f.api.matchPreviewStatus(u"a b&c=d#e"_s, f.token));
        QCOMPARE(preview->value(u"accepted_count"_s).toInt(), 1);
        const auto sent = f.backend.http().requestsTo(u"/video/room/matchPreviewStatus"_s).first();
        QCOMPARE(sent.query.queryItemValue(u"room_id"_s, QUrl::FullyDecoded), u"a b&c=d#e"_s);
        // One item only: with the check on the decoded value, this shows that nothing leaked into
        // another parameter.
        QCOMPARE(sent.query.queryItems().size(), 1);

        // Someone else's match is not shown.
        QVERIFY(!f.run(f.api.matchPreviewStatus(u"room-unknown"_s, f.token)));
        // Offline gives the same empty result as a refused room, so the caller cannot tell the two
        // apart from the return value.
        f.connectivity->setOnline(false);
        QVERIFY(!f.run(f.api.matchPreviewStatus(u"r"_s, f.token)));
    }

    void peepKeepsCredentialsOutOfTheLog()
    {
        ApiFixture f;
        LogCapture log;
        // The secret sits where a real answer would carry it, nested inside the credentials, so a
        // log line that printed the whole body would be caught.
        f.backend.http().script(
            "POST", u"/video/room/peepSubscribe"_s,
            raw(200, R"({"status":"subscribed","chime_credentials":{"attendee":{"JoinToken":"peep-secret"}}})"));
        const auto answer = f.run(f.api.peepSubscribe(u"r"_s, f.token));
        QVERIFY(answer->value(u"chime_credentials"_s).isObject());
        f.backend.http().script("POST", u"/video/room/peepSubscribe"_s, raw(429, R"({"reason_code":"limit"})"));
        // A 429 gives no result here, whereas respondToMatch turns one into an answer with a
        // status.
        QVERIFY(!f.run(f.api.peepSubscribe(u"r"_s, f.token)));
        // This line must be present. It also shows that the capture works, without which the two
        // checks for absence below would prove nothing.
        QVERIFY(log.anyContains(u"👀 VideoChatApi: peepSubscribe failed with status 429"_s));
        QVERIFY(!log.anyContains(u"peep-secret"_s));
        QVERIFY(!log.anyContains(f.token));
    }

    // A match's status names the partner: the developer log keeps the shape
    // of the answer, never the partner's name, picture address or id.
    void aMatchKeepsThePartnerOutOfTheLog()
    {
        ApiFixture f;
        LogCapture log;
        const QByteArray partnerId = "0f6c1d2e-partner-id-5a7b";
        f.backend.http().script(
            "GET", u"/video/matchmaking/status"_s,
            raw(200, R"({"status":"MATCHED","room_id":"r1","partner_name":"Samantha Quill","partner_age":29,)"
                     R"("partner_location":"Lisbon","partner_image_url":"https://pictures.example/quill.jpg",)"
                     R"("partner_user_id":")"
                         + partnerId + R"("})"));
        const auto status = f.run(f.api.getMatchmakingStatus(f.token));
        // The status arrives in capitals and still has to be recognised as a match; otherwise the
        // log would be checked on the wrong path.
        QVERIFY(status && status->isMatched());
        // An empty log would pass the loop below without proving anything.
        QVERIFY(!log.lines().isEmpty());
        // Fragments instead of full values, so a line that prints only part of a name or address
        // is caught as well.
        for (const auto &value : {u"Samantha"_s, u"Lisbon"_s, u"pictures.example"_s, QString::fromLatin1(partnerId)})
            QVERIFY2(!log.anyContains(value), qPrintable(value + u": "_s + log.lines().join(u'\n')));
    }

    void successfulConnectionCount_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: none
        QTest::newRow("count") << QByteArray(R"({"successful_connections":3})") << 3;
        QTest::newRow("missing") << QByteArray("{}") << -1;
        QTest::newRow("text") << QByteArray(R"({"successful_connections":"3"})") << -1;
        // Only a whole number counts: 2.5 is not rounded and the text "3" is not converted; both
        // give no count at all.
        QTest::newRow("fraction") << QByteArray(R"({"successful_connections":2.5})") << -1;
    }
    void successfulConnectionCount()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        ApiFixture f;
        // The count asks no connectivity probe.
        f.connectivity->setOnline(false);
        f.backend.http().script("GET", u"/video/successful-connection-count"_s, raw(200, body));
        const auto result = f.run(f.api.getSuccessfulConnectionCount(f.token));
        // Offline and still answered: this call goes straight to the server, as the check count of
        // zero confirms.
        QCOMPARE(result, count < 0 ? std::nullopt : std::optional<qint64>(count));
        QCOMPARE(f.connectivity->checkCount, 0);
    }

    // Two members join one room and an outsider tries to. The backend's own room logic answers
    // here, not a scripted reply, so credentials, tokens and the refusal fit together as one flow.
    void roomJoinGivesCredentialsOnlyToParticipants()
    {
        ApiFixture f;
        LogCapture log;
        // Set before the first join, because the port comes back inside the signaling URL that the
        // credentials carry.
        f.rooms().setRelayPort(4455);
        const auto me = f.backend->demo().userId;
        const auto partner = f.backend->second().userId;
        const auto roomId = f.rooms().createRoom(u"1on1"_s, {me, partner});

        const auto mine = f.run(f.api.joinRoom(roomId, f.token));
        QVERIFY(mine);
        QCOMPARE(mine->meeting.mediaPlacement.signalingUrl, u"ws://127.0.0.1:4455/"_s);
        QCOMPARE(mine->attendee.externalUserId, std::optional<QString>(me));
        // The fallback passed in is empty, so getting the room id back proves that the answer did
        // contain an external meeting id.
        QCOMPARE(mine->externalMeetingIdOr(QString()), roomId);
        const auto theirs = f.run(f.api.joinRoom(roomId, f.backend->secondToken()));
        QVERIFY(theirs);
        // Both are in the same meeting but hold different tokens. The relay tells them apart by
        // token, so a shared one would merge them.
        QCOMPARE(theirs->meeting.meetingId, mine->meeting.meetingId);
        QVERIFY(theirs->attendee.joinToken != mine->attendee.joinToken);
        // The relay finds each attendee by its token; a made-up token finds no one.
        QCOMPARE(f.rooms().attendeeForToken(mine->attendee.joinToken)->userId, me);
        QCOMPARE(f.rooms().attendeeForToken(theirs->attendee.joinToken)->roomId, roomId);
        QVERIFY(!f.rooms().attendeeForToken(u"guess"_s));
        // Joining again keeps the attendee.
        QCOMPARE(f.run(f.api.joinRoom(roomId, f.token))->attendee.joinToken, mine->attendee.joinToken);

        // Someone outside the room gets nothing, and the server's reason as the toast.
        const auto adaToken = f.backend->tokens().issue(kAda, u"ada@tovana.local"_s, 3600);
        QVERIFY(!f.run(f.api.joinRoom(roomId, adaToken)));
        QCOMPARE(f.toastTexts(), QStringList{u"You are not a participant of this room"_s});
        // Checked last, so that it covers all the joins above, the repeated one and the refused
        // one included.
        QVERIFY(!log.anyContains(mine->attendee.joinToken));
        QVERIFY(!log.anyContains(theirs->attendee.joinToken));
    }

    // Two texts tell two kinds of failure apart: Failed to join room when the server refuses
    // without a usable reason, Error joining room when it agrees but its answer cannot be read. An
    // error is shown as the server wrote it only when it is a string.
    void roomJoinFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("server text") << 409 << QByteArray(R"({"error":"Room is full"})") << u"Room is full"_s;
        QTest::newRow("not JSON") << 500 << QByteArray("oops") << u"Failed to join room"_s;
        QTest::newRow("numeric error") << 400 << QByteArray(R"({"error":5})") << u"Failed to join room"_s;
        QTest::newRow("no error") << 404 << QByteArray("{}") << u"Failed to join room"_s;
        QTest::newRow("200 without attendee")
            << 200 << QByteArray(R"({"meeting":{"MeetingId":"m"}})") << u"Error joining room"_s;
        // Status 0 marks the offline row: the test then scripts nothing and takes the connection
        // away.
        QTest::newRow("offline") << 0 << QByteArray() << u"No Internet Connection"_s;
    }
    void roomJoinFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        ApiFixture f;
        if (status)
            f.backend.http().script("POST", u"/video/room/join"_s, raw(status, body));
        else
            f.connectivity->setOnline(false);
        QVERIFY(!f.run(f.api.joinRoom(u"room-x"_s, f.token)));
        // The full list is compared, so a second toast for the same failure would be noticed.
        QCOMPARE(f.toastTexts(), QStringList{toast});
    }

    // The client goes with its caller (a call page closed while joining): a
    // send that fails afterwards tells the person nothing.
    void aJoinThatFailsAfterTheClientWentStaysSilent()
    {
        ApiFixture f;
        auto dropped = standin::Response::text({}, 200);
        dropped.drop = true;
        // The connection closes only after the client is gone (the stand-in
        // runs on this thread, so the wait below sees the request first).
        dropped.delayMs = 1000;
        // Twice: the network layer sends a request again once when its
        // connection closes without an answer.
        f.backend.http().script("POST", u"/video/room/join"_s, dropped, 2);
        // A client of its own that can be destroyed midway, wired to the fixture's hub so that a
        // late toast would still be seen.
        auto api = std::make_unique<VideoChatApi>(&f.toasts);
        TaskProbe<std::optional<ChimeCredentials>> joining(api->joinRoom(u"room-x"_s, f.token));
        // The client may go only once its request has arrived; destroyed sooner, it might not have
        // sent anything and the test would check a different case.
        QTRY_VERIFY(!f.backend.http().requestsTo(u"/video/room/join"_s).isEmpty());
        api.reset();
        // The task outlives the client it was started on. It has to run to its end with no result,
        // not hang and not reach for the client.
        QVERIFY(pumpUntil(*f.clock, [&] { return joining.done(); }));
        QVERIFY(!joining.result());
        QCOMPARE(f.toastTexts(), QStringList());
    }

    // Covers leaving a room, ending a call and the count that follows from it. None of these calls
    // shows a toast, not even when refused or offline, which the last line checks for the whole
    // test.
    void leaveAndEndSession()
    {
        ApiFixture f;
        const auto me = f.backend->demo().userId;
        const auto roomId = f.rooms().createRoom(u"1on1"_s, {me, f.backend->second().userId});
        QVERIFY(f.run(f.api.leaveRoom(roomId, f.token)));
        QCOMPARE(f.backend.http().requestsTo(u"/video/room/leave"_s).first().jsonBody(),
                 (QJsonObject{{u"room_id"_s, roomId}}));

        // The user has left the room by now and may still end the session, since leaving and
        // ending are separate calls.
        const auto ended = f.run(f.api.endSession(125, roomId, f.token));
        QVERIFY(ended);
        // Compared as bytes: QJsonObject keeps its keys sorted, so duration_seconds comes before
        // room_id on the wire, whatever order they are written in here.
        QCOMPARE(f.backend.http().requestsTo(u"/video/session/end"_s).first().body,
                 QJsonDocument(QJsonObject{{u"room_id"_s, roomId}, {u"duration_seconds"_s, 125}})
                     .toJson(QJsonDocument::Compact));
        // A call of two minutes or more counts for both, once.
        QCOMPARE(f.run(f.api.getSuccessfulConnectionCount(f.token)), std::optional<qint64>(1));
        // The partner reports the same call. The server accepts it, but the count below must stay
        // at 1 and not become 2.
        QVERIFY(f.run(f.api.endSession(125, roomId, f.backend->secondToken())));
        QCOMPARE(f.run(f.api.getSuccessfulConnectionCount(f.token)), std::optional<qint64>(1));

        // Not one's own room: no leave, no end.
        const auto other = f.rooms().createRoom(u"1on1"_s, {kAda, f.backend->second().userId});
        QVERIFY(!f.run(f.api.leaveRoom(other, f.token)));
        QVERIFY(!f.run(f.api.endSession(10, other, f.token)));
        f.connectivity->setOnline(false);
        // This is the room that was accepted above, so the missing connection is the only thing
        // that can make the call fail.
        QVERIFY(!f.run(f.api.endSession(10, roomId, f.token)));
        QCOMPARE(f.toastSpy.size(), 0);
    }

    void searchRooms()
    {
        ApiFixture f;
        // The space in the query has to survive the trip: it is decoded on the other side and
        // compared a few lines down.
        const auto found = f.run(f.api.searchRooms(u"bible study"_s, f.token));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().roomName, std::optional<QString>(u"Morning Bible Study"_s));
        const auto sent = f.backend.http().requestsTo(u"/video/rooms/search"_s).first();
        QCOMPARE(sent.query.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"bible study"_s);
        QCOMPARE(sent.query.queryItemValue(u"limit"_s), u"30"_s);
        QCOMPARE(f.run(f.api.searchRooms(QString(), f.token)).size(), 3);

        f.backend.http().script("GET", u"/video/rooms/search"_s, raw(200, "{}"));
        // An object without a rooms list is read as no rooms. The function returns a plain list,
        // so a caller sees no difference between nothing found and an unusable answer.
        QVERIFY(f.run(f.api.searchRooms(u"x"_s, f.token)).isEmpty());
        f.backend.http().script(
            "GET", u"/video/rooms/search"_s,
            raw(200, R"({"rooms":[{"room_id":"a","room_type":"group","created_at":"2026-01-01T10:00:00Z"},)"
                     R"({"room_id":"b","room_type":"group"}]})"));
        // Only the second room lacks its creation time, yet the first is gone as well: one
        // unreadable entry discards the whole list.
        QVERIFY(f.run(f.api.searchRooms(u"x"_s, f.token)).isEmpty());
    }

    // The creation body goes out with its keys in a fixed order; 200 and
    // 201 both count; every failure is told once, with its own toast.
    void createRoom()
    {
        QCOMPARE(VideoChatApi::createRoomBody(u"Grace Church"_s),
                 QByteArray(R"({"room_type":"GROUP","interest_tags":null,"is_public":true,)"
                            R"("recording_enabled":false,"max_participants":50,"room_name":"Grace Church"})"));

        ApiFixture f;
        const auto created = f.run(f.api.createRoom(u"Grace Church"_s, f.token));
        QVERIFY(created);
        QCOMPARE(created->roomName, std::optional<QString>(u"Grace Church"_s));
        QCOMPARE(f.backend.http().requestsTo(u"/video/room/create"_s).first().body,
                 VideoChatApi::createRoomBody(u"Grace Church"_s));
        // The new group is public: the search finds it.
        QCOMPARE(f.run(f.api.searchRooms(u"grace"_s, f.token)).size(), 1);

        // Only the fields a room needs to be read, without a name. It is reused to show that a 200
        // is taken just like the 201 of a normal creation.
        const QByteArray room = R"({"room":{"room_id":"r-1","room_type":"GROUP","created_at":"2026-01-01T10:00:00Z"}})";
        f.backend.http().script("POST", u"/video/room/create"_s, raw(200, room));
        QCOMPARE(f.run(f.api.createRoom(u"Abc"_s, f.token))->roomId, u"r-1"_s);
        QCOMPARE(f.toastSpy.size(), 0);

        // The server's own text, bad name, is not shown: creating a room uses a fixed toast, while
        // joining one passes the server's reason on.
        f.backend.http().script("POST", u"/video/room/create"_s, raw(400, R"({"error":"bad name"})"));
        QVERIFY(!f.run(f.api.createRoom(u"Abc"_s, f.token)));
        // A success status with a room that is not an object counts as an error in reading, hence
        // the other toast.
        f.backend.http().script("POST", u"/video/room/create"_s, raw(201, R"({"room":"nope"})"));
        QVERIFY(!f.run(f.api.createRoom(u"Abc"_s, f.token)));
        f.connectivity->setOnline(false);
        QVERIFY(!f.run(f.api.createRoom(u"Abc"_s, f.token)));
        QCOMPARE(f.toastTexts(),
                 (QStringList{u"Failed to create room"_s, u"Error creating room"_s, u"No Internet Connection"_s}));
        // Four of the five attempts went out: the real creation, then the 200, the 400 and the
        // 201. The offline one was stopped before sending.
        QCOMPARE(f.backend.http().requestsTo(u"/video/room/create"_s).size(), 4);
    }

    // History and details never tell the person; a failure is an empty list
    // or nothing, and a room id is sent only as one path segment.
    void historyAndDetails()
    {
        ApiFixture f;
        const auto created = f.run(f.api.createRoom(u"Night Owls"_s, f.token));
        QVERIFY(created);
        // The room just created is the only entry, so creating a room is enough to appear in one's
        // history. The result is optional: an empty list and no list mean different things here.
        const auto history = f.run(f.api.getVideoHistory(f.token)).value_or(QList<VideoRoom>{});
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().roomId, created->roomId);
        QCOMPARE(f.backend.http().requestsTo(u"/video/history"_s).first().query.queryItemValue(u"limit"_s), u"20"_s);

        const auto details = f.run(f.api.getRoomDetails(created->roomId, f.token));
        QVERIFY(details);
        QCOMPARE(details->roomName, std::optional<QString>(u"Night Owls"_s));
        QVERIFY(!f.run(f.api.getRoomDetails(u"room-unknown"_s, f.token)));
        // An id that would step out of its segment is not sent at all.
        const int sent = f.backend.http().requests().size();
        // Pasted into the path unchecked, this id would climb out of the room address and land on
        // the history route.
        QVERIFY(!f.run(f.api.getRoomDetails(u"../video/history"_s, f.token)));
        QCOMPARE(f.backend.http().requests().size(), sent);

        f.backend.http().script("GET", u"/video/history"_s, raw(200, "{}"));
        QVERIFY(f.run(f.api.getVideoHistory(f.token)).value_or(QList<VideoRoom>{}).isEmpty());
        // The key is there but holds an object instead of a list; like the missing key above, it
        // leaves nothing to show.
        f.backend.http().script("GET", u"/video/history"_s, raw(200, R"({"rooms":{}})"));
        QVERIFY(f.run(f.api.getVideoHistory(f.token)).value_or(QList<VideoRoom>{}).isEmpty());
        // A failure is no history at all, not an empty one.
        f.backend.http().script("GET", u"/video/history"_s, raw(500, "{}"));
        // Tested without value_or, since the point is that no list comes back. A caller can then
        // keep what it already shows instead of clearing it.
        QVERIFY(!f.run(f.api.getVideoHistory(f.token)));
        f.connectivity->setOnline(false);
        QVERIFY(!f.run(f.api.getVideoHistory(f.token)));
        QVERIFY(!f.run(f.api.getRoomDetails(created->roomId, f.token)));
        // Covers everything above, the refused, unreadable and offline calls included: not one of
        // them may have raised a toast.
        QCOMPARE(f.toastSpy.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestVideoChatApi)
#include "tst_video_chat_api.moc"
