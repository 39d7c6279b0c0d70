/*
 * Checks how party invites sent as direct messages become cards that can be joined.
 * PartyInviteItem::fromChannel() reads an invite out of a channel's last message,
 * PartyInvitesController combines these with the status of each party, and PartyInvitesModel
 * serves the result as roles. The screen tests post messages with say(), sign in as the friend,
 * open the screen and wait for loading() to end. What was sent to the backend is read from its
 * request log, while parsing and time labels are tested on the item alone.
 */
#include "party_invites_controller.h"
#include "party_invites_model.h"

#include "parties_fixture.h"
#include "routes_direct_messages.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

const QString kAdaId = u"2b1e4c55-7a0d-4f3e-8c61-1d2a3b4c5d6e"_s;
const QString kGraceId = u"9c8d7e6f-5a4b-4c3d-9e2f-1a0b9c8d7e6f"_s;

// Builds the message text of an invite: the marker, then a JSON object. Both values go in
// unescaped, so they must not contain quotes or backslashes. The inviter name is only a claim by
// the message, which the cards are expected to ignore.
QString inviteFor(const QString &partyId, const QString &claimedInviter = u"Someone Important"_s)
{
    return u"__PARTY_INVITE__{\"party_id\":\"%1\",\"intent\":\"bible_study\",\"inviter_name\":\"%2\","
           "\"member_count\":2,\"max_size\":4}"_s.arg(partyId, claimedInviter);
}

// A one-to-one channel between "me" and "jamie" whose last message is the given one. The sender
// need not be a participant, which is how the stranger case is made.
DMChannel channelWith(const QString &content, const QString &senderId)
{
    return DMChannel::fromJson(QJsonObject{
        {u"channel_id"_s, u"c-1"_s},
        {u"channel_arn"_s, u"arn:c-1"_s},
        {u"is_group_chat"_s, false},
        {u"participants"_s,
         QJsonArray{QJsonObject{{u"user_id"_s, u"me"_s}, {u"display_name"_s, u"Me Myself"_s}},
                    QJsonObject{{u"user_id"_s, u"jamie"_s}, {u"display_name"_s, u"Jamie Rivers"_s}}}},
        {u"last_message"_s, QJsonObject{{u"content"_s, content}, {u"sender_id"_s, senderId}}},
        {u"last_message_at"_s, u"2026-03-07T10:00:00Z"_s},
    });
}

QVariant role(const PartyInvitesModel &model, int row, int role)
{
    return model.data(model.index(row), role);
}

} // namespace

class TestPartyInvites : public QObject
{
    Q_OBJECT

    std::unique_ptr<PartiesFixture> f;

    standin::DirectMessagesArea &messages() { return *f->backend->area<standin::DirectMessagesArea>(); }
    // A message in the direct channel of the two, a minute after the last.
    void say(const QString &from, const QString &to, const QString &content)
    {
        // Advancing before the post gives every message its own time, so the order of say() calls
        // is the order of age, and each later call makes the earlier messages one minute older.
        f->services.clock().advance(60'000);
        messages().post(messages().directChannel(from, to), from, content);
    }
    // Returns without waiting, so that a test can still see the loading state; callers wait for
    // loading() to turn false themselves.
    std::unique_ptr<PartyInvitesController> openScreen()
    {
        auto controller = std::make_unique<PartyInvitesController>();
        controller->setServices(&f->services.root());
        controller->start();
        return controller;
    }
    // Counts status requests for all parties since the log was last cleared, whichever party they
    // name.
    int statusRequests() const
    {
        int count = 0;
        for (const auto &request : f->backend.http().requests())
            count += request.path.endsWith(u"/status"_s) ? 1 : 0;
        return count;
    }
    // Reads one role from top to bottom as text. Booleans come out as "true" or "false" and a
    // missing value as an empty string, so whole columns compare with a plain list.
    QStringList column(const PartyInvitesModel &model, int r)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values.append(role(model, row, r).toString());
        return values;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<PartiesFixture>();
        f->services.startAnalytics();
        // A fixed starting time makes the age labels depend on nothing but the say() calls that
        // follow.
        f->services.clock().setNow(1'800'000'000'000);
    }
    void cleanup() { f.reset(); }

    // For rows that are not listed the last four columns are placeholders, since parsing() returns
    // before reading them. The accepted rows show that the marker and a JSON object are enough,
    // and that absent fields get defaults.
    void parsing_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("partyId");
        QTest::addColumn<QString>("inviter");
        QTest::addColumn<qint64>("members");
        QTest::addColumn<qint64>("size");

