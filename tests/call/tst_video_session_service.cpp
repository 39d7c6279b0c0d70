#include "call/video_session_service.h"

#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "routes_video_rooms.h"
#include "task_probe.h"
#include "video_fixture.h"

#include <QJsonDocument>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

using Mode = standin::VideoRoomsArea::TranscriptJob::Mode;

namespace {

// Text that is not valid JSON, or whose top level is a list, gives an empty object and no error,
// so a typo in a literal shows up as a record full of defaults.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Gives a test a stored token, a room and a log of transcript requests. No transcript job exists
// until the test starts one, so a fetch before startJob meets a room without a job.
struct SessionFixture : VideoFixture
{
    SessionFixture()
    {
        run(Preferences::instance().saveUserToken(backend->demoToken()));
        roomId = rooms().createRoom(u"1on1"_s, {backend->demo().userId, backend->second().userId});
        // The prefix filter keeps requests to other routes out of the log. Dividing by 1000.0
        // keeps fractions, so a fetch sent at 5.25 s would fail a comparison with 5 instead of
        // being rounded into it.
        QObject::connect(&backend.http(), &standin::HttpServer::requestReceived, &backend.http(),
                         [this](const QString &, const QString &path) {
                             if (path.startsWith(u"/video/transcript/"_s))
                                 fetchSeconds.append((clock->nowMs() - startMs) / 1000.0);
                         });
    }
    standin::VideoRoomsArea &rooms() { return *backend->area<standin::VideoRoomsArea>(); }
    // The job is dated with the current virtual time and its delay counts from there: a scripted
    // job with a delay of 12'000 reads as processing at 0 s and 5 s and as completed at 12 s.
    void startJob(Mode mode, qint64 delayMs) { rooms().transcripts.insert(roomId, {mode, clock->nowMs(), delayMs}); }

    // Runs a poll in whole seconds of virtual time: each step lets the fetch
    // in flight finish (the poll is then asleep on a clock timer) before the
    // clock moves, so every fetch is seen at its exact second.
    template<typename T>
    T runPoll(QCoro::Task<T> task)
    {
        TaskProbe<T> probe(std::move(task));
        // At one second a step, 400 steps reach well past the 180 s within which the polls tested
        // here send their fetches. A poll that does not stop therefore ends the loop and fails the
        // check below.
        for (int step = 0; step < 400 && !probe.done(); ++step) {
            // A running timer alone does not show that the answer has landed, and a landed answer
            // alone does not show that the poll has gone to sleep. Moving the clock on only one of
            // the two could shift the next fetch to a later second.
            if (!QTest::qWaitFor([&] { return probe.done() || (answersLanded() && clock->activeTimerCount() > 0); },
                                 TOVANA_TEST_WAIT_MS))
                break;
            if (!probe.done())
                clock->advance(1000);
        }
        // On failure QVERIFY returns without a value, which does not compile in a function that
        // returns T, hence the lambda around it.
        [&] { QVERIFY(probe.done()); }();
        return probe.result();
    }

    VideoSessionService &service = VideoSessionService::instance();
    QString roomId;
    // Zero point of fetchSeconds. The base fixture and its clock are built before this initializer
    // runs, and the constructor body comes after it.
    qint64 startMs = clock->nowMs();
    QList<double> fetchSeconds;
};

} // namespace

