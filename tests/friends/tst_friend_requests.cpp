#include "friends/friend_request_service.h"

#include "routes_friends.h"
#include "routes_users.h"
#include "routes_video_matchmaking.h"
#include "video_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Labels the body as JSON even when it does not parse, such as "boom", so the failure rows differ
// in status and bytes but not in content type.
standin::Response raw(int status, const QByteArray &body)
{
    return standin::Response::text(body, status, "application/json");
}

const QString kSendPath = u"/friend-request/send"_s;

// A valid record that the record tests spoil one key at a time. It has no message and still
// parses, so that key is optional, while a missing expires_at makes parsing throw.
QJsonObject requestJson()
{
    return QJsonDocument::fromJson(R"({"request_id":"r1","from_user_id":"a","from_user_name":"Ann","to_user_id":"b",)"
                                   R"("status":"pending","created_at":"2026-01-01T00:00:00Z",)"
                                   R"("expires_at":"2026-01-04T00:00:00Z"})")
        .object();
}

} // namespace

class TestFriendRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendCreatesARequest()
    {
        VideoFixture f;
        auto &service = FriendRequestService::instance();
        const auto partner = f.backend->second().userId;
        const auto sent = f.run(service.sendRequest(partner, f.backend->demoToken(),
                                                    u"We had a great video chat! Let's stay connected."_s,
                                                    u"extension_unlimited"_s));
        QVERIFY(sent.isSuccess());
        QCOMPARE(sent.data()->toUserId, partner);
        QCOMPARE(sent.data()->status, FriendRequestStatus::pending);
        // The whole object is compared, so an extra key in the body fails here as well as a
        // missing one.
        QCOMPARE(f.backend.http().requestsTo(kSendPath).first().jsonBody(),
                 (QJsonObject{{u"to_user_id"_s, partner},
                              {u"message"_s, u"We had a great video chat! Let's stay connected."_s},
                              {u"source"_s, u"extension_unlimited"_s}}));

        // Both sides now read the request as pending; without one there is none.
        const auto mine = f.run(service.getRequestStatus(partner, f.backend->demoToken()));
        QCOMPARE(*mine.data(), std::optional(FriendRequestStatus::pending));
        const auto theirs = f.run(service.getRequestStatus(f.backend->demo().userId, f.backend->secondToken()));
        QCOMPARE(*theirs.data(), std::optional(FriendRequestStatus::pending));
        // Having no request is a successful answer that holds an empty optional, not a failure, so
        // callers must check both levels.
        const auto stranger = f.run(service.getRequestStatus(u"nobody"_s, f.backend->demoToken()));
        QVERIFY(stranger.isSuccess());
        QCOMPARE(*stranger.data(), std::optional<FriendRequestStatus>());

        // A request without message and source sends neither key.
        f.run(service.sendRequest(u"someone-else"_s, f.backend->demoToken()));
        QCOMPARE(f.backend.http().requestsTo(kSendPath).last().jsonBody(),
                 (QJsonObject{{u"to_user_id"_s, u"someone-else"_s}}));
    }

    // Each row pairs a reply with the text the person sees. On a 429 the body decides:
    // weekly_limit_exceeded selects the weekly text, and without it the general "Too many
    // requests" text is used. On a 400 the backend's own error text is passed on.
    void sendFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("weekly limit named")
            << 429 << QByteArray(R"({"weekly_limit_exceeded":true,"weekly_requests_limit":10})")
            << u"You've used all 10 friend requests this week. Resets Monday!"_s;
        // Without weekly_requests_limit in the body the text falls back to 5; the row above takes
        // its 10 from the body.
        QTest::newRow("weekly limit default") << 429 << QByteArray(R"({"weekly_limit_exceeded":true})")
                                              << u"You've used all 5 friend requests this week. Resets Monday!"_s;
        QTest::newRow("plain 429") << 429 << QByteArray("slow down") << u"Too many requests. Please try again later."_s;
        QTest::newRow("400 error text") << 400 << QByteArray(R"({"error":"Already friends"})") << u"Already friends"_s;
        QTest::newRow("500 not JSON") << 500 << QByteArray("boom") << u"Error 500"_s;
        // A 200 is still a failure when the record in it lacks required fields.
        QTest::newRow("200 unreadable") << 200 << QByteArray(R"({"request_id":"r"})")
                                        << u"An error occurred. Please try again."_s;
    }
    void sendFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        VideoFixture f;
        f.backend.http().script("POST", kSendPath, raw(status, body));
        const auto sent = f.run(FriendRequestService::instance().sendRequest(u"u2"_s, f.backend->demoToken()));
        QVERIFY(!sent.isSuccess());
        QCOMPARE(sent.errorMessage(), std::optional(message));
        // One recorded request means that none of these failures, the 429 and 500 included, is
        // sent again.
        QCOMPARE(f.requestsTo(kSendPath), 1);
    }

    void sendGivesUpAfterThirtySecondsWithoutRetry()
    {
        VideoFixture f;
        standin::Response silent;
        silent.hang = true;
        f.backend.http().script("POST", kSendPath, silent);
        // The probe starts the call and leaves it in flight, so the test can move the clock
        // meanwhile; f.run would wait for the end.
        TaskProbe<ApiResponse<FriendRequest>> probe(
            FriendRequestService::instance().sendRequest(u"u2"_s, f.backend->demoToken()));
        // The request must have reached the backend before the clock moves, or the 29 seconds
        // could pass before the wait for an answer begins.
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kSendPath) == 1; }));
        // 29'000 ms is one second short of the thirty, so the call must still be open here and may
        // end only as the clock goes on.
        f.clock->advance(29'000);
        QVERIFY(!probe.done());
        QVERIFY(pumpUntil(*f.clock, [&] { return probe.done(); }));
        QCOMPARE(probe.result().errorMessage(), std::optional<QString>(u"An error occurred. Please try again."_s));
        QCOMPARE(f.requestsTo(kSendPath), 1);
    }

    void sendOfflineOrExpired()
    {
        VideoFixture f;
        f.connectivity->setOnline(false);
        auto &service = FriendRequestService::instance();
        QCOMPARE(f.run(service.sendRequest(u"u2"_s, f.backend->demoToken())).errorMessage(),
                 std::optional<QString>(u"No Internet Connection"_s));
        // Back online first, otherwise the next call would fail for the connection and never show
        // the token error.
        f.connectivity->setOnline(true);
        QCOMPARE(f.run(service.sendRequest(u"u2"_s, f.backend->demoToken(-5))).errorMessage(),
                 std::optional<QString>(u"Token expired"_s));
        // Both refusals come from the client itself: nothing reached the backend, not even for the
        // expired token.
        QVERIFY(f.backend.http().requests().isEmpty());
    }

    void weeklyLimitOnTheStandin()
    {
        VideoFixture f;
        // With a limit of 2 the first two sends pass and the third is refused. The 2 in the
        // message is this number, which shows that the limit travels from the backend into the
        // text.
        f.backend->area<standin::FriendsArea>()->weeklyLimit = 2;
        // The stand-in takes requests only to people it knows.
        for (const auto &id : {u"u1"_s, u"u2"_s, u"u3"_s})
            f.backend->area<standin::UsersArea>()->people.insert(id, standin::UsersArea::Person{id});
        auto &service = FriendRequestService::instance();
        QVERIFY(f.run(service.sendRequest(u"u1"_s, f.backend->demoToken())).isSuccess());
        QVERIFY(f.run(service.sendRequest(u"u2"_s, f.backend->demoToken())).isSuccess());
        QCOMPARE(f.run(service.sendRequest(u"u3"_s, f.backend->demoToken())).errorMessage(),
                 std::optional<QString>(u"You've used all 2 friend requests this week. Resets Monday!"_s));
    }

    void statusAndFriendList()
    {
        VideoFixture f;
        auto &service = FriendRequestService::instance();
        const auto friends = f.run(service.getFriends(f.backend->demoToken()));
        QCOMPARE(friends.data()->count, 1);
        QCOMPARE(friends.data()->friends.first().displayName(), u"Ada Lovelace"_s);
        // A friend's status reads accepted, so callers can tell a friend from a stranger, whose
        // status is empty.
        QCOMPARE(
            *f.run(service.getRequestStatus(friends.data()->friends.first().userId, f.backend->demoToken())).data(),
            std::optional(FriendRequestStatus::accepted));
        // Someone else's id cannot reach another endpoint.
        QVERIFY(!f.run(service.getRequestStatus(u"../friends"_s, f.backend->demoToken())).isSuccess());

        // This reply has no count field, so the count of 2 below comes from the list itself. The
        // names cover the fallbacks: a last name alone gives "Lee", no name at all gives
        // "Unknown".
        f.backend.http().script("GET", u"/friends"_s,
                                raw(200, R"({"friends":[{"user_id":"a","last_name":"Lee"},{"user_id":"b"}]})"));
        const auto scripted = f.run(service.getFriends(f.backend->demoToken()));
        QCOMPARE(scripted.data()->count, 2);
        QCOMPARE(scripted.data()->friends.at(0).displayName(), u"Lee"_s);
        QCOMPARE(scripted.data()->friends.at(1).displayName(), u"Unknown"_s);
    }

    // An unfamiliar status is tolerated and read as pending, and the match is case-sensitive, so
    // "ACCEPTED" is pending too. A missing or unreadable expiry, or a message that is not a
    // string, makes parsing throw. In those rows the status column is only a filler.
    void requestRecords_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<FriendRequestStatus>("status");
        QTest::newRow("capitals are pending")
            << u"status"_s << QJsonValue(u"ACCEPTED"_s) << true << FriendRequestStatus::pending;
        QTest::newRow("unknown is pending")
            << u"status"_s << QJsonValue(u"blocked"_s) << true << FriendRequestStatus::pending;
        QTest::newRow("expired") << u"status"_s << QJsonValue(u"expired"_s) << true << FriendRequestStatus::expired;
        QTest::newRow("no expiry") << u"expires_at"_s << QJsonValue(QJsonValue::Undefined) << false
                                   << FriendRequestStatus::pending;
        QTest::newRow("bad expiry") << u"expires_at"_s << QJsonValue(u"soon"_s) << false
                                    << FriendRequestStatus::pending;
        QTest::newRow("numeric message") << u"message"_s << QJsonValue(3) << false << FriendRequestStatus::pending;
    }
    void requestRecords()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, parses);
        QFETCH(FriendRequestStatus, status);
        auto json = requestJson();
        // Undefined in a row means that the key is absent from the record, which is a different
        // case from a key with a bad value.
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        if (!parses) {
            QVERIFY_THROWS_EXCEPTION(std::exception, FriendRequest::fromJson(json));
            return;
        }
        const auto request = FriendRequest::fromJson(json);
        QCOMPARE(request.status, status);
        // Parsing what toJson wrote and writing it again must give the same JSON, so no field is
        // lost or changed on the way.
        QCOMPARE(FriendRequest::fromJson(request.toJson()).toJson(), request.toJson());
    }

    // Minutes are cut off, not rounded: 59 seconds give "0m left", and one second past the expiry
    // gives "Expired". The guard holds the clock still, so no time passes between setting the
    // expiry and formatting it.
    void timeRemaining()
    {
        ManualClockGuard clock;
        auto request = FriendRequest::fromJson(requestJson());
        request.expiresAt = clock->now().addSecs(3 * 3600 + 59 * 60);
        QCOMPARE(request.timeRemainingFormatted(), u"3h 59m left"_s);
        request.expiresAt = clock->now().addSecs(59);
        QCOMPARE(request.timeRemainingFormatted(), u"0m left"_s);
        request.expiresAt = clock->now().addSecs(-1);
        QCOMPARE(request.timeRemainingFormatted(), u"Expired"_s);
    }
    void pendingRequestsAreAnsweredAndCounted()
    {
        VideoFixture f;
        auto &service = FriendRequestService::instance();
        // Earlier tests sent requests through the same service, and sent requests join its list at
        // once, so leftovers would spoil the counts. The spy is made afterwards and does not see
        // this reset.
        service.forgetPendingRequests();
        QSignalSpy moved(&service, &FriendRequestService::pendingRequestsChanged);
        auto *area = f.backend->area<standin::FriendsArea>();
        // This puts the request into the backend only; the service learns of it with
        // getPendingRequests below.
        area->seedRequestFromSam();
        const auto demo = f.backend->demoToken();
        // The demo person asks the second account too.
        QVERIFY(f.run(service.sendRequest(f.backend->second().userId, demo)).isSuccess());
        // The sent request waits in the sent list at once.
        QCOMPARE(moved.size(), 1);
        QCOMPARE(service.pendingRequests().sent.size(), 1);
        // Counting restarts here, so the load is change 1 and the accept is change 2.
        moved.clear();

        const auto pending = f.run(service.getPendingRequests(demo));
        QCOMPARE(pending.data()->received.size(), 1);
        QCOMPARE(pending.data()->sent.size(), 1);
        QCOMPARE(service.pendingReceivedCount(), 1);
        // The load replaces both lists but signals once.
        QCOMPARE(moved.size(), 1);
        const auto fromSam = pending.data()->received.first().requestId;
        const auto toSecond = pending.data()->sent.first().requestId;

        // Only the recipient answers, only the sender cancels.
        QCOMPARE(f.run(service.cancelRequest(fromSam, demo)).errorMessage(),
                 std::optional<QString>(u"This request is not yours to cancel"_s));
        const auto accepted = f.run(service.acceptRequest(fromSam, demo));
        QCOMPARE(accepted.data()->status, FriendRequestStatus::accepted);
        QVERIFY(accepted.data()->respondedAt);
        QCOMPARE(service.pendingReceivedCount(), 0);
        // Only the load and the accept have signalled; the refused cancel in between changed
        // nothing and stayed silent.
        QCOMPARE(moved.size(), 2);
        QCOMPARE(f.run(service.declineRequest(fromSam, demo)).errorMessage(),
                 std::optional<QString>(u"This request was already answered"_s));
        // A cancelled request comes back with the status declined, and the sent list drops it
        // without another load.
        QCOMPARE(f.run(service.cancelRequest(toSecond, demo)).data()->status, FriendRequestStatus::declined);
        QVERIFY(service.pendingRequests().sent.isEmpty());
        QCOMPARE(f.run(service.getPendingRequests(demo)).data()->received.size(), 0);

        // Sam is a friend now; removing him is confirmed once.
        const auto sam = standin::VideoMatchmakingArea::kScriptedPartnerId;
        QCOMPARE(f.run(service.removeFriend(sam, demo)).data(), std::optional<bool>(true));
        QCOMPARE(f.run(service.removeFriend(sam, demo)).errorMessage(), std::optional<QString>(u"Not friends"_s));
        // A lone dot is refused as an id; in a URL path it means the current segment and would
        // vanish from the address.
        QCOMPARE(f.run(service.acceptRequest(u"."_s, demo)).errorMessage(),
                 std::optional<QString>(u"Invalid request id"_s));
        // Here success is the string "true", not a boolean. The call still succeeds but reports
        // false, so only a real JSON true confirms a removal.
        f.backend.http().script("DELETE", u"/friends/x"_s, raw(200, R"({"success":"true"})"));
        QCOMPARE(f.run(service.removeFriend(u"x"_s, demo)).data(), std::optional<bool>(false));
        // Leaves the shared service empty for whatever test runs next.
        service.forgetPendingRequests();
    }

    // One bad entry makes the whole response throw instead of being skipped, and so does a list of
    // the wrong type. Absent lists are fine and read as empty.
    void pendingListsAreStrict()
    {
        auto bad = requestJson();
        bad.remove(u"expires_at"_s);
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 FriendRequestsResponse::fromJson(QJsonObject{{u"received"_s, QJsonArray{bad}}}));
        QVERIFY_THROWS_EXCEPTION(std::exception, FriendRequestsResponse::fromJson(QJsonObject{{u"sent"_s, 5}}));
        const auto empty = FriendRequestsResponse::fromJson({});
        QVERIFY(empty.received.isEmpty() && empty.sent.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFriendRequests)
#include "tst_friend_requests.moc"
