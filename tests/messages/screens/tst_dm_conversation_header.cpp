/*
 * Exercises the header of a direct-message conversation against a simulated backend: its menu,
 * profile opening, mute, friend removal, block, report and call buttons. A test opens a header on
 * the fixture's service root, triggers an action, runs the event loop until a signal, page or
 * snack bar appears, and then compares what the header shows with what the backend received or
 * stored. Failures are produced by scripting an HTTP response before the action. The fixture holds
 * the state the header, backend and navigator share, so it has to exist before a header is opened
 * and outlive it.
 */
#include "directcall/call_service.h"
#include "dm_conversation_header.h"

#include "conversation_parts_fixture.h"
#include "foundation/field_limits.h"
#include "routes_direct_messages.h"
#include "routes_friends.h"
#include "routes_safety.h"
#include "routes_users.h"

#include "platform/incoming_call_source.h"
#include "shell/enhanced_notification_service.h"

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// Flattens one key of the menu rows into a list, so order and content are compared in one step.
// Values go through QVariant::toString(), so a bool becomes "true" or "false", which is why the
// expected enabled states are written as strings. A row lacking the key yields an empty string
// rather than being skipped, which keeps positions aligned with the rows.
QStringList column(const QVariantList &rows, const QString &key)
{
    QStringList values;
    for (const auto &row : rows)
        values.append(row.toMap().value(key).toString());
    return values;
}
} // namespace

class TestDmConversationHeader : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConversationPartsFixture> f;

    // Opens the channel as the fixture's own user. The last two arguments of setConversation are
    // the other person and then the viewer; an empty otherUserId stands for a conversation whose
    // partner is unknown. The caller owns the header and has to drop it before cleanup() resets
    // the fixture.
    std::unique_ptr<DmConversationHeader> open(const DMChannel &channel, const QString &otherUserId)
    {
        auto header = std::make_unique<DmConversationHeader>(f->services.root());
        header->setConversation(channel, otherUserId, f->me());
        return header;
    }

