/*
 * Takes a PartyJoinByCodeController through its stages against the fixture's backend. open()
 * pushes the page, hands over the services and the code and starts the lookup; settled() then
 * waits until the controller rests at Preview or Error. From Preview, join() moves to Joining,
 * which ends with the lobby taking the page's place or with Error. Whether anyone joined is judged
 * from the backend's request log and the party's member list, not from the controller alone.
 */
#include "party_join_by_code_controller.h"

#include "parties_fixture.h"

#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

using Stage = PartyJoinByCodeController::Stage;

class TestPartyJoinByCode : public QObject
{
    Q_OBJECT

    std::unique_ptr<PartiesFixture> f;

    // The screen as the route opens it: pushed over home.
    std::unique_ptr<PartyJoinByCodeController> open(const QString &code)
    {
        // The page must be on the stack before a join succeeds, because the lobby replaces the top
        // page. Without it there would be only home to replace.
        f->navigator().push(u"PartyJoinByCodeScreen"_s, {{u"shareCode"_s, code}});
        auto controller = std::make_unique<PartyJoinByCodeController>();
        controller->setServices(&f->services.root());
        // The code has to be set before start(), which looks the party up by it.
        controller->setShareCode(code);
        controller->start();
        return controller;
    }
    // Joining is not a resting stage, so this fits the lookup and not a join. It returns false if
    // neither stage is reached, which is why callers wrap it in QVERIFY.
    bool settled(const PartyJoinByCodeController &c)
    {
        return f->runUntil([&] { return c.stage() == Stage::Preview || c.stage() == Stage::Error; });
    }
    // The demo account leads the party, so the friend who signs in to use the code is not yet in
    // it.
    QString newParty(const QString &intent = u"bible_study"_s)
    {
        return f->parties().createParty(f->backend->demo().userId, intent);
    }
    QString codeOf(const QString &partyId) { return f->parties().party(partyId)->shareCode; }
    // Picks joins of any party from the log, so that a request sent to a wrong party id would show
    // up as well.
    QList<standin::Request> joinRequests()
    {
        QList<standin::Request> joins;
        for (const auto &request : f->backend.http().requests()) {
            if (request.path.endsWith(u"/join"_s))
                joins.append(request);
        }
        return joins;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<PartiesFixture>(); }
    void cleanup() { f.reset(); }

