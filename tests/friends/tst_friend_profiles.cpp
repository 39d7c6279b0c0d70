#include "contact_profile_controller.h"
#include "directcall/call_service.h"
#include "user_profile_sheet_controller.h"

#include "conversation_parts_fixture.h"
#include "routes_friends.h"
#include "routes_users.h"
#include "routes_video_matchmaking.h"

#include "platform/incoming_call_source.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using tovana::standin::Response;

namespace {
const QString kAda = u"2b1e4c55-7a0d-4f3e-8c61-1d2a3b4c5d6e"_s;
const QString kGrace = u"9c8d7e6f-5a4b-4c3d-9e2f-1a0b9c8d7e6f"_s;
} // namespace

// The fixture is held by pointer so that init() and cleanup() can replace it around each test. The
// controllers are locals of the test functions, so they are gone before the fixture they use.
class TestFriendProfiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConversationPartsFixture> f;

    // Builds a started sheet. The properties are set before start(), because start() begins the
    // relation check and the sheet is already checking when this returns.
    std::unique_ptr<UserProfileSheetController> sheet(const QString &userId, const QString &handle)
    {
        auto controller = std::make_unique<UserProfileSheetController>();
        controller->setServices(&f->services.root());
        controller->setProperty("userId", userId);
        controller->setProperty("handle", handle);
        controller->setProperty("displayName", handle);
        controller->start();
        return controller;
    }
    // Builds a profile page's controller without QML. The route is pushed first so that the
    // navigator has a profile page on top for the action to replace or close, and
    // componentComplete() is called by hand after the properties are set, as the QML engine would
    // do.
    std::unique_ptr<ContactProfileController> profile(const QVariantMap &contact)
    {
        f->navigator().push(u"ContactProfileScreen"_s, {{u"contact"_s, contact}});
        auto controller = std::make_unique<ContactProfileController>();
        controller->setServices(&f->services.root());
        controller->setContact(contact);
        controller->componentComplete();
        return controller;
    }
    // A full contact map. Tests take a copy and remove or add single keys to reach the case they
    // need.
    static QVariantMap ada()
    {
        return {{u"name"_s, u"Ada Lovelace"_s}, {u"avatar"_s, QString()}, {u"user_id"_s, kAda},
                {u"isOnline"_s, false},         {u"isFavorite"_s, false}, {u"bio"_s, QString()}};
    }

