#include "call/matchmaking_waiting_controller.h"
#include "matchmaking/matchmaking_service.h"
#include "matchmaking/video_chat_flow.h"

#include "call/early_room_join.h"
#include "call/meeting_peep_viewer.h"
#include "call/video_chat_api.h"
#include "foundation/http_transport.h"
#include "foundation/toast_hub.h"
#include "platform/desktop_background.h"
#include "platform/fake_camera_capture.h"
#include "platform/scripted_meeting_platform.h"
#include "routes_video_matchmaking.h"
#include "routes_video_rooms.h"
#include "test_services.h"
#include "video_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVideoSink>

#include <functional>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

using State = MatchmakingWaitingController::MatchmakingState;

namespace {

const QString kRespondPath = u"/video/matchmaking/respond"_s;
const QString kPreviewPath = u"/video/room/matchPreviewStatus"_s;
const QString kJoinPath = u"/video/matchmaking/join"_s;
const QString kLeavePath = u"/video/matchmaking/leave"_s;
const QString kPeepPath = u"/video/room/peepSubscribe"_s;

// Text that is not a JSON object gives an empty object, so a mistyped script shows up as an answer
// without fields and not as an error here.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

const QByteArray kMatched =
    R"({"status":"MATCHED","room_id":"room-1","partner_name":"Alpha Beta","partner_user_id":"u-2","partner_age":27})";

// Refuses each start and counts it. With it, a test can tell a viewer that was asked and failed
// from one that was not asked.
class NoPeepViewer final : public PeepViewer
{
public:
    QCoro::Task<bool> start(QJsonObject) override
    {
        ++starts;
        co_return false;
    }
    QCoro::Task<> stop() override { co_return; }
    int starts = 0;
};

// The composition root comes first, so that the fixture's clock is the
// root's clock.
struct ServicesFirst
{
    // Analytics runs before a controller exists, because duplicateMatchWhileAcceptAwaited counts
    // the "match_found" events of the search.
    ServicesFirst() { services.startAnalytics(); }
    TestServices services;
};

// One waiting screen against the stand-in, its queue service joined with
// the scripted partner off so that each test scripts the queue's answers.
struct WaitingFixture : ServicesFirst, VideoFixture
{
    // `prepare` sets the backend and the screen's parameters up before the screen starts.
    explicit WaitingFixture(WaitingScreenParams p = {}, bool withQueue = true, PeepViewer *viewer = nullptr,
                            const std::function<void(WaitingFixture &, WaitingScreenParams &)> &prepare = {})
    {
        queue().scriptedPartnerAfterMs = -1;
        // Runs before the defaults below are filled in and before the controller copies or reads
        // anything, so it can create a room, put its id into the parameters and move the clock.
        // The countdown test relies on all three.
        if (prepare)
            prepare(*this, p);
        // Tests that bring a token keep it, as the mock test does with "mock_token"; the others
        // sign in as the demo user.
        if (p.token.isEmpty())
            p.token = token;
        // A party search is described by its category, so the default interest is added just for
        // one-to-one searches.
        if (!p.interests && !p.partyCategory)
            p.interests = QStringList{u"make_friends"_s};
        // Without a queue the service pointer stays null, and the controller is given that null.
        if (withQueue) {
            service = std::make_unique<MatchmakingService>(api);
            MatchmakingJoinRequest r;
            r.interests = p.interests.value_or(QStringList());
            r.token = token;
            // The join finishes before the controller exists. It already counts among the recorded
            // joins, which is why tests note the number of joins first and compare against it
            // later.
            run(service->startMatchmaking(r));
        }
        controller = std::make_unique<MatchmakingWaitingController>(
            p, services.root(), api, service.get(), connectivity.get(), &background, viewer ? viewer : &peeps);
        // The spies are connected before start(), so that signals sent while the screen starts are
        // caught as well.
        toastSpy = std::make_unique<QSignalSpy>(&services.root().toastHub(), &ToastHub::toastRequested);
        closeSpy = std::make_unique<QSignalSpy>(controller.get(), &MatchmakingWaitingController::closeRequested);
        roomSpy = std::make_unique<QSignalSpy>(controller.get(), &MatchmakingWaitingController::videoRoomRequested);
        lobbySpy = std::make_unique<QSignalSpy>(controller.get(), &MatchmakingWaitingController::partyLobbyRequested);
        controller->start();
        // No page is drawn in these tests, so the fixture reports the first frame itself.
        controller->firstFrameDrawn();
    }
    ~WaitingFixture()
    {
        // The controller goes first, while the service, the spies, the background and the backend
        // it works with still exist.
        controller.reset();
        // A room joined ahead is held statically and not by the controller. Without this, a join
        // left pending by one test would still be there in the next.
        EarlyRoomJoin::discard();
    }
    standin::VideoMatchmakingArea &queue() { return *backend->area<standin::VideoMatchmakingArea>(); }
    QString userId() { return backend->demo().userId; }
    void scriptStatus(const QByteArray &text) { queue().scriptStatus(userId(), json(text)); }
    // Tests that call this several times count on the answers being given in the order of the
    // calls. The default status is 200; another one stands for a backend that failed to answer
    // properly.
    void scriptRespond(const QByteArray &text, int status = 200)
    {
        queue().scriptRespond(userId(), status, json(text));
    }
    // Works like scriptRespond(), but for the polls that ask whether the partner has peeped,
    // accepted or declined.
    void scriptPreview(const QByteArray &text, int status = 200)
    {
        queue().scriptPreview(userId(), status, json(text));
    }
    // Moves virtual time in small steps, each after the answers on their way
    // landed: on a loaded machine an answer takes longer than a step, and a
    // poll whose answer lands after the clock stopped would never be asked
    // again.
    void step(qint64 ms, qint64 by = 250) { QVERIFY(advanceInSteps(*clock, ms, by)); }
    QString lastToast() { return toastSpy->isEmpty() ? QString() : toastSpy->last().at(0).toString(); }
    // Reasons in the order in which the leaves arrived. A leave without a reason gives an empty
    // string, so it still makes a comparison fail.
    QStringList leaveReasons()
    {
        QStringList out;
        for (const auto &body : queue().leaveBodies)
            out.append(body.value(u"reason"_s).toString());
        return out;
    }
    // Read from the requests that reached the server, so an answer sent twice appears twice and
    // comparing the list also checks that nothing was repeated.
    QStringList respondAnswers()
    {
        QStringList out;
        for (const auto &request : backend.http().requestsTo(kRespondPath))
            out.append(json(request.body).value(u"response"_s).toString());
        return out;
    }

