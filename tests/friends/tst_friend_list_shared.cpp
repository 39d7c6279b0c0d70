/*
 * Checks that screens which are already open follow one friend list held by the request service.
 * The first test loads the party invite sheet, the inbox and the friends screen, then accepts a
 * request on the friends screen and removes the friend again through the service, looking at the
 * other two after each step. The second test calls the friend and channel clients signed out and
 * then signed in, and inspects the requests that reached the backend.
 */
#include "dm_conversation_fixture.h"
#include "routes_friends.h"
#include "routes_video_matchmaking.h"

#include "friends/friend_request_service.h"
#include "friends_screen_controller.h"
#include "messages/screens/dm_inbox_controller.h"
#include "parties/party_invite_sheet_controller.h"

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// Collects one field from a list of row maps. The key is a parameter because the sheet's friends
// carry the id as "userId" and the inbox's recipients as "id".
QStringList ids(const QVariantList &rows, const QString &key)
{
    QStringList out;
    for (const auto &row : rows)
        out.append(row.toMap().value(key).toString());
    return out;
}
} // namespace

// One friend list across screens, against the stand-in: a friend made or
// removed on the friends screen is seen by the party invite sheet and the
// inbox's composer already open, without either asking for the list again.
class TestFriendListShared : public QObject
{
    Q_OBJECT

private slots:
    void aFriendMadeOnTheFriendsScreenShowsElsewhere()
    {
        DmConversationFixture f;
        f.area().samAnswers = false;
        f.signInAsDemo();
        f.services.root().navigator()->attach(u"ChatHomeWrapper"_s);
        auto &friendsArea = *f.backend->area<standin::FriendsArea>();
        // One friend has to exist before the screens start, since the wait for the inbox below
        // ends only when its friend list is not empty.
        friendsArea.makeFriends(f.demo(), f.second());
        friendsArea.seedRequestFromSam();
        const QString sam = standin::VideoMatchmakingArea::kScriptedPartnerId;

        // Sheet and inbox finish loading before the request is accepted, so Sam can appear in them
        // only through a later update and not through their first load.
        PartyInviteSheetController sheet;
        sheet.setServices(&f.services.root());
        sheet.setToken(f.backend->demoToken());
        sheet.start();
        QVERIFY(f.runUntil([&] { return !sheet.isLoadingFriends(); }));
        DmInboxController inbox;
        inbox.setServices(&f.services.root());
        inbox.start();
        QVERIFY(f.runUntil([&] { return !inbox.loading() && !inbox.friends().isEmpty(); }));
        FriendsScreenController screen;
        screen.setServices(&f.services.root());
        screen.start();
        QVERIFY(f.runUntil([&] {
            return !screen.loadingFriends() && !screen.loadingRequests() && !screen.receivedRequests().isEmpty();
        }));
        QVERIFY(ids(sheet.friends(), u"userId"_s).contains(f.second()));
        // Sam must be absent from both at the outset, otherwise the checks after the accept would
        // prove nothing.
        QVERIFY(!ids(sheet.friends(), u"userId"_s).contains(sam));
        QVERIFY(!ids(inbox.composeRecipients(), u"id"_s).contains(sam));
        auto *rows = FriendRequestService::of(f.services.root()).friendList();
        // The count before the accept is the baseline: known + 1 with Sam added, and known again
        // once he is removed.
        const int known = rows->count();
        QCOMPARE(known, sheet.friends().size());

        // Attached after the sheet has loaded, so it records only changes that come from the
        // accept.
        QSignalSpy sheetMoved(&sheet, &PartyInviteSheetController::friendsChanged);
        screen.accept(u"seed-request-sam"_s);
        QVERIFY(f.runUntil([&] { return ids(sheet.friends(), u"userId"_s).contains(sam); }));
        QVERIFY(!sheetMoved.isEmpty());
        // There is no second wait here: the inbox must already list Sam at the moment the sheet
        // does.
        QVERIFY(ids(inbox.composeRecipients(), u"id"_s).contains(sam));
        QCOMPARE(rows->count(), known + 1);
        QStringList rowIds;
        for (int row = 0; row < rows->count(); ++row)
            rowIds.append(rows->data(rows->index(row), FriendListModel::UserIdRole).toString());
        // Looks for the id in all rows instead of at a fixed index, so the test does not depend on
        // where a new friend is placed.
        QVERIFY(rowIds.contains(sam));

        // Removed again elsewhere: gone from both at once.
        const auto removed = f.run(
            FriendRequestService::of(f.services.root()).removeFriend(sam, f.backend->demoToken()));
        QVERIFY(removed.isSuccess());
        // Checked as soon as the removal has answered, without waiting, so both screens must have
        // dropped Sam by then.
        QVERIFY(!ids(sheet.friends(), u"userId"_s).contains(sam));
        QVERIFY(!ids(inbox.composeRecipients(), u"id"_s).contains(sam));
        QCOMPARE(rows->count(), known);
    }

    // Screens hand the clients no token: each entry sends the stored one,
    // and with none stored nothing leaves and the answer says so.
    void theClientsSendTheStoredToken()
    {
        DmConversationFixture f;
        const QStringList paths{u"/friends"_s, u"/dm/channels"_s};
        // Asks the backend afresh on each call and returns the requests grouped by path, friends
        // before channels, whatever order they were sent in.
        const auto sentTo = [&] {
            QList<standin::Request> sent;
            for (const auto &path : paths)
                sent += f.backend.http().requestsTo(path);
            return sent;
        };
        auto &friends = FriendRequestService::of(f.services.root());

        // Nobody has signed in yet, so both calls must answer SignedOut, and the check after them
        // shows that no request went out.
        QCOMPARE(f.run(friends.getFriends()).reason(), ApiError::Reason::SignedOut);
        QCOMPARE(f.run(DMService::instance().getChannels()).reason(), ApiError::Reason::SignedOut);
        QVERIFY(sentTo().isEmpty());

        f.signInAsDemo();
        QVERIFY(f.run(friends.getFriends()).isSuccess());
        QVERIFY(f.run(DMService::instance().getChannels()).isSuccess());
        const auto sent = sentTo();
        // One request per path, both from after the sign-in. The exact count also keeps the header
        // loop below from passing on an empty list.
        QCOMPARE(sent.size(), 2);
        for (const auto &request : sent)
            QCOMPARE(request.header("authorization"), "Bearer " + f.backend->demoToken().toUtf8());
    }
};

QTEST_MAIN(TestFriendListShared)
#include "tst_friend_list_shared.moc"
