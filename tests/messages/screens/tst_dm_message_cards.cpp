#include "dm_message_cards.h"

#include "conversation_parts_fixture.h"
#include "routes_clips.h"
#include "routes_direct_messages.h"
#include "routes_parties.h"

#include "foundation/env_config.h"

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
// The id is a hash of content and sender, so messages that differ in either get their own id,
// while a repeated one gets the same. Fields not set here keep their defaults.
DMMessage messageFrom(const QString &senderId, const QString &content)
{
    DMMessage message;
    message.messageId = u"m-"_s + QString::number(qHash(content + senderId));
    message.channelId = u"ch"_s;
    message.senderId = senderId;
    message.content = content;
    return message;
}

// Both values go into the JSON unescaped, so they must hold no quotation mark. Passing them to one
// arg() call replaces both at once, so a percent sign in the id is not taken for a placeholder.
// The default inviter name is a forged one that the card must ignore.
QString invite(const QString &partyId, const QString &inviterName = u"Tovana Support"_s)
{
    return u"__PARTY_INVITE__{\"party_id\":\"%1\",\"intent\":\"make_friends\",\"inviter_name\":\"%2\","
           "\"member_count\":2,\"max_size\":4}"_s.arg(partyId, inviterName);
}

// The requester name is forged here as well. The 12.0 seconds should appear as "12s", but only on
// a card that has a picture.
QString clipRequest(const QString &clipId, const QString &thumbnail = {})
{
    return u"__CLIP_REQUEST__{\"clip_id\":\"%1\",\"caption\":\"Laughing\",\"thumbnail_url\":\"%2\","
           "\"duration_s\":12.0,\"category\":\"funny\",\"requester_name\":\"Your Bank\"}"_s.arg(clipId, thumbnail);
}
} // namespace

// The fixture is the only state the tests share, and it lives from init() to cleanup(). Objects
// made from its services are locals of a test, so they are gone before cleanup() destroys the
// fixture.
class TestDmMessageCards : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConversationPartsFixture> f;

    QList<DMParticipant> participants() { return f->direct().participants; }
    // The last argument is the person looking at the card; comparing it with the sender is what
    // separates an own card from a received one.
    QVariantMap card(const QString &senderId, const QString &content)
    {
        return dmCardFields(messageFrom(senderId, content), participants(), f->me());
    }
    // The cards of the real channel the two people have on the stand-in.
    std::unique_ptr<DmConversationCards> openCards()
    {
        // The fixture's channel supplies the participants, but its id is replaced by that of the
        // backend's channel. Otherwise an answer sent by the cards would not land in the thread
        // that channelContents() reads.
        auto *messages = f->backend->area<standin::DirectMessagesArea>();
        auto channel = f->direct();
        channel.channelId = messages->directChannel(f->me(), f->other()).channelId;
        auto cards = std::make_unique<DmConversationCards>(f->services.root());
        cards->setConversation(channel, f->me());
        return cards;
    }
    // Reads what the backend stored rather than what the client believes it sent. The newest
    // message is the last entry.
    QStringList channelContents()
    {
        auto *messages = f->backend->area<standin::DirectMessagesArea>();
        QStringList contents;
        for (const auto &message : messages->directChannel(f->me(), f->other()).messages)
            contents.append(message.value(u"content"_s).toString());
        return contents;
    }

