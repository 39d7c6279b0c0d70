#include "party_lobby_fixture.h"
#include "party_lobby_rules.h"
#include "routes_video_rooms.h"

#include "matchmaking/matchmaking_service.h"

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

// The lobby machine in virtual time against the stand-in's parties, each
// person's lobby on a scripted meeting of its own.
class TestPartyLobby : public QObject
{
    Q_OBJECT

    std::unique_ptr<PartyLobbyFixture> f;

    QString demoId() { return f->backend->demo().userId; }
    QString friendId() { return f->backend->second().userId; }
    // A party led by the demo account with the friend in it; the friend is signed in.
    QString partyWithFriend(const QString &intent = u"make_friends"_s)
    {
        const auto id = f->parties().createParty(demoId(), intent);
        f->parties().addMember(id, friendId());
        f->signInAsFriend();
        return id;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<PartyLobbyFixture>(); }
    void cleanup() { f.reset(); }

    void rules_data()
    {
        QTest::addColumn<QString>("intent");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("title");
        QTest::newRow("bible study") << u"bible_study"_s << 12 << u"📖 Group Bible Study"_s;
        QTest::newRow("support") << u"emotional_support"_s << 4 << u"🙏 Emotional Support & Prayer"_s;
        QTest::newRow("friends") << u"make_friends"_s << 4 << u"🤝 Fellowship"_s;
        QTest::newRow("unknown") << u"knitting"_s << 4 << u"🤝 Fellowship"_s;
    }
    void rules()
    {
        QFETCH(QString, intent);
        QFETCH(int, size);
        QFETCH(QString, title);
        QCOMPARE(PartyLobbyRules::maxPartySize(intent), size);
        QCOMPARE(PartyLobbyRules::intentEmoji(intent) + u" "_s + PartyLobbyRules::intentLabel(intent), title);
    }

