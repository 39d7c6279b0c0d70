// The ways out of a call: the end with its message, leave and session end,
// the results hand-over, the success count, direct calls, requeue and the
// guards that keep a call from ending twice.
#include "call_screen_fixture.h"

#include "foundation/toast_hub.h"
#include "platform/key_value_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Names the partner and leaves the other options at their defaults; tests for direct calls and
// group rooms set their flag on top.
CallEndingOptions oneOnOne()
{
    CallEndingOptions o;
    o.partnerName = u"Sam"_s;
    return o;
}

} // namespace

class TestCallEnding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endRunsOnceWithItsMessagesAndHandsOverTheParticipants()
    {
        auto options = oneOnOne();
        CallScreenFixture f(true, options);
        const auto partnerId = f.backend->second().userId;
        f.join();
        f.scripted().putAttendee(remoteAttendee(u"p"_s, partnerId));
        f.clock->advance(10);
        QSignalSpy navigated(f.ending.get(), &CallEnding::navigated);
        // Later compared as a difference, so a stop made before this point does not disturb the
        // count.
        const auto stopsBefore = f.scripted().calls.count(u"stop"_s);

        // A tap on "Next Match" and the partner's end message race.
        TaskProbe<void> first(f.ending->endCall());
        TaskProbe<void> partnerEnd(f.ending->endCall());
        // The last call passes another reason on purpose. The results must still say completed,
        // the reason the first call ended with, so a late call can neither end the call again nor
        // relabel it.
        TaskProbe<void> second(f.ending->endCall(SessionEndReason::leftEarly));
        QVERIFY(pumpUntil(
            *f.clock, [&] { return navigated.count() == 1; }, 20'000));
        // Navigation has happened once by now; the extra pumping gives a wrong second one the
        // chance to show up before the count is checked.
        pumpIdle();

        QCOMPARE(navigated.count(), 1);
        QCOMPARE(f.sentOfType(u"endCall"_s), 1);
        QCOMPARE(f.scripted().calls.count(u"stop"_s), stopsBefore + 1);
        // The leave request may still be under way when the results page opens, so it is waited
        // for rather than read straight away.
        QVERIFY(f.settleUntil([&] { return f.requestsTo(u"/video/room/leave"_s) == 1; }));
        QCOMPARE(f.requestsTo(u"/video/session/end"_s), 1);
        QCOMPARE(f.navigator.depth(), 2);
        QCOMPARE(f.navigator.topPage(), u"VideoCallResultsScreen"_s);
        const auto args = f.topArguments();
        QCOMPARE(args.value(u"endReason"_s).toString(), u"completed"_s);
        QCOMPARE(args.value(u"sessionId"_s).toString(), f.roomId);
        QCOMPARE(args.value(u"partnerName"_s).toString(), u"Sam"_s);
        // Taken before the meeting was left, which empties its list.
        const auto participants = args.value(u"participants"_s).toStringList();
        QCOMPARE(participants.size(), 2);
        QVERIFY(participants.contains(partnerId));
        QVERIFY(participants.contains(f.backend->demo().userId));
        const auto ended = f.services.analytics().propertiesWithKey(u"video_call_ended"_s);
        QCOMPARE(ended.size(), 1);
    }

    // The limit is 120 seconds inclusive. The 600-second rows are well past it, so only the reason
    // or the earlier count can decide them: completed and extended count, leftEarly and
    // disconnected do not.
    void successfulConnectionCount_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<SessionEndReason>("reason");
        QTest::addColumn<bool>("alreadyCounted");
        QTest::addColumn<bool>("counts");
        QTest::newRow("119 s is not enough") << qint64(119) << SessionEndReason::completed << false << false;
        QTest::newRow("120 s completed") << qint64(120) << SessionEndReason::completed << false << true;
        QTest::newRow("extended") << qint64(600) << SessionEndReason::extended << false << true;
        QTest::newRow("left early") << qint64(600) << SessionEndReason::leftEarly << false << false;
        QTest::newRow("disconnected") << qint64(600) << SessionEndReason::disconnected << false << false;
        QTest::newRow("counted before") << qint64(600) << SessionEndReason::completed << true << false;
    }
    void successfulConnectionCount()
    {
        QFETCH(qint64, seconds);
        QFETCH(SessionEndReason, reason);
        QFETCH(bool, alreadyCounted);
        QFETCH(bool, counts);
        KeyValueStore settings;
        const auto user = u"u1"_s;
        // Starting from 4 shows that the stored total is raised, not overwritten: a counted
        // session gives 5 and the others leave 4.
        settings.setInt(CallEnding::successfulConnectsKey(user), 4);
        if (alreadyCounted)
            settings.setStringList(CallEnding::countedSessionsKey(user), {u"room-1"_s});
        VideoSessionResult result = VideoSessionResult::forRoom(u"room-1"_s, QDateTime::currentDateTimeUtc());
        result.duration = std::chrono::seconds(seconds);
        result.reason = reason;
        QCOMPARE(CallEnding::countSuccessfulConnection(settings, user, result), counts);
        QCOMPARE(*settings.getInt(CallEnding::successfulConnectsKey(user)), counts ? 5 : 4);
        // The list of counted sessions is what stops a room from counting twice. A newly counted
        // room adds its id, and one counted before stays a single entry; for the 119-second row
        // the list stays empty.
        QCOMPARE(settings.getStringList(CallEnding::countedSessionsKey(user)).value_or(QStringList()).size(),
                 (counts || alreadyCounted) ? 1 : 0);
        // No user id: nothing is counted.
        QVERIFY(!CallEnding::countSuccessfulConnection(settings, QString(), result));
    }

    // A mock call has no room from the backend, yet it must still reach the results page with ids
    // and names, and must do so without one HTTP request.
    void mockCallEndsWithMadeUpIdsAndTheRostersNames()
    {
        CallScreenFixture f(false);
        // The success count is stored per user, and without a user id nothing would be counted, so
        // the id has to be in the settings before the call ends.
        f.services.root().settingsStore().setString(u"user_id"_s, u"me"_s);
        // The clock runs in milliseconds: 125'000 is 125 seconds, just past the 120 needed, so
        // this call also raises the count from nothing to 1.
        f.clock->advance(125'000);
        f.runToEnd(f.ending->endCall());
        QCOMPARE(f.navigator.topPage(), u"VideoCallResultsScreen"_s);
        const auto args = f.topArguments();
        const auto sessionId = args.value(u"sessionId"_s).toString();
        QVERIFY(sessionId.startsWith(u"mock_session_"_s));
        QVERIFY(args.value(u"roomId"_s).toString().startsWith(u"mock_room_"_s));
        QCOMPARE(args.value(u"participants"_s).toStringList(), f.roster.names());
        QCOMPARE(args.value(u"durationMs"_s).toLongLong(), 125'000);
        auto &settings = f.services.root().settingsStore();
        QCOMPARE(settings.getInt(CallEnding::successfulConnectsKey(u"me"_s)).value_or(0), 1);
        QCOMPARE(*settings.getStringList(CallEnding::countedSessionsKey(u"me"_s)), QStringList{sessionId});
        QCOMPARE(f.backend.http().requests().size(), 0);
    }

    // A direct call skips the results page, the session end request and the success count, but
    // still leaves the room. At 200 seconds it is long enough to count, so the missing count comes
    // from the kind of call and not from its length.
    void directCallReturnsToTheFirstRoute()
    {
        auto options = oneOnOne();
        options.isDMCall = true;
        CallScreenFixture f(true, options);
        f.services.root().settingsStore().setString(u"user_id"_s, u"me"_s);
        f.join();
        f.clock->advance(200'000);
        f.runToEnd(f.ending->endCall());
        QCOMPARE(f.navigator.depth(), 1);
        QCOMPARE(f.navigator.topPage(), u"ConnectHomeScreenV2"_s);
        QVERIFY(f.settleUntil([&] { return f.requestsTo(u"/video/room/leave"_s) == 1; }));
        QCOMPARE(f.requestsTo(u"/video/session/end"_s), 0);
        // Tests for a missing key, not for zero: the counter must not have been written at all.
        QVERIFY(!f.services.root().settingsStore().getInt(CallEnding::successfulConnectsKey(u"me"_s)));
    }

    void aPartnerWhoNeverComes_data()
    {
        QTest::addColumn<bool>("dm");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("notice");
        QTest::newRow("direct call") << true << false << u"Sam didn't join the call."_s;
        QTest::newRow("group room") << false << true << u"No one else joined the room."_s;
    }
    // The flags choose the wording: a direct call names the partner from the options, a group room
    // speaks of no one else. Both go back to the home screen with exactly one notice.
    void aPartnerWhoNeverComes()
    {
        QFETCH(bool, dm);
        QFETCH(bool, group);
        QFETCH(QString, notice);
        auto options = oneOnOne();
        options.isDMCall = dm;
        options.isGroupRoom = group;
        CallScreenFixture f(true, options);
        // Attached before the join, so a notice shown too early would be counted as well.
        QSignalSpy snacks(&f.services.root().toastHub(), &ToastHub::snackBarRequested);
        f.join();
        f.runToEnd(f.ending->handlePartnerNoShow());
        QCOMPARE(f.navigator.topPage(), u"ConnectHomeScreenV2"_s);
        QCOMPARE(snacks.count(), 1);
        QCOMPARE(snacks.first().at(0).toString(), notice);
        // Never a random queue instead of the people the call was for.
        QCOMPARE(f.requestsTo(u"/video/matchmaking/join"_s), 0);
    }

    // The skip has to claim the ending before the three calls after it, since only the first one
    // may act. The checks then cover one queue join, one end message and one stop, and afterwards
    // who keeps the queue service alive.
    void skipRequeuesOnceAndHandsTheQueueToTheWaitingScreen()
    {
        CallScreenFixture f(true, oneOnOne());
        const auto partnerId = f.backend->second().userId;
        f.join();
        f.scripted().putAttendee(remoteAttendee(u"p"_s, partnerId));
        const auto stopsBefore = f.scripted().calls.count(u"stop"_s);
        TaskProbe<void> skip(f.ending->skipAndRequeue());
        // A second skip, the partner's end and a late no-show change nothing.
        TaskProbe<void> again(f.ending->skipAndRequeue());
        TaskProbe<void> partnerEnd(f.ending->endCall());
        TaskProbe<void> noShow(f.ending->handlePartnerNoShow());
        // Waits for all four tasks, as the ones that are turned away must finish too and not hang.
        QVERIFY(pumpUntil(
            *f.clock, [&] { return skip.done() && again.done() && partnerEnd.done() && noShow.done(); }, 20'000));
        pumpIdle();

        QCOMPARE(f.requestsTo(u"/video/matchmaking/join"_s), 1);
        // The queue lives on with the waiting screen after this screen and
        // its backend client are gone: it uses the app's queue client.
        QVERIFY(f.queueApi.calls > 0);
        QCOMPARE(f.sentOfType(u"endCall"_s), 1);
        // The end message carries the skip, so the partner's side can tell it from an ordinary
        // end.
        QVERIFY(f.scripted().sentPayloads.constLast().contains(u"skipped"_s));
        QCOMPARE(f.scripted().calls.count(u"stop"_s), stopsBefore + 1);
        // The waiting screen takes the call's place directly above home, so neither the call nor a
        // results page is left beneath it.
        QCOMPARE(f.navigator.pageNames(), (QStringList{u"ConnectHomeScreenV2"_s, u"MatchmakingWaitingScreen"_s}));
        const auto args = f.topArguments();
        // A QPointer turns null when its object is destroyed, which lets the checks at the end see
        // the service's lifetime without owning it.
        QPointer<QObject> queue = args.value(u"matchmakingService"_s).value<QObject *>();
        QVERIFY(qobject_cast<MatchmakingService *>(queue));
        QCOMPARE(args.value(u"interests"_s).toStringList(), QStringList{u"make_friends"_s});
        QVERIFY(!args.value(u"mockMode"_s).toBool());
        QCOMPARE(f.services.analytics().propertiesWithKey(u"video_call_skipped"_s).size(), 1);
        QCOMPARE(f.services.analytics().propertiesWithKey(u"video_call_ended"_s).size(), 0);

        // The queue service lives as long as its waiting page.
        f.ending.reset();
        pumpIdle();
        QVERIFY(queue);
        f.navigator.popUntilFirst();
        pumpIdle();
        QVERIFY(!queue);
    }

    void aRequeueThatCannotStartEndsTheCall_data()
    {
        QTest::addColumn<bool>("realMode");
        QTest::addColumn<bool>("queueRefuses");
        QTest::newRow("mock call without a token") << false << false;
        QTest::newRow("queue join refused") << true << true;
    }
    // When no queue can be joined, the skip falls back to an ordinary end, with the results page
    // and the reason completed. One row fails for lack of a token, the other because the backend
    // refuses this user.
    void aRequeueThatCannotStartEndsTheCall()
    {
        QFETCH(bool, realMode);
        QFETCH(bool, queueRefuses);
        CallScreenFixture f(realMode, oneOnOne());
        // Set before the skip, so the refusal meets the queue join itself.
        if (queueRefuses)
            f.backend->area<standin::VideoMatchmakingArea>()->soloUnavailable.insert(f.backend->demo().userId);
        if (realMode)
            f.join();
        f.runToEnd(f.ending->skipAndRequeue());
        QCOMPARE(f.navigator.topPage(), u"VideoCallResultsScreen"_s);
        QCOMPARE(f.topArguments().value(u"endReason"_s).toString(), u"completed"_s);
        // The skip's own message was the only end message sent.
        if (realMode)
            QCOMPARE(f.sentOfType(u"endCall"_s), 1);
    }

    // Leaving for home still reports the session end to the backend, but tells the partner
    // nothing, logs no ended event and drops back to the first route.
    void exitToHomeSendsNoEndMessageAndOpensNoResults()
    {
        CallScreenFixture f(true, oneOnOne());
        f.join();
        f.runToEnd(f.ending->exitToHome());
        QCOMPARE(f.navigator.depth(), 1);
        QCOMPARE(f.sentOfType(u"endCall"_s), 0);
        QCOMPARE(f.services.analytics().propertiesWithKey(u"video_call_ended"_s).size(), 0);
        QCOMPARE(f.requestsTo(u"/video/session/end"_s), 1);
        // Once out, the partner's end message ends nothing more.
        f.runToEnd(f.ending->endCall());
        QCOMPARE(f.navigator.depth(), 1);
        QCOMPARE(f.services.analytics().propertiesWithKey(u"video_call_ended"_s).size(), 0);
    }
};

QTEST_MAIN(TestCallEnding)
#include "tst_call_ending.moc"
