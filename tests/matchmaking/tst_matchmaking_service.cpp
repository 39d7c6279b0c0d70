#include "matchmaking/matchmaking_service.h"

#include "call/video_chat_api.h"
#include "routes_video_matchmaking.h"
#include "video_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace QTest {
// Lets a failed QCOMPARE print the result by name. The text is copied with qstrdup because the
// UTF-8 temporary dies at the end of the statement and QTest frees the returned string with
// delete[].
template<>
inline char *toString(const tovana::MatchmakingJoinResult &result)
{
    return qstrdup(tovana::matchmakingJoinResultText(result).toUtf8().constData());
}
} // namespace QTest

namespace {

const QString kStatusPath = u"/video/matchmaking/status"_s;
const QString kLeavePath = u"/video/matchmaking/leave"_s;

standin::Response raw(int status, const QByteArray &body, int delayMs = 0)
{
    auto response = standin::Response::text(body, status, "application/json");
    response.delayMs = delayMs;
    return response;
}

// Requests built with the default share one interest, which is what lets two searchers pair; a
// test that must prevent pairing passes a different one.
MatchmakingJoinRequest request(const QString &token, QStringList interests = {u"make_friends"_s})
{
    MatchmakingJoinRequest r;
    r.interests = std::move(interests);
    r.token = token;
    return r;
}

// One service against the stand-in, the scripted partner off so that the
// queue's own answers stay under the test's control.
struct QueueFixture : VideoFixture
{
    // A negative delay means off. A test that does want the scripted partner sets a delay in
    // milliseconds before it joins.
    QueueFixture() { queue().scriptedPartnerAfterMs = -1; }
    standin::VideoMatchmakingArea &queue() { return *backend->area<standin::VideoMatchmakingArea>(); }
    // Returns only when the join has finished, so state and signal counts can be checked on the
    // next line.
    MatchmakingJoinResult join(MatchmakingService &service, MatchmakingJoinRequest r)
    {
        return run(service.startMatchmaking(std::move(r)));
    }
    // Sets the demo account's status inside the queue area, whereas an HTTP script replaces a
    // whole answer. Malformed text would not fail here: it would parse to an empty object.
    void scriptStatus(const QByteArray &json)
    {
        queue().scriptStatus(backend->demo().userId, QJsonDocument::fromJson(json).object());
    }

    // Services are locals declared after the fixture, so they are destroyed before this API object
    // that they were given.
    VideoChatApi api;
    QString token = backend->demoToken();
};

} // namespace

