// The partner's extension on the call screen and friendship with the
// partner, against the stand-in's friends backend in virtual time.
#include "call_extension.h"

#include "friends/friend_request_service.h"
#include "routes_friends.h"
#include "video_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;

namespace {

// Feeds CallExtension the messages a partner's app would send and checks what it records, shows
// and asks of the friends backend. extension() builds such a message, leaving out a key whose
// argument is null or nullopt, so that missing fields can be tested as well. Each test makes its
// own Call, which ties a CallExtension to the fixture's virtual clock and backend and spies on its
// signals. Delays are passed with advance(), while anything that depends on a backend answer is
// awaited with settle().
QJsonObject extension(const QString &type, std::optional<bool> coverBoth)
{
    QJsonObject data;
    if (!type.isNull())
        data.insert("extensionType", type);
    if (coverBoth)
        data.insert("coverBoth", *coverBoth);
    return data;
}

// The local person is the backend's demo user, whose token is set, and the partner is its second
// user. Real mode is on from the start, as the partner's video is refreshed only then.
struct Call
{
    Call()
    {
        ext.setMatchedUserId(f.backend->second().userId);
        ext.setToken(f.backend->demoToken());
        ext.setRealMode(true);
    }
    // QVERIFY returns from this helper only: a failure marks the test as failed, but the calling
    // test runs on.
    void advance(qint64 ms) { QVERIFY(advanceInSteps(*f.clock, ms, 10)); }
    // Hands the outcome back instead of checking it, so callers wrap it in QVERIFY to stop at
    // their own line.
    bool settle(const std::function<bool()> &pred) { return f.settleUntil(pred); }
    standin::FriendsArea &friendsArea() { return *f.backend->area<standin::FriendsArea>(); }

    // The order of the members matters: ext takes the fixture's clock, and the spies attach to
    // ext. Destruction runs the other way round, so the clock outlives its user.
    VideoFixture f;
    CallExtension ext{*f.clock, FriendRequestService::instance()};
    QSignalSpy snacks{&ext, &CallExtension::snackBarRequested};
    QSignalSpy refreshes{&ext, &CallExtension::partnerVideoRefreshRequested};
};

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the test of the same name.
class TestCallExtension : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Messages that apply nothing, or only record the partner's choice.
    void recordsWithoutApplying_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("forBoth");
        QTest::addColumn<bool>("forSelf");
        QTest::addColumn<bool>("choseUnlimited");
        QTest::addColumn<QStringList>("snacks");