    void statusReactions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("fellThrough");
        using K = PartyLobbyRules::StatusReaction::Kind;
        QTest::newRow("queued starts the search") << u"queued"_s << false << int(K::Refresh) << true << false;
        QTest::newRow("queued again: nothing") << u"queued"_s << true << int(K::Refresh) << false << false;
        QTest::newRow("lobby while searching") << u"lobby"_s << true << int(K::Refresh) << false << true;
        QTest::newRow("lobby while gathering") << u"lobby"_s << false << int(K::Refresh) << false << false;
        QTest::newRow("matched") << u"matched"_s << true << int(K::HandOver) << false << false;
        QTest::newRow("disbanded") << u"disbanded"_s << false << int(K::Close) << false << false;
        QTest::newRow("expired closes too") << u"expired"_s << true << int(K::Close) << false << false;
        QTest::newRow("unknown") << u""_s << true << int(K::Refresh) << false << false;
    }
    void statusReactions()
    {
        QFETCH(QString, status);
        QFETCH(bool, searching);
        QFETCH(int, kind);
        QFETCH(bool, starts);
        QFETCH(bool, fellThrough);
        const auto r = PartyLobbyRules::reactToStatus(status, searching);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.searchStarts, starts);
        QCOMPARE(r.searchFellThrough, fellThrough);
    }

    // The connect screen's lobby creates the party; the person leads it and
    // is in the voice with the microphone off until they open it.
    void createLeadsAndJoinsVoiceMuted()
    {
        f->signInAsDemo();
        auto &lobby = f->open(u"bible_study"_s);
        QVERIFY(lobby->hasParty());
        QVERIFY(lobby->isLeader());
        QVERIFY(!lobby->shareCode().isEmpty());
        QCOMPARE(lobby->partySize(), 12);
        QCOMPARE(lobby->memberCount(), 1);
        QCOMPARE(lobby->freePlaces(), 11);
        QVERIFY(lobby->canInvite());
        const auto me = PartyLobbyFixture::memberFor(*lobby.controller, demoId());
        QCOMPARE(me.value(u"name"_s).toString(), u"You"_s);
        QVERIFY(me.value(u"isLeader"_s).toBool());
        QVERIFY(!me.value(u"hasOptions"_s).toBool());

        QVERIFY(lobby->micAvailable());
        QVERIFY(lobby->isMicMuted());
        QVERIFY(lobby.meeting.localMuteState());
        QVERIFY(!lobby.meeting.localVideoState());
        QVERIFY(!me.value(u"micLive"_s).toBool());

        lobby->toggleMicrophone();
        QVERIFY(f->runUntil([&] { return !lobby->isMicMuted(); }));
        QVERIFY(!lobby.meeting.localMuteState());
        QVERIFY(f->runUntil(
            [&] { return PartyLobbyFixture::memberFor(*lobby.controller, demoId()).value(u"micLive"_s).toBool(); }));
    }

    // Someone already in the party (the join-by-code screen joined) joins
    // again; the share code comes with the first status, 3 s later.
    void memberJoinsAgainAndLearnsTheCodeFromTheStatus()
    {
        const auto id = partyWithFriend();
        auto &lobby = f->open(u"make_friends"_s, id);
        QVERIFY(lobby->hasParty());
        QVERIFY(!lobby->isLeader());
        QCOMPARE(lobby->memberCount(), 2);
        QVERIFY(lobby->shareCode().isEmpty());
        const auto leader = PartyLobbyFixture::memberFor(*lobby.controller, demoId());
        QVERIFY(leader.value(u"isLeader"_s).toBool());
        QVERIFY(!leader.value(u"hasOptions"_s).toBool());
        QVERIFY(!PartyLobbyFixture::memberFor(*lobby.controller, friendId()).value(u"isLeader"_s).toBool());
        QVERIFY(lobby->micAvailable());
        QVERIFY(lobby->isMicMuted());

        f->poll(lobby);
        QCOMPARE(lobby->shareCode(), f->parties().party(id)->shareCode);
        QCOMPARE(lobby->memberCount(), 2);
        QCOMPARE(lobby.closed->count(), 0);
    }

    void refusedJoinCloses()
    {
        f->signInAsFriend();
        auto &lobby = f->open(u"make_friends"_s, u"no-such-party"_s);
        QCOMPARE(lobby.closed->count(), 1);
        QVERIFY(!lobby->hasParty());
        QVERIFY(!f->toastTexts().isEmpty());
        QCOMPARE(lobby.meeting.configurations.size(), 0);
    }

    // The leader's start searches with one ping; the "queued" polls that
    // follow play nothing more. A member's lobby starts searching (and
    // pings once) from the status.
    void searchPingsOnce()
    {
        f->parties().searchOutcome = standin::PartiesArea::SearchOutcome::KeepSearching;
        const auto id = partyWithFriend();
        auto &member = f->open(u"make_friends"_s, id);
        f->signInAsDemo();
        // The leader's own lobby, joined as the backend's leader.
        auto &leader = f->open(u"make_friends"_s, id);
        QVERIFY(leader->isLeader());

        leader->startMatchmaking();
        QVERIFY(f->runUntil([&] { return leader->isSearching(); }));
        QVERIFY(!leader->isStartingMatchmaking());
        f->poll(leader);
        f->poll(leader);
        QVERIFY(leader->isSearching());
        QVERIFY(member->isSearching());
        QCOMPARE(f->pings, 2); // one each
        QVERIFY(f->snackTexts().isEmpty());
    }

    // A search that ends without a group returns to the lobby and says so once.
    void searchFallsThrough()
    {
        f->parties().searchOutcome = standin::PartiesArea::SearchOutcome::BackToLobby;
        f->parties().matchAfterMs = 1000;
        f->signInAsDemo();
        auto &lobby = f->open(u"make_friends"_s);
        lobby->startMatchmaking();
        QVERIFY(f->runUntil([&] { return lobby->isSearching(); }));
        f->poll(lobby);
        QVERIFY(!lobby->isSearching());
        QCOMPARE(f->snackTexts(), QStringList{QString::fromUtf8(PartyLobbyRules::kSearchFellThroughText)});
        f->poll(lobby);
        QCOMPARE(f->snackTexts().size(), 1);
    }

    // "matched" hands over once, to the waiting screen with the party's
    // arguments; without a total the group is as large as the members.
    void matchedHandsOverSizedByMembers()
    {
        const auto id = partyWithFriend(u"emotional_support"_s);
        auto &lobby = f->open(u"emotional_support"_s, id);
        auto *party = f->parties().party(id);
        party->status = u"matched"_s;
        party->roomId = u"group-room-1"_s;
        party->totalParticipants.reset();
        f->poll(lobby);
        QCOMPARE(lobby.handedOver->count(), 1);
        const auto args = lobby.handedOver->first().at(0).toMap();
        QCOMPARE(args.value(u"groupSize"_s).toInt(), 2);
        QCOMPARE(args.value(u"partyId"_s).toString(), id);
        QCOMPARE(args.value(u"partyCategory"_s).toString(), u"emotional_support"_s);
        QCOMPARE(args.value(u"roomId"_s).toString(), u"group-room-1"_s);
        QVERIFY(!lobby->token().isEmpty());
        QCOMPARE(args.value(u"token"_s).toString(), lobby->token());
        QVERIFY(!args.value(u"mockMode"_s).toBool());
        QVERIFY(!args.value(u"isLocalMode"_s).toBool());
        QVERIFY(!args.value(u"showPartnerNoShowMessage"_s).toBool());
        QVERIFY(!args.contains(u"interests"_s));
        std::unique_ptr<QObject> queue(args.value(u"matchmakingService"_s).value<QObject *>());
        QVERIFY(qobject_cast<MatchmakingService *>(queue.get()));

        // The voice was left (one meeting per process) and nothing follows.
        QVERIFY(!lobby->micAvailable());
        QVERIFY(f->runUntil([&] { return !lobby.meeting.isMeetingActive(); }));
        QVERIFY(!lobby->session()->isPolling());
        f->settleFor(PartyLobbySession::kPollMs * 2);
        QCOMPARE(lobby.handedOver->count(), 1);
        QCOMPARE(lobby.closed->count(), 0);
    }

    void partyOverCloses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("disbanded") << u"disbanded"_s << QString::fromUtf8(PartyLobbyRules::kDisbandedText);
        QTest::newRow("expired") << u"expired"_s << QString::fromUtf8(PartyLobbyRules::kExpiredText);
    }
    void partyOverCloses()
    {
        QFETCH(QString, status);
        QFETCH(QString, message);
        const auto id = partyWithFriend();
        auto &lobby = f->open(u"make_friends"_s, id);
        QVERIFY(lobby.meeting.isMeetingActive());
        f->parties().party(id)->status = status;
        f->poll(lobby);
        QCOMPARE(lobby.closed->count(), 1);
        QCOMPARE(f->snackTexts(), QStringList{message});
        QVERIFY(!lobby->session()->isPolling());
        QVERIFY(f->runUntil([&] { return !lobby.meeting.isMeetingActive(); }));
        f->settleFor(PartyLobbySession::kPollMs * 2);
        QCOMPARE(lobby.closed->count(), 1);
        QCOMPARE(f->snackTexts().size(), 1);
    }

    // The leader mutes a member: the member's microphone goes off at their
    // next poll, stays off against their tap (with the message), and stays
    // off after the unmute until they open it themselves.
    void leaderMuteSilencesMember()
    {
        const auto id = partyWithFriend();
        auto &member = f->open(u"make_friends"_s, id);
        member->toggleMicrophone();
        QVERIFY(f->runUntil([&] { return !member->isMicMuted(); }));
        f->signInAsDemo();
        auto &leader = f->open(u"make_friends"_s, id);
        const auto seen = PartyLobbyFixture::memberFor(*leader.controller, friendId());
        QVERIFY(seen.value(u"hasOptions"_s).toBool());

        leader->toggleMuteMember(friendId(), true);
        QVERIFY(f->runUntil([&] {
            return PartyLobbyFixture::memberFor(*leader.controller, friendId()).value(u"mutedByLeader"_s).toBool();
        }));
        // The lobby's meeting holds them too, so their sound stops for everyone.
        auto *rooms = f->backend->area<standin::VideoRoomsArea>();
        const auto lobbyMeeting = rooms->room(f->parties().party(id)->lobbyRoomId)->meetingId;
        QVERIFY(rooms->meetingRelay().isHeldMuted(lobbyMeeting, friendId()));
        QVERIFY(!member->isMicMuted());
        f->poll(member);
        QVERIFY(f->runUntil([&] { return member->isMicMuted(); }));
        QVERIFY(member.meeting.localMuteState());
        QVERIFY(PartyLobbyFixture::memberFor(*member.controller, friendId()).value(u"mutedByLeader"_s).toBool());

        member->toggleMicrophone();
        f->settleFor(500);
        QVERIFY(member->isMicMuted());
        QCOMPARE(f->snackTexts(), QStringList{QString::fromUtf8(PartyLobbyRules::kMutedByLeaderText)});

        leader->toggleMuteMember(friendId(), false);
        QVERIFY(f->runUntil([&] { return f->parties().party(id)->muted.isEmpty(); }));
        QVERIFY(!rooms->meetingRelay().isHeldMuted(lobbyMeeting, friendId()));
        f->poll(member);
        QVERIFY(member->isMicMuted());
        member->toggleMicrophone();
        QVERIFY(f->runUntil([&] { return !member->isMicMuted(); }));
    }

    void leaving_data()
    {
        QTest::addColumn<bool>("asLeader");
        QTest::addColumn<bool>("withFriend");
        QTest::addColumn<QString>("dialogTitle");
        QTest::newRow("lone leader: no dialog") << true << false << QString();
        QTest::newRow("leader with a member") << true << true << u"Disband Party?"_s;
        QTest::newRow("member") << false << true << u"Leave Party?"_s;
    }
    void leaving()
    {
        QFETCH(bool, asLeader);
        QFETCH(bool, withFriend);
        QFETCH(QString, dialogTitle);
        const auto id = f->parties().createParty(demoId(), u"make_friends"_s);
        if (withFriend)
            f->parties().addMember(id, friendId());
        if (asLeader)
            f->signInAsDemo();
        else
            f->signInAsFriend();
        auto &lobby = f->open(u"make_friends"_s, id);
        lobby->requestLeave();
        if (!dialogTitle.isEmpty()) {
            QCOMPARE(lobby.confirmations->count(), 1);
            QCOMPARE(lobby.confirmations->first().at(0).toString(), dialogTitle);
            QCOMPARE(lobby.closed->count(), 0);
            QCOMPARE(f->parties().party(id)->status, u"lobby"_s);
            lobby->confirmLeave();
        } else {
            QCOMPARE(lobby.confirmations->count(), 0);
        }
        QVERIFY(f->runUntil([&] { return lobby.closed->count() == 1; }));
        QVERIFY(!lobby.meeting.isMeetingActive() || f->runUntil([&] { return !lobby.meeting.isMeetingActive(); }));
        if (asLeader)
            QCOMPARE(f->parties().party(id)->status, u"disbanded"_s);
        else
            QVERIFY(!f->parties().party(id)->members.contains(friendId()));
    }

    // Closing the lobby some other way leaves the voice, not the party.
    void disposeLeavesVoiceNotParty()
    {
        const auto id = partyWithFriend();
        auto &lobby = f->open(u"make_friends"_s, id);
        lobby->dispose();
        QVERIFY(f->runUntil([&] { return !lobby.meeting.isMeetingActive(); }));
        QVERIFY(f->parties().party(id)->members.contains(friendId()));
        QVERIFY(!lobby->session()->isPolling());
    }
};

QTEST_MAIN(TestPartyLobby)
#include "tst_party_lobby.moc"
