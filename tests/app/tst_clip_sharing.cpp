#include "dm_conversation_fixture.h"

#include "call/video_chat_api.h"
#include "clips/clip_feed_model.h"
#include "clips/reels_feed_controller.h"
#include "messages/screens/dm_message_cards.h"
#include "messages/screens/dm_message_list_model.h"
#include "pastsessions/clips_tab_controller.h"
#include "pastsessions/match_history_item.h"
#include "platform/video_player.h"
#include "results/video_call_results_controller.h"
#include "routes_clips.h"
#include "routes_video_rooms.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace clipsharing {

struct Person
{
    QString userId;
    QString token;
    QString name;
};

} // namespace clipsharing

// A highlight clip from its call to the feed, across both people: the call
// ends, one of them shares the clip from the results page, the other
// answers in their conversation, and the clip is then approved on both
// sides and in the clips feed. Both people work against one stand-in; the
// app signs in as whoever acts next.
class TestClipSharing : public QObject
{
    Q_OBJECT

    std::unique_ptr<DmConversationFixture> f;

    void actAs(const clipsharing::Person &person)
    {
        f->identity->idToken = person.token;
        DmConversationFixture::settle(f->services.root().preferences().saveUserToken(person.token));
        DmConversationFixture::settle(f->services.root().preferences().saveUserId(person.userId));
        f->services.root().preferences().saveName(person.name);
    }
    standin::ClipsArea &clips() { return *f->backend->area<standin::ClipsArea>(); }