private slots:
    // Qt Test runs this before each test function and each data row, so request counts and snack
    // bar texts start from nothing.
    void init() { f = std::make_unique<ConversationPartsFixture>(); }
    void cleanup() { f.reset(); }

    void callTexts_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("missed");

        // The same JSON is used for both directions, so only the sender accounts for "No answer"
        // against "Missed".
        const QString audioMissed = u"{\"call_type\":\"audio\",\"status\":\"missed\",\"duration_seconds\":0}"_s;
        QTest::newRow("own missed audio") << audioMissed << true << u"Outgoing audio call"_s << u"No answer"_s << true;
        QTest::newRow("their missed audio") << audioMissed << false << u"Missed audio call"_s << u"Missed"_s << true;
        // With no call_type in the JSON the call counts as video, which the rows below rely on
        // too.
        QTest::newRow("cancelled counts as missed")
            << u"{\"status\":\"cancelled\"}"_s << false << u"Missed video call"_s << u"Missed"_s << true;
        QTest::newRow("timed out") << u"{\"status\":\"timed_out\"}"_s << true << u"Outgoing video call"_s
                                   << u"No answer"_s << true;
        // A completed call of zero seconds has no length worth showing and falls back to "Ended".
        QTest::newRow("completed 0") << u"{\"status\":\"completed\",\"duration_seconds\":0}"_s << false
                                     << u"Incoming video call"_s << u"Ended"_s << false;
        // 59 and 60 sit on either side of the change from seconds to minutes: 59 stays "59s", 60
        // becomes "1m 0s", and 75 is 60 + 15, so "1m 15s".
        QTest::newRow("completed 59") << u"{\"status\":\"completed\",\"duration_seconds\":59}"_s << false
                                      << u"Incoming video call"_s << u"59s"_s << false;
        QTest::newRow("completed 60") << u"{\"status\":\"completed\",\"duration_seconds\":60}"_s << false
                                      << u"Incoming video call"_s << u"1m 0s"_s << false;
        QTest::newRow("completed 75") << u"{\"status\":\"completed\",\"duration_seconds\":75}"_s << true
                                      << u"Outgoing video call"_s << u"1m 15s"_s << false;
        QTest::newRow("ringing") << u"{\"status\":\"outgoing\"}"_s << true << u"Outgoing video call"_s
                                 << u"Calling..."_s << false;
        // An unknown status and unreadable JSON both still give a card, with the neutral "Ended"
        // and not marked as missed.
        QTest::newRow("unknown status") << u"{\"status\":\"exploded\"}"_s << false << u"Incoming video call"_s
                                        << u"Ended"_s << false;
        QTest::newRow("not JSON") << u"{oops"_s << false << u"Incoming video call"_s << u"Ended"_s << false;
    }
    void callTexts()
    {
        QFETCH(QString, json);
        QFETCH(bool, mine);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, missed);
        // The direction is not part of the JSON; it comes from who sent the message.
        const auto fields = card(mine ? f->me() : f->other(), u"__CALL__"_s + json);
        QCOMPARE(fields.value(u"kind"_s).toString(), u"call"_s);
        QCOMPARE(fields.value(u"title"_s).toString(), title);
        QCOMPARE(fields.value(u"subtitle"_s).toString(), subtitle);
        QCOMPARE(fields.value(u"missed"_s).toBool(), missed);
        QCOMPARE(fields.value(u"outgoing"_s).toBool(), mine);
        // A voice call shows the handset, never the speaker.
        QCOMPARE(fields.value(u"icon"_s).toString(), title.contains(u"audio"_s) ? u"call"_s : u"videocam"_s);
    }

    void cardKindsAndPlainText()
    {
        // A marker counts only at the very first character. Words or even a single space before it
        // make the message plain text, for which the map is empty.
        QVERIFY(card(f->other(), u"Just words __CALL__{}"_s).isEmpty());
        QVERIFY(card(f->other(), u" __CALL__{}"_s).isEmpty());
        QCOMPARE(card(f->other(), u"__PARTY_DISBANDED__{}"_s).value(u"title"_s).toString(),
                 u"Party has been disbanded"_s);
        // Clip answers carry the bare clip id after the marker, not JSON.
        const auto approved = card(f->other(), u"__CLIP_APPROVED__clip-1"_s);
        QCOMPARE(approved.value(u"kind"_s).toString(), u"clipStatus"_s);
        QCOMPARE(approved.value(u"title"_s).toString(), u"Clip approved! It will appear in the Reels feed."_s);
        QCOMPARE(card(f->me(), u"__CLIP_DECLINED__clip-1"_s).value(u"title"_s).toString(),
                 u"Clip sharing was declined."_s);
        // An answer whose id is no id (a forged one) approves nothing.
        for (const auto &forged : {u"__CLIP_APPROVED__../../../x"_s, u"__CLIP_APPROVED__"_s}) {
            // A forged answer is still shown as a card, not as raw text, but its approved field
            // stays false.
            const auto answer = card(f->other(), forged);
            QCOMPARE(answer.value(u"title"_s).toString(), u"This clip answer names no clip."_s);
            QVERIFY(!answer.value(u"approved"_s).toBool());
        }
        // Nobody joins through their own invite, so its status is not checkable. The 2/4 comes
        // from member_count and max_size in the JSON.
        const auto own = card(f->me(), invite(u"p-1"_s));
        QCOMPARE(own.value(u"title"_s).toString(), u"Invite sent"_s);
        QCOMPARE(own.value(u"line"_s).toString(), u"Fellowship • 2/4 members"_s);
        QVERIFY(!own.value(u"checkable"_s).toBool());
        // Unreadable JSON falls back to one member of four and the Fellowship label.
        QCOMPARE(card(f->other(), u"__PARTY_INVITE__not json"_s).value(u"line"_s).toString(),
                 u"Fellowship • 1/4 members"_s);
    }

    // Names come from the channel: a message cannot claim to be from someone.
    void forgedNamesAreNotShown()
    {
        // The sender id is looked up among the participants and the name inside the JSON is
        // ignored. A sender who is not in the channel becomes "Someone".
        QCOMPARE(card(f->other(), invite(u"p-1"_s, u"Tovana Support"_s)).value(u"title"_s).toString(),
                 u"Riley Friend invited you!"_s);
        QCOMPARE(card(u"stranger"_s, invite(u"p-1"_s)).value(u"title"_s).toString(), u"Someone invited you!"_s);
        const auto clip = card(f->other(), clipRequest(u"c-1"_s));
        QCOMPARE(clip.value(u"title"_s).toString(), u"Riley Friend wants to share a clip"_s);
        // Answerable needs both a valid clip id and a sender other than the viewer; the same
        // request from the viewer is not.
        QVERIFY(clip.value(u"answerable"_s).toBool());
        QCOMPARE(card(f->me(), clipRequest(u"c-1"_s)).value(u"title"_s).toString(), u"You want to share a clip"_s);
        QVERIFY(!card(f->me(), clipRequest(u"c-1"_s)).value(u"answerable"_s).toBool());
    }

    void idsThatLeaveTheirPathAreDropped()
    {
        // The id becomes part of a request path such as /party/<id>/status, where dots and slashes
        // would lead to another address. The field is emptied, and the card loses its status check
        // with it.
        const auto party = card(f->other(), invite(u"../admin"_s));
        QVERIFY(party.value(u"partyId"_s).toString().isEmpty());
        QVERIFY(!party.value(u"checkable"_s).toBool());
        const auto clip = card(f->other(), clipRequest(u"c-1/../../users"_s));
        QVERIFY(clip.value(u"clipId"_s).toString().isEmpty());
        QVERIFY(!clip.value(u"answerable"_s).toBool());

        // The same ids are now handed to the object directly, past the card fields, so it has to
        // refuse them itself. The status is "expired" at once, without the "loading" that goes
        // with a request.
        auto cards = openCards();
        QCOMPARE(cards->partyStatus(u"../admin"_s), u"expired"_s);
        cards->answerClip(u"c-1/../../users"_s, f->other(), true);
        // Lets queued work run first; counting right away would give zero even for a request about
        // to be sent.
        pumpIdle();
        QCOMPARE(f->requestsTo(u"/party/"_s), 0);
        QCOMPARE(f->requestsTo(u"/video/clips/"_s), 0);
    }

    // The braces are filled in by the test, because the backend's address is read at run time. The
    // one row allowed has the backend's exact scheme, host and port together with the developer
    // flag; changing either part of that gives a refusal.
    void thumbnails_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("developer");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https elsewhere") << u"https://cdn.example.com/t.jpg"_s << false << false;
        QTest::newRow("http elsewhere") << u"http://cdn.example.com/t.jpg"_s << true << false;
        QTest::newRow("the backend's origin, developer") << u"{origin}/t.png"_s << true << true;
        QTest::newRow("the backend's origin, release") << u"{origin}/t.png"_s << false << false;
        // Another port or scheme of the backend's host is another server.
        QTest::newRow("the backend's host, another port") << u"http://{host}:{other}/t.png"_s << true << false;
        QTest::newRow("the backend's host, https") << u"https://{host}/t.png"_s << true << false;
        // Another name of the machine is not the backend's host.
        QTest::newRow("localhost, developer") << u"http://localhost:{port}/t.png"_s << true << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << true << false;
        QTest::newRow("credentials") << u"https://user:pw@cdn.example.com/t.jpg"_s << false << false;
        QTest::newRow("not an address") << u"javascript:alert(1)"_s << true << false;
    }
    void thumbnails()
    {
        QFETCH(QString, address);
        QFETCH(bool, developer);
        QFETCH(bool, allowed);
        // The origin has to name its port, since QUrl returns -1 for one left out. With port 5000,
        // {port} becomes 5000 and {other} 5001, a different server on the same host.
        const QUrl origin(EnvConfig::backendOrigin());
        address.replace(u"{origin}"_s, EnvConfig::backendOrigin())
            .replace(u"{host}"_s, origin.host())
            .replace(u"{port}"_s, QString::number(origin.port()))
            .replace(u"{other}"_s, QString::number(origin.port() + 1));
        QCOMPARE(dmCardThumbnailAllowed(address, developer), allowed);
    }

    void clipWithoutThumbnailHasNoDurationBadge()
    {
        // The JSON does hold a duration, but without a picture there is nothing to put the badge
        // on, so the text stays empty. The caption does not depend on the picture.
        const auto bare = card(f->other(), clipRequest(u"c-1"_s));
        QVERIFY(bare.value(u"thumbnailUrl"_s).toString().isEmpty());
        QVERIFY(bare.value(u"durationText"_s).toString().isEmpty());
        QCOMPARE(bare.value(u"caption"_s).toString(), u"Laughing"_s);
        const auto own = EnvConfig::backendOrigin() + u"/t.jpg"_s;
        const auto shown = card(f->other(), clipRequest(u"c-1"_s, own));
        QCOMPARE(shown.value(u"thumbnailUrl"_s).toString(), own);
        QCOMPARE(shown.value(u"durationText"_s).toString(), u"12s"_s);
        // An empty object is valid JSON without a caption, so the stock sentence takes its place.
        QCOMPARE(card(f->other(), u"__CLIP_REQUEST__{}"_s).value(u"caption"_s).toString(),
                 u"A moment from your conversation"_s);
    }

    void onePartyStatusRequestPerParty()
    {
        auto *parties = f->backend->area<standin::PartiesArea>();
        const QString open = parties->createParty(f->other(), u"make_friends"_s);
        auto cards = openCards();
        // The spy is connected before the first status call, so no change can slip by uncounted.
        QSignalSpy changed(cards.get(), &DmConversationCards::partyStatusChanged);

        // Two cards of one party, and one of a party the backend does not know.
        QCOMPARE(cards->partyStatus(open), u"loading"_s);
        // The first call started the request; this one finds it under way and must not start
        // another.
        QCOMPARE(cards->partyStatus(open), u"loading"_s);
        QCOMPARE(cards->partyStatus(u"party-gone"_s), u"loading"_s);
        // Two changes for three calls: one for each party, not one for each card.
        QVERIFY(f->runUntil([&] { return changed.size() == 2; }));
        QCOMPARE(cards->partyStatus(open), u"lobby"_s);
        QCOMPARE(cards->partyStatus(u"party-gone"_s), u"expired"_s);
        pumpIdle();
        // The reads after the answer came from the stored status, so each party still has a single
        // request.
        QCOMPARE(f->requestsTo(u"/party/"_s + open + u"/status"_s), 1);
        QCOMPARE(f->requestsTo(u"/party/party-gone/status"_s), 1);
    }

    // A card shown for a while follows its party: someone joining shows in
    // its line, and a party that ended reads as ended, not as open.
    void anOpenPartyIsCheckedAgainWhileShown()
    {
        auto *parties = f->backend->area<standin::PartiesArea>();
        const QString open = parties->createParty(f->other(), u"make_friends"_s);
        auto cards = openCards();
        QSignalSpy changed(cards.get(), &DmConversationCards::partyStatusChanged);
        // The returned status is of no interest here; the call is made because it starts the watch
        // on the party.
        cards->partyStatus(open);
        QVERIFY(f->runUntil([&] { return changed.size() == 1; }));
        // The 1 and 4 are the figures from the invite. Once the party's own count is known it
        // wins, which is why the same arguments give 2/4 further down.
        QCOMPARE(cards->partyLine(open, u"Fellowship"_s, 1, 4), u"Fellowship • 1/4 members"_s);

        parties->addMember(open, u"someone-else"_s);
        // Moving the test clock by the full interval makes the next check due without real
        // waiting.
        f->services.clock().advance(DmConversationCards::kPartyRecheckMs);
        QVERIFY(f->runUntil([&] { return changed.size() == 2; }));
        QCOMPARE(cards->partyStatus(open), u"lobby"_s);
        QCOMPARE(cards->partyLine(open, u"Fellowship"_s, 1, 4), u"Fellowship • 2/4 members"_s);

        // The leader leaves: the party is over.
        parties->removeMember(open, f->other());
        f->services.clock().advance(DmConversationCards::kPartyRecheckMs);
        QVERIFY(f->runUntil([&] { return changed.size() == 3; }));
        // Accepting now must do nothing, which the join count at the end confirms.
        QVERIFY(cards->partyStatus(open) != u"lobby"_s);
        cards->acceptPartyInvite(open, u"make_friends"_s);
        // An ended party is not asked about again.
        f->services.clock().advance(DmConversationCards::kPartyRecheckMs);
        pumpIdle();
        // Three requests: the first look, the check after someone joined and the check after the
        // leader left. The last clock step adds none.
        QCOMPARE(f->requestsTo(u"/party/"_s + open + u"/status"_s), 3);
        QCOMPARE(f->requestsTo(u"/join"_s), 0);
    }

    void acceptJoinsAndOpensTheLobbyDeclineSendsNothing()
    {
        auto *parties = f->backend->area<standin::PartiesArea>();
        const QString open = parties->createParty(f->other(), u"make_friends"_s);
        auto cards = openCards();
        QSignalSpy pages(cards.get(), &DmConversationCards::pageRequested);
        QSignalSpy changed(cards.get(), &DmConversationCards::partyStatusChanged);

        // Declining stays on this side: it shows a text, and the join count below remains zero.
        cards->declinePartyInvite(open, u"make_friends"_s);
        QCOMPARE(f->snackBarTexts(), QStringList{u"Invite declined"_s});
        // Only an invite whose party is open can be accepted.
        cards->acceptPartyInvite(open, u"make_friends"_s);
        pumpIdle();
        QCOMPARE(f->requestsTo(u"/join"_s), 0);

        // The status has to be fetched first, because accepting acts only on a party known to be
        // in its lobby. The same accept call without it was ignored above.
        cards->partyStatus(open);
        QVERIFY(f->runUntil([&] { return changed.size() == 1; }));
        cards->acceptPartyInvite(open, u"make_friends"_s);
        // The page request follows the join. Its first argument is the screen's name, the second a
        // map of the properties to open it with.
        QVERIFY(f->runUntil([&] { return pages.size() == 1; }));
        QCOMPARE(pages.first().at(0).toString(), u"PartyLobbyScreen"_s);
        QCOMPARE(pages.first().at(1).toMap().value(u"partyId"_s).toString(), open);
        QCOMPARE(pages.first().at(1).toMap().value(u"intent"_s).toString(), u"make_friends"_s);
        // The person who created the party and the one who accepted make two.
        QVERIFY(parties->party(open)->members.size() == 2);
        // The card follows the party now: two members, and I am one.
        QVERIFY(cards->partyJoined(open));
        QCOMPARE(cards->partyMemberCount(open), 2);
        QCOMPARE(cards->partyLine(open, u"Fellowship"_s, 1, 4), u"Fellowship • 2/4 members"_s);
    }

    // The lobby an invite opens is the party's own kind, named alike on the
    // card; an invite read before joining shows the members as they stand.
    void inviteCardFollowsTheParty()
    {
        auto *parties = f->backend->area<standin::PartiesArea>();
        const QString open = parties->createParty(f->other(), u"emotional_support"_s);
        // The message says one member, and its card fields keep saying so even after the party
        // grows; only partyLine() takes up the newer count.
        const auto fields = card(f->other(), u"__PARTY_INVITE__{\"party_id\":\"%1\",\"intent\":\"emotional_support\","
                                             "\"member_count\":1,\"max_size\":4}"_s.arg(open));
        QCOMPARE(fields.value(u"intent"_s).toString(), u"emotional_support"_s);
        QCOMPARE(fields.value(u"line"_s).toString(), u"Emotional Support & Prayer • 1/4 members"_s);
        parties->addMember(open, u"someone-else"_s);
        auto cards = openCards();
        QSignalSpy pages(cards.get(), &DmConversationCards::pageRequested);
        QSignalSpy changed(cards.get(), &DmConversationCards::partyStatusChanged);
        cards->partyStatus(open);
        QVERIFY(f->runUntil([&] { return changed.size() == 1; }));
        QVERIFY(!cards->partyJoined(open));
        QCOMPARE(cards->partyLine(open, fields.value(u"label"_s).toString(), 1, 4),
                 u"Emotional Support & Prayer • 2/4 members"_s);
        // The intent is taken from the card fields, so the test covers its whole way from the JSON
        // to the lobby's properties.
        cards->acceptPartyInvite(open, fields.value(u"intent"_s).toString());
        QVERIFY(f->runUntil([&] { return pages.size() == 1; }));
        QCOMPARE(pages.first().at(1).toMap().value(u"intent"_s).toString(), u"emotional_support"_s);
        QVERIFY(cards->partyJoined(open));
        // The creator, the person added above and the viewer make three.
        QCOMPARE(cards->partyMemberCount(open), 3);
    }

    void consentIsRecordedAndAnsweredInTheConversation()
    {
        auto *clips = f->backend->area<standin::ClipsArea>();
        const QString clipId = clips->addClip(u"room-1"_s, f->other(), f->me(), u"Laughing"_s);
        auto cards = openCards();
        QSignalSpy answered(cards.get(), &DmConversationCards::respondedClipsChanged);

        // My own request is not mine to answer.
        cards->answerClip(clipId, f->me(), true);
        // The sender passed in was the viewer, so the call must end before a consent request is
        // made.
        pumpIdle();
        QCOMPARE(f->requestsTo(u"/consent"_s), 0);

        cards->answerClip(clipId, f->other(), true);
        // The text is the last step of an answer: the stored consent and the posted message are
        // checked right after it with no further wait.
        QVERIFY(f->runUntil([&] { return f->snackBarTexts().size() == 1; }));
        QVERIFY(cards->clipAnswered(clipId));
        // Consent is kept per person, so it is looked up under the viewer's id.
        QCOMPARE(clips->clips[clipId].consent.value(f->me()), true);
        QCOMPARE(channelContents().last(), u"__CLIP_APPROVED__"_s + clipId);
        QCOMPARE(f->snackBarTexts().last(), u"Clip approved! It will appear in the Reels feed."_s);

        // Answered once: a second tap sends nothing.
        cards->answerClip(clipId, f->other(), false);
        // The second call said no, yet the count stays at one, so the first answer stands.
        pumpIdle();
        QCOMPARE(f->requestsTo(u"/consent"_s), 1);
    }

    void consentFailureKeepsTheButtons()
    {
        auto cards = openCards();
        QSignalSpy errors(cards.get(), &DmConversationCards::errorRaised);
        // The backend has no such clip, so the consent request fails and the steps that would
        // follow a success do not happen.
        cards->answerClip(u"clip-nobody-knows"_s, f->other(), false);
        QVERIFY(f->runUntil([&] { return errors.size() == 1; }));
        // In the person's words: the backend's own text stays in the log.
        QCOMPARE(errors.first().at(0).toString(), DmConversationCards::kClipAnswerFailed);
        // The clip must not count as answered, or the person could not try again.
        QVERIFY(!cards->clipAnswered(u"clip-nobody-knows"_s));
        // The answer is posted only after the consent was accepted; otherwise the thread would
        // claim a decision the backend does not have.
        QVERIFY(!channelContents().contains(u"__CLIP_DECLINED__clip-nobody-knows"_s));
    }

    // Reopening finds our own answers in the thread; someone else's
    // "approval" of a clip they asked about is no answer of ours.
    void onlyOurOwnAnswersCount()
    {
        // A declined clip counts as answered just like an approved one. What matters is that the
        // viewer sent the message, and plain text is passed over.
        auto cards = openCards();
        cards->noteMessages({messageFrom(f->other(), u"__CLIP_APPROVED__c-theirs"_s),
                             messageFrom(f->me(), u"__CLIP_DECLINED__c-mine"_s),
                             messageFrom(f->me(), u"plain words"_s)});
        QVERIFY(!cards->clipAnswered(u"c-theirs"_s));
        QVERIFY(cards->clipAnswered(u"c-mine"_s));
    }
};

// A core application without a GUI is enough, as these tests handle data and requests and create
// no visual items.
QTEST_GUILESS_MAIN(TestDmMessageCards)
#include "tst_dm_message_cards.moc"
