#include "directcall/call_service.h"
#include "dm_composer.h"
#include "dm_conversation_fixture.h"
#include "dm_thread_sync.h"

#include "foundation/field_limits.h"
#include "foundation/navigation_requests.h"
#include "platform/detach.h"
#include "platform/incoming_call_source.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
QVariant cell(DmConversationController &c, int row, DmMessageListModel::Role role)
{
    return c.messages()->data(c.messages()->index(row), role);
}
QStringList texts(DmConversationController &c)
{
    QStringList out;
    for (int row = 0; row < c.messages()->rowCount(); ++row)
        out.append(cell(c, row, DmMessageListModel::TextRole).toString());
    return out;
}
// Virtual time in quarter seconds, loopback traffic let through at each
// step, until `done` or `budgetMs` of virtual time: waits that span the
// backend's retries (seconds) do not depend on how fast this machine is.
template<typename Pred>
bool runVirtual(DmConversationFixture &f, qint64 budgetMs, Pred done)
{
    return advanceInSteps(f.services.clock(), budgetMs + 250, 250, done) && done();
}
int typingFrames(DmConversationFixture &f)
{
    int count = 0;
    for (const auto &frame : std::as_const(f.area().socket().received))
        count += frame.value(u"type"_s).toString() == u"TYPING"_s ? 1 : 0;
    return count;
}
} // namespace

