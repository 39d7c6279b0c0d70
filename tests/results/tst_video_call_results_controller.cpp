/*
 * Runs VideoCallResultsController against a test backend in virtual time, from opening the page to
 * leaving it. The fixture signs in the demo account and creates the room of a call with the second
 * account; a test prepares the backend, opens a controller and pumps the clock until the state it
 * waits for appears. Results are checked from several sides: the controller's own state, the
 * requests the backend received, the analytics events and the navigator's pages. Connectivity and
 * AppNavigator are process-wide, so whatever a test sets there has to be undone.
 */
#include "results/video_call_results_controller.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "platform/analytics_sink.h"
#include "platform/connectivity.h"
#include "routes_clips.h"
#include "routes_direct_messages.h"
#include "routes_friends.h"
#include "routes_video_rooms.h"
#include "shell/app_navigator.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

using Mode = standin::VideoRoomsArea::TranscriptJob::Mode;

namespace {

// The results screen of a finished call between the demo person and the
// second account, on a stand-in, in virtual time.
struct ResultsFixture
{
    // Analytics is started before a controller exists, so the event for viewing the page is
    // already captured. The account ids are read from the backend before the room is created,
    // because the room is made for exactly these two.
    ResultsFixture()
        : connectivity(std::make_shared<FakeConnectivity>())
    {
        Connectivity::setInstance(connectivity);
        services.startAnalytics();
        awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
        me = backend->demo().userId;
        partner = backend->second().userId;
        roomId = rooms().createRoom(u"1on1"_s, {me, partner});
    }
    // Runs before the members are destroyed, so the process-wide instance is cleared while the
    // services are still alive.
    ~ResultsFixture() { Connectivity::setInstance(nullptr); }

    standin::VideoRoomsArea &rooms() { return *backend->area<standin::VideoRoomsArea>(); }
    standin::FriendsArea &friends() { return *backend->area<standin::FriendsArea>(); }

    // Opens the page for a call that has just ended and starts it. Without a partner the id and
    // name are left out, but both people remain in the participants. The caller owns the
    // controller and has to drop it before the fixture, whose services it uses.
    std::unique_ptr<VideoCallResultsController> open(qint64 seconds, bool withPartner = true)
    {
        VideoSessionResult result;
        result.sessionId = roomId;
        result.roomId = roomId;
        result.duration = std::chrono::seconds(seconds);
        result.participants = {me, partner};
        result.endedAt = services.clock().now();
        if (withPartner) {
            result.partnerId = partner;
            result.partnerName = u"Sam"_s;
        }
        auto controller = std::make_unique<VideoCallResultsController>(services.root(), result);
        controller->start();
        return controller;
    }
    // Moves the virtual clock on until the condition holds, and returns false if it does not come
    // true; callers wrap it in QVERIFY so that giving up fails the test.
    template<typename Pred>
    bool until(Pred pred)
    {
        return pumpUntil(services.clock(), pred);
    }
    // Counts the transcript requests that reached the backend for this room, which shows whether
    // and how often the controller polled.
    int transcriptFetches() { return backend.http().requestsTo(u"/video/transcript/"_s + roomId).size(); }

    TestServices services;
    TestBackend backend;
    std::shared_ptr<FakeConnectivity> connectivity;
    QString me;
    QString partner;
    QString roomId;
};

} // namespace