        // Without a usable type the message is dropped whole: coverBoth is true in this row and
        // the next, yet forBoth stays false.
        QTest::newRow("no type") << extension(QString(), true) << false << false << false << QStringList{};
        QTest::newRow("type not a text") << QJsonObject{{"extensionType", 15}, {"coverBoth", true}} << false << false
                                         << false << QStringList{};
        // A missing coverBoth counts as false, so the choice is recorded for the partner alone.
        QTest::newRow("fifteen for self")
            << extension("fifteenMinutes", std::nullopt) << false << true << false << QStringList{};
        QTest::newRow("unlimited for self") << extension("unlimited", false) << false << true << true << QStringList{};
        // The partner's choice for both is recorded and announced even for an unknown type, but it
        // neither adds an extension nor lifts the limit.
        QTest::newRow("unknown type for both") << extension("forever", true) << true << false << false
                                               << QStringList{"Your match extended the call for both of you!"};
    }

    void recordsWithoutApplying()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, forBoth);
        QFETCH(bool, forSelf);
        QFETCH(bool, choseUnlimited);
        QFETCH(QStringList, snacks);

        Call call;
        call.ext.handleExtensionMessage(data);
        // Well past the 300 ms after which a refresh would fire, so an empty spy shows that none
        // was scheduled.
        call.advance(3000);
        QCOMPARE(call.ext.partnerExtendedForBoth(), forBoth);
        QCOMPARE(call.ext.partnerExtended(), forSelf);
        QCOMPARE(call.ext.partnerChoseUnlimited(), choseUnlimited);
        QCOMPARE(call.ext.extensionCount(), 0);
        QVERIFY(!call.ext.isUnlimited());
        QVERIFY(!call.ext.showExtensionSuccess());
        QVERIFY(call.refreshes.isEmpty());
        // Comparing the whole list also catches a snack bar too many, not just a missing one.
        QStringList shown;
        for (const auto &s : std::as_const(call.snacks))
            shown << s.first().toString();
        QCOMPARE(shown, snacks);
        // The local person has not chosen unlimited here, so even the row with the partner's
        // unlimited choice must send no friend request.
        QCOMPARE(call.f.requestsTo(u"/friend-request/send"_qs), 0);
    }

    // Fifteen minutes for both: one more extension, the person's own ask
    // answered, the notice for 2.5 s, the partner's video refreshed after
    // 300 ms; a second one counts two. A mock call refreshes nothing.
    void fifteenMinutesForBoth()
    {
        Call call;
        call.ext.handleUserExtendChoice(false);
        QVERIFY(call.ext.wasExtended());
        // takeFirst() removes the entry, so the next takeFirst() reads the snack bar that the
        // partner's message causes.
        QCOMPARE(call.snacks.takeFirst().first().toString(), QStringLiteral("You want more time!"));

        call.ext.handleExtensionMessage(extension("fifteenMinutes", true));
        QCOMPARE(call.ext.extensionCount(), 1);
        QVERIFY(!call.ext.wasExtended());
        QVERIFY(call.ext.showExtensionSuccess());
        QVERIFY(!call.ext.extensionSuccessIsUnlimited());
        QVERIFY(call.ext.extensionSuccessMessage().contains(u"15 minutes"_qs));
        QCOMPARE(call.snacks.takeFirst().first().toString(),
                 QStringLiteral("Your match extended the call for both of you!"));
        // The steps add up from the message on: 290 ms is just before the refresh and 300 ms is on
        // it; 300 + 2190 = 2490 ms still shows the notice, and 2500 ms hides it.
        call.advance(290);
        QCOMPARE(call.refreshes.size(), 0);
        call.advance(10);
        QCOMPARE(call.refreshes.size(), 1);
        call.advance(2190);
        QVERIFY(call.ext.showExtensionSuccess());
        call.advance(10);
        QVERIFY(!call.ext.showExtensionSuccess());

        call.ext.handleExtensionMessage(extension("fifteenMinutes", true));
        QCOMPARE(call.ext.extensionCount(), 2);

        call.ext.setRealMode(false);
        call.ext.handleExtensionMessage(extension("fifteenMinutes", true));
        call.advance(3000);
        // The first message gave one refresh. The second gives the other: its 300 ms had not yet
        // passed when real mode was switched off. The third, handled in mock mode, adds none.
        QCOMPARE(call.refreshes.size(), 2);
    }

    // Unlimited for both: no time limit and the notice, whose text names a
    // friend request or a friendship only when the backend has one.
    void unlimitedForBoth_data()
    {
        QTest::addColumn<QString>("backendState");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("friends");

        QTest::newRow("nothing on the backend") << "none"
                                                << "Your match wants to keep talking!"
                                                << "Your match extended the call for both of you!" << false;
        QTest::newRow("partner's request pending") << "pending"
                                                   << "Friend request received!"
                                                   << "Your match sent you a friend request!" << false;
        QTest::newRow("already friends") << "friends"
                                         << "You're now friends!"
                                         << "You're now friends!" << true;
    }

    void unlimitedForBoth()
    {
        QFETCH(QString, backendState);
        QFETCH(QString, notice);
        QFETCH(QString, snack);
        QFETCH(bool, friends);

        Call call;
        // The request goes from the second user to the demo user, so it is pending on the local
        // person's side, as one sent by the partner.
        if (backendState == u"pending") {
            const auto sent = call.f.run(FriendRequestService::instance().sendRequest(call.f.backend->demo().userId,
                                                                                      call.f.backend->secondToken()));
            QVERIFY(sent.isSuccess());
        } else if (backendState == u"friends") {
            call.friendsArea().makeFriends(call.f.backend->demo().userId, call.f.backend->second().userId);
        }

        call.ext.handleExtensionMessage(extension("unlimited", true));
        // Unlike the fifteen-minute notice, which is up as soon as the message is handled, this
        // one is waited for, as its text depends on what the backend knows about the two users.
        QVERIFY(call.settle([&] { return call.ext.showExtensionSuccess(); }));
        QVERIFY(call.ext.isUnlimited());
        QVERIFY(call.ext.extensionSuccessIsUnlimited());
        // Unlimited is kept as a flag of its own and does not count as an extension.
        QCOMPARE(call.ext.extensionCount(), 0);
        QCOMPARE(call.ext.extensionSuccessMessage(), notice);
        // Only the latest snack bar is compared; earlier ones are left open.
        QCOMPARE(call.snacks.last().first().toString(), snack);
        QCOMPARE(call.ext.isFriend(), friends);
        call.advance(2500);
        QVERIFY(!call.ext.showExtensionSuccess());
    }

    // With the local unlimited choice recorded, the partner's unlimited
    // choice sends one friend request per call; the backend's refusal shows
    // as the notice's text.
    void friendRequestOnBothUnlimited()
    {
        {
            // The block ends this Call and its fixture before the second half builds another.
            Call call;
            call.ext.setLocalChoseUnlimited(true);
            call.ext.handleExtensionMessage(extension("unlimited", false));
            // The first wait ends when the request reaches the backend, the second when the client
            // has taken in the answer.
            QVERIFY(call.settle([&] { return call.f.requestsTo(u"/friend-request/send"_qs) == 1; }));
            QVERIFY(call.settle([&] { return call.ext.friendRequestSent(); }));
            QCOMPARE(call.f.backend.http().requestsTo(u"/friend-request/send"_qs).first().jsonBody(),
                     (QJsonObject{{"to_user_id", call.f.backend->second().userId},
                                  {"message", "We had a great video chat! Let's stay connected."},
                                  {"source", "extension_unlimited"}}));
            QVERIFY(!call.ext.isFriend()); // a pending request is no friendship
            call.ext.handleExtensionMessage(extension("unlimited", false));
            // Virtual time alone does not move sockets, so a short real wait gives a second
            // request the chance to arrive before the count is checked.
            call.advance(100);
            QTest::qWait(50);
            QCOMPARE(call.f.requestsTo(u"/friend-request/send"_qs), 1);
        }

        Call limited;
        // With a limit of 0 the very first request is refused.
        limited.friendsArea().weeklyLimit = 0;
        limited.ext.setLocalChoseUnlimited(true);
        // Has to be set before the message that causes the warning; Qt Test also fails the test if
        // the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Friend request failed"));
        limited.ext.handleExtensionMessage(extension("unlimited", false));
        QVERIFY(limited.settle([&] { return !limited.ext.extensionSuccessMessage().isEmpty(); }));
        QVERIFY(limited.ext.extensionSuccessMessage().contains(u"friend requests this week"_qs));
        QVERIFY(!limited.ext.friendRequestSent());
    }

    // Both chose unlimited and the backend has them as friends: friends,
    // and no request is sent.
    void bothUnlimitedAlreadyFriends()
    {
        Call call;
        // The friendship is set directly on the backend, so it adds no send request to the count
        // checked at the end.
        call.friendsArea().makeFriends(call.f.backend->demo().userId, call.f.backend->second().userId);
        call.ext.setLocalChoseUnlimited(true);
        call.ext.handleExtensionMessage(extension("unlimited", false));
        // isFriend() turns true only after the backend has been asked, so the checks below see the
        // finished outcome.
        QVERIFY(call.settle([&] { return call.ext.isFriend(); }));
        QCOMPARE(call.ext.extensionSuccessMessage(), QStringLiteral("You're now friends!"));
        QCOMPARE(call.f.requestsTo(u"/friend-request/send"_qs), 0);
    }
};

// Creates a QCoreApplication without a GUI, which gives the event loop that sockets and signals
// need without a display.
QTEST_GUILESS_MAIN(TestCallExtension)
#include "tst_call_extension.moc"