private slots:
    // Qt Test calls init() and cleanup() around every test function and every data row, so mutes,
    // friendships, scripted responses and request counts do not carry over from one case to the
    // next through the fixture.
    void init() { f = std::make_unique<ConversationPartsFixture>(); }
    void cleanup() { f.reset(); }

    // The values and enabled columns are parallel lists: entry n of one describes the same menu
    // row as entry n of the other. An empty channelName leaves the fixture channel's own name in
    // place.
    void menuFollowsTheConversation_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("withUser");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<QString>("members");
        QTest::addColumn<QString>("channelName");

        const QStringList direct{u"view_profile"_s,  u"search"_s, u"mute"_s,
                                 u"remove_friend"_s, u"report"_s, u"block"_s};
        QTest::newRow("direct") << false << true << direct
                                << QStringList{u"true"_s, u"true"_s, u"true"_s, u"true"_s, u"true"_s, u"true"_s} << true
                                << QString() << QString();
        // The name a one-to-one channel carries is its opener's choice: the
        // header names the person, never the viewer or anyone else.
        QTest::newRow("direct named as the viewer")
            << false << true << direct << QStringList{u"true"_s, u"true"_s, u"true"_s, u"true"_s, u"true"_s, u"true"_s}
            << true << QString() << u"Demo User"_s;
        // Without the other person's id nothing may aim at "someone": the
        // channel id is no person.
        QTest::newRow("direct without user id")
            << false << false << direct
            << QStringList{u"false"_s, u"true"_s, u"true"_s, u"false"_s, u"false"_s, u"false"_s} << false << QString()
            << u"Tovana Support"_s;
        // The other person's id is passed here as well, so the missing person actions and the
        // disabled profile come from the channel being a group, not from an absent id.
        QTest::newRow("group") << true << true << QStringList{u"search"_s, u"mute"_s}
                               << QStringList{u"true"_s, u"true"_s} << false << u"3 members"_s << QString();
    }
    void menuFollowsTheConversation()
    {
        QFETCH(bool, group);
        QFETCH(bool, withUser);
        QFETCH(QStringList, values);
        QFETCH(QStringList, enabled);
        QFETCH(bool, profile);
        QFETCH(QString, members);
        QFETCH(QString, channelName);

        auto channel = group ? f->group() : f->direct();
        if (!channelName.isEmpty())
            channel.name = channelName;
        auto header = open(channel, withUser ? f->other() : QString());
        QCOMPARE(column(header->menuRows(), u"value"_s), values);
        QCOMPARE(column(header->menuRows(), u"enabled"_s), enabled);
        QCOMPARE(header->profileEnabled(), profile);
        QCOMPARE(header->memberCountText(), members);
        // For the row whose channel is called "Demo User", the header still has to read "Riley
        // Friend"; a header that echoed channel.name would fail here.
        QCOMPARE(header->name(), group ? u"Hiking crew"_s : u"Riley Friend"_s);
        // Without a call service on the root there is nothing to call with.
        QVERIFY(!header->callsVisible());

        // A disabled or absent action sends nothing and opens nothing.
        QSignalSpy pages(header.get(), &DmConversationHeader::pageRequested);
        QSignalSpy asks(header.get(), &DmConversationHeader::blockConfirmationRequested);
        header->activate(u"view_profile"_s);
        // Choosing block from the menu only asks for confirmation, so even in the enabled rows one
        // signal is expected and no blockUser request. The request itself comes from block().
        header->activate(u"block"_s);
        // These calls bypass the menu, so the methods themselves must refuse when there is no
        // person to act on. With a usable profile they would send real requests and upset the zero
        // counts below, hence the condition.
        if (!profile) {
            header->block();
            header->removeFriend();
            header->submitReport(u"spam"_s, u"Sends links"_s);
        }
        // The zero counts mean something only once work queued by the calls above has had a chance
        // to run.
        pumpIdle();
        QCOMPARE(asks.size(), profile ? 1 : 0);
        QCOMPARE(f->requestsTo(u"blockUser"_s), 0);
        QCOMPARE(f->requestsTo(u"/friends/"_s), 0);
        QCOMPARE(f->requestsTo(u"/safety/report"_s), 0);
        if (!profile)
            QCOMPARE(pages.size(), 0);
    }

    void viewProfileOpensTheContactWithTheBio()
    {
        auto header = open(f->direct(), f->other());
        QSignalSpy pages(header.get(), &DmConversationHeader::pageRequested);
        header->activate(u"view_profile"_s);
        // The page request arrives asynchronously, after the user info has been fetched; the
        // request count below confirms that one activation costs one lookup.
        QVERIFY(f->runUntil([&] { return pages.size() == 1; }));
        QCOMPARE(pages.first().at(0).toString(), u"ContactProfileScreen"_s);
        const auto contact = pages.first().at(1).toMap().value(u"contact"_s).toMap();
        QCOMPARE(contact.value(u"user_id"_s).toString(), f->other());
        QCOMPARE(contact.value(u"name"_s).toString(), u"Riley Friend"_s);
        QVERIFY(contact.contains(u"bio"_s));
        QCOMPARE(f->requestsTo(u"getUserInfo"_s), 1);

        // The other person wrote their bio: it is read bounded, whatever a
        // backend kept of it.
        f->backend.http().script(
            "GET", u"/getUserInfo"_s,
            standin::Response::json(QJsonObject{{u"user_id"_s, f->other()}, {u"bio"_s, QString(1024 * 1024, u'b')}}));
        header->activate(u"view_profile"_s);
        QVERIFY(f->runUntil([&] { return pages.size() == 2; }));
        // The scripted bio has 1024 * 1024 = 1,048,576 characters, and exactly kBioChars of them
        // may reach the page. Checking for equality also catches a header that drops an oversized
        // bio altogether.
        QCOMPARE(pages.last().at(1).toMap().value(u"contact"_s).toMap().value(u"bio"_s).toString().size(),
                 FieldLimits::kBioChars);
    }

    void muteIsKeptPerAccountAndChannelAndSilencesNotifications()
    {
        auto header = open(f->direct(), f->other());
        QVERIFY(!header->muted());
        header->activate(u"mute"_s);
        QVERIFY(header->muted());
        QCOMPARE(f->snackBarTexts().last(),
                 u"Riley Friend muted. You won't receive notifications from this conversation."_s);
        // Index 2 is the mute row of a direct conversation, after view_profile and search. Its
        // label flips with the state while its position stays.
        QCOMPARE(column(header->menuRows(), u"label"_s).at(2), u"Unmute Conversation"_s);

        // Opened again, the conversation is still muted; another account's
        // view of the same channel is not.
        QVERIFY(open(f->direct(), f->other())->muted());
        DmConversationHeader someoneElse(f->services.root());
        // The two ids are swapped compared with open(): the other person is now the viewer of the
        // same channel, so a mute stored by channel alone would show up here.
        someoneElse.setConversation(f->direct(), f->me(), f->other());
        QVERIFY(!someoneElse.muted());

        // The notification layer asks by channel id or ARN, as a push names it.
        EnhancedNotificationService::resetForTesting();
        // The notification service is a process-wide singleton that the fixture does not own, so
        // it is reset before the instance is fetched, keeping state from earlier use out of the
        // answers.
        auto &notifications = EnhancedNotificationService::instance();
        QVERIFY(!awaitInVirtualTime(f->services.clock(), notifications.shouldShowDirectMessage(u"ch-direct"_s)));
        QVERIFY(!awaitInVirtualTime(f->services.clock(),
                                    notifications.shouldShowDirectMessage(u"arn:aws:chime:channel/ch-direct"_s)));
        // The unmuted group is the control: without it, a service that suppressed every message
        // would pass the two checks above.
        QVERIFY(awaitInVirtualTime(f->services.clock(), notifications.shouldShowDirectMessage(u"ch-group"_s)));

        header->toggleMute();
        QVERIFY(!header->muted());
        QVERIFY(awaitInVirtualTime(f->services.clock(), notifications.shouldShowDirectMessage(u"ch-direct"_s)));

        // Mutes are the person's data: they go with it.
        header->toggleMute();
        PartiesFixture::settle(f->services.root().preferences().clearPersonData());
        QVERIFY(!open(f->direct(), f->other())->muted());
    }

    void removeFriendReportsAndStays()
    {
        auto *friends = f->backend->area<standin::FriendsArea>();
        // The friendship is set up on the backend first, so that its survival after the failed
        // request and its absence after the successful one are both real changes of state.
        friends->makeFriends(f->me(), f->other());
        auto header = open(f->direct(), f->other());
        QSignalSpy closes(header.get(), &DmConversationHeader::closeRequested);
        QSignalSpy errors(header.get(), &DmConversationHeader::errorRaised);

        f->backend.http().script("DELETE", u"/friends/"_s + f->other(), standin::Response::error(500, u"Try later"_s));
        header->removeFriend();
        QVERIFY(f->runUntil([&] { return errors.size() == 1; }));
        QVERIFY(!errors.first().at(0).toString().isEmpty());
        QVERIFY(friends->friends.value(f->me()).contains(f->other()));

        // The scripted 500 answers one request only, so this retry reaches the simulated backend's
        // normal handling and succeeds.
        header->removeFriend();
        QVERIFY(f->runUntil([&] { return f->snackBarTexts().contains(u"Riley Friend removed from friends."_s); }));
        QVERIFY(!friends->friends.value(f->me()).contains(f->other()));
        QCOMPARE(closes.size(), 0);
        // The count is still the single error from the first attempt, so the successful retry
        // raised none. The conversation also stays open, unlike after a block.
        QCOMPARE(errors.size(), 1);
    }

    void blockClosesOnlyOnSuccess()
    {
        auto header = open(f->direct(), f->other());
        QSignalSpy closes(header.get(), &DmConversationHeader::closeRequested);
        QSignalSpy errors(header.get(), &DmConversationHeader::errorRaised);
        QCOMPARE(header->blockConfirmText(),
                 u"Block Riley Friend? They won't be able to message you or see your profile. You can unblock them "
                 "later in settings."_s);

        f->backend.http().script("POST", u"/blockUser"_s, standin::Response::error(500, u"Blocking is down"_s));
        // Called directly, block() stands for the user having already confirmed; it sends the
        // request without asking again.
        header->block();
        QVERIFY(f->runUntil([&] { return errors.size() == 1; }));
        QCOMPARE(closes.size(), 0);

        header->block();
        QVERIFY(f->runUntil([&] { return closes.size() == 1; }));
        // The close signal alone would not prove the block took effect, so the backend's own
        // record is checked too.
        QVERIFY(f->backend->area<standin::UsersArea>()->blockedBetween(f->me(), f->other()));
        QVERIFY(f->snackBarTexts().contains(u"Riley Friend has been blocked."_s));
    }

    void reportSendsReasonAndDescriptionAboutTheOtherPerson()
    {
        auto header = open(f->direct(), f->other());
        QSignalSpy finished(header.get(), &DmConversationHeader::reportFinished);
        // The padding around the description is deliberate: the backend must receive "Sends links
        // all day" without the outer spaces.
        header->submitReport(u"spam"_s, u"  Sends links all day  "_s);
        QVERIFY(f->runUntil([&] { return finished.size() == 1; }));
        // The first argument of reportFinished tells whether the report was accepted; the second
        // carries the message to show on refusal, as the 409 case below checks.
        QVERIFY(finished.first().at(0).toBool());
        const auto &reports = f->backend->area<standin::SafetyArea>()->reports;
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().reportedUserId, f->other());
        QCOMPARE(reports.first().reportType, u"spam"_s);
        QCOMPARE(reports.first().description, u"Sends links all day"_s);
        QVERIFY(f->snackBarTexts().contains(u"Report submitted. Thank you for keeping our community safe."_s));

        // The backend's refusal is shown in the dialog, which stays open.
        f->backend.http().script("POST", u"/safety/report"_s,
                                 standin::Response::error(409, u"You have already reported this user"_s));
        header->submitReport(u"spam"_s, u"Again"_s);
        QVERIFY(f->runUntil([&] { return finished.size() == 2; }));
        QVERIFY(!finished.last().at(0).toBool());
        QVERIFY(finished.last().at(1).toString().contains(u"already reported"_s));
    }

    // The call buttons ring the conversation's person by audio or video; a
    // group has none.
    void callButtonsRing_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("video") << true;
        QTest::newRow("audio") << false;
    }
    void callButtonsRing()
    {
        QFETCH(bool, video);
        // The service is built on this source, so the source is declared first and is therefore
        // destroyed after the local service pointer.
        FakeIncomingCallSource source;
        auto calls = std::make_shared<CallService>(f->services.root(), source);
        f->services.root().setCallService(calls);
        // The service is already on the root at this point, so the hidden buttons are due to the
        // group and not to a lack of anything to call with.
        QVERIFY(!open(f->group(), f->other())->callsVisible());
        auto header = open(f->direct(), f->other());
        QVERIFY(header->callsVisible());
        // The backend rings only people who have written to the caller.
        auto *messages = f->backend->area<standin::DirectMessagesArea>();
        messages->post(messages->directChannel(f->me(), f->other()), f->other(), u"Hi!"_s);
        header->startCall(video);
        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == CallService::kRingPage; }));
        const auto body = f->backend.http().requestsTo(u"/call/initiate"_s).constFirst().jsonBody();
        QCOMPARE(body.value(u"callee_user_id"_s).toString(), f->other());
        QCOMPARE(body.value(u"call_type"_s).toString(), video ? u"video"_s : u"audio"_s);
        const auto ring = f->navigator().routes().constLast().arguments;
        QCOMPARE(ring.value(u"calleeName"_s), QVariant(u"Riley Friend"_s));
        // The page takes the inverse of the flag given to startCall: video = true must arrive as
        // isAudio = false, alongside a call_type of "video" in the request.
        QCOMPARE(ring.value(u"isAudio"_s), QVariant(!video));
        calls->endCall(calls->outgoingCallId());
        // Ending the call has to take the ring page off again, leaving one page on the navigator.
        QCOMPARE(f->navigator().depth(), 1);
        // The root outlives this function, while the source and the service pointer are locals, so
        // the service is detached before they go out of scope.
        f->services.root().setCallService(nullptr);
    }
};

// The guiless main runs the tests on a QCoreApplication, so no display is needed. As the Q_OBJECT
// class is defined in a .cpp file, its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestDmConversationHeader)
#include "tst_dm_conversation_header.moc"