    // The room of the call as this person's history gives it.
    VideoRoom historyRoom(const clipsharing::Person &person, const QString &roomId)
    {
        const auto rooms = f->run(VideoChatApi().getVideoHistory(person.token)).value_or(QList<VideoRoom>{});
        for (const auto &item : MatchHistoryItem::collapse(rooms, person.userId)) {
            for (const auto &room : item.rooms) {
                if (room.roomId == roomId)
                    return room;
            }
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<DmConversationFixture>();
        f->services.root().setVideoPlayerFactory(std::make_shared<FakeVideoPlayerFactory>());
        f->area().samAnswers = false;
    }
    void cleanup()
    {
        f->services.root().setMessagingSocket(nullptr);
        f.reset();
    }

    // Whoever shares, the clip's partner gives the answer: asked by
    // direct message when the clip's maker shares it, at once when the
    // partner shares it themselves.
    void callToFeed_data()
    {
        QTest::addColumn<bool>("makerShares");
        QTest::newRow("the clip's maker shares") << true;
        QTest::newRow("the clip's partner shares") << false;
    }
    void callToFeed()
    {
        QFETCH(bool, makerShares);
        const clipsharing::Person demo{f->demo(), f->backend->demoToken(), u"Ada Lovelace"_s};
        const clipsharing::Person second{f->second(), f->backend->secondToken(), u"Jamie Rivers"_s};

        // The call: both join, both leave, and its end leaves a highlight.
        auto &rooms = *f->backend->area<standin::VideoRoomsArea>();
        const auto roomId = rooms.createRoom(u"1on1"_s, {demo.userId, second.userId});
        VideoChatApi api;
        QVERIFY(f->run(api.joinRoom(roomId, demo.token)));
        QVERIFY(f->run(api.joinRoom(roomId, second.token)));
        f->services.clock().advance(150'000);
        QVERIFY(f->run(api.leaveRoom(roomId, demo.token)));
        QVERIFY(f->run(api.leaveRoom(roomId, second.token)));
        QVERIFY(f->run(api.endSession(150, roomId, demo.token)));
        QCOMPARE(clips().order.size() - 45, 1);
        const auto clipId = clips().order.first();
        const auto record = clips().clips[clipId].record;
        const clipsharing::Person maker = record.value(u"creator_user_id"_s) == demo.userId ? demo : second;
        const clipsharing::Person partner = maker.userId == demo.userId ? second : demo;
        QCOMPARE(record.value(u"partner_user_id"_s).toString(), partner.userId);
        const auto &sharer = makerShares ? maker : partner;
        const auto &other = makerShares ? partner : maker;

        // The results page of the one who shares.
        actAs(sharer);
        VideoSessionResult result;
        result.sessionId = roomId;
        result.roomId = roomId;
        result.duration = std::chrono::seconds(150);
        result.participants = {demo.userId, second.userId};
        result.endedAt = f->services.clock().now();
        result.partnerId = other.userId;
        result.partnerName = other.name;
        {
            VideoCallResultsController results(f->services.root(), result);
            results.start();
            QVERIFY(f->runUntil([&] { return results.highlightCount() == 1; }));
            QSignalSpy snacks(&results, &VideoCallResultsController::snackBarRequested);
            results.sendClipShareRequest(0);
            QVERIFY(f->runUntil([&] { return snacks.size() == 1; }));
            QCOMPARE(snacks.first().at(0).toString(),
                     makerShares ? u"Clip sharing request sent! Waiting for partner approval."_s
                                 : u"Clip approved! It will appear in the Reels feed."_s);
            results.close();
        }

        auto &channel = f->area().directChannel(demo.userId, second.userId);
        if (makerShares) {
            // The request names the sharer and reaches the partner, who
            // answers it in the conversation.
            QCOMPARE(channel.messages.size(), 1);
            const auto content = channel.messages.first().value(u"content"_s).toString();
            QVERIFY2(content.startsWith(u"__CLIP_REQUEST__"_s), qPrintable(content));
            const auto request = QJsonDocument::fromJson(content.mid(16).toUtf8()).object();
            QCOMPARE(request.value(u"clip_id"_s).toString(), clipId);
            QCOMPARE(request.value(u"requester_name"_s).toString(), sharer.name);

            actAs(partner);
            auto conversation = f->open({{u"channelId"_s, channel.channelId},
                                         {u"channelArn"_s, channel.channelArn},
                                         {u"contactName"_s, sharer.name},
                                         {u"otherUserId"_s, sharer.userId}});
            QVERIFY(f->runUntil([&] { return !conversation->loading(); }));
            auto *model = conversation->messages();
            QCOMPARE(model->rowCount(), 1);
            const auto index = model->index(0);
            const auto card = model->data(index, DmMessageListModel::CardRole).toMap();
            QCOMPARE(card.value(u"kind"_s).toString(), u"clipRequest"_s);
            QSignalSpy errors(conversation->cards(), &DmConversationCards::errorRaised);
            conversation->cards()->answerClip(card.value(u"clipId"_s).toString(), card.value(u"senderId"_s).toString(),
                                              true);
            QVERIFY(f->runUntil([&] { return conversation->cards()->clipAnswered(clipId) || !errors.isEmpty(); }));
            QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
            QVERIFY(f->runUntil(
                [&] { return f->snackBars().contains(u"Clip approved! It will appear in the Reels feed."_s); }));
            QCOMPARE(channel.messages.last().value(u"content"_s).toString(), u"__CLIP_APPROVED__"_s + clipId);
        } else {
            // Nobody else is asked.
            QCOMPARE(channel.messages.size(), 0);
        }
        QCOMPARE(clips().clips[clipId].record.value(u"consent_status"_s).toString(), u"approved"_s);

        // Both sides see it approved in their past session, where it can be
        // shared and is no longer waiting for anyone.
        for (const auto &person : {demo, second}) {
            actAs(person);
            ClipsTabController tab;
            tab.setServices(&f->services.root());
            tab.setVideoRoom(historyRoom(person, roomId));
            tab.setPartnerUserId(person.userId == demo.userId ? second.userId : demo.userId);
            tab.open();
            QVERIFY2(f->runUntil([&] { return tab.stateName() == u"ready"_s; }), qPrintable(person.name));
            const auto row = tab.clipRows().value(0).toMap();
            QCOMPARE(row.value(u"clipId"_s).toString(), clipId);
            QVERIFY(row.value(u"canShare"_s).toBool());
            QVERIFY(!row.value(u"awaitingMyConsent"_s).toBool());
            tab.close();
        }

        // And it is in the clips feed, first.
        ReelsFeedController feed;
        feed.setServices(&f->services.root());
        feed.open();
        QVERIFY(f->runUntil([&] { return !feed.isLoading() && feed.count() > 0; }));
        QCOMPARE(feed.clips()->clip(0).clipId, clipId);
        feed.close();
    }
};

QTEST_MAIN(TestClipSharing)
#include "tst_clip_sharing.moc"