class TestVideoCallResultsController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A call of 59 seconds is one second under the limit for insights.
    void shortCallPollsNothing()
    {
        ResultsFixture f;
        // The transcript is ready at once, so the absence of requests below is due to the length
        // of the call and not to a missing job.
        f.rooms().transcripts.insert(f.roomId, {Mode::Scripted, f.services.clock().nowMs(), 0});
        const auto screen = f.open(59);
        QVERIFY(screen->isTooShort());
        QVERIFY(!screen->isLoadingInsights());
        QCOMPARE(screen->headline(), u"Quick hello with Sam!"_s);
        // Gives an unwanted request time to go out before the count is taken.
        pumpIdle();
        QCOMPARE(f.transcriptFetches(), 0);
        const auto viewed = f.services.analytics().propertiesWithKey(u"results_screen_viewed"_s);
        QCOMPARE(viewed.size(), 1);
        // The event carries both the exact length and its bucket: 59 falls in 30s_1m, which ends
        // before 60.
        QCOMPARE(viewed.first().value(u"duration_bucket"_s), u"30s_1m"_s);
        QCOMPARE(viewed.first().value(u"duration_seconds"_s).toLongLong(), 59);
        QCOMPARE(viewed.first().value(u"has_partner"_s), true);
    }

    // Sixty seconds is the shortest call that gets insights. The job takes 12 seconds of virtual
    // time, long enough for a poll to find it still processing before a later one finds it
    // completed.
    void insightsFollowTheJobUntilItCompletes()
    {
        ResultsFixture f;
        f.rooms().transcripts.insert(f.roomId, {Mode::Scripted, f.services.clock().nowMs(), 12'000});
        const auto screen = f.open(60);
        QCOMPARE(screen->headline(), u"Nice intro with Sam!"_s);
        QVERIFY(f.until([&] { return screen->transcriptStatus() == u"processing"_s; }));
        QVERIFY(screen->isLoadingInsights());
        // Talking about the call has to wait for the finished job; at this point there is only a
        // status.
        QVERIFY(!screen->canTalkToTovana());
        QVERIFY(f.until([&] { return !screen->isLoadingInsights(); }));
        QCOMPARE(screen->transcriptStatus(), u"completed"_s);
        QVERIFY(screen->hasInsights());
        QVERIFY(screen->canTalkToTovana());
        QVERIFY(screen->insightsError().isEmpty());

        // Leads to the home container and hands over the reflection text as a route argument. The
        // comparison with buildTovanaContext below ensures that the text handed over is the one
        // the controller builds.
        screen->talkToTovana();
        const auto &routes = f.services.root().navigator()->routes();
        QCOMPARE(routes.size(), 1);
        QCOMPARE(routes.last().page, u"ChatHomeWrapper"_s);
        const auto message = routes.last().arguments.value(u"sessionMessage"_s).toString();
        QCOMPARE(message, screen->buildTovanaContext());
        QVERIFY(message.contains(u"About who I talked to:\n"_s));
        // value(0) on an empty list gives an empty map, so a missing event fails the comparison
        // instead of reading past the end.
        QCOMPARE(f.services.analytics()
                     .propertiesWithKey(u"talk_to_tovana_about_conversation"_s)
                     .value(0)
                     .value(u"has_transcript"_s),
                 true);
    }

    // The backend refuses the transcript every time. The page must stop loading by itself,
    // quietly, with neither data nor an error text.
    void timedOutPollEndsWithoutTranscript()
    {
        ResultsFixture f;
        f.rooms().transcripts.insert(f.roomId, {Mode::Forbidden, f.services.clock().nowMs(), 0});
        const auto screen = f.open(300);
        // Whole seconds per step: the poll's waits are whole seconds.
        for (int second = 0; second < 400 && screen->isLoadingInsights(); ++second) {
            // Lets requests on their way be answered before time moves, so that the clock does not
            // run ahead of the backend.
            QVERIFY(waitForAnswers());
            f.services.clock().advance(1000);
        }
        QVERIFY(!screen->isLoadingInsights());
        // More than one request shows that a refusal is not taken as final: the poll tries again
        // before it gives up.
        QVERIFY(f.transcriptFetches() > 1);
        QVERIFY(!screen->transcriptData());
        QVERIFY(!screen->canTalkToTovana());
        QVERIFY(screen->insightsError().isEmpty());
    }

    // The page is closed before its first answer arrives. The transcript is ready and is asked
    // for, but a late answer must not change a closed page, so it is still marked as loading and
    // has no data.
    void aClosedScreenKeepsItsState()
    {
        ResultsFixture f;
        f.rooms().transcripts.insert(f.roomId, {Mode::Scripted, f.services.clock().nowMs(), 0});
        const auto screen = f.open(120);
        screen->close();
        QVERIFY(f.until([&] { return f.transcriptFetches() == 1; }));
        // The condition above holds as soon as the request is received. Pumping on lets the answer
        // come back, which is the moment this test is about.
        pumpIdle();
        QVERIFY(screen->isLoadingInsights());
        QVERIFY(!screen->transcriptData());
    }

    // A room whose transcript is not there (the backend lost it) answers
    // 404 round after round; once its page has closed, the poll stops
    // instead of asking on through the next call.
    void aClosedScreenStopsPolling()
    {
        ResultsFixture f;
        // No transcript job is added for this room, which is what makes the backend answer 404.
        const auto screen = f.open(120);
        QVERIFY(f.until([&] { return f.transcriptFetches() == 1; }));
        screen->close();
        // Six rounds of 5 seconds give a poll that ignored the closing 30 seconds of virtual time
        // in which to ask again.
        for (int round = 0; round < 6; ++round) {
            // The fetch in flight is answered and the poll sleeps before
            // the clock moves.
            QTest::qWaitFor([&] { return f.services.clock().activeTimerCount() > 0; }, 2000);
            f.services.clock().advance(5000);
        }
        pumpIdle();
        // Still the one request made before closing.
        QCOMPARE(f.transcriptFetches(), 1);
    }

    // What the friend section says at opening. A pending request is the
    // person's own ("Request Sent!") or the partner's, which the person can
    // accept: never "sent" when nothing was.
    void friendStatusAtOpening_data()
    {
        // The last three columns are the flags expected on the page. A declined or expired request
        // sets none of them and so looks the same as no request at all.
        QTest::addColumn<QString>("status"); // empty: no request between them
        QTest::addColumn<bool>("fromPartner");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("asked");
        QTest::newRow("none") << QString() << false << false << false << false;
        QTest::newRow("pending, own") << u"pending"_s << false << true << false << false;
        QTest::newRow("pending, the partner's") << u"pending"_s << true << false << false << true;
        QTest::newRow("accepted") << u"accepted"_s << false << false << true << false;
        QTest::newRow("declined") << u"declined"_s << false << false << false << false;
        QTest::newRow("expired") << u"expired"_s << false << false << false << false;
    }
    void friendStatusAtOpening()
    {
        QFETCH(QString, status);
        QFETCH(bool, fromPartner);
        QFETCH(bool, sent);
        QFETCH(bool, connected);
        QFETCH(bool, asked);
        ResultsFixture f;
        // An accepted request is set up as a friendship. The other statuses are stored as a
        // request whose sender and receiver depend on fromPartner.
        if (status == u"accepted"_s) {
            f.friends().makeFriends(f.me, f.partner);
        } else if (!status.isEmpty()) {
            auto request = fromPartner ? f.friends().pendingRequest(u"r-1"_s, f.partner, f.me)
                                       : f.friends().pendingRequest(u"r-1"_s, f.me, f.partner);
            // The builder makes a pending request, and overwriting its status lets the same code
            // serve the declined and expired rows.
            request.insert(u"status"_s, status);
            f.friends().requests.append(request);
        }
        // At 45 seconds the call is long enough for the partner section, which needs 30, and too
        // short for transcript polling, which starts at 60. The friend status is thus looked at
        // without the poll beside it.
        const auto screen = f.open(45);
        QVERIFY(screen->showPartnerSection());
        // In rows that expect no flag the flags already match before anything is known. Requiring
        // the status request as well keeps the wait from ending before the page has asked.
        const auto settled = [&] {
            return !f.backend.http().requestsTo(u"/friend-request/status/"_s + f.partner).isEmpty()
                   && screen->friendRequestSent() == sent && screen->isAlreadyFriends() == connected
                   && screen->partnerAsked() == asked;
        };
        QVERIFY(f.until(settled));
        // The backend having received the request does not mean that the page has its answer.
        // After pumping, the same condition is checked again, so a flag that a late answer changes
        // wrongly is noticed.
        pumpIdle();
        QVERIFY(settled());
        if (!asked)
            return;
        QCOMPARE(screen->acceptRequestLabel(), u"Accept Sam's Friend Request"_s);
        // The answer is an accept of the partner's request: friends, nothing sent.
        screen->acceptPartnerRequest();
        // Waits for the busy flag to clear too, so the checks below see the state after the whole
        // exchange.
        QVERIFY(f.until([&] { return screen->isAlreadyFriends() && !screen->isSendingFriendRequest(); }));
        QVERIFY(!screen->partnerAsked());
        QVERIFY(!screen->friendRequestSent());
        QVERIFY(f.friends().friends.value(f.me).contains(f.partner));
        // Accepting must not send a request of the person's own in the other direction. The accept
        // goes to r-1, the id given to the partner's request above.
        QVERIFY(f.backend.http().requestsTo(u"/friend-request/send"_s).isEmpty());
        QCOMPARE(f.backend.http().requestsTo(u"/friend-request/accept/r-1"_s).size(), 1);
    }

    // A partner blocked in the call: the page asks nothing about friendship.
    void aBlockedPartnerIsNotAskedAbout()
    {
        ResultsFixture f;
        // Built by hand because open() has no way to mark the partner as blocked. At 200 seconds
        // and with a partner id, the section would otherwise be shown.
        VideoSessionResult result;
        result.roomId = f.roomId;
        result.duration = std::chrono::seconds(200);
        result.partnerId = f.partner;
        result.partnerName = u"Sam"_s;
        result.partnerBlocked = true;
        VideoCallResultsController screen(f.services.root(), result);
        screen.start();
        QVERIFY(!screen.showPartnerSection());
        QCOMPARE(screen.blockedNote(), u"You blocked Sam."_s);
        // The page gets the chance to send its status request before the test concludes that there
        // is none.
        pumpIdle();
        QVERIFY(f.backend.http().requestsTo(u"/friend-request/status/"_s + f.partner).isEmpty());
    }

    // Follows the friend button through a refusal, a retry and the final state.
    void friendRequestFailsThenSucceedsOnRetry()
    {
        ResultsFixture f;
        // With no requests left for the week the backend turns the first attempt down, which gives
        // a failure that can be lifted later in the same test.
        f.friends().weeklyLimit = 0;
        const auto screen = f.open(45);
        // Lets the status lookup made at opening finish, so its answer does not mix with the
        // request sent next.
        pumpIdle();
        screen->sendFriendRequest();
        screen->sendFriendRequest(); // a second tap while the first is on its way
        QVERIFY(f.until([&] { return screen->friendRequestFailed(); }));
        QVERIFY(!screen->isSendingFriendRequest());
        QVERIFY(!screen->friendRequestSent());
        // Two taps but one event: the second tap is dropped before it is recorded, because the
        // first is still being sent.
        QCOMPARE(f.services.analytics().propertiesWithKey(u"friend_request_tapped"_s).size(), 1);
        QCOMPARE(f.services.analytics().propertiesWithKey(u"friend_request_fail"_s).size(), 1);

        // After a failure the button has to work again. Raising the limit lets the retry through,
        // and success also clears the failed flag.
        f.friends().weeklyLimit = 5;
        screen->sendFriendRequest();
        QVERIFY(f.until([&] { return screen->friendRequestSent(); }));
        QVERIFY(!screen->friendRequestFailed());
        // The refused attempt left nothing behind, so the retry's request is the single one
        // stored.
        QCOMPARE(f.friends().requests.size(), 1);
        QCOMPARE(f.friends().requests.first().value(u"to_user_id"_s).toString(), f.partner);
        const auto success = f.services.analytics().propertiesWithKey(u"friend_request_success"_s);
        QCOMPARE(success.size(), 1);
        QCOMPARE(success.first().value(u"partner_id"_s).toString(), f.partner);

        // Sent is final for this screen.
        screen->sendFriendRequest();
        pumpIdle();
        // The two events are the failed attempt and the retry. A tap after success is neither
        // recorded nor sent.
        QCOMPARE(f.services.analytics().propertiesWithKey(u"friend_request_tapped"_s).size(), 2);
    }

    // Highlights depend on the room alone: a call of 20 seconds without partner details still
    // loads both clips, though it gets no friend section and no insights.
    void highlightsOfTheRoomAreLoaded()
    {
        ResultsFixture f;
        auto *clips = f.backend->area<standin::ClipsArea>();
        clips->addClip(f.roomId, f.partner, f.me, u"A laugh"_s);
        clips->addClip(f.roomId, f.me, f.partner, u"A story"_s);
        const auto screen = f.open(20, false);
        QVERIFY(f.until([&] { return screen->highlightCount() == 2; }));
        QVERIFY(!screen->showPartnerSection());
    }

    // A clip that names no partner, on a result without a partner id: the
    // request goes to the other participant, never to the person themselves,
    // whichever place the list gives them.
    void clipShareAsksThePartnerByDirectMessage_data()
    {
        QTest::addColumn<bool>("meFirst");
        QTest::newRow("me first") << true;
        QTest::newRow("me second") << false;
    }
    void clipShareAsksThePartnerByDirectMessage()
    {
        QFETCH(bool, meFirst);
        ResultsFixture f;
        // The controller can tell the two participants apart only if it knows who the person is,
        // so the user id is saved as well as the token. The name saved next ends up in the message
        // as requester_name.
        awaitInVirtualTime(f.services.clock(), f.services.root().preferences().saveUserId(f.me));
        f.services.root().preferences().saveName(u"Ada"_s);
        auto *clips = f.backend->area<standin::ClipsArea>();
        // The clip is stored with an empty partner, and the result below has no partner id either,
        // so the participants list is all that is left to go by.
        const auto clipId = clips->addClip(f.roomId, f.me, QString(), u"A laugh"_s);
        VideoSessionResult result;
        result.roomId = f.roomId;
        result.duration = std::chrono::seconds(90);
        // Both orders are tried, because code that simply took the second entry would pass one of
        // them and send the request to the person themselves in the other.
        result.participants = meFirst ? QStringList{f.me, f.partner} : QStringList{f.partner, f.me};
        VideoCallResultsController screen(f.services.root(), result);
        screen.start();
        QVERIFY(f.until([&] { return screen.highlightCount() == 1; }));
        // The spies are connected before the call, so that a signal emitted right away is not
        // missed.
        QSignalSpy closedPicker(&screen, &VideoCallResultsController::clipPickerCloseRequested);
        QSignalSpy snacks(&screen, &VideoCallResultsController::snackBarRequested);
        // The argument is the position in the loaded highlights, so it is valid only after the
        // wait above has seen one.
        screen.sendClipShareRequest(0);
        QVERIFY(f.until([&] { return snacks.size() == 1; }));
        QCOMPARE(closedPicker.size(), 1);
        QCOMPARE(snacks.first().at(0).toString(), u"Clip sharing request sent! Waiting for partner approval."_s);
        const auto &channels = f.backend->area<standin::DirectMessagesArea>()->channels;
        // One channel and one message in it: the request opened a single conversation and was not
        // sent twice.
        QCOMPARE(channels.size(), 1);
        const auto &channel = *channels.cbegin();
        QVERIFY(channel.participants.contains(f.partner));
        QCOMPARE(channel.messages.size(), 1);
        const auto content = channel.messages.first().value(u"content"_s).toString();
        // The message is a marker followed by JSON. Its beginning and end are compared, which ties
        // down the clip and the requester without fixing the fields between them.
        QVERIFY2(content.startsWith(u"__CLIP_REQUEST__{\"clip_id\":\""_s + clipId), qPrintable(content));
        QVERIFY(content.endsWith(u"\"requester_name\":\"Ada\"}"_s));
    }

    // Both ways out emit closeRequested, with the reason as its argument: "find_new" for a new
    // search and an empty string for simply being done.
    void closingActions()
    {
        ResultsFixture f;
        const auto screen = f.open(400);
        QSignalSpy closed(screen.get(), &VideoCallResultsController::closeRequested);
        screen->findSomeoneNew();
        screen->done();
        QCOMPARE(closed.size(), 2);
        QCOMPARE(closed.at(0).at(0).toString(), u"find_new"_s);
        QCOMPARE(closed.at(1).at(0).toString(), QString());
        const auto tapped = f.services.analytics().propertiesWithKey(u"find_new_tapped"_s);
        // No friend request was made in this call. The fixture sets no end reason, so "completed"
        // here is the default of VideoSessionResult.
        QCOMPARE(tapped.value(0).value(u"sent_friend_request"_s), false);
        QCOMPARE(tapped.value(0).value(u"end_reason"_s), u"completed"_s);
    }

    // "Back to Home" (and the other ways out) go through the navigator: back
    // to the page the search began on, or to the home container when the
    // screen is alone on the stack.
    void leavingRoutesThroughTheNavigator()
    {
        ResultsFixture f;
        // The navigator outlives the test, so it is given a known stack here and reset at the end.
        auto &navigator = AppNavigator::instance();
        navigator.attach(u"ChatHomeWrapper"_s);
        navigator.push(u"VideoRoomScreenV2"_s);
        navigator.push(u"VideoCallResultsScreen"_s);
        auto screen = f.open(400);
        screen->done();
        // Two pages were popped, the results and the call beneath them, which uncovers the home
        // page that was there before.
        QCOMPARE(navigator.pageNames(), QStringList{u"ChatHomeWrapper"_s});

        // Starts again with the results page alone. Popping it would leave an empty stack, so the
        // home container has to be put in its place.
        navigator.attach(u"VideoCallResultsScreen"_s);
        screen = f.open(400);
        screen->findSomeoneNew();
        QCOMPARE(navigator.pageNames(), QStringList{u"ChatHomeWrapper"_s});
        // A plain return carries no message; that argument belongs to talkToTovana, which opens
        // the same page with the reflection text.
        QVERIFY(!navigator.routes().constFirst().arguments.contains(u"sessionMessage"_s));
        AppNavigator::resetForTesting();
    }
};

// The controller is tested without its QML page, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestVideoCallResultsController)
#include "tst_video_call_results_controller.moc"
