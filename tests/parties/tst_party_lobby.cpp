#include "party_lobby_fixture.h"
#include "party_lobby_rules.h"
#include "routes_video_rooms.h"

#include "call/matchmaking_waiting_controller.h"
#include "platform/back_button_dispatcher.h"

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

    // The only member leaves while the party searches: the leader alone is
    // no group, so the search ends (no "group" of the leader and a stranger
    // is offered) and the leader's lobby says why.
    void theLastMemberLeavingEndsTheSearch()
    {
        f->parties().matchAfterMs = 10'000;
        const auto id = partyWithFriend();
        auto &member = f->open(u"make_friends"_s, id);
        f->signInAsDemo();
        auto &leader = f->open(u"make_friends"_s, id);
        leader->startMatchmaking();
        QVERIFY(f->runUntil([&] { return leader->isSearching() && member->isSearching(); }));
        member->dispose();
        f->parties().removeMember(id, friendId());
        f->poll(leader);
        QCOMPARE(leader->memberCount(), 1);
        QVERIFY(!leader->isSearching());
        QCOMPARE(f->snackTexts(), QStringList{QString::fromUtf8(PartyLobbyRules::kSearchEndedAloneText)});
        f->settleFor(15'000);
        QCOMPARE(leader.handedOver->count(), 0);
        QCOMPARE(f->parties().party(id)->status, u"lobby"_s);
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
        // The party's queue entry is the lobby's: the waiting screen gets none.
        QVERIFY(!args.contains(u"matchmakingService"_s));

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

    // Escape goes through the lobby while it is the top page: a member is
    // asked first, and leaving tells the backend, so the leader's lobby
    // drops them at its next poll.
    void escapeAsksThenLeaves()
    {
        const auto id = partyWithFriend();
        f->signInAsDemo();
        auto &leader = f->open(u"make_friends"_s, id, false);
        // The member's lobby is the page on top.
        f->navigator().push(u"PartyLobbyScreen"_s, {{u"partyId"_s, id}});
        f->signInAsFriend();
        auto &member = f->open(u"make_friends"_s, id);
        QVERIFY(f->runUntil([&] { return leader->memberCount() == 2; }));

        QVERIFY(BackButtonDispatcher::instance().dispatch());
        QCOMPARE(member.confirmations->count(), 1);
        QCOMPARE(member.confirmations->first().at(0).toString(), u"Leave Party?"_s);
        QCOMPARE(member.closed->count(), 0);
        QVERIFY(f->parties().party(id)->members.contains(friendId()));

        member->confirmLeave();
        QVERIFY(f->runUntil([&] { return member.closed->count() == 1; }));
        QVERIFY(!f->parties().party(id)->members.contains(friendId()));
        QVERIFY(f->runUntil([&] { return leader->memberCount() == 1; }));
        // Closed, the lobby no longer takes the back.
        QVERIFY(!BackButtonDispatcher::instance().dispatch());
    }

    // A member whose app went away without leaving (killed) stops asking
    // for the party's status; the party lets them go once their presence
    // lapses, and the leader's lobby shows it.
    void lapsedMemberIsDropped()
    {
        const auto id = partyWithFriend();
        auto &member = f->open(u"make_friends"_s, id);
        f->signInAsDemo();
        auto &leader = f->open(u"make_friends"_s, id, false);
        QCOMPARE(leader->memberCount(), 2);
        const auto gone = f->services.clock().nowMs();
        member->dispose();
        QVERIFY(f->runUntil([&] { return leader->memberCount() == 1; }));
        const auto dropped = f->services.clock().nowMs() - gone;
        // Counted from their last poll, at most one poll before they went.
        QVERIFY2(dropped >= standin::PartiesArea::kPresenceLapseMs - PartyLobbySession::kPollMs,
                 qPrintable(QString::number(dropped)));
        QVERIFY2(dropped <= standin::PartiesArea::kPresenceLapseMs + 2 * PartyLobbySession::kPollMs,
                 qPrintable(QString::number(dropped)));
        QCOMPARE(leader.closed->count(), 0);
        QCOMPARE(f->parties().party(id)->status, u"lobby"_s);
    }

    // A lobby says when the service does not answer, and closes with word
    // when its party is gone (the backend lost it while it was down); a
    // refused start finds that out at once.
    void outageIsSaidAndAGonePartyCloses_data()
    {
        QTest::addColumn<bool>("byStart");
        QTest::newRow("next poll") << false;
        QTest::newRow("start matchmaking") << true;
    }
    void outageIsSaidAndAGonePartyCloses()
    {
        QFETCH(bool, byStart);
        f->signInAsDemo();
        auto &leader = f->open(u"make_friends"_s);
        const auto id = leader->partyId();
        f->parties().addMember(id, friendId());

        // The service is down behind its gateway for one poll.
        f->backend.http().script("GET", u"/party/"_s + id + u"/status"_s,
                                 standin::Response::error(503, u"Service unavailable"_s));
        QVERIFY(f->runUntil([&] { return leader->isUnreachable(); }));
        QCOMPARE(leader.closed->count(), 0);
        QVERIFY(f->runUntil([&] { return !leader->isUnreachable(); }));
        QVERIFY(f->runUntil([&] { return leader->memberCount() == 2; }));

        f->parties().parties.remove(id);
        if (byStart)
            leader->startMatchmaking();
        else
            f->services.clock().advance(PartyLobbySession::kPollMs);
        QVERIFY(f->runUntil([&] { return leader.closed->count() == 1; }));
        QCOMPARE(f->snackTexts().last(), QString::fromUtf8(PartyLobbyRules::kGoneText));
        QVERIFY(!leader->session()->isPolling());
        if (byStart)
            QVERIFY(f->toastTexts().contains(u"Failed to start matchmaking"_s));
    }

    // Across the seam from the lobby to the call, for two people: the
    // leader starts, the stand-in forms the group, both lobbies hand over,
    // both waiting screens (built from the lobbies' arguments as the page
    // builds them) show the group, both accept, and both are sent into the
    // same group room, which admits each of them.
    void partyMatchReachesTheCallForBoth()
    {
        const auto id = partyWithFriend();
        auto &member = f->open(u"make_friends"_s, id);
        f->signInAsDemo();
        auto &leader = f->open(u"make_friends"_s, id);
        leader->startMatchmaking();
        QVERIFY(f->runUntil([&] { return leader.handedOver->count() == 1 && member.handedOver->count() == 1; }));
        const auto roomId = f->parties().party(id)->roomId;
        QVERIFY(!roomId.isEmpty());

        VideoChatApi api(nullptr, &f->services.clock());
        struct Waiting
        {
            std::unique_ptr<MatchmakingWaitingController> controller;
            std::unique_ptr<QSignalSpy> room, lobby, closed;
            QString token;
        };
        std::vector<Waiting> screens;
        for (auto *lobby : {&leader, &member}) {
            const auto args = lobby->handedOver->first().at(0).toMap();
            QCOMPARE(args.value(u"roomId"_s).toString(), roomId);
            Waiting w;
            w.token = args.value(u"token"_s).toString();
            w.controller = std::make_unique<MatchmakingWaitingController>(WaitingScreenParams::fromVariant(args),
                                                                          f->services.root(), api, nullptr);
            w.room = std::make_unique<QSignalSpy>(w.controller.get(),
                                                  &MatchmakingWaitingController::videoRoomRequested);
            w.lobby = std::make_unique<QSignalSpy>(w.controller.get(),
                                                   &MatchmakingWaitingController::partyLobbyRequested);
            w.closed = std::make_unique<QSignalSpy>(w.controller.get(), &MatchmakingWaitingController::closeRequested);
            w.controller->start();
            w.controller->firstFrameDrawn();
            QCOMPARE(w.controller->state(), MatchmakingWaitingController::MatchmakingState::matchPreview);
            screens.push_back(std::move(w));
        }
        QVERIFY(screens[0].token != screens[1].token);
        for (auto &w : screens)
            w.controller->acceptMatch();
        QVERIFY(f->runUntil([&] { return screens[0].room->count() == 1 && screens[1].room->count() == 1; }));
        for (auto &w : screens) {
            const auto call = w.room->first().at(0).toMap();
            QCOMPARE(call.value(u"roomId"_s).toString(), roomId);
            QVERIFY(call.value(u"isGroupRoom"_s).toBool());
            QCOMPARE(call.value(u"participantCount"_s).toInt(), 3);
            QCOMPARE(w.lobby->count(), 0);
            QCOMPARE(w.closed->count(), 0);
            QVERIFY(awaitInVirtualTime(f->services.clock(), api.joinRoom(roomId, w.token)).has_value());
        }
        QCOMPARE(f->toastTexts().filter(u"Returning to party"_s), QStringList{});
        for (auto &w : screens)
            w.controller->dispose();
    }

    // A group one of them declines fails for all: the other is told, both
    // go back to the party's lobby (not the page it was opened from), the
    // party gathers again, and nobody was put in the one-to-one queue.
    void declinedGroupReturnsBothToTheParty()
    {
        const auto id = partyWithFriend();
        auto &member = f->open(u"make_friends"_s, id);
        f->signInAsDemo();
        auto &leader = f->open(u"make_friends"_s, id);
        leader->startMatchmaking();
        QVERIFY(f->runUntil([&] { return leader.handedOver->count() == 1 && member.handedOver->count() == 1; }));

        VideoChatApi api(nullptr, &f->services.clock());
        auto make = [&](PartyLobbyFixture::Lobby &lobby) {
            auto c = std::make_unique<MatchmakingWaitingController>(
                WaitingScreenParams::fromVariant(lobby.handedOver->first().at(0).toMap()), f->services.root(), api,
                nullptr);
            c->start();
            c->firstFrameDrawn();
            return c;
        };
        auto leaderScreen = make(leader);
        auto memberScreen = make(member);
        QSignalSpy leaderBack(leaderScreen.get(), &MatchmakingWaitingController::partyLobbyRequested);
        QSignalSpy memberBack(memberScreen.get(), &MatchmakingWaitingController::partyLobbyRequested);
        memberScreen->skipMatch();
        QCOMPARE(memberBack.count(), 1);
        QCOMPARE(memberBack.first().at(0).toMap().value(u"partyId"_s).toString(), id);
        QVERIFY(f->runUntil(
            [&] { return f->backend->area<standin::VideoMatchmakingArea>()->failedPartyMatches.size() == 1; }));
        leaderScreen->acceptMatch();
        QVERIFY(f->runUntil([&] { return leaderBack.count() == 1; }));
        QVERIFY(f->toastTexts().contains(u"Someone declined. Returning to party..."_s));

        // Back in the lobby the party gathers again.
        auto &again = f->open(u"make_friends"_s, id);
        QVERIFY(again->isLeader());
        f->poll(again);
        QCOMPARE(f->parties().party(id)->status, u"lobby"_s);
        QVERIFY(!again->isSearching());
        QCOMPARE(again.handedOver->count(), 0);
        QVERIFY(f->backend->area<standin::VideoMatchmakingArea>()->queue.isEmpty());
        leaderScreen->dispose();
        memberScreen->dispose();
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