    VideoChatApi api;
    // The backend belongs to the VideoFixture base, which is complete before the members here are
    // initialised.
    QString token = backend->demoToken();
    DesktopBackground background;
    NoPeepViewer peeps;
    // Declared ahead of the controller, which is given a bare pointer to it, so the service is
    // also destroyed later.
    std::unique_ptr<MatchmakingService> service;
    std::unique_ptr<MatchmakingWaitingController> controller;
    std::unique_ptr<QSignalSpy> toastSpy, closeSpy, roomSpy, lobbySpy;
};

// Parameters of a match that a party already has. Passing std::nullopt leaves the group size out,
// which partyConfirmationPoll uses to see the default number of tiles.
WaitingScreenParams party(const QString &category, std::optional<int> groupSize = 4)
{
    WaitingScreenParams p;
    p.partyId = u"party-1"_s;
    p.partyCategory = category;
    p.groupSize = groupSize;
    p.roomId = u"room-p"_s;
    return p;
}

} // namespace

class TestMatchmakingWaiting : public QObject
{
    Q_OBJECT

    // Every camera the screens opened, in order; the fake stands for the
    // machine's camera in each test.
    QList<QPointer<FakeCameraCapture>> _cameras;

private Q_SLOTS:
    // Installs the factory once for the whole run. mirrorFailureLeavesNoSelfView puts its own in
    // place and calls this again to restore it.
    void initTestCase()
    {
        CameraCapture::setFactory([this](QObject *parent) {
            auto *camera = new FakeCameraCapture(parent);
            // Held through a QPointer that turns null when the camera is deleted: this is how
            // tests see that a camera was closed. The entry itself stays, so the size of the list
            // counts the cameras opened.
            _cameras.append(camera);
            return camera;
        });
    }
    // The installed factory captures this test object, so it is taken out before the object goes
    // away.
    void cleanupTestCase() { CameraCapture::setFactory({}); }
    // Starts each test with an empty list, so that first() and size() speak of its own cameras.
    void init() { _cameras.clear(); }

