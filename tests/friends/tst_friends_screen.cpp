#include "contact_profile_controller.h"
#include "contact_suggestions.h"
#include "friend_search.h"
#include "friends_rules.h"
#include "friends_screen_controller.h"

#include "conversation_parts_fixture.h"
#include "routes_friends.h"
#include "routes_users.h"
#include "routes_video_matchmaking.h"

#include "friends/friend_request_service.h"
#include "platform/device_contacts_provider.h"
#include "platform/key_value_store.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using tovana::standin::Response;

namespace {
QStringList column(const QVariantList &rows, const QString &key)
{
    QStringList values;
    for (const auto &row : rows)
        values.append(row.toMap().value(key).toString());
    return values;
}
QVariantMap rowWith(const QVariantList &rows, const QString &key, const QString &value)
{
    for (const auto &row : rows) {
        if (row.toMap().value(key).toString() == value)
            return row.toMap();
    }
    return {};
}
// A call's answer, waited for in real time (the virtual clock stays put).
template<typename T>
T answerOf(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    if (!probe.wait())
        qFatal("no answer from the stand-in");
    return probe.result();
}
const QString kSamRequest = u"seed-request-sam"_s;
const QString kRexRequest = u"seed-request-from-rex"_s;
const QString kPriyaRequest = u"seed-request-to-priya"_s;
} // namespace

class TestFriendsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConversationPartsFixture> f;
    std::unique_ptr<FriendsScreenController> screen;
    std::unique_ptr<FakeDeviceContactsProvider> book;

    standin::FriendsArea &friendsArea() { return *f->backend->area<standin::FriendsArea>(); }

    // The screen opened as the page opens it; the contact book says no
    // unless a test changes it first.
    void open(bool seeded = true)
    {
        if (seeded) {
            friendsArea().seedRequestFromSam();
            friendsArea().seedRequestsBothWays();
            // Opened a little later than the requests were made.
            f->services.clock().advance(30'000);
        }
        screen = std::make_unique<FriendsScreenController>();
        screen->setServices(&f->services.root());
        screen->setContactsProvider(book.get());
        screen->start();
        QVERIFY(f->runUntil([&] {
            return !screen->loadingFriends() && !screen->loadingRequests() && !screen->friends().isEmpty()
                   && screen->contacts()->loaded();
        }));
    }
    int searches() { return int(f->backend.http().requestsTo(u"/handle/search"_s).size()); }

private slots:
    void init()
    {
        f = std::make_unique<ConversationPartsFixture>();
        f->services.startAnalytics();
        book = std::make_unique<FakeDeviceContactsProvider>();
        book->answer = ContactsPermission::Denied;
    }
    void cleanup()
    {
        screen.reset();
        book.reset();
        f.reset();
    }

    // Friends and both request lists from the backend; a blocked sender is
    // named "Blocked User" and keeps its answers; the pill counts and the
    // unseen marks; the seen ids stored 2 s after the load, not before.
    void loadsFriendsAndRequestsAndMarksThemSeen()
    {
        open();
        QCOMPARE(column(screen->friends(), u"name"_s), QStringList{u"Ada Lovelace"_s});
        const auto received = screen->receivedRequests();
        QCOMPARE(column(received, u"requestId"_s), (QStringList{kSamRequest, kRexRequest}));
        const auto rex = rowWith(received, u"requestId"_s, kRexRequest);
        QCOMPARE(rex.value(u"name"_s).toString(), u"Blocked User"_s);
        QVERIFY(rex.value(u"blocked"_s).toBool());
        QVERIFY(rex.value(u"pending"_s).toBool());
        QVERIFY(rex.value(u"avatar"_s).toString().isEmpty());
        QCOMPARE(column(screen->sentRequests(), u"requestId"_s), QStringList{kPriyaRequest});
        QVERIFY(rowWith(screen->sentRequests(), u"requestId"_s, kPriyaRequest)
                    .value(u"subtitle"_s)
                    .toString()
                    .startsWith(u"Waiting for response • 71h 59m left"_s));
        QCOMPARE(screen->pendingReceivedCount(), 2);
        QCOMPARE(screen->requestsCount(), 3);
        QVERIFY(rowWith(received, u"requestId"_s, kSamRequest).value(u"unseen"_s).toBool());

        auto &preferences = f->services.root().preferences();
        QVERIFY(preferences.getSeenFriendRequestIds().isEmpty());
        f->services.clock().advance(1900);
        pumpIdle();
        QVERIFY(preferences.getSeenFriendRequestIds().isEmpty());
        QVERIFY(f->runUntil([&] { return !preferences.getSeenFriendRequestIds().isEmpty(); }));
        QCOMPARE(preferences.getSeenFriendRequestIds(), (QSet<QString>{kSamRequest, kRexRequest}));
        QVERIFY(!rowWith(screen->receivedRequests(), u"requestId"_s, kSamRequest).value(u"unseen"_s).toBool());
    }

    // A failed request load keeps the lists and stores nothing as seen.
    void failedLoadStoresNoSeenIds()
    {
        f->backend.http().script("GET", u"/friend-requests"_s, Response::error(500, u"down"_s), 8);
        open();
        QCOMPARE(f->backend.http().requestsTo(u"/friend-requests"_s).size(), 1);
        f->services.clock().advance(5000);
        pumpIdle();
        QVERIFY(screen->receivedRequests().isEmpty());
        QVERIFY(f->services.root().preferences().getSeenFriendRequestIds().isEmpty());
    }

    // The back arrow closes with the pending count; the profile page awaits it.
    void backReturnsThePendingCount()
    {
        friendsArea().seedRequestFromSam();
        friendsArea().seedRequestsBothWays();
        TaskProbe<QVariant> opened(f->navigator().pushForResult(u"FriendsScreen"_s, {{u"initialTab"_s, 1}}));
        open(false);
        screen->back();
        QVERIFY(opened.wait());
        QCOMPARE(opened.result(), QVariant(2));
    }

    // Accept, decline and cancel: the backend's answer, the snack bar, the
    // reload that takes the request off; a refusal shows the backend's text.
    void answersRequests_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("requestId");
        QTest::addColumn<QString>("snackBar");
        QTest::addColumn<QString>("event");
        QTest::newRow("accept") << u"accept"_s << kSamRequest << u"Sam is now your friend!"_s
                                << u"friend_request_accept_tapped"_s;
        QTest::newRow("decline") << u"decline"_s << kRexRequest << u"Request declined."_s
                                 << u"friend_request_decline_tapped"_s;
        QTest::newRow("cancel") << u"cancel"_s << kPriyaRequest << u"Request cancelled."_s
                                << u"friend_request_cancel_tapped"_s;
    }
    void answersRequests()
    {
        QFETCH(QString, action);
        QFETCH(QString, requestId);
        QFETCH(QString, snackBar);
        QFETCH(QString, event);
        open();
        const auto run = [&] {
            if (action == u"accept"_s)
                screen->accept(requestId);
            else if (action == u"decline"_s)
                screen->decline(requestId);
            else
                screen->cancelRequest(requestId);
        };
        // Answered elsewhere meanwhile: the backend refuses and the text says why.
        const auto setStatus = [&](const QString &status) {
            for (auto &request : friendsArea().requests) {
                if (request.value(u"request_id"_s).toString() == requestId)
                    request.insert(u"status"_s, status);
            }
        };
        setStatus(u"declined"_s);
        run();
        QVERIFY(f->runUntil([&] { return f->snackBars.size() == 1; }));
        QCOMPARE(f->snackBarTexts(), QStringList{u"This request was already answered"_s});
        QCOMPARE(f->snackBars.at(0).at(1).value<ToastHub::Type>(), ToastHub::Type::Error);

        setStatus(u"pending"_s);
        f->snackBars.clear();
        run();
        QVERIFY(f->runUntil([&] { return f->snackBars.size() == 1; }));
        QCOMPARE(f->snackBarTexts(), QStringList{snackBar});
        QCOMPARE(f->services.analytics().eventsWithKey(event).size(), 2);
        QVERIFY(f->runUntil([&] {
            return !screen->loadingRequests() && !column(screen->receivedRequests(), u"requestId"_s).contains(requestId)
                   && !column(screen->sentRequests(), u"requestId"_s).contains(requestId);
        }));
        if (action == u"accept"_s)
            QVERIFY(f->runUntil([&] { return screen->friends().size() == 2; }));
        QCOMPARE(screen->busy(), false);
    }

    // One friend list for every screen: a contact removed from the contact
    // profile leaves the open friends screen at once, without a reload.
    void oneFriendListFollowsEachChange()
    {
        open();
        const auto adaId = FriendRequestService::instance().friends().constFirst().userId;
        QCOMPARE(column(screen->friends(), u"name"_s), QStringList{u"Ada Lovelace"_s});
        const auto friendLoads = f->backend.http().requestsTo(u"/friends"_s).size();

        ContactProfileController profile;
        profile.setServices(&f->services.root());
        profile.setContact({{u"name"_s, u"Ada Lovelace"_s}, {u"user_id"_s, adaId}});
        QSignalSpy changed(screen.get(), &FriendsScreenController::friendsChanged);
        profile.remove();
        QVERIFY(f->runUntil([&] { return screen->friends().isEmpty(); }));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(f->backend.http().requestsTo(u"/friends"_s).size(), friendLoads);
    }

    // Two people, the friends screen open on one side: what the other does
    // (a request, an accept, a removal, a cancel) shows there within one
    // round, without a refresh; the person's own request shows in "Sent" at
    // once. A screen that is not shown asks nothing, and asks at once when
    // it is shown again.
    void theOtherPersonsChangesReachTheShownScreen()
    {
        open(false);
        const auto me = f->me();
        const auto other = f->other();
        const auto theirToken = f->backend->secondToken();
        // The other person's app: a root of its own, with their token.
        AppServices theirApp{PlatformParts{}};
        auto &theirs = FriendRequestService::of(theirApp);
        const auto round = [&] { f->services.clock().advance(FriendRequestService::kFollowPollMs); };
        const auto sentIds = [&] { return column(screen->sentRequests(), u"userId"_s); };
        const auto friendIds = [&] { return column(screen->friends(), u"userId"_s); };

        // The person asks the other from the screen: "Sent" lists it at once.
        const auto reads = f->backend.http().requestsTo(u"/friend-requests"_s).size();
        QVERIFY(
            answerOf(FriendRequestService::of(f->services.root()).sendRequest(other, std::nullopt, u"handle_search"_s))
                .isSuccess());
        QCOMPARE(sentIds(), QStringList{other});
        QCOMPARE(f->backend.http().requestsTo(u"/friend-requests"_s).size(), reads);
        QVERIFY(rowWith(screen->sentRequests(), u"userId"_s, other)
                    .value(u"subtitle"_s)
                    .toString()
                    .startsWith(u"Waiting for response"_s));

        // The other accepts: the request leaves "Sent", the friend comes.
        const auto requestId = rowWith(screen->sentRequests(), u"userId"_s, other).value(u"requestId"_s).toString();
        QVERIFY(answerOf(theirs.acceptRequest(requestId, theirToken)).isSuccess());
        pumpIdle();
        QCOMPARE(sentIds(), QStringList{other});
        round();
        QVERIFY(QTest::qWaitFor([&] { return sentIds().isEmpty() && friendIds().contains(other); }));

        // The other removes the person: gone from "My Friends".
        QVERIFY(answerOf(theirs.removeFriend(me, theirToken)).isSuccess());
        round();
        QVERIFY(QTest::qWaitFor([&] { return !friendIds().contains(other); }));

        // The other sends a request: "Requests (1)" with the unseen mark.
        const auto sent = answerOf(theirs.sendRequest(me, theirToken, std::nullopt, u"handle_search"_s));
        QVERIFY(sent.isSuccess());
        pumpIdle();
        QCOMPARE(screen->requestsCount(), 0);
        round();
        QVERIFY(QTest::qWaitFor([&] { return screen->requestsCount() == 1 && screen->pendingReceivedCount() == 1; }));
        QVERIFY(rowWith(screen->receivedRequests(), u"userId"_s, other).value(u"unseen"_s).toBool());

        // Hidden (a page over it): no more rounds; the other cancels meanwhile.
        screen->setShown(false);
        pumpIdle();
        const auto hiddenReads = f->backend.http().requestsTo(u"/friend-requests"_s).size();
        QVERIFY(answerOf(theirs.cancelRequest(sent.data()->requestId, theirToken)).isSuccess());
        for (int i = 0; i < 3; ++i) {
            round();
            pumpIdle();
        }
        QCOMPARE(f->backend.http().requestsTo(u"/friend-requests"_s).size(), hiddenReads);
        QCOMPARE(screen->pendingReceivedCount(), 1);
        // Shown again: read at once, before any round.
        screen->setShown(true);
        QVERIFY(QTest::qWaitFor([&] { return screen->requestsCount() == 0; }));
    }

    // Refresh reads everything the screen shows, whichever tab is open.
    void refreshReloadsEveryList()
    {
        open();
        auto &http = f->backend.http();
        const auto count = [&](const QString &path) { return http.requestsTo(path).size(); };
        for (const int tab : {0, 1}) {
            screen->setCurrentTab(tab);
            const auto friends = count(u"/friends"_s);
            const auto requests = count(u"/friend-requests"_s);
            screen->refresh();
            QVERIFY(QTest::qWaitFor([&] {
                return count(u"/friends"_s) > friends && count(u"/friend-requests"_s) > requests
                       && !screen->loadingFriends() && !screen->loadingRequests();
            }));
        }
    }

    // Two loads overlap and the older answer comes last: it is dropped, so
    // the request that the newer one no longer lists does not come back.
    void olderRequestReplyIsDropped()
    {
        open();
        QJsonArray stale;
        for (const auto &request : std::as_const(friendsArea().requests))
            stale.append(request);
        Response slow = Response::json(QJsonObject{{u"received"_s, stale}, {u"sent"_s, QJsonArray()}});
        slow.delayMs = 300;
        f->backend.http().script("GET", u"/friend-requests"_s, slow);
        TaskProbe<void> older(screen->loadRequests());
        QVERIFY(f->runUntil([&] { return f->backend.http().requestsTo(u"/friend-requests"_s).size() == 2; }));
        friendsArea().requests.clear();
        TaskProbe<void> newer(screen->loadRequests());
        QVERIFY(f->runUntil([&] { return newer.done() && older.done(); }));
        QVERIFY(screen->receivedRequests().isEmpty());
        QCOMPARE(screen->pendingReceivedCount(), 0);
    }

    // A report goes to the backend with the reason; the dialog hears the outcome.
    void reportsASender()
    {
        open();
        QSignalSpy finished(screen.get(), &FriendsScreenController::reportFinished);
        screen->submitReport(standin::VideoMatchmakingArea::kScriptedPartnerId, u"harassment"_s, u"  rude  "_s);
        QVERIFY(f->runUntil([&] { return finished.size() == 1; }));
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(f->snackBarTexts(), QStringList{u"Report submitted. Thank you for keeping our community safe."_s});
        const auto events = f->services.analytics().propertiesWithKey(u"user_reported"_s);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).value(u"report_type"_s).toString(), u"ReportType.harassment"_s);
        QCOMPARE(events.at(0).value(u"source"_s).toString(), u"friends_screen"_s);
        // Without a person there is nothing to report.
        screen->submitReport(QString(), u"spam"_s, u"x"_s);
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(1).at(0).toBool(), false);
    }

    // A test account sees the four samples after every load, never twice.
    void testAccountGetsTheSamplesOnce()
    {
        f->services.root().preferences().saveEmail(u"Demo@Tovana.dev"_s);
        f->services.root().settingsStore().setStringList(QLatin1StringView(FriendsScreenController::kTestAccountsKey),
                                                         {u"demo@tovana.dev"_s, u"other@tovana.dev"_s});
        open(false);
        QVERIFY(f->runUntil([&] { return screen->receivedRequests().size() == 2; }));
        screen->refresh();
        QVERIFY(f->runUntil([&] { return !screen->loadingRequests(); }));
        QCOMPARE(column(screen->receivedRequests(), u"requestId"_s), (QStringList{u"mock-req-1"_s, u"mock-req-2"_s}));
        // The declined sample shows; the accepted ones never would.
        QCOMPARE(column(screen->sentRequests(), u"requestId"_s), (QStringList{u"mock-req-3"_s, u"mock-req-4"_s}));
        QCOMPARE(rowWith(screen->sentRequests(), u"requestId"_s, u"mock-req-4"_s).value(u"chipLabel"_s).toString(),
                 u"Declined"_s);
        QCOMPARE(screen->pendingReceivedCount(), 2);
    }

    // Nothing under 3 characters; one search 500 ms after the last change;
    // a reply for a text the box no longer holds is dropped.
    void searchesByHandle()
    {
        open();
        auto *search = screen->search();
        search->setText(u"Ad"_s);
        f->services.clock().advance(2000);
        pumpIdle();
        QCOMPARE(searches(), 0);
        QVERIFY(!search->active());

        search->setText(u"gra"_s);
        f->services.clock().advance(300);
        search->setText(u"grac"_s);
        QVERIFY(search->active() && search->searching());
        f->services.clock().advance(499);
        pumpIdle();
        QCOMPARE(searches(), 0);
        f->services.clock().advance(1);
        QVERIFY(f->runUntil([&] { return search->hasSearched(); }));
        QCOMPARE(searches(), 1);
        QCOMPARE(f->backend.http().requestsTo(u"/handle/search"_s).at(0).query.queryItemValue(u"q"_s), u"grac"_s);
        QCOMPARE(column(search->results(), u"title"_s), QStringList{u"Grace Hopper"_s});
        QCOMPARE(column(search->results(), u"subtitle"_s), QStringList{u"@grace"_s});
        QVERIFY(!search->searching());

        // A slow answer for "lin.p" arrives after the box went back to two characters.
        Response slow = Response::json(QJsonObject{{u"results"_s, QJsonArray{QJsonObject{{u"handle"_s, u"x"_s}}}}});
        slow.delayMs = 200;
        f->backend.http().script("GET", u"/handle/search"_s, slow);
        search->setText(u"lin.p"_s);
        f->services.clock().advance(500);
        QVERIFY(f->runUntil([&] { return searches() == 2; }));
        search->setText(u"li"_s);
        QTest::qWait(400);
        pumpIdle();
        QVERIFY(!search->active());
        QVERIFY(search->results().isEmpty());
        QVERIFY(!search->hasSearched());
    }

    // The box keeps only the characters a handle can hold; friends whose
    // names match show beside the results.
    void searchFiltersInputAndMatchesFriends()
    {
        open();
        auto *search = screen->search();
        search->setText(u"@a d-a!"_s);
        QCOMPARE(search->text(), u"ada"_s);
        f->services.clock().advance(500);
        QVERIFY(f->runUntil([&] { return search->hasSearched(); }));
        QCOMPARE(column(search->matchingFriends(), u"name"_s), QStringList{u"Ada Lovelace"_s});
        QCOMPARE(column(search->results(), u"handle"_s), QStringList{u"ada_l"_s});
        QSignalSpy opened(search, &FriendSearch::profileRequested);
        search->openResult(0);
        QCOMPARE(opened.size(), 1);
        const auto person = opened.at(0).at(0).toMap();
        QCOMPARE(person.value(u"displayName"_s).toString(), u"Ada Lovelace"_s);
        QCOMPARE(person.value(u"handle"_s).toString(), u"ada_l"_s);
        QVERIFY(person.value(u"profilePicture"_s).toString().endsWith(u"ada.svg"_s));
    }

    // One lookup with each number once, in the order first met; the name of
    // the contact read last; "contact_name" only on matches of numbers sent.
    void looksUpContactsOnce()
    {
        book->answer = ContactsPermission::Granted;
        book->contacts = {{u"Gracie"_s, {u"(555) 555-0102"_s, u"12"_s}},
                          {u"Lin"_s, {u"+1 555 555 0107"_s}},
                          {u"Grace H."_s, {u"555.555.0102"_s}},
                          {u"Short"_s, {u"+123456"_s}}};
        open();
        const auto lookups = f->backend.http().requestsTo(u"/contacts/lookup"_s);
        QCOMPARE(lookups.size(), 1);
        const auto sent = QJsonDocument::fromJson(lookups.at(0).body).object().value(u"phone_numbers"_s).toArray();
        QCOMPARE(sent, (QJsonArray{u"+15555550102"_s, u"+15555550107"_s}));
        const auto rows = screen->contacts()->suggestions();
        QCOMPARE(column(rows, u"name"_s), (QStringList{u"Grace H."_s, u"Lin"_s}));
        QCOMPARE(column(rows, u"handle"_s), (QStringList{u"grace"_s, u"lin.park"_s}));
        const auto done = f->services.analytics().propertiesWithKey(u"contacts_lookup_completed"_s);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.at(0).value(u"contacts_count"_s).toInt(), 2);
        QCOMPARE(done.at(0).value(u"matches_found"_s).toInt(), 2);
    }

    // Consent: refused shows the allow card, no book leaves every flag, a
    // book of unusable numbers sends nothing.
    void contactStepOutcomes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("refused") << int(ContactsPermission::Denied) << QStringList{u"5555550102"_s} << true << true;
        QTest::newRow("no contact book") << int(ContactsPermission::Unavailable) << QStringList{u"5555550102"_s}
                                         << false << false;
        QTest::newRow("only short numbers")
            << int(ContactsPermission::Granted) << QStringList{u"123"_s, u"+12"_s} << false << true;
    }
    void contactStepOutcomes()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, numbers);
        QFETCH(bool, denied);
        QFETCH(bool, loaded);
        book->answer = ContactsPermission(answer);
        book->contacts = {{u"Someone"_s, numbers}};
        friendsArea().seedRequestFromSam();
        screen = std::make_unique<FriendsScreenController>();
        screen->setServices(&f->services.root());
        screen->setContactsProvider(book.get());
        screen->start();
        QVERIFY(f->runUntil([&] { return !screen->friends().isEmpty() && book->permissionRequests == 1; }));
        pumpIdle();
        QCOMPARE(screen->contacts()->permissionDenied(), denied);
        QCOMPARE(screen->contacts()->loaded(), loaded);
        QCOMPARE(book->reads, answer == int(ContactsPermission::Granted) ? 1 : 0);
        QCOMPARE(book->askedRequests, 0);
        QCOMPARE(f->backend.http().requestsTo(u"/contacts/lookup"_s).size(), 0);
    }

    // "Allow" asks; a yes reads the book. "Add" sends one request marked
    // "contacts_import" and shows "Sent"; the weekly limit is amber.
    void allowAndAddFromContacts()
    {
        book->contacts = {{u"Grace"_s, {u"5555550102"_s}}, {u"Lin"_s, {u"5555550107"_s}}};
        open();
        QVERIFY(screen->contacts()->permissionDenied());
        book->answer = ContactsPermission::Granted;
        screen->contacts()->allow();
        QVERIFY(f->runUntil([&] { return screen->contacts()->suggestions().size() == 2; }));
        QVERIFY(!screen->contacts()->permissionDenied());
        QVERIFY(book->askedRequests >= 1);

        const auto grace = rowWith(screen->contacts()->suggestions(), u"name"_s, u"Grace"_s).value(u"userId"_s);
        screen->contacts()->sendRequest(grace.toString());
        QVERIFY(f->runUntil([&] {
            return rowWith(screen->contacts()->suggestions(), u"name"_s, u"Grace"_s).value(u"sent"_s).toBool();
        }));
        const auto sends = f->backend.http().requestsTo(u"/friend-request/send"_s);
        QCOMPARE(sends.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(sends.at(0).body).object().value(u"source"_s).toString(),
                 u"contacts_import"_s);

        friendsArea().weeklyLimit = 1;
        QSignalSpy snacks(&f->services.root().toastHub(), &ToastHub::snackBarRequested);
        const auto lin = rowWith(screen->contacts()->suggestions(), u"name"_s, u"Lin"_s).value(u"userId"_s);
        screen->contacts()->sendRequest(lin.toString());
        QVERIFY(f->runUntil([&] { return snacks.size() == 1; }));
        QCOMPARE(snacks.at(0).at(0).toString(), u"You've used all 1 friend requests this week. Resets Monday!"_s);
        QCOMPARE(snacks.at(0).at(1).value<ToastHub::Type>(), ToastHub::Type::Warning);
        QVERIFY(!rowWith(screen->contacts()->suggestions(), u"name"_s, u"Lin"_s).value(u"sent"_s).toBool());
    }
};

QTEST_MAIN(TestFriendsScreen)
#include "tst_friends_screen.moc"
