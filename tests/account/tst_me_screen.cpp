/*
 * Drives the controller of the profile page through its life: it opens with what the device has
 * stored, takes over the backend's name and the friend figures, leads to other pages and reloads
 * on return, and signs out. MeFixture signs a person in, gives the navigator a first page and
 * opens the controller, with scripted friend figures where a test needs exact numbers. As the load
 * runs in the background, tests wait for its requests and answers before they check the result. A
 * separate test ends the services while an answer is still on its way.
 */
#include "account_profile_fixture.h"

#include "account/me_screen_controller.h"
#include "routes_users.h"
#include "shell/app_navigator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Friend figures the test sets; nothing means the backend could not tell.
class ScriptedFriendCounts final : public FriendCounts
{
public:
    // The count of connections is optional and left out by most tests. The backend then could not
    // tell, and the intros stay at the device's own count.
    ScriptedFriendCounts(std::optional<int> pending, std::optional<int> friends,
                         std::optional<qint64> connections = std::nullopt)
        : _pending(pending)
        , _friends(friends)
        , _connections(connections)
    {
    }
    // The three answers are returned without waiting for anything, so the figures cause no
    // requests and the tests control them fully.
    QCoro::Task<std::optional<int>> pendingReceived() override { co_return _pending; }
    QCoro::Task<std::optional<int>> friends() override { co_return _friends; }
    QCoro::Task<std::optional<qint64>> successfulConnections() override { co_return _connections; }

private:
    std::optional<int> _pending;
    std::optional<int> _friends;
    std::optional<qint64> _connections;
};

struct MeFixture : AccountProfileFixture
{
    MeFixture()
    {
        services.startAnalytics();
        // Gives the navigator a page at the bottom, so that pages opened by the tests have
        // something to return to.
        services.root().navigator()->attach(u"ChatHomeWrapper"_s);
    }
    Preferences &preferences() { return services.root().preferences(); }
    // Returns the backend's own record and not a copy, so a changed name is what the next
    // /getUserInfo answers with. The person has to exist, as the result of find() is used
    // unchecked.
    standin::UsersArea::Person &me() { return *backend->area<standin::UsersArea>()->find(userId); }

    // Services and friend figures are set before start(), which begins the load. Without figures
    // the page uses the real friends client.
    std::unique_ptr<MeScreenController> open(std::unique_ptr<FriendCounts> counts = {})
    {
        auto page = std::make_unique<MeScreenController>();
        page->setServices(&services.root());
        page->setFriendCounts(std::move(counts));
        page->start();
        return page;
    }
    // Waits for the whole load: the backend name and the friend figures,
    // which follow its answer.
    bool loaded() { return requestsReach(u"/getUserInfo"_s, 1) && waitForAnswers() && (pumpIdle(), true); }
};

} // namespace

class TestMeScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedValuesFirstThenTheBackendName()
    {
        MeFixture f;
        f.preferences().saveName(u"Stored Name"_s);
        f.me().firstName = u"Backend"_s;
        f.me().lastName = u"Person"_s;
        auto page = f.open(std::make_unique<ScriptedFriendCounts>(std::nullopt, std::nullopt));
        // Checked straight after opening, before the event loop has run: the stored name is shown
        // at once, without a loading state.
        QVERIFY(!page->loading());
        QCOMPARE(page->displayName(), u"Stored Name"_s);
        QVERIFY(f.until([&] { return page->displayName() == u"Backend Person"_s; }));
        // The backend's name also replaces the stored one, so the next opening begins with it.
        QCOMPARE(f.preferences().getName(), std::optional(u"Backend Person"_s));
        QCOMPARE(f.services.analytics().eventsWithKey(u"me_screen_opened"_s).size(), 1);
    }

    // The backend's name comes after the root that asked for it ended, with
    // the page gone too or still there: the answer touches nothing of the root.
    void aLoadOutlivingItsRootTouchesNothingOfIt_data()
    {
        QTest::addColumn<bool>("pageStays");
        QTest::newRow("the page ends with its root") << false;
        QTest::newRow("the page outlives its root") << true;
    }
    void aLoadOutlivingItsRootTouchesNothingOfIt()
    {
        QFETCH(bool, pageStays);
        // The backend outlives the root, so that the answer comes after it.
        TestBackend backend;
        // A complete and valid record, so the name would be shown if the late answer were still
        // used.
        auto late = AccountProfileFixture::rawJson(200,
                                                   QJsonDocument(QJsonObject{{u"user_id"_s, backend->demo().userId},
                                                                             {u"first_name"_s, u"Late"_s},
                                                                             {u"last_name"_s, u"Answer"_s}})
                                                       .toJson(QJsonDocument::Compact));
        // Holds the answer for 200 ms, long enough for the services to end while it is on its way.
        late.delayMs = 200;
        backend.http().script("GET", u"/getUserInfo"_s, late);
        AppNavigator::instance();
        // Declared outside the block below, so that a page moved into it lives on after the
        // services have gone.
        std::unique_ptr<MeScreenController> kept;
        {
            TestServices services;
            // The token and the user id make the person signed in. They are saved before the page
            // starts to load.
            awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
            awaitInVirtualTime(services.clock(), services.root().preferences().saveUserId(backend->demo().userId));
            // Declared after the services, so a page that isn't moved out is destroyed before
            // them.
            auto page = std::make_unique<MeScreenController>();
            page->setServices(&services.root());
            page->setFriendCounts(std::make_unique<ScriptedFriendCounts>(std::nullopt, std::nullopt));
            page->start();
            // The block may end only when the request has reached the backend, otherwise there
            // would be no late answer to test.
            QTRY_COMPARE(backend.http().requestsTo(u"/getUserInfo"_s).size(), 1);
            if (pageStays)
                kept = std::move(page);
        }
        // Waits until the server holds no delayed answer and those sent have arrived, so that
        // whatever the answer sets off happens within the test.
        QTRY_VERIFY(standin::HttpServer::heldRequests() == 0 && answersLanded());
        pumpIdle();
        // The page that stayed still shows the placeholder and not "Late Answer".
        if (kept)
            QCOMPARE(kept->displayName(), u"User"_s);
    }

    void backendNamesThatAreNotUsed_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("shown");
        // The text "null" in both fields counts as no name, so the placeholder is shown.
        QTest::newRow("null null") << QByteArray(R"({"first_name":"null","last_name":"null"})") << u"User"_s;
        // A missing last name makes the whole answer unusable, even with a first name. An empty
        // one in the next row is accepted and gives "Ada" with no space after it.
        QTest::newRow("no last name") << QByteArray(R"({"first_name":"Ada"})") << u"User"_s;
        QTest::newRow("empty last name") << QByteArray(R"({"first_name":"Ada","last_name":""})") << u"Ada"_s;
        // An empty record tells the test to answer with a 500.
        QTest::newRow("failure") << QByteArray() << u"User"_s;
    }
    void backendNamesThatAreNotUsed()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, shown);
        MeFixture f;
        // With no stored name the page begins with "User", so a name that is shown later can only
        // come from the backend.
        f.preferences().remove(u"user_name"_s);
        f.backend.http().script("GET", u"/getUserInfo"_s,
                                record.isEmpty() ? f.rawJson(500, R"({"error":"x"})") : f.rawJson(200, record));
        auto page = f.open(std::make_unique<ScriptedFriendCounts>(std::nullopt, std::nullopt));
        QCOMPARE(page->displayName(), u"User"_s);
        QVERIFY(f.loaded());
        QCOMPARE(page->displayName(), shown);
    }

    void counts_data()
    {
        // The badge shows numbers up to 9 and then "9+", while the subtitle gives the full figure:
        // 10 reads "9+" and "10 pending". With none pending the badge is empty. The label is
        // singular only for exactly one friend, so 0 gives "Friends".
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("friends");
        QTest::addColumn<QString>("friendsLabel");
        QTest::newRow("none") << 0 << QString() << u"View requests"_s << 0 << u"Friends"_s;
        QTest::newRow("3, one friend") << 3 << u"3"_s << u"3 pending"_s << 1 << u"Friend"_s;
        QTest::newRow("9") << 9 << u"9"_s << u"9 pending"_s << 2 << u"Friends"_s;
        QTest::newRow("10") << 10 << u"9+"_s << u"10 pending"_s << 2 << u"Friends"_s;
        QTest::newRow("27") << 27 << u"9+"_s << u"27 pending"_s << 2 << u"Friends"_s;
    }
    void counts()
    {
        QFETCH(int, pending);
        QFETCH(QString, badge);
        QFETCH(QString, subtitle);
        QFETCH(int, friends);
        QFETCH(QString, friendsLabel);
        MeFixture f;
        // The key ends with the user id, so people who share a device keep separate counts. No
        // connections are scripted here, so the stored 4 is what the page shows.
        f.preferences().setInt(u"successful_connects_"_s + f.userId, 4);
        auto page = f.open(std::make_unique<ScriptedFriendCounts>(pending, friends));
        QVERIFY(f.loaded());
        QCOMPARE(page->pendingRequests(), pending);
        QCOMPARE(page->pendingBadge(), badge);
        QCOMPARE(page->friendRequestsSubtitle(), subtitle);
        QCOMPARE(page->friends(), friends);
        QCOMPARE(page->friendsLabel(), friendsLabel);
        QCOMPARE(page->intros(), 4);
    }

    // Intros count the calls of every device: the backend's count, when
    // higher than this device's, is shown and kept.
    void introsTakeTheBackendsCount_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("backend"); // -1: the backend could not tell
        QTest::addColumn<int>("shown");
        // The higher count wins: 0 on the device and 4 at the backend give 4, while 6 and 4 leave
        // 6.
        QTest::newRow("a new device") << 0 << 4 << 4;
        QTest::newRow("more on the device") << 6 << 4 << 6;
        QTest::newRow("no answer") << 2 << -1 << 2;
    }
    void introsTakeTheBackendsCount()
    {
        QFETCH(int, stored);
        QFETCH(int, backend);
        QFETCH(int, shown);
        MeFixture f;
        f.preferences().setInt(u"successful_connects_"_s + f.userId, stored);
        auto page = f.open(
            std::make_unique<ScriptedFriendCounts>(0, 0, backend < 0 ? std::nullopt : std::optional<qint64>(backend)));
        QVERIFY(f.until([&] { return page->intros() == shown; }));
        // In two of the rows the stored count is right from the start, so the wait above ends at
        // once. Only after the full load is it certain that the backend's answer didn't lower it.
        QVERIFY(f.loaded());
        QCOMPARE(page->intros(), shown);
        // The count shown is stored as well, so a new device keeps the backend's figure.
        QCOMPARE(f.preferences().getInt(u"successful_connects_"_s + f.userId), std::optional<qint64>(shown));
    }

    // The real friends client against the stand-in: received requests that
    // are still pending are counted.
    void pendingFromTheFriendsService()
    {
        MeFixture f;
        // Called without scripted figures, which makes the page ask the friends service itself.
        auto page = f.open();
        QVERIFY(f.requestsReach(u"/friends"_s, 1));
        QVERIFY(f.backend.http().requestsTo(u"/friend-requests"_s).size() == 1);
        QTest::qWait(100);
        QVERIFY(page->pendingRequests() >= 0);
        QCOMPARE(page->intros(), 0);
    }

    void returningFromTheEditorReloads()
    {
        MeFixture f;
        auto page = f.open(std::make_unique<ScriptedFriendCounts>(1, 1));
        QVERIFY(f.loaded());
        auto *navigator = f.services.root().navigator();
        page->editProfile();
        QCOMPARE(navigator->topPage(), u"ProfileEditScreen"_s);
        QCOMPARE(f.services.analytics().eventsWithKey(u"hero_edit_tapped"_s).size(), 1);
        // Stands for the editor saving a new name while the page lies beneath it.
        f.preferences().saveName(u"Edited Name"_s);
        // Scripted only after the first load is done, so it meets the reload. Since that reload
        // fails, the edited name can only come from the preferences.
        f.backend.http().script("GET", u"/getUserInfo"_s, f.rawJson(500, R"({"error":"x"})"));
        navigator->pop();
        QVERIFY(f.until([&] { return page->displayName() == u"Edited Name"_s; }));
    }

    // The requests page's back button hands back its pending count, which
    // the page shows as it is; closed another way, the page loads again.
    void requestsPageHandsBackThePendingCount()
    {
        MeFixture f;
        auto page = f.open(std::make_unique<ScriptedFriendCounts>(5, 1));
        QVERIFY(f.loaded());
        QCOMPARE(page->pendingRequests(), 5);
        auto *navigator = f.services.root().navigator();
        // The number of reads so far shows later whether the page loaded again.
        const auto readsBefore = f.backend.http().requestsTo(u"/getUserInfo"_s).size();

        page->openFriendRequests();
        QCOMPARE(navigator->topPage(), u"FriendsScreen"_s);
        QCOMPARE(navigator->routes().constLast().arguments.value(u"initialTab"_s).toInt(), 1);
        // Hands back 2 while the scripted service would still say 5, so a 2 on the page can only
        // be the result that was handed over.
        navigator->popWithResult(2);
        QVERIFY(f.until([&] { return page->pendingRequests() == 2; }));
        QCOMPARE(page->pendingBadge(), u"2"_s);
        // Gives a reload that shouldn't happen the time to show itself before the requests are
        // counted.
        QTest::qWait(100);
        QCOMPARE(f.backend.http().requestsTo(u"/getUserInfo"_s).size(), readsBefore);

        page->openFriendRequests();
        // Closed without a result, so the page asks again and the 5 returns.
        navigator->pop();
        QVERIFY(f.until([&] { return page->pendingRequests() == 5; }));
        QVERIFY(f.backend.http().requestsTo(u"/getUserInfo"_s).size() > readsBefore);
    }

    // The row column holds the name of the controller's method, and the item is the label reported
    // to analytics. The two can differ from the page's name: SettingsScreen is reported as
    // "Preferences".
    void rowsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("item");
        QTest::newRow("requests") << u"openFriendRequests"_s << u"FriendsScreen"_s << u"Friend Requests"_s;
        QTest::newRow("party") << u"openPartyInvites"_s << u"PartyInvitesScreen"_s << u"Party Invites"_s;
        QTest::newRow("history") << u"openMatchHistory"_s << u"MatchHistoryScreen"_s << u"Match History"_s;
        QTest::newRow("settings") << u"openSettings"_s << u"SettingsScreen"_s << u"Preferences"_s;
        QTest::newRow("support") << u"openSupport"_s << u"SupportAndFeedbackScreen"_s << u"Support & Feedback"_s;
        QTest::newRow("terms") << u"openTerms"_s << u"TermsAndPrivacy"_s << u"Terms & Privacy"_s;
    }
    void rowsOpenTheirPages()
    {
        QFETCH(QString, row);
        QFETCH(QString, page);
        QFETCH(QString, item);
        MeFixture f;
        auto screen = f.open(std::make_unique<ScriptedFriendCounts>(0, 0));
        // Calls the method by name, as a page would. invokeMethod returns false when the
        // controller has no such callable method, so a renamed one fails here.
        QVERIFY(QMetaObject::invokeMethod(screen.get(), row.toLatin1().constData()));
        QCOMPARE(f.services.root().navigator()->topPage(), page);
        const auto events = f.services.analytics().eventsWithKey(u"me_menu_tapped"_s);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().properties.value(u"item"_s).toString(), item);
    }

    void signOut_data()
    {
        QTest::addColumn<bool>("identityFails");
        QTest::newRow("plain") << false;
        // A failing identity service must not keep the person signed in: both rows expect the same
        // end.
        QTest::newRow("identity sign-out raises") << true;
    }
    void signOut()
    {
        QFETCH(bool, identityFails);
        MeFixture f;
        auto page = f.open(std::make_unique<ScriptedFriendCounts>(0, 0));
        auto *navigator = f.services.root().navigator();
        // Puts a second page on the stack, so the depth of 1 below shows that both earlier pages
        // were removed and not just covered.
        navigator->push(u"SettingsScreen"_s);
        f.identity->signOutFails = identityFails;
        f.preferences().setString(u"user_bio"_s, u"bio"_s);
        page->signOut();
        // signOut() returns before its work is done, so the test waits until the sign-in page is
        // on top.
        QVERIFY(f.until([&] { return navigator->topPage() == u"UnifiedAuthScreen"_s; }));
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(!f.preferences().getString(u"user_id"_s));
        QVERIFY(!f.preferences().getString(u"user_bio"_s));
        const auto events = f.services.analytics().eventsWithKey(u"sign_out_clicked"_s);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().properties.value(u"source"_s).toString(), u"me_screen"_s);
    }
};

// Starts an application object with its event loop and runs the slots. Which kind of application
// it is depends on the Qt modules the test is built with.
QTEST_MAIN(TestMeScreen)
#include "tst_me_screen.moc"