    // What the accept answer and the confirmation polls decide.
    void oneToOneMatch_data()
    {
        QTest::addColumn<QByteArray>("respond");
        QTest::addColumn<int>("respondStatus");
        QTest::addColumn<QByteArray>("preview");
        QTest::addColumn<int>("handOverAfterMs"); // -1: back to searching
        QTest::newRow("both accepted at once")
            << QByteArray(R"({"status":"both_accepted"})") << 200 << QByteArray() << 0;
        // 3500 ms are 2000 until the preview poll and 1500 of reveal before the room opens. The
        // test uses the number just to choose a path (zero, negative or positive); its own steps
        // are fixed.
        QTest::newRow("partner accepts in the poll") << QByteArray(R"({"status":"waiting_for_partner"})") << 200
                                                     << QByteArray(R"({"partner_accepted":true})") << 2000 + 1500;
        // An accept that was answered with a 500 is not taken as a refusal: the screen waits for
        // the partner, and the preview still decides.
        QTest::newRow("no accept answer, partner accepts")
            << QByteArray("{}") << 500 << QByteArray(R"({"partner_accepted":true})") << 2000 + 1500;
        // With both flags set, acceptance wins, so the expected path is the same as for a plain
        // accept.
        QTest::newRow("accepted and declined counts as accepted")
            << QByteArray(R"({"status":"waiting_for_partner"})") << 200
            << QByteArray(R"({"partner_accepted":true,"partner_declined":true})") << 2000 + 1500;
        QTest::newRow("partner declines") << QByteArray(R"({"status":"waiting_for_partner"})") << 200
                                          << QByteArray(R"({"partner_declined":true})") << -1;
    }
    void oneToOneMatch()
    {
        QFETCH(QByteArray, respond);
        QFETCH(int, respondStatus);
        QFETCH(QByteArray, preview);
        QFETCH(int, handOverAfterMs);
        WaitingFixture f;
        f.scriptStatus(kMatched);
        f.scriptRespond(respond, respondStatus);
        if (!preview.isEmpty())
            f.scriptPreview(preview);
        // Counts the fixture's own join, so that a return to the queue shows as a higher number.
        const int joinsBefore = f.requestsTo(kJoinPath);

        // Two virtual seconds bring the first status poll. The accept that follows is sent by the
        // controller itself; nothing in the test asks for it.
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kRespondPath) == 1; }));
        if (handOverAfterMs == 0) {
            QVERIFY(f.settleUntil([&] { return f.roomSpy->size() == 1; }));
        } else {
            QVERIFY(f.settleUntil([&] { return f.controller->state() == State::waitingForPartner; }));
            // The next two seconds bring the confirmation poll, whose scripted preview holds the
            // partner's decision.
            f.step(2000);
            if (handOverAfterMs < 0) {
                QVERIFY(f.settleUntil([&] { return f.controller->state() == State::searching; }));
                QCOMPARE(f.lastToast(), u"Partner skipped. Finding another match..."_s);
                // Back in the queue: one join, or two when the stand-in still
                // held the old entry and the join was forced.
                QVERIFY(f.settleUntil([&] { return f.requestsTo(kJoinPath) > joinsBefore; }));
                QVERIFY(f.settleUntil([&] { return f.service->isSearching(); }));
                QCOMPARE(f.roomSpy->size(), 0);
                return;
            }
            QVERIFY(f.settleUntil([&] { return f.controller->state() == State::matchFound; }));
            // The reveal lasts 1500 ms. At 1250 the room must still be closed, and after 500 more,
            // at 1750, it must be open.
            f.step(1250);
            QCOMPARE(f.roomSpy->size(), 0);
            f.step(500);
            QCOMPARE(f.roomSpy->size(), 1);
        }
        const auto args = f.roomSpy->first().at(0).toMap();
        QCOMPARE(args.value(u"roomId"_s).toString(), u"room-1"_s);
        // Of the partner's full name, "Alpha Beta", just the first word is handed over.
        QCOMPARE(args.value(u"partnerName"_s).toString(), u"Alpha"_s);
        QCOMPARE(args.value(u"matchedUserId"_s).toString(), u"u-2"_s);
        QCOMPARE(args.value(u"token"_s).toString(), f.token);
        // Opened once, even when the queue reports the match again.
        f.step(6000);
        QCOMPARE(f.roomSpy->size(), 1);
        // One accept in the whole run: the later reports of the same match were not answered
        // again.
        QCOMPARE(f.respondAnswers(), QStringList{u"accept"_s});

        // The hand-over still leaves the queue on disposal, and keeps the
        // camera flag for the call.
        setVideoChatFlowActive(true);
        f.controller.reset();
        QVERIFY(f.settleUntil([&] { return f.leaveReasons() == QStringList{u"screen_disposed"_s}; }));
        QVERIFY(isVideoChatFlowActive());
    }

    // The queue service may signal the same match several times while the accept is on its way or
    // already answered. The match must be accepted once and counted once in analytics.
    void duplicateMatchWhileAcceptAwaited()
    {
        WaitingFixture f;
        f.scriptStatus(kMatched);
        f.scriptRespond(R"({"status":"waiting_for_partner"})");
        f.step(2000);
        // The service reports the stored match again while the answer is out.
        Q_EMIT f.service->changed();
        Q_EMIT f.service->changed();
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::waitingForPartner; }));
        // This third report comes after the answer, when the state is already waitingForPartner,
        // so it takes another path than the two before.
        Q_EMIT f.service->changed();
        f.step(500);
        QCOMPARE(f.respondAnswers(), QStringList{u"accept"_s});
        QCOMPARE(f.services.analytics().eventsWithKey(u"match_found"_s).size(), 1);
    }

    // With a partner who does nothing, the wait ends after 25 seconds and the search starts afresh
    // with a new join, no partner and a full countdown.
    void partnerNoResponseSearchesAgain()
    {
        WaitingFixture f;
        f.scriptStatus(kMatched);
        f.scriptRespond(R"({"status":"waiting_for_partner"})");
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::waitingForPartner; }));
        const int joinsBefore = int(f.queue().joinBodies.size());
        // Previews of an unknown room answer nothing; the 25 s limit decides.
        f.step(24'000);
        QCOMPARE(f.controller->state(), State::waitingForPartner);
        // With a preview every 2 s, 24 s give about twelve polls. The bound of 10 leaves room for
        // answers that land late.
        QVERIFY(f.requestsTo(kPreviewPath) >= 10);
        // 24 s and 1.5 s make 25.5 s, just past the limit.
        f.step(1500);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::searching; }));
        QCOMPARE(f.lastToast(), u"Partner didn't respond. Finding another match..."_s);
        // The stand-in still holds the first entry, so the re-join is forced
        // after its "already in queue" answer.
        QVERIFY(f.settleUntil([&] { return f.queue().joinBodies.size() == joinsBefore + 2; }));
        QVERIFY(f.settleUntil([&] { return f.service->isPolling(); }));
        // The first of the two new joins. It repeats the interest from the screen's parameters and
        // asks for groups of two at most, which keeps the search one-to-one.
        const auto body = f.queue().joinBodies.at(joinsBefore);
        QCOMPARE(body.value(u"max_group_size_preference"_s).toInt(), 2);
        QCOMPARE(body.value(u"interests"_s).toArray().size(), 1);
        QVERIFY(f.controller->partner().isEmpty());
        // Back at its full 20 seconds, so the next match does not inherit a countdown that had
        // partly run.
        QCOMPARE(f.controller->party()->countdownSeconds(), 20);
    }

    // The queue's own status can also say that both accepted, before any preview does. The
    // controller then shows the match and the photo reveal first and opens the room afterwards.
    void queueBothAcceptedRevealsThenHandsOver()
    {
        WaitingFixture f;
        f.scriptStatus(kMatched);
        f.scriptRespond(R"({"status":"waiting_for_partner"})");
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::waitingForPartner; }));
        f.scriptStatus(R"({"status":"MATCHED","room_id":"room-1","confirmation_status":"both_accepted"})");
        // Asks for the status now instead of waiting for the next poll, so the reveal starts at a
        // known instant and the steps below can be exact.
        f.run(f.service->checkStatusNow(f.token));
        QCOMPARE(f.controller->state(), State::matchFound);
        QVERIFY(f.controller->photoRevealRunning());
        // On this path the reveal takes 2 s: no room at 1750 ms, the room at 2000. After a preview
        // poll it is already open at 1750.
        f.step(1750);
        QCOMPARE(f.roomSpy->size(), 0);
        f.step(250);
        QVERIFY(f.settleUntil([&] { return f.roomSpy->size() == 1; }));
    }

    // The room joined ahead holds its root's clock, toasts and meeting. A
    // root that ends while the join's request is out (a person signed out,
    // a closed test) takes the join with it: the failing answer that comes
    // afterwards reaches nobody.
    void aRoomJoinedAheadEndsWithItsRoot()
    {
        // The backend outlives the root, so that the answer comes after it.
        TestBackend backend;
        auto failing = standin::Response::error(500, u"The room is gone"_s);
        // Sent only once the event loop runs again, after the root ended.
        failing.delayMs = 200;
        backend.http().script("POST", u"/video/room/join"_s, failing);
        // Discards the join on every way out of the test, also when a failed check returns early,
        // because the pending join is static.
        const auto cleanUp = qScopeGuard([] { EarlyRoomJoin::discard(); });
        {
            // The inner scope ends the services, and with them the root, while the backend outside
            // it goes on.
            TestServices services;
            const auto platform = std::make_shared<ScriptedMeetingPlatform>();
            MeetingPlatform::setInstance(platform);
            Connectivity::setInstance(std::make_shared<FakeConnectivity>());
            const auto roomId = backend->area<standin::VideoRoomsArea>()->createRoom(
                u"1on1"_s, {backend->demo().userId, backend->second().userId});
            EarlyRoomJoin::start({{u"roomId"_s, roomId}, {u"token"_s, backend->demoToken()}}, services.root());
            QVERIFY(EarlyRoomJoin::isPending());
            // Waits until the server has received the request. If the scope ended earlier, the
            // test might not cover a join that is already out.
            QTRY_COMPARE(backend.http().requestsTo(u"/video/room/join"_s).size(), 1);
        }
        // The failing answer goes out and lands, and nobody is told.
        QTRY_VERIFY(standin::HttpServer::heldRequests() == 0 && answersLanded());
        // Gives whatever the late answer sets off a chance to run, so that an effect on the ended
        // root would show before the test is over.
        pumpIdle();
        QVERIFY(!EarlyRoomJoin::isPending());
    }

    // Once both said yes, the call's room is joined at once, before the call
    // page exists (the page takes that join over); a join no page takes is
    // left again.
    void theRoomIsJoinedAsSoonAsTheCallIsCertain()
    {
        WaitingFixture f;
        auto platform = std::make_shared<ScriptedMeetingPlatform>();
        MeetingPlatform::setInstance(platform);
        const auto restore = qScopeGuard([] { MeetingPlatform::setInstance(nullptr); });
        const auto partnerId = f.backend->second().userId;
        const auto roomId = f.backend->area<standin::VideoRoomsArea>()->createRoom(u"1on1"_s, {f.userId(), partnerId});
        f.scriptStatus(QJsonDocument(QJsonObject{{u"status"_s, u"MATCHED"_s},
                                                 {u"room_id"_s, roomId},
                                                 {u"partner_name"_s, u"Alpha Beta"_s},
                                                 {u"partner_user_id"_s, partnerId}})
                           .toJson());
        f.scriptRespond(R"({"status":"both_accepted"})");
        // Nothing has touched the platform during the search, so the join counted below belongs to
        // the match.
        QVERIFY(platform->calls.isEmpty());

        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.roomSpy->size() == 1; }));
        // The join waits for a page to claim it, and none does in this test.
        QVERIFY(EarlyRoomJoin::isPending());
        QVERIFY(f.settleUntil([&] { return platform->isMeetingActive(); }));
        QCOMPARE(platform->calls.count(u"join"_s), 1);
        QVERIFY(!platform->configurations.isEmpty());
        // Only the page of this room takes it.
        QVERIFY(!EarlyRoomJoin::take(u"another-room"_s));
        // Asking for another room's join gives nothing and leaves the pending one in place for the
        // right page.
        QVERIFY(EarlyRoomJoin::isPending());

        // Lets the time for a claim run out. The join is then dropped and the meeting left, so the
        // person is not kept in a call that has no page.
        f.step(EarlyRoomJoin::kUnclaimedMs);
        QVERIFY(f.settleUntil([&] { return !EarlyRoomJoin::isPending() && !platform->isMeetingActive(); }));
        // Still one join: giving the room up did not lead to a new attempt.
        QCOMPARE(platform->calls.count(u"join"_s), 1);
    }

    // Each known reason has its own message. An unknown reason and a missing one share the general
    // text, so a code that the backend adds later still tells the person something.
    void notInQueueReasons_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("other device") << QByteArray(
            R"({"status":"NOT_IN_QUEUE","reason_code":"replaced_by_other_device"})")
                                      << u"Your search was started on another device"_s;
        QTest::newRow("cancelled") << QByteArray(R"({"status":"NOT_IN_QUEUE","reason_code":"cancelled"})")
                                   << u"Your search was cancelled"_s;
        QTest::newRow("timed out") << QByteArray(R"({"status":"NOT_IN_QUEUE","reason_code":"timed_out"})")
                                   << u"Your search timed out"_s;
        QTest::newRow("unknown") << QByteArray(R"({"status":"NOT_IN_QUEUE","reason_code":"x"})")
                                 << u"You are no longer in the queue"_s;
        QTest::newRow("none") << QByteArray(R"({"status":"NOT_IN_QUEUE"})") << u"You are no longer in the queue"_s;
    }
    void notInQueueReasons()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, toast);
        WaitingFixture f;
        f.scriptStatus(status);
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.toastSpy->size() == 1; }));
        Q_EMIT f.service->changed(); // reported again after the polling stops
        QCOMPARE(f.toastSpy->size(), 1);
        QCOMPARE(f.lastToast(), toast);
        // The screen stays for 2 s after the toast, so that the message can be read: still open at
        // 1750 ms, closed at 2000.
        f.step(1750);
        QCOMPARE(f.closeSpy->size(), 0);
        f.step(250);
        QCOMPARE(f.closeSpy->size(), 1);
        f.controller.reset();
        // Here a leave is still sent on disposal although the backend said that the search was
        // gone. Closing after a resume, as tested further down, sends none.
        QVERIFY(f.settleUntil([&] { return f.leaveReasons() == QStringList{u"screen_disposed"_s}; }));
    }

    // The stand-in stopped under the search: polls get no answer. The page
    // says so in place of the search's figures, and when the service is
    // back without the search, that the search was lost.
    void aServiceOutOfReachIsSaidAndTheLostSearchNamed()
    {
        WaitingFixture f;
        QSignalSpy reach(f.controller->search(), &WaitingSearch::serviceReachableChanged);
        standin::Response drop;
        drop.drop = true;
        // 1000 repeats are far more than the polls of this test, so the outage lasts until the
        // scripts are cleared.
        f.backend.http().script("GET", u"/video/matchmaking/status"_s, drop, 1000);
        QVERIFY(f.controller->search()->unreachableNotice().isEmpty());
        f.step(4000);
        QVERIFY(f.settleUntil([&] { return !f.controller->search()->unreachableNotice().isEmpty(); }));
        QCOMPARE(f.controller->search()->unreachableNotice(), u"Can't reach the service. Trying again…"_s);
        // Several polls may fail, but the change is announced once.
        QCOMPARE(reach.size(), 1);
        // An outage alone does not end the search: the screen keeps polling and stays open.
        QCOMPARE(f.controller->state(), State::searching);
        QCOMPARE(f.closeSpy->size(), 0);

        // Back, but it no longer knows the search: the page says the search
        // was lost and stays with its retry.
        f.backend.http().clearScripts();
        // The same answer closes the screen with a toast in notInQueueReasons. After an outage it
        // leads to the error state instead, because the person could not have seen the search end.
        f.scriptStatus(R"({"status":"NOT_IN_QUEUE"})");
        f.step(4000);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::error; }));
        QVERIFY(f.controller->search()->unreachableNotice().isEmpty());
        QCOMPARE(f.controller->errorMessage(), u"Your search was lost while the service couldn't be reached."_s);
        // Well past the 2 s after which a normal end of the search closes the screen.
        f.step(5000);
        QCOMPARE(f.closeSpy->size(), 0);
    }

    // A retry without a connection ends in an error with its own message. The next retry, once
    // online, clears that message, sets the elapsed time back to 0 and joins the queue again.
    void timeoutRetryOfflineThenOnline()
    {
        WaitingFixture f;
        f.scriptStatus(R"({"status":"TIMEOUT"})");
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::timeout; }));
        f.connectivity->setOnline(false);
        f.controller->retry();
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::error; }));
        QCOMPARE(f.controller->errorMessage(), u"No internet connection. Please check your network."_s);
        f.connectivity->setOnline(true);
        // Counted after the offline attempt, so that the join awaited below can come only from the
        // second retry.
        const int joinsBefore = f.requestsTo(kJoinPath);
        f.controller->retry();
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::searching; }));
        QCOMPARE(f.controller->search()->elapsedSeconds(), 0);
        QVERIFY(f.controller->errorMessage().isEmpty());
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kJoinPath) == joinsBefore + 1; }));
        QVERIFY(f.settleUntil([&] { return f.service->isPolling(); }));
    }

    // A re-join that fails ends in the error state; one that finds the old
    // entry replaces it, so a search always has a poll behind it.
    void rejoinOutcomes_data()
    {
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<State>("state");
        QTest::newRow("refused") << true << State::error;
        QTest::newRow("already queued, forced") << false << State::searching;
    }
    void rejoinOutcomes()
    {
        QFETCH(bool, restricted);
        QFETCH(State, state);
        WaitingFixture f;
        f.scriptStatus(R"({"status":"TIMEOUT"})");
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::timeout; }));
        // The backend still holds the first entry, so a plain join answers 409.
        if (restricted) {
            // Restricted after the fixture's own join, which had to succeed, so that the refusal
            // hits just the re-join.
            f.queue().restricted.insert(f.userId());
            // The refusal is expected to log this warning. Qt Test also fails the test if an
            // announced message does not come.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Re-join failed"_s));
        }
        const int joinsBefore = int(f.queue().joinBodies.size());
        f.controller->retry();
        QVERIFY(f.settleUntil([&] { return f.controller->state() == state; }, 3000));
        if (restricted) {
            // A refused join gives the error state without a message text, unlike the offline
            // retry.
            QVERIFY(f.controller->errorMessage().isEmpty());
            return;
        }
        QVERIFY(f.settleUntil([&] { return f.service->isPolling(); }));
        // Two more joins: a plain one that is refused because the old entry is still there, then
        // one with the force flag that replaces it.
        QCOMPARE(f.queue().joinBodies.size(), joinsBefore + 2);
        QVERIFY(f.queue().joinBodies.last().value(u"force"_s).toBool());
    }

    // In the background the polling and the shown time stand still. On return the time catches up
    // and the queue is asked at once, since the search may have ended in the meantime.
    void backgroundPausesAndResumeClosesStaleQueue()
    {
        WaitingFixture f;
        f.step(3000);
        QVERIFY(f.service->isPolling());
        const auto elapsed = f.controller->search()->elapsedSeconds();
        f.background.report(true);
        // Checked without a step in between: polling stops with the report itself and not at the
        // next tick.
        QVERIFY(!f.service->isPolling());
        f.step(10'000);
        QCOMPARE(f.controller->search()->elapsedSeconds(), elapsed);
        f.scriptStatus(R"({"status":"NOT_IN_QUEUE","reason_code":"cancelled"})");
        f.background.report(false);
        // The 3 s before the pause and the 10 s in the background make 13: the display was frozen,
        // but the search did go on.
        QCOMPARE(f.controller->search()->elapsedSeconds(), 13);
        // No step is needed, so the screen closes as soon as the answer is in, without the 2 s
        // that a toast gets.
        QVERIFY(f.settleUntil([&] { return f.closeSpy->size() == 1; }));
        QVERIFY(f.controller->allowPop());
        f.controller.reset();
        f.step(500);
        // The backend already reported the search as ended, so disposal has nothing to leave.
        QVERIFY(f.leaveReasons().isEmpty());
    }

    void cancelBodies_data()
    {
        QTest::addColumn<bool>("waitingForPartner");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("searching") << false << QStringList{};
        // The accept went out when the match came. Cancelling afterwards must take it back with a
        // decline, or the partner would go on waiting for someone who has left.
        QTest::newRow("waiting for partner") << true << QStringList{u"accept"_s, u"decline"_s};
    }
    void cancelBodies()
    {
        QFETCH(bool, waitingForPartner);
        QFETCH(QStringList, answers);
        WaitingFixture f;
        if (waitingForPartner) {
            f.scriptStatus(kMatched);
            f.scriptRespond(R"({"status":"waiting_for_partner"})");
            f.step(2000);
            QVERIFY(f.settleUntil([&] { return f.controller->state() == State::waitingForPartner; }));
        }
        // Set by hand so that the clearing can be seen. Cancelling ends the video chat flow,
        // whereas a hand-over to a call keeps the flag.
        setVideoChatFlowActive(true);
        f.controller->cancelMatchmaking();
        QVERIFY(f.settleUntil([&] { return f.closeSpy->size() == 1; }));
        QVERIFY(f.settleUntil([&] { return f.respondAnswers() == answers; }));
        QCOMPARE(f.leaveReasons(), QStringList{u"user_cancelled"_s});
        QVERIFY(!isVideoChatFlowActive());
        f.controller.reset();
        f.step(500);
        // Disposal after a cancel adds no second leave: the list still holds just
        // "user_cancelled", with no "screen_disposed" behind it.
        QCOMPARE(f.leaveReasons(), QStringList{u"user_cancelled"_s});
    }

    void connectivityFlagFollowsChangesAfterThreeSeconds()
    {
        WaitingFixture f;
        f.connectivity->setOnline(false);
        // A change within the first three seconds is passed over, so a brief drop while the screen
        // opens does not show as offline.
        QVERIFY(f.controller->search()->isOnline());
        f.step(3000);
        // The first report was ignored, so offline is set once more now that the three seconds are
        // over.
        f.connectivity->setOnline(false);
        QVERIFY(!f.controller->search()->isOnline());
        f.connectivity->setOnline(true);
        QVERIFY(f.controller->search()->isOnline());
    }

    // Two previews in a row say that the partner peeped, but the peep is requested once. When no
    // credentials come of it, the wait for the partner goes on undisturbed.
    void peepSubscribedOnceAndFailsSoftly()
    {
        WaitingFixture f;
        f.scriptStatus(kMatched);
        f.scriptRespond(R"({"status":"waiting_for_partner"})");
        f.scriptPreview(R"({"partner_peeped":true})");
        f.scriptPreview(R"({"partner_peeped":true})");
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::waitingForPartner; }));
        QVERIFY(f.controller->mirrorReady() == false); // released when the match came
        f.step(4000);
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kPreviewPath) >= 2; }));
        // Extra time in which a second, wrong subscription would have been sent.
        f.step(500);
        QCOMPARE(f.requestsTo(kPeepPath), 1);
        // The room is unknown to the stand-in: no credentials, no viewer.
        QCOMPARE(f.peeps.starts, 0);
        QCOMPARE(f.controller->state(), State::waitingForPartner);
        QVERIFY(!f.controller->isPeepActive());
    }

    // The real viewer over the meeting platform: the credentials the peep
    // answer carries reach the platform's preview once, and the hand-over
    // ends the peep; a preview without video leaves the wait as it was.
    void peepRunsThroughTheMeetingPlatform_data()
    {
        QTest::addColumn<bool>("shows");
        QTest::newRow("video shown") << true;
        QTest::newRow("no video in time") << false;
    }
    void peepRunsThroughTheMeetingPlatform()
    {
        QFETCH(bool, shows);
        ScriptedMeetingPlatform platform;
        platform.previewShows = shows;
        QVideoSink sink;
        // Platform, sink and viewer are declared before the fixture, so they outlive the
        // controller that uses them.
        MeetingPeepViewer viewer(platform);
        viewer.setVideoSink(&sink);
        WaitingFixture f({}, true, &viewer);
        f.scriptStatus(kMatched);
        f.scriptRespond(R"({"status":"waiting_for_partner"})");
        f.scriptPreview(R"({"partner_peeped":true})");
        f.scriptPreview(R"({"partner_peeped":true})");
        // The third preview ends the wait. The first two differ in nothing, so that the second
        // would reveal a repeated subscription.
        f.scriptPreview(R"({"partner_peeped":true,"partner_accepted":true})");
        // Credentials in the shape of the peep answer. The meeting id is the part that the test
        // follows through to the platform's configuration.
        const QJsonObject credentials{
            {u"meeting"_s,
             QJsonObject{{u"MeetingId"_s, u"peep-meeting"_s},
                         {u"MediaRegion"_s, u"local"_s},
                         {u"MediaPlacement"_s, QJsonObject{{u"AudioHostUrl"_s, u"ws://127.0.0.1:1/"_s},
                                                           {u"AudioFallbackUrl"_s, u"ws://127.0.0.1:1/"_s},
                                                           {u"SignalingUrl"_s, u"ws://127.0.0.1:1/"_s},
                                                           {u"TurnControlUrl"_s, u"ws://127.0.0.1:1/"_s}}}}},
            {u"attendee"_s,
             QJsonObject{{u"AttendeeId"_s, u"peeper"_s}, {u"ExternalUserId"_s, u"u-1"_s}, {u"JoinToken"_s, u"t"_s}}}};
        f.queue().scriptPeep(f.userId(), 200,
                             QJsonObject{{u"status"_s, u"subscribed"_s}, {u"chime_credentials"_s, credentials}});
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::waitingForPartner; }));
        f.step(4000);
        QVERIFY(f.settleUntil([&] { return f.requestsTo(kPreviewPath) >= 2; }));
        f.step(500);
        QCOMPARE(f.requestsTo(kPeepPath), 1);
        // The preview is started once in both rows, also when no video comes: a failed peep is not
        // tried again on the next poll.
        QCOMPARE(platform.calls.count(u"startReceiveOnlyPreview"_s), 1);
        QCOMPARE(platform.configurations.last().meetingId, u"peep-meeting"_s);
        QCOMPARE(f.controller->isPeepActive(), shows);
        QCOMPARE(viewer.isActive(), shows);
        // The self-view gave up the camera when the match came and does not return, even if the
        // peep shows nothing.
        QVERIFY(!f.controller->mirrorReady());
        QCOMPARE(f.controller->state(), State::waitingForPartner);

        // The partner accepts: the peep ends before the call screen opens.
        f.step(4000);
        // The step before covers the third poll after about 2 s and the 1.5 s of reveal, 3.5 s of
        // its 4 s.
        QVERIFY(f.settleUntil([&] { return f.roomSpy->size() == 1; }));
        QVERIFY(!f.controller->isPeepActive());
        QVERIFY(!platform.isPreviewRunning());
        // A preview that showed video is stopped once. One that did not show was never active, so
        // the viewer has nothing to stop.
        QCOMPARE(platform.calls.count(u"stopReceiveOnlyPreview"_s), shows ? 1 : 0);
    }

    // The self-view opens with the screen, gives the camera up for a real
    // match and its peep (whose credentials come from the stand-in's own
    // answer); the search that follows a skip goes on without it, and
    // disposal leaves the camera closed.
    void mirrorGivesWayToThePeepForGood()
    {
        ScriptedMeetingPlatform platform;
        QVideoSink sink;
        MeetingPeepViewer viewer(platform);
        viewer.setVideoSink(&sink);
        WaitingFixture f({}, true, &viewer);
        // Waits for the self-view before the match is set off; otherwise the test would not show
        // that a running camera is given up.
        QVERIFY(f.settleUntil([&] { return f.controller->mirrorReady(); }));
        QCOMPARE(_cameras.size(), 1);
        QVERIFY(f.controller->mirrorCamera());

        // The scripted partner matches now but its answer is held back.
        f.queue().scriptedPartnerAfterMs = 0;
        f.scriptRespond(R"({"status":"waiting_for_partner"})");
        f.scriptPreview(R"({"partner_peeped":true})");
        f.scriptPreview(R"({"partner_peeped":true})");
        f.scriptPreview(R"({"partner_declined":true})");
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::waitingForPartner; }));
        // Switched off again, so that the search after the skip does not match the scripted
        // partner a second time.
        f.queue().scriptedPartnerAfterMs = -1;
        QVERIFY(!f.controller->mirrorReady());
        QVERIFY(!f.controller->mirrorCamera());
        // Waits for the camera object itself to be gone, since clearing the flags does not yet
        // show that the device was released.
        QVERIFY(f.settleUntil([&] { return _cameras.first().isNull(); }));

        // One preview poll fits into 2.5 s, and it reports the peep.
        f.step(2500);
        QVERIFY(f.settleUntil([&] { return f.controller->isPeepActive(); }));
        const auto roomId = f.controller->matchData()->value(u"roomId"_s).toString();
        const auto *room = f.backend->area<standin::VideoRoomsArea>()->room(roomId);
        QVERIFY(room);
        // The platform received the credentials of the very room that was matched, not of some
        // other meeting.
        QCOMPARE(platform.configurations.last().meetingId, room->meetingId);
        QVERIFY(platform.isPreviewRunning());
        QVERIFY(!f.controller->mirrorReady());
        QCOMPARE(_cameras.size(), 1);

        // The partner skips: the peep ends and the search goes on without
        // opening the camera again.
        f.step(4500);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::searching; }));
        QVERIFY(!f.controller->isPeepActive());
        QVERIFY(!platform.isPreviewRunning());
        // Leaves the new search time to open a camera by mistake. The count of 1 below shows that
        // it did not.
        f.step(2000);
        QVERIFY(!f.controller->mirrorReady());
        QCOMPARE(_cameras.size(), 1);

        // Called directly, so that the state after disposal can be checked while the controller
        // object still exists.
        f.controller->dispose();
        QVERIFY(!f.controller->mirrorReady());
        QVERIFY(_cameras.first().isNull());
    }

    // A camera that fails, or is still starting when a match comes, leaves
    // no self-view and no open camera behind.
    void mirrorFailureLeavesNoSelfView_data()
    {
        // The behaviour travels as an int and is cast back to the enum inside the factory.
        QTest::addColumn<int>("behaviour");
        QTest::newRow("fails") << int(FakeCameraCapture::StartBehaviour::Fail);
        QTest::newRow("still starting at the match") << int(FakeCameraCapture::StartBehaviour::Hold);
    }
    void mirrorFailureLeavesNoSelfView()
    {
        QFETCH(int, behaviour);
        CameraCapture::setFactory([this, behaviour](QObject *parent) {
            auto *camera = new FakeCameraCapture(parent);
            camera->startBehaviour = FakeCameraCapture::StartBehaviour(behaviour);
            _cameras.append(camera);
            return camera;
        });
        // Puts the normal factory back on every way out. The guard is declared before the fixture,
        // so this happens after the fixture and its controller are gone.
        auto restore = qScopeGuard([this] { initTestCase(); });
        WaitingFixture f;
        // Lets the event loop run for a moment of real time, so that the camera gets to fail or to
        // hang before the test looks at it.
        QTest::qWait(20);
        QVERIFY(!f.controller->mirrorReady());
        f.scriptStatus(kMatched);
        f.scriptRespond(R"({"status":"waiting_for_partner"})");
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::waitingForPartner; }));
        QVERIFY(!f.controller->mirrorReady());
        QVERIFY(!f.controller->mirrorCamera());
        // A camera that never became ready must be released too; if it were left starting, it
        // could open during the call.
        QVERIFY(f.settleUntil([&] { return _cameras.first().isNull(); }));
        QCOMPARE(_cameras.size(), 1);
    }

    // In mock mode the screen invents its match: the delay depends on the second of the minute,
    // and the backend is not involved from start to end.
    void mockMatchAfterSecondsOfMinute()
    {
        WaitingScreenParams p;
        p.mockMode = true;
        p.token = u"mock_token"_s;
        VideoFixture base; // keeps the clock's second known before the fixture starts
        Q_UNUSED(base);
        WaitingFixture f(p, false);
        // The manual clock starts on a whole minute: second 0 -> 3 s.
        f.step(2750);
        QCOMPARE(f.roomSpy->size(), 0);
        // 2750 ms and 500 ms cross the 3 s at which the match is due.
        f.step(500);
        QVERIFY(f.settleUntil([&] { return f.roomSpy->size() == 1; }));
        // A mock match has no room behind it, so the request to open one carries no arguments.
        QVERIFY(f.roomSpy->first().at(0).toMap().isEmpty());
        QCOMPARE(f.controller->partner().value(u"name"_s).toString(),
                 MatchmakingWaitingController::mockProfile(3).value(u"name"_s).toString());
        f.controller->cancelMatchmaking();
        f.controller.reset();
        f.step(500);
        // The sum is 0 only if there was no answer, no leave and no join, not even from the cancel
        // and the disposal.
        QCOMPARE(f.requestsTo(kRespondPath) + f.requestsTo(kLeavePath) + f.requestsTo(kJoinPath), 0);
    }

    void partyPlaceholdersAndCountdownExpiry()
    {
        WaitingFixture f(party(u"make_friends"_s), false);
        // The party was matched before this screen opened, so there is no searching phase: it
        // starts with the offer, its ringtone and its countdown.
        QCOMPARE(f.controller->state(), State::matchPreview);
        QVERIFY(f.controller->isRingtoneRunning());
        const auto members = f.controller->party()->members();
        QCOMPARE(members.size(), 4);
        QCOMPARE(f.controller->party()->gridColumns(), 2);
        QVERIFY(members[0].isCurrentUser);
        QCOMPARE(members[0].name, u"You"_s);
        // The shown name counts from 1 and the placeholder id from 0, so the last of four tiles is
        // "Person 4" with the id "pending_3".
        QCOMPARE(members[3].name, u"Person 4"_s);
        QCOMPARE(members[3].userId, u"pending_3"_s);
        // Nineteen steps of one second bring the countdown from 20 to 1. The next second ends it.
        f.step(19'000, 1000);
        QCOMPARE(f.controller->party()->countdownSeconds(), 1);
        QCOMPARE(f.lobbySpy->size(), 0);
        f.step(1000, 1000);
        QCOMPARE(f.lobbySpy->size(), 1);
        QCOMPARE(f.lastToast(), u"Time expired. Returning to party..."_s);
        // Letting the time run out counts as a refusal and is sent to the backend, so the others
        // do not wait for this member.
        QVERIFY(f.settleUntil([&] { return f.respondAnswers().contains(u"decline"_s); }));
        QVERIFY(!f.controller->isRingtoneRunning());
        f.controller.reset();
        f.step(500);
        // The group did not come through this screen's queue, so disposal has no entry to leave.
        QVERIFY(f.leaveReasons().isEmpty());
    }

    // Every member's countdown runs to the same deadline, the backend's offer
    // time and 20 s, however late its window noticed the match: a member who
    // noticed first does not decline before the others. A window that
    // noticed far too late (or whose clock is far off) still gets 5 s.
    void partyCountdownRunsToTheOffersDeadline_data()
    {
        QTest::addColumn<qint64>("noticedAfterMs");
        QTest::addColumn<int>("seconds");
        QTest::newRow("noticed at once") << qint64(0) << 20;
        QTest::newRow("noticed 2 s after the offer") << qint64(2000) << 18;
        // 20 less 30 would be below zero, so the lower limit of 5 applies; 2 s late gives 20 - 2 =
        // 18.
        QTest::newRow("noticed 30 s after the offer") << qint64(30'000) << 5;
    }
    void partyCountdownRunsToTheOffersDeadline()
    {
        QFETCH(qint64, noticedAfterMs);
        QFETCH(int, seconds);
        QString roomId;
        // The room is created first and the clock moved afterwards, before the controller is
        // built, so the screen meets an offer that is already noticedAfterMs old.
        WaitingFixture f(party(u"make_friends"_s), false, nullptr, [&](WaitingFixture &w, WaitingScreenParams &p) {
            roomId = w.backend->area<standin::VideoRoomsArea>()->createRoom(u"group"_s,
                                                                            {w.userId(), w.backend->second().userId});
            p.roomId = roomId;
            w.clock->advance(noticedAfterMs);
        });
        // The offer's time comes from the room, which the controller requests once.
        QVERIFY(f.settleUntil([&] { return f.requestsTo(u"/video/room/"_s + roomId) == 1; }));
        QVERIFY(f.settleUntil([&] { return f.controller->party()->countdownSeconds() == seconds; }));
        // In the first row the countdown shows 20 from the start, so the wait above can end before
        // the answer has had its effect. A few more rounds of the event loop would expose a wrong
        // correction.
        pumpIdle(5);
        QCOMPARE(f.controller->party()->countdownSeconds(), seconds);
        // Runs down to the last second with whatever time the row has left, for example 4 steps
        // where it began at 5.
        f.step((seconds - 1) * 1000, 1000);
        QCOMPARE(f.controller->party()->countdownSeconds(), 1);
        QCOMPARE(f.lobbySpy->size(), 0);
        f.step(1000, 1000);
        QCOMPARE(f.lobbySpy->size(), 1);
        QCOMPARE(f.lastToast(), u"Time expired. Returning to party..."_s);
    }

    void partyAcceptAnswers_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<int>("total");
        // Without a usable answer the own accept still counts, which gives 1 of the 4 tiles.
        QTest::newRow("no answer") << u"bible_study"_s << QByteArray("{}") << 500 << State::waitingForPartner << 1 << 4;
        // The backend's figures replace the local ones: the party was set up with 4, but the total
        // becomes 5.
        QTest::newRow("deciding") << u"make_friends"_s
                                  << QByteArray(R"({"status":"pending","accepted_count":2,"total_participants":5})")
                                  << 200 << State::waitingForPartner << 2 << 5;
        // The two zeros are not looked at, because the test returns before it compares the counts;
        // the same holds for the row below.
        QTest::newRow("all accepted") << u"make_friends"_s << QByteArray(R"({"status":"all_accepted"})") << 200
                                      << State::matchFound << 0 << 0;
        QTest::newRow("match failed") << u"make_friends"_s << QByteArray(R"({"status":"match_failed"})") << 200
                                      << State::matchPreview << 0 << 0;
    }
    void partyAcceptAnswers()
    {
        QFETCH(QString, category);
        QFETCH(QByteArray, answer);
        QFETCH(int, httpStatus);
        QFETCH(State, state);
        QFETCH(int, accepted);
        QFETCH(int, total);
        WaitingFixture f(party(category), false);
        f.scriptRespond(answer, httpStatus);
        f.controller->acceptMatch();
        f.controller->acceptMatch(); // a second tap sends nothing
        QVERIFY(f.settleUntil([&] { return f.controller->party()->hasAccepted() && f.requestsTo(kRespondPath) == 1; }));
        // A failed match leads straight back to the lobby. The test ends here, so the state column
        // of that row is not compared.
        if (answer.contains("match_failed")) {
            QVERIFY(f.settleUntil([&] { return f.lobbySpy->size() == 1; }));
            QCOMPARE(f.lastToast(), u"Someone declined. Returning to party..."_s);
            QCOMPARE(f.lobbySpy->size(), 1);
            return;
        }
        QVERIFY(f.settleUntil([&] { return f.controller->state() == state; }));
        if (state == State::matchFound) {
            f.step(1900);
            QVERIFY(f.settleUntil([&] { return f.roomSpy->size() == 1; }));
            const auto args = f.roomSpy->first().at(0).toMap();
            QCOMPARE(args.value(u"roomId"_s).toString(), u"room-p"_s);
            QVERIFY(args.value(u"isGroupRoom"_s).toBool());
            QVERIFY(args.value(u"isTeamMode"_s).toBool());
            QVERIFY(!args.value(u"isBibleStudy"_s).toBool());
            // The backend sent no member list, so the count is the group size from the parameters.
            QCOMPARE(args.value(u"participantCount"_s).toInt(), 4);
            // More time after the hand-over, in which a poll or a timer could open the room a
            // second time.
            f.step(3000);
            QCOMPARE(f.roomSpy->size(), 1);
            return;
        }
        QCOMPARE(f.controller->party()->acceptedCount(), accepted);
        QCOMPARE(f.controller->party()->totalParticipantCount(), total);
        QVERIFY(f.controller->party()->members().first().accepted);
        // Only "make_friends" gives up after 25 s.
        f.step(25'500, 500);
        if (category == u"make_friends"_s) {
            QCOMPARE(f.lobbySpy->size(), 1);
            QCOMPARE(f.lastToast(), u"Not everyone accepted. Returning to party..."_s);
            // Given up, the group is declined: the party is not left matched.
            QVERIFY(f.settleUntil([&] { return f.respondAnswers().contains(u"decline"_s); }));
        } else {
            // A Bible study has no such limit: after 25.5 s it still waits and has not gone back
            // to the lobby.
            QCOMPARE(f.lobbySpy->size(), 0);
            QCOMPARE(f.controller->state(), State::waitingForPartner);
        }
    }

    // Before the own accept, the group is polled through previews; afterwards the scripted respond
    // answers bring the news. The test follows the member tiles and the counts through both phases
    // up to the hand-over.
    void partyConfirmationPoll()
    {
        WaitingFixture f(party(u"bible_study"_s, std::nullopt), false);
        QCOMPARE(f.controller->party()->members().size(), 4); // no size given: four tiles
        f.scriptPreview(R"({"group_members":[],"accepted_count":2})");
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->party()->acceptedCount() == 2; }));
        // An empty member list does not clear the placeholders, although the count in the same
        // answer is taken over.
        QCOMPARE(f.controller->party()->members().size(), 4);
        f.scriptRespond(R"({"status":"pending"})");
        f.controller->acceptMatch();
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::waitingForPartner; }));
        f.scriptRespond(
            R"({"status":"pending","group_members":[{"user_id":"a","accepted":true},{"user_id":"b","name":""},
            {"user_id":"c"},{"user_id":"d"},{"user_id":"e","declined":true}]})");
        // Waits in the script for the poll after the next one: the first brings the five members,
        // this one ends the wait.
        f.scriptRespond(R"({"status":"ready_to_join"})");
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->party()->members().size() == 5; }));
        // Five tiles take three columns, where four took two.
        QCOMPARE(f.controller->party()->gridColumns(), 3);
        QCOMPARE(f.controller->party()->totalParticipantCount(), 5);
        // Just member "a" has accepted in the new list, so the 1 replaces the 2 that the preview
        // had reported.
        QCOMPARE(f.controller->party()->progressText(), u"1 of 5 accepted (need 4)"_s);
        // Member "c" came without a name and gets the neutral one.
        QCOMPARE(f.controller->party()->members().at(2).name, u"Someone"_s);
        f.step(2000);
        QVERIFY(f.settleUntil([&] { return f.controller->state() == State::matchFound; }));
        f.step(1500);
        QVERIFY(f.settleUntil([&] { return f.roomSpy->size() == 1; }));
        const auto args = f.roomSpy->first().at(0).toMap();
        QVERIFY(args.value(u"isBibleStudy"_s).toBool());
        // The hand-over counts the five members the backend listed, not the four tiles shown at
        // first.
        QCOMPARE(args.value(u"participantCount"_s).toInt(), 5);
    }

    // The page binds before start-up; the first tip must be announced.
    void tipsAnnouncedAndRotateOnlyWhileSearching()
    {
        TestServices services;
        VideoFixture f;
        VideoChatApi api;
        WaitingScreenParams p;
        p.interests = QStringList{u"bible_study"_s};
        MatchmakingWaitingController controller(p, services.root(), api, nullptr);
        // Connected before start(), as a page would be, so the first tip arrives as a change and
        // not as a value that was already there.
        QSignalSpy tipSpy(controller.search(), &WaitingSearch::currentTipChanged);
        controller.start();
        QCOMPARE(tipSpy.size(), 1);
        QCOMPARE(controller.search()->currentTip(), u"Finding a study group for you..."_s);
        f.clock->advance(2000);
        QCOMPARE(controller.search()->currentTip(), u"Finding a study group for you..."_s);
        // The first tip is still shown at 2 s and replaced by 4 s. The clock is moved directly
        // here, because no backend answer has to land in between.
        f.clock->advance(2000);
        QCOMPARE(controller.search()->currentTip(), u"Gathering Believers together..."_s);
        controller.dispose();
    }

    void partyDeclineAndRequeueNotice()
    {
        auto p = party(u"make_friends"_s);
        // Asks for the notice that the last partner did not appear. It is visible from the start
        // and gone after 3 s without any action.
        p.showPartnerNoShowMessage = true;
        WaitingFixture f(p, false);
        QVERIFY(f.controller->requeueNoticeVisible());
        f.step(3000);
        QVERIFY(!f.controller->requeueNoticeVisible());
        f.controller->skipMatch();
        // Back to the party: its lobby takes this page's place.
        QCOMPARE(f.closeSpy->size(), 0);
        QCOMPARE(f.lobbySpy->size(), 1);
        // The lobby gets the party's id back, and the category as its intent, so it can reopen the
        // same party.
        const auto lobby = f.lobbySpy->first().at(0).toMap();
        QCOMPARE(lobby.value(u"partyId"_s).toString(), u"party-1"_s);
        QCOMPARE(lobby.value(u"intent"_s).toString(), u"make_friends"_s);
        QVERIFY(f.controller->allowPop());
        // The decline goes out once; returning to the lobby does not wait for its answer.
        QVERIFY(f.settleUntil([&] { return f.respondAnswers() == QStringList{u"decline"_s}; }));
    }
};

// Runs with a QCoreApplication and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestMatchmakingWaiting)
#include "tst_matchmaking_waiting.moc"