    // The party is shown first, from the backend; only "Join" joins, and
    // the lobby then takes the screen's place.
    void showsThePartyAndJoinsOnlyOnTheTap()
    {
        const auto partyId = newParty();
        f->parties().addMember(partyId, standin::VideoMatchmakingArea::kScriptedPartnerId);
        f->signInAsFriend();
        auto controller = open(codeOf(partyId));
        QVERIFY(settled(*controller));
        QCOMPARE(controller->stage(), Stage::Preview);
        QCOMPARE(controller->intentTitle(), u"Bible Study"_s);
        QCOMPARE(controller->intentEmoji(), u"📖"_s);
        QCOMPARE(controller->leaderName(), u"Demo User"_s);
        QCOMPARE(controller->memberNames(), (QStringList{u"Demo User"_s, u"Sam"_s}));
        QCOMPARE(controller->memberCountText(), u"2/4"_s);

        // Time passes on the preview: still nobody joined.
        f->services.clock().advance(60'000);
        // Lets queued work run after the minute has passed, so a join started by a timer would
        // already be in the log checked next.
        pumpIdle();
        QVERIFY(joinRequests().isEmpty());
        QVERIFY(!f->parties().party(partyId)->members.contains(f->backend->second().userId));

        controller->join();
        QCOMPARE(controller->stage(), Stage::Joining);
        QCOMPARE(controller->progressText(), u"Joining party..."_s);
        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == u"PartyLobbyScreen"_s; }));
        // The lobby page alone does not prove a join; the backend's member list must now hold the
        // friend too.
        QVERIFY(f->parties().party(partyId)->members.contains(f->backend->second().userId));
        // Replaced, not pushed: back from the lobby leads home.
        QCOMPARE(f->navigator().pageNames(), (QStringList{u"ChatHomeWrapper"_s, u"PartyLobbyScreen"_s}));
        const auto arguments = f->navigator().routes().constLast().arguments;
        QCOMPARE(arguments.value(u"partyId"_s).toString(), partyId);
        QCOMPARE(arguments.value(u"intent"_s).toString(), u"bible_study"_s);
    }

    // The situation is a key that errorTexts() turns into a setup. Being signed out has its own
    // message; all lookup failures share one, whether the code is malformed, unknown or belongs to
    // a party that is over.
    void errorTexts_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("signed out") << u"signedOut"_s << u"Please log in first to join a party."_s;
        QTest::newRow("not a code") << u"badCode"_s << u"Party not found or has expired."_s;
        QTest::newRow("unknown code") << u"unknown"_s << u"Party not found or has expired."_s;
        QTest::newRow("lookup without a party id") << u"noPartyId"_s << u"Party not found or has expired."_s;
        QTest::newRow("party id of another path") << u"unsafeId"_s << u"Party not found or has expired."_s;
        QTest::newRow("disbanded") << u"disbanded"_s << u"Party not found or has expired."_s;
        QTest::newRow("expired") << u"expired"_s << u"Party not found or has expired."_s;
    }

    // What stops the screen before any party is shown; no join is ever sent.
    void errorTexts()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        // A joinable party exists in every case, so the error can only come from the one thing the
        // situation changes.
        const auto partyId = newParty();
        auto code = codeOf(partyId);
        if (situation != u"signedOut"_s)
            f->signInAsFriend();
        if (situation == u"badCode"_s)
            code = u"../status"_s;
        if (situation == u"unknown"_s)
            code = u"NOPE42"_s;
        if (situation == u"noPartyId"_s || situation == u"unsafeId"_s) {
            // Both answers are successful replies with bad content: one lacks the party id, the
            // other has an id that climbs out of its place in a path. Since the id becomes part of
            // later request paths such as /party/{partyId}/join, it must be refused before a
            // preview is shown.
            const QJsonObject answer = situation == u"noPartyId"_s
                                           ? QJsonObject{{u"intent"_s, u"bible_study"_s}}
                                           : QJsonObject{{u"party_id"_s, u"../../user/preferences"_s}};
            f->backend.http().script("GET", u"/party/info/"_s + code, standin::Response::json(answer));
        }
        // These two keys are also the status values themselves and go straight into the party's
        // record.
        if (situation == u"disbanded"_s || situation == u"expired"_s)
            f->parties().party(partyId)->status = situation;

        auto controller = open(code);
        QVERIFY(settled(*controller));
        QCOMPARE(controller->stage(), Stage::Error);
        QCOMPARE(controller->errorMessage(), message);
        QVERIFY(joinRequests().isEmpty());
        // A code with path characters is turned down before the lookup, so the backend sees no
        // request whatsoever.
        if (situation == u"badCode"_s)
            QVERIFY(f->backend.http().requests().isEmpty());
    }

    // A refused join: the service's toast, then the screen's own words; no lobby.
    void refusedJoin()
    {
        const auto partyId = newParty();
        f->signInAsFriend();
        auto controller = open(codeOf(partyId));
        QVERIFY(settled(*controller));
        // The party fills up while the person looks at it.
        f->parties().addMember(partyId, u"2b1e4c55-7a0d-4f3e-8c61-1d2a3b4c5d6e"_s);
        f->parties().addMember(partyId, standin::VideoMatchmakingArea::kScriptedPartnerId);
        // The fourth member fills the party: the leader, the two added above and this one make 4
        // of 4. The preview was loaded earlier and still allows the tap, so the refusal comes from
        // the backend.
        f->parties().party(partyId)->members.append(u"someone-else"_s);
        controller->join();
        QVERIFY(f->runUntil([&] { return controller->stage() == Stage::Error; }));
        QCOMPARE(controller->errorMessage(), u"Failed to join party. It may be full or already started."_s);
        QCOMPARE(f->toastTexts(), QStringList{u"This party is full"_s});
        // The failed join leaves the page where it is, showing its error; going back from there
        // then leads home.
        QCOMPARE(f->navigator().topPage(), u"PartyJoinByCodeScreen"_s);
        controller->goBack();
        QCOMPARE(f->navigator().topPage(), u"ChatHomeWrapper"_s);
    }

    // A lookup that names no intent: the lobby opens for making friends.
    void missingIntentMeansMakeFriends()
    {
        // The party itself has another intent than the one expected at the end. As the scripted
        // lookup leaves the intent out, "make_friends" can only be the screen's own default.
        const auto partyId = newParty(u"emotional_support"_s);
        f->signInAsFriend();
        f->backend.http().script("GET", u"/party/info/"_s + codeOf(partyId),
                                 standin::Response::json(QJsonObject{{u"party_id"_s, partyId}}));
        auto controller = open(codeOf(partyId));
        QVERIFY(settled(*controller));
        QCOMPARE(controller->intentTitle(), u"Fellowship"_s);
        controller->join();
        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == u"PartyLobbyScreen"_s; }));
        QCOMPARE(f->navigator().routes().constLast().arguments.value(u"intent"_s).toString(), u"make_friends"_s);
    }

    // Closed while the join is under way: no lobby opens, though the join went through.
    void closedWhileJoining()
    {
        const auto partyId = newParty();
        f->signInAsFriend();
        auto controller = open(codeOf(partyId));
        QVERIFY(settled(*controller));
        // The backend takes the person in and answers a moment later.
        f->backend.http().route("POST", u"/party/{partyId}/join"_s, [this](const standin::Request &r) {
            // The friend becomes a member as soon as the request arrives, while the answer is held
            // back for 200 ms. That opens a gap in which the join has happened but the controller
            // has not heard of it.
            f->parties().addMember(r.params.value(u"partyId"_s), f->backend->second().userId);
            auto answer = standin::Response::json(QJsonObject{{u"lobby_room_id"_s, u"room-1"_s}});
            answer.delayMs = 200;
            return answer;
        });
        controller->join();
        // Waiting for the request to reach the backend makes sure the screen is closed inside that
        // gap and not before the join was sent.
        QVERIFY(f->runUntil([&] { return !joinRequests().isEmpty(); }));
        // Destroys the controller with its answer still pending, as closing the page would. The
        // late answer must neither reach it nor open a page.
        controller.reset();
        QCOMPARE(f->parties().party(partyId)->members.size(), 2);
        // Waits in real time for twice the delay of the answer, so it has surely arrived before
        // the top page is checked.
        QTest::qWait(400);
        pumpIdle();
        QCOMPARE(f->navigator().topPage(), u"PartyJoinByCodeScreen"_s);
    }
};

QTEST_GUILESS_MAIN(TestPartyJoinByCode)
#include "tst_party_join_by_code.moc"