class TestVideoSessionService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The poll's clock goes with its root (sign-out, a closed test) while a
    // fetch is out: the poll ends instead of sleeping on a clock that is gone.
    void aPollWhoseRootWentEnds()
    {
        // Declared outside the block so that the probe outlives the fixture, whose end is the
        // event under test.
        std::optional<TaskProbe<std::optional<VideoTranscriptData>>> poll;
        {
            SessionFixture f;
            auto late = standin::Response::json(QJsonObject{{u"status"_s, u"pending"_s}});
            // The delay holds the answer back, so the block can close while the fetch is still
            // out.
            late.delayMs = 300;
            const auto path = u"/video/transcript/"_s + f.roomId;
            f.backend.http().script("GET", path, late);
            poll.emplace(f.service.pollForTranscript(f.roomId, {}));
            // Without this wait the fixture could go before the request had been sent, and the
            // test would not cover a fetch in flight.
            QTRY_VERIFY(!f.backend.http().requestsTo(path).isEmpty());
        }
        QVERIFY(poll->wait());
        QVERIFY(!poll->result());
    }

    // Three payloads: nothing at all, an empty insights object, and a nearly full record. An
    // absent insights key leaves the optional empty, while an empty object fills it with defaults,
    // so the two cases stay distinguishable.
    void transcriptRecordsTakeTheirDefaults()
    {
        const auto pending = VideoTranscriptData::fromJson({});
        QCOMPARE(pending.status, u"pending"_s);
        QVERIFY(!pending.isCompleted());
        QVERIFY(!pending.insights && !pending.summary && !pending.keyTopics && !pending.progressPercent);

        const auto empty = VideoTranscriptData::fromJson(json(R"({"status":"completed","insights":{}})"));
        QVERIFY(empty.isCompleted());
        QVERIFY(empty.insights);
        const auto &insights = *empty.insights;
        QCOMPARE(insights.howItWent.connectionLevel, u"surface"_s);
        QVERIFY(insights.whoYouMet.description.isEmpty() && insights.whoYouMet.whatMattersToThem.isEmpty());
        QVERIFY(insights.howItWent.story.isEmpty() && insights.howItWent.honestAssessment.isEmpty());
        QVERIFY(insights.whatYouDidWell.description.isEmpty() && insights.whatYouDidWell.specificExample.isEmpty());
        QVERIFY(insights.selfDiscovery.insight.isEmpty() && insights.selfDiscovery.topicsThatLitYouUp.isEmpty());
        QVERIFY(insights.ifYouConnectAgain.unexploredTopics.isEmpty());
        QVERIFY(insights.ifYouConnectAgain.questionsToAsk.isEmpty());
        // Unlike its sibling parts, this one stays optional inside insights and is not filled with
        // a default.
        QVERIFY(!insights.oneThingToTry);

        const auto full = VideoTranscriptData::fromJson(json(R"({"status":"processing","progress_percent":40,
            "transcript":{"summary":"<b>Hi</b>","key_topics":["a","b"],"sentiment":{"score":0.5}},
            "insights":{"how_it_went":{"connection_level":"Deep "},"one_thing_to_try":{"suggestion":"Ask"},
                        "who_you_met":{"what_matters_to_them":["x"]}}})"));
        QCOMPARE(full.progressPercent, 40);
        // Backend text is kept as it came: the views show it as plain text.
        QCOMPARE(full.summary, u"<b>Hi</b>"_s);
        QCOMPARE(full.keyTopics, QStringList({u"a"_s, u"b"_s}));
        // The capital and the trailing space survive: the parser neither trims the level nor maps
        // it to a known value.
        QCOMPARE(full.insights->howItWent.connectionLevel, u"Deep "_s);
        QCOMPARE(full.insights->oneThingToTry->suggestion, u"Ask"_s);
        QCOMPARE(full.insights->oneThingToTry->whyThisMightHelp, QString());
        QCOMPARE(full.insights->whoYouMet.whatMattersToThem, QStringList({u"x"_s}));
    }

    // Each row holds a single value of the wrong kind and leaves the other keys out. As missing
    // keys are allowed, the exception can only come from that value. The rows named "unkept" show
    // that such fields are checked as well.
    void valueOfTheWrongKindFailsTheParse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("progress as text") << QByteArray(R"({"progress_percent":"50"})");
        QTest::newRow("status as number") << QByteArray(R"({"status":3})");
        QTest::newRow("unkept error as number") << QByteArray(R"({"error":1})");
        QTest::newRow("topic not a text") << QByteArray(R"({"transcript":{"key_topics":["a",2]}})");
        QTest::newRow("quality score as text") << QByteArray(R"({"conversation_quality":{"depth":"deep"}})");
        QTest::newRow("insights a list") << QByteArray(R"({"insights":[]})");
        QTest::newRow("part a text") << QByteArray(R"({"insights":{"who_you_met":"someone"}})");
        QTest::newRow("unkept list entry") << QByteArray(R"({"insights":{"how_it_went":{"turning_points":[{}]}}})");
        QTest::newRow("observations a text") << QByteArray(R"({"your_observations":"fine"})");
    }
    void valueOfTheWrongKindFailsTheParse()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 VideoTranscriptData::fromJson(QJsonDocument::fromJson(body).object()));
    }

    // Each wait is derived from the one before. The expected values fit growth by half, rounded
    // down: 5 gives 7, 7 gives 10, 15 gives 22, and 22 would give 33 but is held at 30. Eight
    // entries are enough to see the cap repeat.
    void waitGrowsAndStaysBetweenFiveAndThirtySeconds()
    {
        QList<qint64> waits{VideoSessionService::kFirstWaitSeconds};
        while (waits.size() < 8)
            waits.append(VideoSessionService::nextWaitSeconds(waits.last()));
        QCOMPARE(waits, QList<qint64>({5, 7, 10, 15, 22, 30, 30, 30}));
    }

    void getTranscriptGivesNothingOnEveryFailure_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<int>("fetches");
        // "<room>" stands for the fixture's room, whose id is not known until the test body has
        // built it. A mode of -1 means that no job is started.
        QTest::newRow("access denied") << int(Mode::Forbidden) << u"<room>"_s << 1;
        QTest::newRow("wrong shape") << int(Mode::Malformed) << u"<room>"_s << 1;
        QTest::newRow("no job") << -1 << u"<room>"_s << 1;
        // Zero fetches: the id is refused before a transcript request goes out, even though the
        // room has a job.
        QTest::newRow("id leaving its segment") << int(Mode::Scripted) << u"../users/me"_s << 0;
        QTest::newRow("empty id") << int(Mode::Scripted) << u""_s << 0;
    }
    void getTranscriptGivesNothingOnEveryFailure()
    {
        QFETCH(int, mode);
        QFETCH(QString, roomId);
        QFETCH(int, fetches);
        SessionFixture f;
        if (mode >= 0)
            f.startJob(Mode(mode), 0);
        // Every failure comes back as an empty optional, not as an exception.
        QVERIFY(!f.run(f.service.getTranscript(roomId == u"<room>"_s ? f.roomId : roomId)));
        QCOMPARE(f.fetchSeconds.size(), fetches);
    }

    void getTranscriptSendsTheStoredTokenAndEncodesTheRoom()
    {
        SessionFixture f;
        const auto spaced = f.rooms().createRoom(u"1on1"_s, {f.backend->demo().userId});
        // The room is taken out and put back under an id with a space. Its map key and its roomId
        // field have to change together.
        auto room = f.rooms().rooms.take(spaced);
        room.roomId = u"room one"_s;
        f.rooms().rooms.insert(room.roomId, room);
        f.rooms().transcripts.insert(room.roomId, {Mode::Scripted, f.clock->nowMs(), 60'000});
        const auto state = f.run(f.service.getTranscript(room.roomId));
        QVERIFY(state);
        QCOMPARE(state->status, u"processing"_s);
        // The server reports the decoded path, so finding the request under "room one" shows that
        // the space made the trip within the room's segment.
        const auto sent = f.backend.http().requestsTo(u"/video/transcript/room one"_s);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.last().headers.value("authorization").startsWith("Bearer "));
    }

    // The job is ready at once, so the missing token is the one reason for an empty result. The
    // token has to be cleared after the fixture is built, because its constructor stores one. For
    // the same reason the next fixture is signed in again.
    void withoutATokenNothingIsSent()
    {
        SessionFixture f;
        f.startJob(Mode::Scripted, 0);
        f.run(Preferences::instance().clearAll());
        QVERIFY(!f.run(f.service.getTranscript(f.roomId)));
        QVERIFY(f.fetchSeconds.isEmpty());
    }

    // Every end of a poll, with the second at which each fetch was sent.
    void pollEndsAtTheRightTime_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("delayMs");
        // The seconds are running sums of the waits. With 5, 7, 10, 15, 22 and then 30 between
        // rounds, fetches fall at 0, 5, 12, 22, 37, 59, 89, 119, 149 and 179. The next would be at
        // 209, past the limit.
        QTest::addColumn<QList<double>>("fetchSeconds");
        QTest::addColumn<QString>("endStatus"); // empty: the poll gave nothing
        QTest::addColumn<int>("progressCalls");
        QList<double> everyFive;
        // A round without a usable answer does not lengthen the wait, so such a poll stays at 5 s:
        // 36 fetches from 0 to 175, and none at 180.
        for (int s = 0; s < 180; s += 5)
            everyFive.append(s);
        QTest::newRow("completed at once")
            << int(Mode::Scripted) << qint64(0) << QList<double>{0} << u"completed"_s << 1;
        QTest::newRow("completed after processing")
            << int(Mode::Scripted) << qint64(12'000) << QList<double>{0, 5, 12} << u"completed"_s << 3;
        // A failed job is an answer, not a failed round: it ends the poll at once, reaches the
        // listener and is returned.
        QTest::newRow("failed job") << int(Mode::Failed) << qint64(0) << QList<double>{0} << u"failed"_s << 1;
        // A round that starts before the limit still fetches (at 179 s).
        QTest::newRow("time limit") << int(Mode::Scripted) << qint64(3'600'000)
                                    << QList<double>{0, 5, 12, 22, 37, 59, 89, 119, 149, 179} << QString() << 10;
        QTest::newRow("denied every round") << int(Mode::Forbidden) << qint64(0) << everyFive << QString() << 0;
        QTest::newRow("wrong shape every round") << int(Mode::Malformed) << qint64(0) << everyFive << QString() << 0;
    }
    void pollEndsAtTheRightTime()
    {
        QFETCH(int, mode);
        QFETCH(qint64, delayMs);
        QFETCH(QList<double>, fetchSeconds);
        QFETCH(QString, endStatus);
        QFETCH(int, progressCalls);
        SessionFixture f;
        f.startJob(Mode(mode), delayMs);
        QStringList seen;
        const auto result = f.runPoll(
            f.service.pollForTranscript(f.roomId, [&](const VideoTranscriptData &d) { seen.append(d.status); }));
        QCOMPARE(f.fetchSeconds, fetchSeconds);
        QCOMPARE(seen.size(), progressCalls);
        QCOMPARE(result ? result->status : QString(), endStatus);
        if (result) {
            QCOMPARE(seen.last(), endStatus);
            // Insights have to be there for a completed job and absent for a failed one.
            QCOMPARE(bool(result->insights), result->isCompleted());
        }
    }

    void failedRoundKeepsTheWaitThenThePollRecovers()
    {
        SessionFixture f;
        f.startJob(Mode::Forbidden, 0);
        int calls = 0;
        TaskProbe<std::optional<VideoTranscriptData>> probe(
            f.service.pollForTranscript(f.roomId, [&](const VideoTranscriptData &) { ++calls; }));
        // An active timer shows that the first round is over and the poll asleep. Only then is the
        // job replaced, so the first fetch meets the denial and the second the finished job.
        QVERIFY(QTest::qWaitFor([&] { return f.clock->activeTimerCount() > 0; }, TOVANA_TEST_WAIT_MS));
        f.rooms().transcripts[f.roomId] = {Mode::Scripted, f.clock->nowMs(), 0};
        f.clock->advance(5000);
        QVERIFY(QTest::qWaitFor([&] { return probe.done(); }, TOVANA_TEST_WAIT_MS));
        QCOMPARE(f.fetchSeconds, QList<double>({0, 5}));
        // The denied round makes no progress call; the single call belongs to the fetch at 5 s.
        QCOMPARE(calls, 1);
        QVERIFY(probe.result()->isCompleted());
    }

    // The job stays in processing for 60 s, so the poll would normally sleep after its first
    // round. The clock is never moved here: the task can finish only because the listener's
    // exception passes out through it.
    void aThrowingListenerEndsThePoll()
    {
        SessionFixture f;
        f.startJob(Mode::Scripted, 60'000);
        TaskProbe<std::optional<VideoTranscriptData>> probe(f.service.pollForTranscript(
            f.roomId, [](const VideoTranscriptData &) { throw std::runtime_error("screen gone"); }));
        QVERIFY(QTest::qWaitFor([&] { return probe.done(); }, TOVANA_TEST_WAIT_MS));
        QCOMPARE(probe.errorText(), u"screen gone"_s);
        QCOMPARE(f.fetchSeconds.size(), 1);
    }
};

// No window is needed, so a core application is enough. The moc output is included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestVideoSessionService)
#include "tst_video_session_service.moc"