        QTest::newRow("the name is the sender's, not the message's")
            << inviteFor(u"p-1"_s) << u"jamie"_s << true << u"p-1"_s << u"Jamie Rivers"_s << qint64(2) << qint64(4);
        // The name is looked up among the channel's participants by sender id. Without a match it
        // becomes "Someone"; the name claimed in the message is not used even then.
        QTest::newRow("a sender outside the channel is someone")
            << inviteFor(u"p-1"_s) << u"stranger"_s << true << u"p-1"_s << u"Someone"_s << qint64(2) << qint64(4);
        QTest::newRow("defaults") << u"__PARTY_INVITE__{}"_s << u"jamie"_s << true << QString() << u"Jamie Rivers"_s
                                  << qint64(1) << qint64(4);
        // An explicit null counts as an absent field: no party id, one member, room for four.
        QTest::newRow("nulls") << u"__PARTY_INVITE__{\"party_id\":null,\"member_count\":null}"_s << u"jamie"_s << true
                               << QString() << u"Jamie Rivers"_s << qint64(1) << qint64(4);
        QTest::newRow("tail no object") << u"__PARTY_INVITE__[1,2]"_s << u"jamie"_s << false << QString() << QString()
                                        << qint64(0) << qint64(0);
        QTest::newRow("tail no json") << u"__PARTY_INVITE__party"_s << u"jamie"_s << false << QString() << QString()
                                      << qint64(0) << qint64(0);
        // A field of the wrong type rejects the whole invite instead of falling back to its
        // default, even when the text would convert, as "3" would.
        QTest::newRow("count as text") << u"__PARTY_INVITE__{\"party_id\":\"p\",\"member_count\":\"3\"}"_s << u"jamie"_s
                                       << false << QString() << QString() << qint64(0) << qint64(0);
        // Counts must be whole numbers; 2.5 is neither rounded nor cut.
        QTest::newRow("fraction count") << u"__PARTY_INVITE__{\"party_id\":\"p\",\"max_size\":2.5}"_s << u"jamie"_s
                                        << false << QString() << QString() << qint64(0) << qint64(0);
        QTest::newRow("number party id") << u"__PARTY_INVITE__{\"party_id\":7}"_s << u"jamie"_s << false << QString()
                                         << QString() << qint64(0) << qint64(0);
        // The claimed name is never displayed, yet its type is still checked, so a number here
        // drops the invite.
        QTest::newRow("number inviter name") << u"__PARTY_INVITE__{\"inviter_name\":7}"_s << u"jamie"_s << false
                                             << QString() << QString() << qint64(0) << qint64(0);
        QTest::newRow("plain text") << u"See you at the party"_s << u"jamie"_s << false << QString() << QString()
                                    << qint64(0) << qint64(0);
        // The marker must be the very first characters: one leading space makes this an ordinary
        // message.
        QTest::newRow("marker not first")
            << u" __PARTY_INVITE__{}"_s << u"jamie"_s << false << QString() << QString() << qint64(0) << qint64(0);
    }

    void parsing()
    {
        QFETCH(QString, content);
        QFETCH(QString, sender);
        QFETCH(bool, listed);
        QFETCH(QString, partyId);
        QFETCH(QString, inviter);
        QFETCH(qint64, members);
        QFETCH(qint64, size);
        const auto item = PartyInviteItem::fromChannel(channelWith(content, sender), u"me"_s);
        QCOMPARE(item.has_value(), listed);
        if (!listed)
            return;
        QCOMPARE(item->partyId, partyId);
        QCOMPARE(item->inviterName, inviter);
        QCOMPARE(item->memberCount, members);
        QCOMPARE(item->maxSize, size);
        // Parsing alone cannot tell whether a party still exists, so the status stays "unknown"
        // until the backend has been asked.
        QCOMPARE(item->status, u"unknown"_s);
        QVERIFY(!item->sentByMe);
        QCOMPARE(item->time, std::optional(QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC)));

        // Sent by me: it names whom it went to.
        const auto mine = PartyInviteItem::fromChannel(channelWith(content, u"me"_s), u"me"_s);
        // Only content that already parsed gets this far, so the same text sent by me gives an
        // item as well. The other participant is then named as the invitee.
        QVERIFY(mine->sentByMe);
        QCOMPARE(mine->inviteeName, u"Jamie Rivers"_s);
    }

    // Ages are cut down to the whole unit, never rounded up: 3599 s is 59 minutes, 86340 s is 23
    // hours, and 6 days 23 hours is still 6 days. Each unit starts exactly on its boundary.
    void timeAgo_data()
    {
        QTest::addColumn<qint64>("elapsedSeconds");
        QTest::addColumn<QString>("label");
        constexpr qint64 minute = 60;
        constexpr qint64 hour = 60 * minute;
        constexpr qint64 day = 24 * hour;
        QTest::newRow("now") << qint64(0) << u"Just now"_s;
        QTest::newRow("59 s") << qint64(59) << u"Just now"_s;
        // A message dated after now, as from a clock running ahead, reads like a fresh one instead
        // of giving a negative age.
        QTest::newRow("in the future") << qint64(-300) << u"Just now"_s;
        QTest::newRow("1 min") << minute << u"1m ago"_s;
        QTest::newRow("59 min 59 s") << hour - 1 << u"59m ago"_s;
        QTest::newRow("exactly 1 h") << hour << u"1h ago"_s;
        QTest::newRow("23 h 59 min") << day - minute << u"23h ago"_s;
        QTest::newRow("exactly 24 h") << day << u"1d ago"_s;
        QTest::newRow("6 days") << 6 * day + 23 * hour << u"6d ago"_s;
        // From seven days on the label is the month and day of sending. Here now is 14 March, so
        // "3/7" can only come from the sent date.
        QTest::newRow("exactly 7 days") << 7 * day << u"3/7"_s;
    }

    void timeAgo()
    {
        QFETCH(qint64, elapsedSeconds);
        QFETCH(QString, label);
        const QDateTime sent(QDate(2026, 3, 7), QTime(12, 0));
        QCOMPARE(PartyInviteItem::timeAgo(sent, sent.addSecs(elapsedSeconds)), label);
        // Without a time there is no label at all.
        QCOMPARE(PartyInviteItem::timeAgo(std::nullopt, sent), QString());
    }

    // The list from the channels' last messages: newest first, each party's
    // state from the backend, the action each card offers.
    void loadsInvitesFromTheChannels()
    {
        const auto demo = f->backend->demo().userId;
        const auto me = f->backend->second().userId;
        const auto live = f->parties().createParty(demo, u"bible_study"_s);
        const auto over = f->parties().createParty(kGraceId, u"make_friends"_s);
        // The status is set straight in the backend's record, so the party still exists and
        // answers as expired.
        f->parties().party(over)->status = u"expired"_s;
        const auto mineToAda = f->parties().createParty(me, u"emotional_support"_s);

        say(kGraceId, me, inviteFor(over));                               // oldest
        say(f->backend->suspended().userId, me, u"__PARTY_INVITE__{}"_s); // no party id
        say(me, kAdaId, inviteFor(mineToAda));                            // sent by me
        say(standin::VideoMatchmakingArea::kScriptedPartnerId, me, inviteFor(u"p-gone"_s));
        // The reply goes into the same channel as the invite just before it and becomes its last
        // message. The invite to "p-gone" therefore vanishes, leaving four cards from five
        // channels and no status request for that party.
        say(me, standin::VideoMatchmakingArea::kScriptedPartnerId, u"Sorry, I can't make it"_s); // answered
        say(demo, me, inviteFor(live, u"The Pope"_s));                                           // newest
        // Drops what the setup may have logged, so that the status count below belongs to the
        // screen.
        f->backend.http().clearRequests();

        f->signInAsFriend();
        auto controller = openScreen();
        // Attached before the first rows arrive, so it checks the model's signals and indexes
        // during the load too. In this mode a broken model contract is reported as a test failure.
        QAbstractItemModelTester tester(controller->invites(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(controller->loading());
        QVERIFY(f->runUntil([&] { return !controller->loading(); }));
        const auto &model = *controller->invites();

        QCOMPARE(model.rowCount(), 4);
        // The newest invite claims to come from someone else, but its card carries the name of the
        // account that sent it. For my own invite the text names the person invited.
        QCOMPARE(column(model, PartyInvitesModel::SubtitleRole),
                 (QStringList{u"From Demo User"_s, u"You invited Ada Lovelace"_s, u"From Sam Stone"_s,
                              u"From Grace Hopper"_s}));
        // The third card has no party id, so there is nothing to ask about: it keeps its unknown
        // status, reads "Checking..." and offers no action.
        QCOMPARE(column(model, PartyInvitesModel::StatusTextRole),
                 (QStringList{u"Active"_s, u"Active"_s, u"Checking..."_s, u"Ended"_s}));
        QCOMPARE(column(model, PartyInvitesModel::ActionRole),
                 (QStringList{u"join"_s, u"sent"_s, QString(), u"expired"_s}));
        // Six messages were sent a minute apart. Counting back from the last, my invite was the
        // third and is 3 minutes old, the second is 4 and the first is 5; the missing 1 and 2
        // belong to the answered channel.
        QCOMPARE(column(model, PartyInvitesModel::TimeAgoRole),
                 (QStringList{u"Just now"_s, u"3m ago"_s, u"4m ago"_s, u"5m ago"_s}));
        // The counts come from the invite and not from the party: the newest party has only its
        // creator in it, yet the card says 2/4 as its message does. The 1/4 comes from the
        // defaults of the empty object.
        QCOMPARE(column(model, PartyInvitesModel::MemberTextRole),
                 (QStringList{u"2/4"_s, u"2/4"_s, u"1/4"_s, u"2/4"_s}));
        QCOMPARE(role(model, 0, PartyInvitesModel::TitleRole).toString(), u"Bible Study"_s);
        // One status request for each party id, none for the invite without one.
        QCOMPARE(statusRequests(), 3);
        QCOMPARE(f->services.analytics().eventsWithKey(u"party_invites_screen_opened"_s).size(), 1);
    }

    // The status checks run together, and the list changes only once all answered.
    void statusChecksRunTogether()
    {
        const auto me = f->backend->second().userId;
        QStringList partyIds;
        for (const auto &from :
             {f->backend->demo().userId, kAdaId, standin::VideoMatchmakingArea::kScriptedPartnerId}) {
            partyIds.append(f->parties().createParty(from, u"make_friends"_s));
            say(from, me, inviteFor(partyIds.last()));
        }
        int answered = 0;
        f->backend.http().route("GET", u"/party/{partyId}/status"_s, [&](const standin::Request &) {
            auto answer = standin::Response::json(QJsonObject{{u"status"_s, u"lobby"_s}});
            answer.delayMs = 400;
            // Counts requests as they arrive, not answers delivered; each answer leaves 400 ms
            // later.
            ++answered;
            return answer;
        });
        f->signInAsFriend();
        auto controller = openScreen();
        // This test runs in real time, because the delay of the answers is what it measures
        // against. The timer starts once the first request is in.
        QElapsedTimer elapsed;
        QVERIFY(QTest::qWaitFor([&] { return answered > 0; }, TOVANA_TEST_WAIT_MS));
        elapsed.start();
        QVERIFY(QTest::qWaitFor([&] { return answered == 3; }, TOVANA_TEST_WAIT_MS));
        // All three were asked before the first answer came back.
        QVERIFY2(elapsed.elapsed() < 300, qPrintable(QString::number(elapsed.elapsed())));
        // All requests are in but no answer is, and no card may show yet: a list filled bit by bit
        // would already have rows here.
        QCOMPARE(controller->invites()->rowCount(), 0);
        QVERIFY(controller->loading());
        QVERIFY(QTest::qWaitFor([&] { return !controller->loading(); }, TOVANA_TEST_WAIT_MS));
        QCOMPARE(column(*controller->invites(), PartyInvitesModel::StatusTextRole),
                 (QStringList{u"Active"_s, u"Active"_s, u"Active"_s}));
    }

    // The same party invited in two channels: one join, both cards wait on
    // it; then the lobby opens above the list.
    void oneJoinPerParty()
    {
        const auto me = f->backend->second().userId;
        const auto party = f->parties().createParty(f->backend->demo().userId, u"bible_study"_s);
        f->parties().addMember(party, kAdaId);
        say(kAdaId, me, inviteFor(party));
        say(f->backend->demo().userId, me, inviteFor(party));
        f->signInAsFriend();
        // The invites page is put on the stack so the test can see the lobby land above it instead
        // of replacing it.
        f->navigator().push(u"PartyInvitesScreen"_s);
        auto controller = openScreen();
        QVERIFY(f->runUntil([&] { return !controller->loading(); }));
        auto &model = *controller->invites();
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        f->backend.http().clearRequests();

        // Row 1 is the older invite, from Ada, and row 0 the demo account's. Joining is tracked by
        // party, so the first tap already marks both cards and the second finds the join under
        // way.
        controller->acceptInvite(1);
        controller->acceptInvite(0);
        QCOMPARE(column(model, PartyInvitesModel::JoiningRole), (QStringList{u"true"_s, u"true"_s}));
        // One change for each of the two cards; the second tap must add none.
        QCOMPARE(changes.size(), 2);
        QVERIFY(f->runUntil([&] { return f->navigator().topPage() == u"PartyLobbyScreen"_s; }));
        QCOMPARE(f->backend.http().requestsTo(u"/party/%1/join"_s.arg(party)).size(), 1);
        QCOMPARE(f->navigator().pageNames(),
                 (QStringList{u"ChatHomeWrapper"_s, u"PartyInvitesScreen"_s, u"PartyLobbyScreen"_s}));
        QCOMPARE(f->navigator().routes().constLast().arguments,
                 (QVariantMap{{u"intent"_s, u"bible_study"_s}, {u"partyId"_s, party}}));
        QCOMPARE(f->services.analytics().propertiesWithKey(u"party_invite_accepted"_s).size(), 1);
        const auto properties = f->services.analytics().propertiesWithKey(u"party_invite_accepted"_s).first();
        QCOMPARE(properties.value(u"party_id"_s).toString(), party);
        QCOMPARE(properties.value(u"source"_s).toString(), u"party_invites_screen"_s);
        // The flag is cleared once the join is over, otherwise both cards would still look busy on
        // the way back.
        QCOMPARE(column(model, PartyInvitesModel::JoiningRole), (QStringList{u"false"_s, u"false"_s}));

        // The party ends while the lobby is open; back on the list, the cards say so.
        f->parties().removeMember(party, f->backend->demo().userId);
        // The page is reported active once with the lobby still on top and once after the pop.
        // What counts is the outcome: fresh statuses on both cards without a tap.
        controller->pageActivated();
        f->navigator().pop();
        controller->pageActivated();
        QVERIFY(f->runUntil([&] {
            return column(model, PartyInvitesModel::StatusTextRole) == QStringList({u"Ended"_s, u"Ended"_s});
        }));
        // By the time the new states can be read the refresh has ended too.
        QVERIFY(!controller->refreshing());
    }

    // A party that ended after the list was built: the service's toast, no
    // lobby, and the card can be tapped again.
    void refusedJoinStaysHere()
    {
        const auto me = f->backend->second().userId;
        const auto party = f->parties().createParty(f->backend->demo().userId, u"bible_study"_s);
        say(f->backend->demo().userId, me, inviteFor(party));
        f->signInAsFriend();
        auto controller = openScreen();
        QVERIFY(f->runUntil([&] { return !controller->loading(); }));
        // Taking out the leader ends the party behind the list's back: the card still offers to
        // join, so only the backend can refuse.
        f->parties().removeMember(party, f->backend->demo().userId);
        controller->acceptInvite(0);
        // A failed join must leave the set of running joins as well, or its card would stay
        // blocked.
        QVERIFY(f->runUntil([&] { return controller->joining().isEmpty(); }));
        QCOMPARE(f->toastTexts(), QStringList{u"This party has ended"_s});
        // This test never pushed the invites page, so home on top means that no lobby was opened.
        QCOMPARE(f->navigator().topPage(), u"ChatHomeWrapper"_s);
    }

    // A refresh that cannot fetch the channels keeps the cards it had; a
    // later one drops an invite that a reply has followed.
    void refreshKeepsOrReplacesTheList()
    {
        const auto me = f->backend->second().userId;
        const auto party = f->parties().createParty(f->backend->demo().userId, u"bible_study"_s);
        say(f->backend->demo().userId, me, inviteFor(party));
        f->signInAsFriend();
        auto controller = openScreen();
        QVERIFY(f->runUntil([&] { return !controller->loading(); }));
        QCOMPARE(controller->invites()->rowCount(), 1);

        // The scripted error serves one request only; the second refresh below gets the real
        // channels again without any reset.
        f->backend.http().script("GET", u"/dm/channels"_s, standin::Response::error(500, u"down"_s));
        controller->refresh();
        QVERIFY(controller->refreshing());
        QVERIFY(f->runUntil([&] { return !controller->refreshing(); }));
        // A failed fetch is not the same as an empty answer: the old card stays, and refreshing()
        // still ends.
        QCOMPARE(controller->invites()->rowCount(), 1);

        // The reply is now the channel's last message, so the next successful refresh finds no
        // invite and empties the list.
        say(me, f->backend->demo().userId, u"On my way!"_s);
        controller->refresh();
        QVERIFY(f->runUntil([&] { return !controller->refreshing(); }));
        QCOMPARE(controller->invites()->rowCount(), 0);
    }

    // Signed out: nothing is fetched and the empty state shows.
    void signedOutShowsNothing()
    {
        auto controller = openScreen();
        // Loading has to end even though no request will ever answer, or the screen would wait
        // forever.
        QVERIFY(f->runUntil([&] { return !controller->loading(); }));
        QCOMPARE(controller->invites()->rowCount(), 0);
        QVERIFY(f->backend.http().requestsTo(u"/dm/channels"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPartyInvites)
#include "tst_party_invites.moc"