private slots:
    // Qt Test runs this before each test function and again for each data row, so requests, events
    // and friendships never carry over between rows.
    void init()
    {
        f = std::make_unique<ConversationPartsFixture>();
        // Several tests count analytics events, so analytics is started before any controller
        // exists.
        f->services.startAnalytics();
        // The seeded requests back the two pending rows of sheetFindsTheRelation().
        f->backend->area<standin::FriendsArea>()->seedRequestFromSam();
        f->backend->area<standin::FriendsArea>()->seedRequestsBothWays();
    }
    void cleanup() { f.reset(); }

    // The friend list first, then the request status, whoever sent it.
    void sheetFindsTheRelation_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<bool>("pending");
        // Counts the reads of the request status, which shows whether the friend list alone
        // settled the question.
        QTest::addColumn<int>("statusReads");
        // Found in the friend list, so the status is never asked for: 0 reads. The other three
        // rows miss there and cost exactly one read each.
        QTest::newRow("friend") << kAda << true << false << 0;
        QTest::newRow("request sent") << QString::fromLatin1(standin::FriendsArea::kPriyaId) << false << true << 1;
        QTest::newRow("request received") << standin::VideoMatchmakingArea::kScriptedPartnerId << false << true << 1;
        QTest::newRow("none") << kGrace << false << false << 1;
    }
    void sheetFindsTheRelation()
    {
        QFETCH(QString, userId);
        QFETCH(bool, isFriend);
        QFETCH(bool, pending);
        QFETCH(int, statusReads);
        auto controller = sheet(userId, u"someone"_s);
        // The check must be running as soon as the sheet starts. Without this the wait below could
        // end at once on a sheet that never began checking.
        QVERIFY(controller->checking());
        QVERIFY(f->runUntil([&] { return !controller->checking(); }));
        QCOMPARE(controller->isFriend(), isFriend);
        QCOMPARE(controller->hasPendingRequest(), pending);
        QCOMPARE(f->requestsTo(u"/friend-request/status/"_s), statusReads);
    }

    // One request however often the button is pressed, marked "handle_search".
    void sheetSendsOneRequest()
    {
        auto controller = sheet(kGrace, u"grace"_s);
        QVERIFY(f->runUntil([&] { return !controller->checking(); }));
        // The second press comes while the first request is still under way, the third after it
        // has succeeded. Both must be ignored, for one request in total.
        controller->sendRequest();
        controller->sendRequest();
        QVERIFY(f->runUntil([&] { return controller->requestSent(); }));
        controller->sendRequest();
        // Gives a request from the third press the chance to go out before the requests are
        // counted.
        pumpIdle();
        const auto sends = f->backend.http().requestsTo(u"/friend-request/send"_s);
        QCOMPARE(sends.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(sends.at(0).body).object().value(u"source"_s).toString(), u"handle_search"_s);
        // The event is counted too, so the extra presses must not be reported either.
        const auto events = f->services.analytics().propertiesWithKey(u"friend_request_sent_via_handle_search"_s);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).value(u"handle"_s).toString(), u"grace"_s);
        QVERIFY(controller->errorMessage().isEmpty());
    }

    void sheetShowsAFailedSend()
    {
        // A weekly limit of 0 makes the very first request fail, and the same number comes back in
        // the message: "all 0 friend requests".
        f->backend->area<standin::FriendsArea>()->weeklyLimit = 0;
        auto controller = sheet(kGrace, u"grace"_s);
        QVERIFY(f->runUntil([&] { return !controller->checking(); }));
        controller->sendRequest();
        // Waits for sending to end and not for requestSent(), which stays false when the request
        // is refused.
        QVERIFY(f->runUntil([&] { return !controller->sending(); }));
        QCOMPARE(controller->errorMessage(), u"You've used all 0 friend requests this week. Resets Monday!"_s);
        QVERIFY(!controller->requestSent());
    }

    // A friend's "Send Message" opens the conversation instead of closing onto nothing.
    void sheetMessagesAFriend()
    {
        auto controller = sheet(kAda, u"ada_l"_s);
        QVERIFY(f->runUntil([&] { return !controller->checking(); }));
        QSignalSpy closed(controller.get(), &UserProfileSheetController::closeRequested);
        controller->sendMessage();
        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == u"DmChatScreen"_s; }));
        // The sheet asks to be closed once, and the chat page is on top by then.
        QCOMPARE(closed.size(), 1);
        const auto args = f->navigator().routes().constLast().arguments;
        QCOMPARE(args.value(u"otherUserId"_s).toString(), kAda);
        // The sheet was given only a user id and a handle, so the channel ARN must have been
        // obtained on the way to the chat.
        QVERIFY(!args.value(u"channelArn"_s).toString().isEmpty());
    }

    // Message: the direct channel from the backend, the conversation in
    // place of the profile.
    void profileMessageReplacesItself()
    {
        auto controller = profile(ada());
        // Taken after profile() has pushed its page. An equal depth at the end means the chat took
        // the profile's place, as a plain push would make it depth + 1.
        const int depth = f->navigator().depth();
        controller->message();
        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == u"DmChatScreen"_s; }));
        QCOMPARE(f->navigator().depth(), depth);
        const auto args = f->navigator().routes().constLast().arguments;
        QVERIFY(!args.value(u"channelArn"_s).toString().isEmpty());
        // The channelId must be that of a real channel. The person's user id in its place would
        // mean the id was passed through without a channel lookup.
        QVERIFY(args.value(u"channelId"_s).toString() != kAda);
        QCOMPARE(args.value(u"contactName"_s).toString(), u"Ada Lovelace"_s);
        QCOMPARE(f->services.analytics().eventsWithKey(u"chat_from_profile"_s).size(), 1);
    }

    void profileFavouriteIsWrittenIntoTheMap()
    {
        auto contact = ada();
        // Without the key the contact counts as no favourite, so the first toggle must write true
        // into a map that never had the entry.
        contact.remove(u"isFavorite"_s);
        auto controller = profile(contact);
        QSignalSpy reported(controller.get(), &ContactProfileController::favoriteChanged);
        controller->toggleFavorite();
        QVERIFY(controller->contact().value(u"isFavorite"_s).toBool());
        controller->toggleFavorite();
        // Compared as a QVariant and not through toBool(), because a missing key would also read
        // as false. The entry must be there and hold false.
        QCOMPARE(controller->contact().value(u"isFavorite"_s), QVariant(false));
        QCOMPARE(reported.size(), 2);
        const auto events = f->services.analytics().propertiesWithKey(u"contact_favorite_toggled"_s);
        // Each toggle reports the new state, so the two events carry true and then false.
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).value(u"is_favorite"_s).toBool(), true);
        QCOMPARE(events.at(1).value(u"is_favorite"_s).toBool(), false);
    }

    // Removal counts only when the backend says true; a refusal keeps the profile.
    void profileRemovalNeedsTheBackendsYes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("snackBar");
        QTest::newRow("confirmed") << QByteArray() << true << u"Ada Lovelace has been removed"_s;
        // The status is 200, but "true" is a string and not a JSON boolean, so it counts as a
        // failure and, with no error text to show, gives the general message.
        QTest::newRow("success as text") << R"({"success":"true"})"_ba << false << u"Failed to remove contact"_s;
        // The backend's own error text is shown instead of the general message.
        QTest::newRow("refused") << R"({"error":"Not now"})"_ba << false << u"Not now"_s;
    }
    void profileRemovalNeedsTheBackendsYes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, removed);
        QFETCH(QString, snackBar);
        if (!answer.isEmpty()) {
            // The status follows from the body: one containing "error" is sent with 400, any other
            // with 200, so the text "true" arrives as an otherwise successful response.
            f->backend.http().script("DELETE", u"/friends/"_s + kAda,
                                     Response::text(answer, answer.contains("error") ? 400 : 200, "application/json"),
                                     4);
        }
        auto controller = profile(ada());
        QSignalSpy gone(controller.get(), &ContactProfileController::contactRemoved);
        controller->remove();
        // Success and failure both end in one snack bar, which makes it the one sign that fits all
        // three rows.
        QVERIFY(f->runUntil([&] { return f->snackBars.size() == 1; }));
        QCOMPARE(f->snackBarTexts(), QStringList{snackBar});
        QCOMPARE(gone.size(), removed ? 1 : 0);
        // Only a confirmed removal closes the page and uncovers the chat home beneath it. After a
        // refusal the profile stays on top, with no signal and no event.
        QCOMPARE(f->navigator().topPage(), removed ? u"ChatHomeWrapper"_s : u"ContactProfileScreen"_s);
        QCOMPARE(f->services.analytics().eventsWithKey(u"contact_removed"_s).size(), removed ? 1 : 0);
    }

    void profileBlocksAndCloses()
    {
        auto controller = profile(ada());
        controller->block();
        QVERIFY(f->runUntil([&] { return f->snackBars.size() == 1; }));
        QCOMPARE(f->snackBarTexts(), QStringList{u"Ada Lovelace has been blocked"_s});
        // Blocking closes the profile as a confirmed removal does.
        QCOMPARE(f->navigator().topPage(), u"ChatHomeWrapper"_s);
        // Read from the backend's state, so the block has to have been stored there under the
        // signed-in user and not merely announced.
        QVERIFY(f->backend->area<standin::UsersArea>()->blocked.value(f->me()).contains(kAda));
    }

    // Without a user id nothing aims at the person.
    void profileWithoutUserDoesNothing()
    {
        auto contact = ada();
        // ada() names the person only through user_id, so without it the map still has a name to
        // show but nobody to act on.
        contact.remove(u"user_id"_s);
        auto controller = profile(contact);
        QVERIFY(!controller->hasUser());
        controller->remove();
        controller->block();
        pumpIdle();
        // Moves virtual time on by 1000 and pumps again, so a request held back by a short timer
        // would be caught as well.
        f->services.clock().advance(1000);
        pumpIdle();
        QCOMPARE(f->requestsTo(u"/friends/"_s), 0);
        QCOMPARE(f->requestsTo(u"/blockUser"_s), 0);
        QCOMPARE(f->navigator().topPage(), u"ContactProfileScreen"_s);
    }

    // Video Call rings the person by their id, the call message aimed at
    // the channel the map names; without an id it says so and rings nobody.
    void profileVideoCall_data()
    {
        QTest::addColumn<bool>("withUser");
        QTest::newRow("with user id") << true;
        QTest::newRow("without user id") << false;
    }
    void profileVideoCall()
    {
        QFETCH(bool, withUser);
        // Declared before the call service that is built on it, so it is destroyed after the local
        // pointer to that service.
        FakeIncomingCallSource source;
        auto calls = std::make_shared<CallService>(f->services.root(), source);
        // Registered before the profile is created, so that callsAvailable() is already true when
        // it is checked.
        f->services.root().setCallService(calls);
        auto contact = ada();
        contact.insert(u"channel_arn"_s, u"arn:aws:chime:us-east-1:0:app-instance/x/channel/ch-ada"_s);
        if (!withUser)
            contact.remove(u"user_id"_s);
        auto controller = profile(contact);
        QVERIFY(controller->callsAvailable());
        controller->videoCall();
        if (withUser) {
            // The ring page on top is the sign that the call went through, and the initiate
            // request is read only after that because constFirst() needs a list that is not empty.
            QVERIFY(f->runUntil([&] { return f->navigator().topPage() == CallService::kRingPage; }));
            const auto body = f->backend.http().requestsTo(u"/call/initiate"_s).constFirst().jsonBody();
            QCOMPARE(body.value(u"callee_user_id"_s).toString(), kAda);
            QCOMPARE(body.value(u"call_type"_s).toString(), u"video"_s);
            QCOMPARE(f->navigator().routes().constLast().arguments.value(u"calleeName"_s), QVariant(u"Ada Lovelace"_s));
            // The ring page lay over the profile, so ending the call must lead back to the profile
            // and not further down.
            calls->endCall(calls->outgoingCallId());
            QCOMPARE(f->navigator().topPage(), u"ContactProfileScreen"_s);
        } else {
            // Read without waiting: the refusal has to be shown during videoCall() itself. The
            // pump after it gives a stray call request time to appear before none is counted.
            QCOMPARE(f->snackBarTexts(), QStringList{u"Cannot call this user"_s});
            pumpIdle();
            QCOMPARE(f->requestsTo(u"/call/"_s), 0);
        }
        // The fixture and its root live on until cleanup(), while the call source ends with this
        // function, so the root is made to let go of the call service first.
        f->services.root().setCallService(nullptr);
    }
};

QTEST_MAIN(TestFriendProfiles)
#include "tst_friend_profiles.moc"