// QTest calls each private slot as a test, once per row where a slot with the same name plus _data
// supplies rows. Every test function builds its own fixture, so queue entries and request counts
// do not carry over.
class TestMatchmakingService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows pin how status and body combine. A 409 is told by its status alone, a 403 needs its
    // error code read, and a success status still needs a record that parses.
    void joinResults_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<MatchmakingJoinResult>("result");
        QTest::newRow("200") << 200 << QByteArray(R"({"status":"SEARCHING","queue_session_id":"q"})")
                             << MatchmakingJoinResult::success;
        QTest::newRow("201") << 201 << QByteArray(R"({"status":"SEARCHING"})") << MatchmakingJoinResult::success;
        // Only this error code turns a 403 into soloUnavailable. Another code, or a body that is
        // not JSON, falls back to failed, as the next two rows show.
        QTest::newRow("solo unavailable")
            << 403 << QByteArray(R"({"error":"solo_matching_unavailable"})") << MatchmakingJoinResult::soloUnavailable;
        QTest::newRow("restricted") << 403 << QByteArray(R"({"error":"banned"})") << MatchmakingJoinResult::failed;
        QTest::newRow("403 not JSON") << 403 << QByteArray("Forbidden") << MatchmakingJoinResult::failed;
        QTest::newRow("already in queue") << 409 << QByteArray("{}") << MatchmakingJoinResult::alreadyInQueue;
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"down"})") << MatchmakingJoinResult::failed;
        // The status is 200, but a queue position of 1.5 is not a whole number, so the record is
        // refused and the join counts as failed.
        QTest::newRow("bad record") << 200 << QByteArray(R"({"status":"SEARCHING","queue_position":1.5})")
                                    << MatchmakingJoinResult::failed;
    }
    void joinResults()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(MatchmakingJoinResult, result);
        QueueFixture f;
        f.backend.http().script("POST", u"/video/matchmaking/join"_s, raw(status, body));
        MatchmakingService service(f.api);
        // Made before the join, because the signal of the join itself is what gets counted here.
        QSignalSpy changed(&service, &MatchmakingService::changed);
        QCOMPARE(f.join(service, request(f.token)), result);
        // One flag decides every expectation below: a successful join starts the search and the
        // polling, stores a status and signals once, while a failed one must leave all of that
        // untouched.
        const bool success = result == MatchmakingJoinResult::success;
        QCOMPARE(service.isSearching(), success);
        QCOMPARE(service.isPolling(), success);
        QCOMPARE(changed.size(), success ? 1 : 0);
        QCOMPARE(service.currentStatus().has_value(), success);
        // The 201 row also succeeds, but its body has no session id, so only the 200 row can be
        // checked for one.
        if (status == 200 && success)
            QCOMPARE(service.queueSessionId(), std::optional<QString>(u"q"_s));
    }

    // Three ways for a search to end. A match counts as an end only when it names a room; the test
    // below first sends one without a room to show the difference.
    void pollStartsAfterTwoSecondsAndEndsOnEndStatus_data()
    {
        QTest::addColumn<QByteArray>("endStatus");
        QTest::newRow("matched with room") << QByteArray(R"({"status":"MATCHED","room_id":"r1"})");
        QTest::newRow("timeout") << QByteArray(R"({"status":"TIMEOUT"})");
        QTest::newRow("not in queue") << QByteArray(R"({"status":"NOT_IN_QUEUE","reason_code":"cancelled"})");
    }
    // Follows one search through three polls: at 2 s a match without a room (one signal, still
    // searching), at 4 s a 500 (no signal, still searching), at 6 s the row's end status (two more
    // signals, stopped).
    void pollStartsAfterTwoSecondsAndEndsOnEndStatus()
    {
        QFETCH(QByteArray, endStatus);
        QueueFixture f;
        MatchmakingService service(f.api);
        QCOMPARE(f.join(service, request(f.token)), MatchmakingJoinResult::success);
        // Made after the join, so the join's own signal is left out and the counts below start
        // from zero.
        QSignalSpy changed(&service, &MatchmakingService::changed);

        // Nothing before the first 2 seconds (the join's answer may land up
        // to one 10 ms step before the clock shows it).
        f.clock->advance(1980);
        QTest::qWait(30);
        QCOMPARE(f.requestsTo(kStatusPath), 0);

        // A match without a room and a failed poll do not end the search.
        f.scriptStatus(R"({"status":"MATCHED"})");
        f.clock->advance(20);
        QVERIFY(f.settleUntil([&] { return changed.size() == 1; }));
        QCOMPARE(service.currentStatus()->status, u"MATCHED"_s);
        QVERIFY(service.isSearching());
        // This script serves a single request. The poll after it is answered by the queue area
        // again, which is where the end status is set.
        f.backend.http().script("GET", kStatusPath, raw(500, "{}"));
        f.clock->advance(2000);
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kStatusPath) == 2; }));
        QTest::qWait(20);
        QCOMPARE(changed.size(), 1);
        QVERIFY(service.isSearching());

        f.scriptStatus(endStatus);
        f.clock->advance(2000);
        QVERIFY(f.settleUntil([&] { return !service.isSearching(); }));
        QCOMPARE(changed.size(), 3); // the status, then the end
        QCOMPARE(service.currentStatus()->toJson().value(u"status"_s),
                 QJsonDocument::fromJson(endStatus).object().value(u"status"_s));
        QVERIFY(!service.isPolling());
        // Ten seconds would hold five more polls; the count staying at 3 shows that the timer is
        // really gone.
        f.clock->advance(10'000);
        QTest::qWait(30);
        QCOMPARE(f.requestsTo(kStatusPath), 3);
    }

    // Polls that get no answer at all make the service out of reach; the
    // first answer brings it back, and the search remembers the outage.
    void pollsWithoutAnswersMakeItUnreachable()
    {
        QueueFixture f;
        MatchmakingService service(f.api);
        QCOMPARE(f.join(service, request(f.token)), MatchmakingJoinResult::success);
        standin::Response drop;
        drop.drop = true;
        f.backend.http().script("GET", kStatusPath, drop, 1000);
        f.clock->advance(2000);
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kStatusPath) >= 1; }));
        QTest::qWait(50);
        QVERIFY(service.isReachable()); // one miss is no outage
        // The second miss in a row is the one that turns the service unreachable.
        f.clock->advance(2000);
        QVERIFY(f.settleUntil([&] { return !service.isReachable(); }));
        f.clock->advance(2000);
        QTest::qWait(50);
        QVERIFY(!service.isReachable());
        // An outage does not end the search. Polling has to go on, since the next answered poll is
        // what brings the service back.
        QVERIFY(service.isSearching());
        QVERIFY(service.isPolling());
        f.backend.http().clearScripts();
        f.clock->advance(2000);
        QVERIFY(f.settleUntil([&] { return service.isReachable(); }));
        // isReachable() follows the latest polls, whereas this flag stays set after recovery until
        // a new search begins.
        QVERIFY(service.wasUnreachable());
        // A new search starts with a clean slate.
        f.run(service.stopMatchmaking(u"user_cancelled"_s, f.token));
        QCOMPARE(f.join(service, request(f.token)), MatchmakingJoinResult::success);
        QVERIFY(!service.wasUnreachable());
    }

    // Pausing stops the timer but keeps the search. Resuming asks once straight away and restarts
    // the timer only if that answer leaves the search running.
    void pauseAndResume()
    {
        QueueFixture f;
        MatchmakingService service(f.api);
        QCOMPARE(f.join(service, request(f.token)), MatchmakingJoinResult::success);
        service.pausePolling();
        f.clock->advance(10'000);
        QTest::qWait(30);
        QCOMPARE(f.requestsTo(kStatusPath), 0);
        QVERIFY(service.isSearching());

        // Resuming checks at once, then polls every 2 seconds again.
        f.run(service.resumePolling(f.token));
        // The clock has not moved since the pause was lifted, so this one request is the immediate
        // check and not a timer tick.
        QCOMPARE(f.requestsTo(kStatusPath), 1);
        QVERIFY(service.isPolling());
        f.clock->advance(2000);
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kStatusPath) == 2; }));

        // A resume whose check sees the end starts no timer.
        service.pausePolling();
        f.scriptStatus(R"({"status":"TIMEOUT"})");
        f.run(service.resumePolling(f.token));
        QVERIFY(!service.isSearching());
        QVERIFY(!service.isPolling());

        // And a service that is not searching asks nothing.
        f.run(service.resumePolling(f.token));
        // The three requests are the first resume's check, one timer tick and the second resume's
        // check; the last resume adds none.
        QCOMPARE(f.requestsTo(kStatusPath), 3);
    }

    // A poll is already on its way when the user cancels. Its answer, a match with a room, arrives
    // 300 ms later and must not bring the cancelled search back to life.
    void lateAnswerAfterStopIsDropped()
    {
        QueueFixture f;
        MatchmakingService service(f.api);
        QCOMPARE(f.join(service, request(f.token)), MatchmakingJoinResult::success);
        f.backend.http().script("GET", kStatusPath, raw(200, R"({"status":"MATCHED","room_id":"late"})", 300));
        f.clock->advance(2000);
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kStatusPath) == 1; }));

        QSignalSpy changed(&service, &MatchmakingService::changed);
        f.run(service.stopMatchmaking(u"user_cancelled"_s, f.token));
        // This one signal belongs to the stop. The count is checked again after the answer has
        // landed, and a second signal would mean that it was taken.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!service.currentStatus());
        QTest::qWait(500); // the slow answer lands now
        QCOMPARE(changed.size(), 1);
        QVERIFY(!service.currentStatus());
        QVERIFY(!service.isSearching());
    }

    // The timer does not wait for an open request, so two polls can overlap and be answered out of
    // order. An old SEARCHING that arrives after TIMEOUT must neither replace the final status nor
    // signal.
    void lateAnswerAfterEndIsDropped()
    {
        QueueFixture f;
        MatchmakingService service(f.api);
        QCOMPARE(f.join(service, request(f.token)), MatchmakingJoinResult::success);
        // The first tick's answer is slow; the second tick ends the search first.
        f.backend.http().script("GET", kStatusPath, raw(200, R"({"status":"SEARCHING"})", 400));
        f.clock->advance(2000);
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kStatusPath) == 1; }));
        // The slow script was used up by the first poll, so the second gets this status without
        // delay and overtakes it.
        f.scriptStatus(R"({"status":"TIMEOUT"})");
        f.clock->advance(2000);
        QVERIFY(f.settleUntil([&] { return !service.isSearching(); }));
        QSignalSpy changed(&service, &MatchmakingService::changed);
        QTest::qWait(600);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(service.currentStatus()->status, u"TIMEOUT"_s);
    }

    // The rows vary what the leave request can say and whether it can be sent at all: with a
    // session id, without one, and with no connection.
    void leaveBody_data()
    {
        QTest::addColumn<QByteArray>("joinAnswer"); // empty: the stand-in's own
        QTest::addColumn<bool>("online");
        QTest::newRow("with queue session") << QByteArray() << true;
        QTest::newRow("without queue session") << QByteArray(R"({"status":"SEARCHING"})") << true;
        QTest::newRow("offline") << QByteArray() << false;
    }
    void leaveBody()
    {
        QFETCH(QByteArray, joinAnswer);
        QFETCH(bool, online);
        QueueFixture f;
        if (!joinAnswer.isEmpty())
            f.backend.http().script("POST", u"/video/matchmaking/join"_s, raw(200, joinAnswer));
        MatchmakingService service(f.api);
        QCOMPARE(f.join(service, request(f.token)), MatchmakingJoinResult::success);
        // Kept before the stop, which clears the id in the service; the expected body is built
        // from this copy.
        const auto session = service.queueSessionId();
        QSignalSpy changed(&service, &MatchmakingService::changed);
        // Switched only now, so that the join itself still succeeds in the offline row.
        f.connectivity->setOnline(online);
        f.run(service.stopMatchmaking(u"screen_disposed"_s, f.token));

        // The local state is cleared and told in every case.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!service.isSearching());
        QVERIFY(!service.queueSessionId());
        QVERIFY(!service.isPolling());
        const auto leaves = f.backend.http().requestsTo(kLeavePath);
        if (!online) {
            QVERIFY(leaves.isEmpty());
            return;
        }
        QCOMPARE(leaves.size(), 1);
        QCOMPARE(leaves.first().method, QByteArray("DELETE"));
        // The whole body is compared, so an extra key fails too: without a session id the reason
        // must stand alone, with no empty or null queue_session_id beside it.
        QJsonObject expected{{u"reason"_s, u"screen_disposed"_s}};
        if (session)
            expected.insert(u"queue_session_id"_s, *session);
        QCOMPARE(leaves.first().jsonBody(), expected);
        QVERIFY(!f.queue().queue.contains(f.backend->demo().userId));
    }

    // Unlike stopMatchmaking(), dispose() sends no leave request and emits no signal; it just ends
    // the polling. Six seconds would have held three polls.
    void disposeStopsWithoutLeaving()
    {
        QueueFixture f;
        MatchmakingService service(f.api);
        QCOMPARE(f.join(service, request(f.token)), MatchmakingJoinResult::success);
        QSignalSpy changed(&service, &MatchmakingService::changed);
        service.dispose();
        f.clock->advance(6000);
        QTest::qWait(30);
        QCOMPARE(f.requestsTo(kStatusPath), 0);
        QCOMPARE(f.requestsTo(kLeavePath), 0);
        QCOMPARE(changed.size(), 0);
    }

    // Joining again during a search must replace the timer or keep it, not add another: with two
    // timers, a single step of 2 s would produce two status requests.
    void secondStartKeepsOneTimer()
    {
        QueueFixture f;
        MatchmakingService service(f.api);
        QCOMPARE(f.join(service, request(f.token)), MatchmakingJoinResult::success);
        auto again = request(f.token);
        again.force = true;
        QCOMPARE(f.join(service, again), MatchmakingJoinResult::success);
        f.clock->advance(2000);
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kStatusPath) == 1; }));
        QTest::qWait(30);
        QCOMPARE(f.requestsTo(kStatusPath), 1);
    }

    // Two services with a token each stand for two people. They first search with different
    // interests and stay apart, then with the same one and are matched into one room.
    void standinPairsTwoSearchers()
    {
        QueueFixture f;
        const auto second = f.backend->secondToken();
        MatchmakingService mine(f.api);
        MatchmakingService theirs(f.api);
        QCOMPARE(f.join(mine, request(f.token)), MatchmakingJoinResult::success);
        // Another intention does not pair.
        QCOMPARE(f.join(theirs, request(second, {u"bible_study"_s})), MatchmakingJoinResult::success);
        f.clock->advance(2000);
        // Two requests are one poll from each service, so both have asked at least once before the
        // check that neither was paired.
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kStatusPath) == 2; }));
        QVERIFY(mine.isSearching() && theirs.isSearching());
        f.run(theirs.stopMatchmaking(u"user_cancelled"_s, second));

        QCOMPARE(f.join(theirs, request(second)), MatchmakingJoinResult::success);
        // Each side learns of the match from its own poll, so the clock has to run until both
        // searches have ended.
        QVERIFY(pumpUntil(*f.clock, [&] { return !mine.isSearching() && !theirs.isSearching(); }));
        const auto &a = *mine.currentStatus();
        const auto &b = *theirs.currentStatus();
        QVERIFY(a.isMatched() && b.isMatched());
        QCOMPARE(a.roomId, b.roomId);
        // Each status describes the other person: mine carries the second account's id, theirs the
        // demo account's first name.
        QCOMPARE(a.partnerUserId, std::optional<QString>(f.backend->second().userId));
        QCOMPARE(b.partnerName, std::optional<QString>(f.backend->demo().firstName));

        VideoChatApi api;
        const auto first = f.run(api.respondToMatch(u"accept"_s, *a.roomId, f.token));
        // Both accepts name the same room. The first is told to wait, and the second completes the
        // pair.
        QCOMPARE(first->value(u"status"_s).toString(), u"waiting_for_partner"_s);
        const auto both = f.run(api.respondToMatch(u"accept"_s, *b.roomId, second));
        QCOMPARE(both->value(u"status"_s).toString(), u"both_accepted"_s);
    }

    void standinPairsALoneSearcherWithTheScriptedPartner()
    {
        QueueFixture f;
        // Replaces the fixture's -1 before the join, so the partner turns up once 5000 ms of
        // virtual time have passed.
        f.queue().scriptedPartnerAfterMs = 5000;
        MatchmakingService service(f.api);
        // Read before the join, so that the span measured below covers the whole wait.
        const auto start = f.clock->nowMs();
        QCOMPARE(f.join(service, request(f.token)), MatchmakingJoinResult::success);
        QVERIFY(pumpUntil(*f.clock, [&] { return !service.isSearching(); }));
        QVERIFY(f.clock->nowMs() - start >= 5000);
        const auto &status = *service.currentStatus();
        QVERIFY(status.isMatched());
        QCOMPARE(status.partnerName, std::optional<QString>(standin::VideoMatchmakingArea::kScriptedPartnerName));
        // The scripted partner has already said yes.
        const auto answer = f.run(f.api.respondToMatch(u"accept"_s, *status.roomId, f.token));
        QCOMPARE(answer->value(u"status"_s).toString(), u"both_accepted"_s);
    }
};

// The tests need an event loop but no windows, so a QCoreApplication is enough. The .moc include
// that follows is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMatchmakingService)
#include "tst_matchmaking_service.moc"