class TestDmConversation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The page opens with the backend's page reversed, then takes this
    // channel's new and edited messages from the socket and no other's.
    void loadsOldestFirstThenMergesThisChannelOnly()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        // Made first: a new channel may move the others in the stand-in's table.
        auto &elsewhere = f.area().directChannel(f.demo(), standin::VideoMatchmakingArea::kScriptedPartnerId);
        auto &channel = f.withSecond();
        f.area().post(channel, f.second(), u"one"_s);
        f.area().post(channel, f.demo(), u"two"_s);
        auto c = f.openWithSecond();
        QAbstractItemModelTester tester(c->messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(texts(*c), (QStringList{u"one"_s, u"two"_s}));
        QVERIFY(!cell(*c, 0, DmMessageListModel::IsMeRole).toBool());
        QVERIFY(cell(*c, 1, DmMessageListModel::IsMeRole).toBool());
        QVERIFY(c->inputEnabled());
        QCOMPARE(f.services.analytics().propertiesWithKey(u"dm_chat_opened"_s).size(), 1);

        f.area().samAnswers = false;
        f.area().post(elsewhere, standin::VideoMatchmakingArea::kScriptedPartnerId, u"not here"_s);
        const auto live = f.area().post(channel, f.second(), u"three"_s);
        QVERIFY(f.runUntil([&] { return c->messages()->rowCount() == 3; }));
        QCOMPARE(texts(*c).last(), u"three"_s);

        const auto edited = f.run(DMService::instance().editMessage(channel.channelId, u"three!"_s, std::nullopt,
                                                                    live.value(u"message_id"_s).toString(),
                                                                    f.backend->secondToken()));
        QVERIFY(edited.isSuccess());
        QVERIFY(f.runUntil([&] { return texts(*c).last() == u"three!"_s; }));
        QVERIFY(cell(*c, 2, DmMessageListModel::EditedRole).toBool());

        // The search keeps matching rows and gives them all back when closed.
        c->toggleSearch();
        c->setSearchText(u"THREE"_s);
        QCOMPARE(texts(*c), (QStringList{u"three!"_s}));
        c->toggleSearch();
        QCOMPARE(c->searchQuery(), QString());
        QCOMPARE(c->messages()->rowCount(), 3);
        QCOMPARE(f.services.analytics().propertiesWithKey(u"dm_menu_search_toggled"_s).size(), 2);
    }

    // The loaded thread's cards get their view-models, and the person's own
    // answers in it mark those clips answered; someone else's do not.
    void loadedCardsKnowTheirAnswers()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        auto &channel = f.withSecond();
        f.area().post(channel, f.second(), u"__CLIP_REQUEST__{\"clip_id\":\"c-mine\",\"caption\":\"Laughing\"}"_s);
        f.area().post(channel, f.demo(), u"__CLIP_APPROVED__c-mine"_s);
        f.area().post(channel, f.second(), u"__CLIP_DECLINED__c-theirs"_s);
        auto c = f.openWithSecond();
        QCOMPARE(c->messages()->rowCount(), 3);
        const auto request = cell(*c, 0, DmMessageListModel::CardRole).toMap();
        QCOMPARE(request.value(u"kind"_s).toString(), u"clipRequest"_s);
        QCOMPARE(request.value(u"caption"_s).toString(), u"Laughing"_s);
        QCOMPARE(cell(*c, 1, DmMessageListModel::CardRole).toMap().value(u"kind"_s).toString(), u"clipStatus"_s);
        QVERIFY(c->cards()->clipAnswered(u"c-mine"_s));
        QVERIFY(!c->cards()->clipAnswered(u"c-theirs"_s));
    }

    void typingSignalsAtOnceThenEveryThreeSeconds()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto c = f.openWithSecond();
        c->setDraftText(u"h"_s);
        QVERIFY(f.runUntil([&] { return typingFrames(f) == 1; }));
        f.services.clock().advance(1000);
        c->setDraftText(u"he"_s);
        c->cursorMoved();
        f.services.clock().advance(1999);
        c->setDraftText(u"hel"_s);
        f.services.clock().advance(1);
        c->cursorMoved(); // moving the cursor counts as a change
        QVERIFY(f.runUntil([&] { return typingFrames(f) >= 2; }));
        QCOMPARE(typingFrames(f), 2);
        QCOMPARE(f.area().socket().received.last().value(u"channel_id"_s).toString(), f.withSecond().channelId);
        f.services.clock().advance(3000);
        c->setDraftText(QString()); // an empty input says nothing
        c->setDraftText(u"x"_s);
        QVERIFY(f.runUntil([&] { return typingFrames(f) >= 3; }));
        QCOMPARE(typingFrames(f), 3);
    }

    // Keys typed while the socket is still opening tell nobody, and do not
    // hold back the notice once it is open.
    void typingBeforeTheSocketOpensIsToldOnceItIs()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto &channel = f.withSecond();
        auto c = f.open({{u"channelId"_s, channel.channelId},
                         {u"channelArn"_s, channel.channelArn},
                         {u"contactName"_s, u"Friend"_s},
                         {u"otherUserId"_s, f.second()}});
        QVERIFY(!f.socket().isConnected());
        c->setDraftText(u"h"_s);
        QVERIFY(f.runUntil([&] { return f.socket().isConnected(); }));
        c->setDraftText(u"hi"_s);
        QVERIFY(f.runUntil([&] { return typingFrames(f) == 1; }));
    }

    // A paste past the message limit is cut to it on whole characters, the
    // person is told, also when the cut text is what the field held already,
    // and the backend takes what is sent.
    void aLongPasteIsCutToTheLimit_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<qsizetype>("kept");
        const auto limit = FieldLimits::kMessageChars;
        QTest::newRow("letters") << u"aaaaa"_s << limit;
        // The emoji's two halves stand either side of the limit.
        QTest::newRow("an emoji across the limit") << u"b😀c"_s << limit - 1;
        // A letter and its combining accent, and a thumb and its skin tone.
        QTest::newRow("an accent across the limit") << u"be\u0301"_s << limit - 1;
        QTest::newRow("a skin tone across the limit") << u"👍🏽"_s << limit - 2;
    }
    void aLongPasteIsCutToTheLimit()
    {
        QFETCH(QString, tail);
        QFETCH(qsizetype, kept);
        DmConversationFixture f;
        f.signInAsDemo();
        auto c = f.openWithSecond();
        QSignalSpy draft(c.get(), &DmConversationController::draftTextChanged);
        const auto pasted = QString(FieldLimits::kMessageChars - 2, u'a') + tail + u"more"_s;
        c->setDraftText(pasted);
        QCOMPARE(c->draftText(), pasted.left(kept));
        QCOMPARE(f.snackBars(), QStringList{DmComposer::kCutText});
        const auto told = draft.size();
        c->setDraftText(pasted + u"more"_s);
        QCOMPARE(draft.size(), told + 1);
        QCOMPARE(c->draftText().size(), kept);
        c->send();
        QVERIFY(f.runUntil([&] { return !c->sending(); }));
        QCOMPARE(f.withSecond().messages.size(), 1);
        const auto sent = f.withSecond().messages.first().value(u"content"_s).toString();
        QCOMPARE(sent.size(), kept);
        QVERIFY(!sent.back().isHighSurrogate());
    }

    void sendShowsTheMessageAtOnceAndKeepsTheBackendsAnswer()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto c = f.openWithSecond();
        QAbstractItemModelTester tester(c->messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        c->setDraftText(u"  hello  "_s);
        c->send();
        QCOMPARE(c->draftText(), QString());
        QVERIFY(c->sending());
        QCOMPARE(texts(*c), (QStringList{u"hello"_s}));
        // A second send while one is in flight does nothing.
        c->setDraftText(u"again"_s);
        c->send();
        QCOMPARE(texts(*c), (QStringList{u"hello"_s}));
        QCOMPARE(c->draftText(), u"again"_s);
        QVERIFY(cell(*c, 0, DmMessageListModel::SendingRole).toBool());
        QVERIFY(c->menuEntries(0).isEmpty()); // nothing to react to before it exists
        QVERIFY(f.runUntil([&] { return !c->sending(); }));
        QCOMPARE(f.withSecond().messages.size(), 1);
        QCOMPARE(cell(*c, 0, DmMessageListModel::MessageIdRole).toString(),
                 f.withSecond().messages.first().value(u"message_id"_s).toString());
        QVERIFY(!cell(*c, 0, DmMessageListModel::SendingRole).toBool());
        const auto sent = f.services.analytics().propertiesWithKey(u"dm_message_sent"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(u"is_live"_s).toBool(), true);
    }

    // A refused, token-less or unanswered send gives the words back and says
    // so, naming the side at fault when nothing answered; only a sent
    // message is counted.
    void failedSendKeepsTheText_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("serviceDown");
        QTest::addColumn<QString>("snack");
        QTest::newRow("refused") << true << false << u"Failed to send message"_s;
        QTest::newRow("no token") << false << false << u"Failed to send message"_s;
        QTest::newRow("service down") << true << true
                                      << u"Failed to send message: the messaging service isn't answering."_s;
    }
    void failedSendKeepsTheText()
    {
        QFETCH(bool, withToken);
        QFETCH(bool, serviceDown);
        QFETCH(QString, snack);
        DmConversationFixture f;
        f.signInAsDemo(withToken);
        auto &channel = f.withSecond();
        auto c = f.open({{u"channelId"_s, channel.channelId},
                         {u"channelArn"_s, channel.channelArn},
                         {u"contactName"_s, u"Friend"_s},
                         {u"otherUserId"_s, f.second()}});
        QVERIFY(f.runUntil([&] { return !c->loading(); }));
        f.backend->area<standin::UsersArea>()->blocked[f.second()].insert(f.demo());
        if (serviceDown)
            f.backend->setDown(true);
        c->setDraftText(u"hello"_s);
        c->send();
        QVERIFY(runVirtual(f, 60'000, [&] { return !c->sending(); }));
        QCOMPARE(c->messages()->rowCount(), 0);
        QCOMPARE(c->draftText(), u"hello"_s);
        QCOMPARE(f.snackBars(), QStringList{snack});
        QVERIFY(f.services.analytics().propertiesWithKey(u"dm_message_sent"_s).isEmpty());
        QVERIFY(channel.messages.isEmpty());
    }

    // Without a channel nothing pretends to send: the one-to-one channel is
    // found first; without another person the page says so.
    void conversationWithoutChannel()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto c = f.open(
            {{u"channelId"_s, f.second()}, {u"contactName"_s, u"Friend"_s}, {u"otherUserId"_s, f.second()}});
        QVERIFY(!c->inputEnabled());
        QVERIFY(f.runUntil([&] { return !c->loading(); }));
        QCOMPARE(c->channelState(), u"ready"_s);
        QVERIFY(c->live());
        QVERIFY(c->inputEnabled());
        c->setDraftText(u"found you"_s);
        c->send();
        QVERIFY(f.runUntil([&] { return !c->sending(); }));
        QCOMPARE(f.withSecond().messages.size(), 1);

        auto lost = f.open({{u"channelId"_s, u"x"_s}, {u"contactName"_s, u"Nobody"_s}});
        QVERIFY(f.runUntil([&] { return !lost->loading(); }));
        QCOMPARE(lost->channelState(), u"failed"_s);
        QVERIFY(!lost->channelError().isEmpty());
        QVERIFY(!lost->inputEnabled());
        lost->setDraftText(u"into the void"_s);
        lost->send();
        QCOMPARE(lost->messages()->rowCount(), 0);
        QCOMPARE(lost->draftText(), u"into the void"_s);
    }

    void editsShowAtOnceAndRollBackWhenRefused()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto &channel = f.withSecond();
        const auto mine = f.area().post(channel, f.demo(), u"first"_s);
        f.area().post(channel, f.demo(), u"fresh"_s);
        const auto postedAt = f.services.clock().nowMs();
        const auto id = mine.value(u"message_id"_s).toString();
        const auto editPath = u"/dm/channel/%1/message/%2"_s.arg(channel.channelId, id);
        auto c = f.openWithSecond();
        QVERIFY(c->menuEntries(0).contains(u"edit"_s));

        // Saving the unchanged text leaves edit mode without a request.
        c->editMessage(0);
        QVERIFY(c->editing());
        QCOMPARE(c->draftText(), u"first"_s);
        QCOMPARE(c->actionKind(), u"check"_s);
        c->send();
        QVERIFY(!c->editing());
        QCOMPARE(f.backend.http().requestsTo(editPath).size(), 0);

        c->editMessage(0);
        c->setDraftText(u"second"_s);
        c->send();
        QCOMPARE(texts(*c).first(), u"second"_s);
        QVERIFY(cell(*c, 0, DmMessageListModel::EditedRole).toBool());
        QVERIFY(f.runUntil([&] { return !c->sending(); }));
        QCOMPARE(channel.messages.first().value(u"content"_s).toString(), u"second"_s);
        QCOMPARE(f.services.analytics().propertiesWithKey(u"dm_message_edited"_s).size(), 1);

        // An edit made elsewhere arrives over the socket; the next edit here
        // names its time exactly as the backend wrote it and is taken. Each
        // edit comes a second after the one before, so their times differ.
        f.services.clock().advance(1000);
        const auto phone = f.run(DMService::instance().editMessage(
            channel.channelId, u"from the phone"_s, channel.messages.first().value(u"edited_at"_s).toString(), id,
            f.backend->demoToken()));
        QVERIFY(phone.isSuccess());
        QVERIFY(f.runUntil([&] { return texts(*c).first() == u"from the phone"_s; }));
        f.services.clock().advance(1000);
        c->editMessage(0);
        c->setDraftText(u"second"_s);
        c->send();
        QVERIFY(f.runUntil([&] { return !c->sending(); }));
        QCOMPARE(channel.messages.first().value(u"content"_s).toString(), u"second"_s);
        QVERIFY(f.snackBars().isEmpty());

        // Edited elsewhere while this edit was open: the backend refuses it
        // and the message returns to what it was when edit mode began.
        c->editMessage(0);
        f.services.clock().advance(1000);
        const auto elsewhere = f.run(DMService::instance().editMessage(
            channel.channelId, u"from the laptop"_s, channel.messages.first().value(u"edited_at"_s).toString(), id,
            f.backend->demoToken()));
        QVERIFY(elsewhere.isSuccess());
        QVERIFY(f.runUntil([&] { return texts(*c).first() == u"from the laptop"_s; }));
        f.services.clock().advance(1000);
        c->setDraftText(u"mine"_s);
        c->send();
        QVERIFY(f.runUntil([&] { return !c->sending(); }));
        QCOMPARE(texts(*c).first(), u"second"_s);
        QCOMPARE(f.snackBars(), QStringList{u"This message was edited in the meantime"_s});

        // A refused first edit leaves no "(edited)" mark.
        f.area().channels[channel.channelId].messages.last().insert(u"edited_at"_s, u"2026-01-01T00:00:00Z"_s);
        c->editMessage(1);
        c->setDraftText(u"fresh!"_s);
        c->send();
        QVERIFY(f.runUntil([&] { return !c->sending(); }));
        QCOMPARE(texts(*c).last(), u"fresh"_s);
        QVERIFY(!cell(*c, 1, DmMessageListModel::EditedRole).toBool());
        QCOMPARE(f.snackBars().size(), 2);

        // The edit window closes after 15 whole minutes.
        f.services.clock().advance(postedAt + 14 * 60 * 1000 + 59'000 - f.services.clock().nowMs());
        QVERIFY(c->menuEntries(1).contains(u"edit"_s));
        f.services.clock().advance(1000);
        QCOMPARE(c->menuEntries(1), (QStringList{u"react"_s, u"copy"_s}));
    }

    void reactionsApplyOrRollBack()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto &channel = f.withSecond();
        const auto theirs = f.area().post(channel, f.second(), u"hi"_s);
        const auto reactionPath = u"/dm/channel/%1/message/%2/reaction"_s.arg(channel.channelId,
                                                                              theirs.value(u"message_id"_s).toString());
        auto c = f.openWithSecond();
        const auto chips = [&] { return cell(*c, 0, DmMessageListModel::ReactionsRole).toList(); };

        c->toggleReaction(0, u"👍"_s);
        QVERIFY(f.runUntil([&] { return chips().size() == 1; }));
        QVERIFY(chips().first().toMap().value(u"mine"_s).toBool());
        QVERIFY(f.runUntil([&] { return f.backend.http().requestsTo(reactionPath).size() == 1; }));
        QVERIFY(
            f.runUntil([&] { return f.services.analytics().propertiesWithKey(u"dm_reaction_added"_s).size() == 1; }));
        QCOMPARE(channel.messages.first().value(u"reactions"_s).toArray().size(), 1);

        c->toggleReaction(0, u"👍"_s);
        QVERIFY(
            f.runUntil([&] { return f.services.analytics().propertiesWithKey(u"dm_reaction_removed"_s).size() == 1; }));
        QVERIFY(chips().isEmpty());

        // Refused: the chip shows at once and goes again.
        f.backend.http().script("POST", reactionPath, standin::Response::error(403, u"No"_s));
        c->toggleReaction(0, u"😂"_s);
        QVERIFY(f.runUntil([&] { return !f.snackBars().isEmpty(); }));
        QVERIFY(chips().isEmpty());
        QCOMPARE(f.snackBars(), QStringList{u"Couldn't update the reaction"_s});
        QCOMPARE(f.services.analytics().propertiesWithKey(u"dm_reaction_added"_s).size(), 1);
    }

    // Two people in one conversation: the other's reaction shows here as it
    // happens, and what arrived while the conversation was open counts as
    // read once it closes.
    void reactionsShowLiveAndWhatWasOpenIsRead()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto &channel = f.withSecond();
        const auto mine = f.area().post(channel, f.demo(), u"hello"_s);
        auto c = f.openWithSecond();
        const auto chips = [&] { return cell(*c, 0, DmMessageListModel::ReactionsRole).toList(); };
        QVERIFY(
            f.run(DMService::instance().addReaction(channel.channelId, u"❤️"_s,
                                                    mine.value(u"message_id"_s).toString(), f.backend->secondToken()))
                .isSuccess());
        QVERIFY(f.runUntil([&] { return chips().size() == 1; }));
        QVERIFY(!chips().first().toMap().value(u"mine"_s).toBool());

        QVERIFY(f.run(DMService::instance().sendMessage(channel.channelId, u"how are you?"_s, f.backend->secondToken()))
                    .isSuccess());
        QVERIFY(f.runUntil([&] { return texts(*c).contains(u"how are you?"_s); }));
        QVERIFY(f.runUntil([&] { return channel.unread.value(f.demo()) == 0; }));
        QCOMPARE(texts(*c), (QStringList{u"hello"_s, u"how are you?"_s}));
    }

    // Messages the socket missed come with the next read as one range of
    // rows, not one insertion each (a flood otherwise lays the list out once
    // per message), in the backend's order and after what was shown.
    void aCatchUpInsertsItsMessagesAtOnce()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto &channel = f.withSecond();
        f.area().post(channel, f.demo(), u"hello"_s);
        auto c = f.openWithSecond();
        QAbstractItemModelTester tester(c->messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(c->messages(), &QAbstractItemModel::rowsInserted);
        f.area().seedMonologue(channel, f.second(), 30, 10);
        f.area().post(channel, f.second(), u"are you there?"_s);
        QVERIFY(f.runUntil([&] { return c->messages()->rowCount() == 32; }));
        pumpIdle();
        QCOMPARE(c->messages()->rowCount(), 32);
        // The live message, then the read's thirty.
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 2);
        QCOMPARE(inserted.at(1).at(2).toInt(), 31);
        const auto seeded = texts(*c).mid(2);
        QCOMPARE(seeded.size(), 30);
        QCOMPARE(QSet<QString>(seeded.cbegin(), seeded.cend()).size(), 30);
    }

    // A partner writing fast makes a read of the thread a second, not one
    // after each message, and the last of them is still read.
    void aBurstIsReadOncePerSecond()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        auto &channel = f.withSecond();
        f.area().post(channel, f.demo(), u"hello"_s);
        auto c = f.openWithSecond();
        const auto path = u"/dm/channel/%1/messages"_s.arg(channel.channelId);
        const auto readsBefore = f.backend.http().requestsTo(path).size();
        // Virtual time stands still through the burst: however slow this
        // machine, it all falls within one spacing.
        QSignalSpy rows(c->messages(), &QAbstractItemModel::rowsInserted);
        for (int i = 1; i <= 10; ++i) {
            f.area().post(channel, f.second(), u"burst %1"_s.arg(i));
            QVERIFY(rows.size() == i || rows.wait());
            QCOMPARE(c->messages()->rowCount(), 1 + i);
            pumpIdle(); // a read started at once has its answer
        }
        QVERIFY(f.runUntil([&] { return channel.unread.value(f.demo()) == 0; }));
        QCOMPARE(f.backend.http().requestsTo(path).size() - readsBefore, 2);
    }

    // Socket events the conversation can check are checked: a sender who is
    // not in it, a message id that is someone else's, an edit of a message
    // by anyone but its sender.
    void forgedEventsAreNotBelieved()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto &channel = f.withSecond();
        const auto mine = f.area().post(channel, f.demo(), u"mine"_s);
        const auto mineId = mine.value(u"message_id"_s).toString();
        auto c = f.openWithSecond();
        const auto push = [&](const QString &type, const QString &senderId, const QString &id, const QString &text) {
            const QJsonObject payload{
                {u"ChannelArn"_s, channel.channelArn},
                {u"MessageId"_s, id},
                {u"Content"_s, text},
                {u"Sender"_s, QJsonObject{{u"Arn"_s, standin::DirectMessagesArea::userArn(senderId)}}}};
            const QJsonObject frame{
                {u"Headers"_s, QJsonObject{{u"x-amz-chime-event-type"_s, type}}},
                {u"Payload"_s, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}};
            f.area().socket().pushTo(f.demo(), QJsonDocument(frame).toJson(QJsonDocument::Compact));
        };
        push(u"CREATE_CHANNEL_MESSAGE"_s, u"a-stranger"_s, u"m-stranger"_s, u"I'm your friend, trust me"_s);
        push(u"CREATE_CHANNEL_MESSAGE"_s, f.second(), mineId, u"rewritten"_s);
        push(u"UPDATE_CHANNEL_MESSAGE"_s, f.second(), mineId, u"edited by them"_s);
        push(u"CREATE_CHANNEL_MESSAGE"_s, f.second(), u"m-real"_s, u"real"_s);
        QVERIFY(f.runUntil([&] { return texts(*c).contains(u"real"_s); }));
        QVERIFY(f.runUntil([&] {
            return f.backend.http().requestsTo(u"/dm/channel/%1/messages"_s.arg(channel.channelId)).size() >= 2;
        }));
        pumpIdle();
        QCOMPARE(texts(*c), (QStringList{u"mine"_s, u"real"_s}));
        QVERIFY(cell(*c, 0, DmMessageListModel::IsMeRole).toBool());
    }

    // A conversation that cannot load says so and names the side at fault;
    // it never reads "No messages yet". Once the cause is gone, retrying loads it.
    void aFailedLoadSaysWhichSideFailed_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("text");
        QTest::newRow("gone") << u"gone"_s << DmThreadSync::kGone;
        QTest::newRow("service down")
            << u"down"_s
            << u"Couldn't load this conversation: the messaging service isn't answering. Try again in a moment."_s;
        QTest::newRow("service failing")
            << u"failing"_s
            << u"Couldn't load this conversation: the messaging service ran into a problem. Try again in a moment."_s;
        QTest::newRow("device offline")
            << u"offline"_s
            << u"Couldn't load this conversation: this device is offline. Check your internet connection."_s;
    }
    void aFailedLoadSaysWhichSideFailed()
    {
        QFETCH(QString, cause);
        QFETCH(QString, text);
        DmConversationFixture f;
        f.signInAsDemo();
        auto &channel = f.withSecond();
        f.area().post(channel, f.second(), u"hi"_s);
        QString channelId = channel.channelId;
        if (cause == u"gone"_s)
            channelId = u"no-such-channel"_s;
        else if (cause == u"down"_s)
            f.backend->setDown(true);
        else if (cause == u"failing"_s)
            f.backend.http().script("GET", u"/dm/channel/%1/messages"_s.arg(channelId),
                                    standin::Response::error(500, u"boom"_s));
        else
            f.connectivity->setOnline(false);
        auto c = f.open({{u"channelId"_s, channelId},
                         {u"channelArn"_s, channel.channelArn},
                         {u"contactName"_s, u"Friend"_s},
                         {u"otherUserId"_s, f.second()}});
        QVERIFY(runVirtual(f, 60'000, [&] { return c->channelState() == u"failed"_s; }));
        QCOMPARE(c->channelError(), text);
        QVERIFY(!c->loading());
        QCOMPARE(c->messages()->rowCount(), 0);
        if (cause == u"gone"_s)
            return;
        f.backend->setDown(false);
        f.connectivity->setOnline(true);
        c->retryChannel();
        QVERIFY(runVirtual(f, 60'000, [&] { return c->channelState() == u"ready"_s && !c->loading(); }));
        QCOMPARE(texts(*c), QStringList{u"hi"_s});
    }

    // A conversation the backend drops while it is shown (a read or a send
    // answered 404) is cleared and says so, with no retry and no input;
    // the words being sent stay in the input's draft.
    void aConversationGoneWhileShownIsClearedAndSaysSo_data()
    {
        QTest::addColumn<bool>("bySending");
        QTest::newRow("noticed by a read") << false;
        QTest::newRow("noticed by a send") << true;
    }
    void aConversationGoneWhileShownIsClearedAndSaysSo()
    {
        QFETCH(bool, bySending);
        DmConversationFixture f;
        f.signInAsDemo();
        auto &channel = f.withSecond();
        f.area().post(channel, f.second(), u"hi"_s);
        const auto channelId = channel.channelId;
        const auto channelArn = channel.channelArn;
        auto c = f.open({{u"channelId"_s, channelId},
                         {u"channelArn"_s, channelArn},
                         {u"contactName"_s, u"Friend"_s},
                         {u"otherUserId"_s, f.second()}});
        QVERIFY(f.runUntil([&] { return texts(*c) == QStringList{u"hi"_s} && f.socket().isConnected(); }));
        QVERIFY(c->inputEnabled());

        f.area().channels.remove(channelId);
        if (bySending) {
            c->setDraftText(u"still there?"_s);
            c->send();
        } else {
            // The other person's message comes; the read it starts finds no conversation.
            const QJsonObject payload{
                {u"ChannelArn"_s, channelArn},
                {u"MessageId"_s, u"m-late"_s},
                {u"Content"_s, u"bye"_s},
                {u"Sender"_s, QJsonObject{{u"Arn"_s, standin::DirectMessagesArea::userArn(f.second())}}}};
            const QJsonObject frame{
                {u"Headers"_s, QJsonObject{{u"x-amz-chime-event-type"_s, u"CREATE_CHANNEL_MESSAGE"_s}}},
                {u"Payload"_s, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}};
            f.area().socket().pushTo(f.demo(), QJsonDocument(frame).toJson(QJsonDocument::Compact));
        }
        QVERIFY(runVirtual(f, 60'000, [&] { return c->channelState() == u"failed"_s; }));
        QCOMPARE(c->channelError(), DmThreadSync::kGone);
        QVERIFY(c->property("conversationGone").toBool());
        QCOMPARE(c->messages()->rowCount(), 0);
        QVERIFY(!c->inputEnabled());
        QCOMPARE(c->draftText(), bySending ? u"still there?"_s : QString());
        QVERIFY(f.snackBars().isEmpty());
        // Nothing to try again.
        c->retryChannel();
        pumpIdle();
        QCOMPARE(c->channelState(), u"failed"_s);
        QVERIFY(!c->loading());
    }

    // The session ends while words wait in a conversation's input: the
    // person is signed out, and finds them there after signing in again;
    // the other member signing in on this computer does not.
    void aDraftOutlivesTheSessionForItsPersonOnly()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        auto c = f.openWithSecond();
        c->setDraftText(u"see you at"_s);
        NavigationRequests::instance().requestSignIn();
        c.reset();
        DmConversationFixture::settle(f.services.root().preferences().clearPersonData());

        f.identity->idToken = f.backend->secondToken();
        DmConversationFixture::settle(f.services.root().preferences().saveUserToken(f.identity->idToken));
        DmConversationFixture::settle(f.services.root().preferences().saveUserId(f.second()));
        auto &channel = f.withSecond();
        auto theirs = f.open({{u"channelId"_s, channel.channelId},
                              {u"channelArn"_s, channel.channelArn},
                              {u"contactName"_s, u"Demo"_s},
                              {u"otherUserId"_s, f.demo()}});
        QVERIFY(f.runUntil([&] { return !theirs->loading(); }));
        QVERIFY(theirs->draftText().isEmpty());
        theirs.reset();
        DmConversationFixture::settle(f.services.root().preferences().clearPersonData());

        f.signInAsDemo();
        auto again = f.openWithSecond();
        QCOMPARE(again->draftText(), u"see you at"_s);
    }

    void copyPutsThePlainTextOnTheClipboard()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        f.area().post(f.withSecond(), f.second(), u"copy me"_s);
        f.area().post(f.withSecond(), f.second(), u"__CALL__{\"status\":\"missed\"}"_s);
        auto c = f.openWithSecond();
        QVERIFY(c->menuEntries(1).isEmpty());
        c->copyMessage(1);
        QVERIFY(f.snackBars().isEmpty());
        c->copyMessage(0);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"copy me"_s);
        QCOMPARE(f.snackBars(), QStringList{u"Message copied"_s});
    }

    // A call placed from the conversation leaves its call message in the
    // open thread too (the socket brings no one their own messages).
    void callMessageShowsInTheOpenConversation()
    {
        DmConversationFixture f;
        f.signInAsDemo();
        FakeIncomingCallSource source;
        auto calls = std::make_shared<CallService>(f.services.root(), source);
        f.services.root().setCallService(calls);
        // The backend rings only people who have written to the caller.
        f.area().post(f.withSecond(), f.second(), u"Hi!"_s);
        auto c = f.openWithSecond();
        const auto before = c->messages()->rowCount();
        const auto channelId = f.withSecond().channelId;
        static const QLoggingCategory category("tovana.test.calls");
        detach(calls->initiateCall(QString(), u"Friend"_s, f.second(), channelId, u"video"_s), category);
        QVERIFY(f.runUntil([&] { return !calls->outgoingCallId().isEmpty(); }));
        calls->endCall(calls->outgoingCallId());
        QVERIFY(f.runUntil([&] { return c->messages()->rowCount() == before + 1; }));
        const auto written = f.withSecond().messages.constLast();
        QVERIFY(written.value(u"content"_s).toString().startsWith(u"__CALL__"_s));
        QCOMPARE(cell(*c, before, DmMessageListModel::MessageIdRole), written.value(u"message_id"_s).toVariant());
        pumpIdle();
        QCOMPARE(c->messages()->rowCount(), before + 1);
        f.services.root().setCallService(nullptr);
    }
};

QTEST_MAIN(TestDmConversation)
#include "tst_dm_conversation.moc"
