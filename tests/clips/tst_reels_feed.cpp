#include "clips/clip_export.h"
#include "clips/clip_feed_model.h"
#include "clips/clip_feed_rules.h"
#include "clips/clip_player_window.h"
#include "clips/reels_feed_controller.h"

#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/share_service.h"
#include "platform/video_player.h"

#include "routes_clips.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// The feed against the stand-in's seeded clips (45, newest first, 20 a
// page), signed in, with fake players, in virtual time.
struct FeedFixture
{
    explicit FeedFixture(bool signedIn = true)
    {
        services.root().setVideoPlayerFactory(players);
        if (signedIn)
            run(services.root().preferences().saveUserToken(backend->demoToken()));
        feed.setServices(&services.root());
    }

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return awaitInVirtualTime(services.clock(), std::move(task));
    }
    standin::ClipsArea &area() { return *backend->area<standin::ClipsArea>(); }
    // Opens the feed and waits for its first page.
    void open(bool active = true)
    {
        feed.setActive(active);
        feed.open();
        QVERIFY(pumpUntil(services.clock(), [&] { return !feed.isLoading() && feed.count() > 0; }));
    }
    // Settles on each page in turn, as swipes would.
    void swipeTo(int index)
    {
        for (int i = feed.currentIndex() + 1; i <= index; ++i)
            feed.pageChanged(i);
        pumpIdle();
    }
    QString clipId(int i) { return feed.clips()->clip(i).clipId; }
    FakeVideoPlayer *playerOf(int i) { return qobject_cast<FakeVideoPlayer *>(feed.players().player(i)); }
    QStringList impressed()
    {
        QStringList ids;
        for (const auto &body : backend->area<standin::ClipsArea>()->impressions)
            ids.append(body.value(u"clip_id"_s).toString());
        return ids;
    }
    QList<QJsonObject> &views() { return area().views; }
    QString clipPath(const QString &id, const QString &action) { return u"/video/clips/"_s + id + u"/"_s + action; }

    TestServices services;
    TestBackend backend;
    std::shared_ptr<FakeVideoPlayerFactory> players = std::make_shared<FakeVideoPlayerFactory>();
    ReelsFeedController feed;
};

} // namespace

class TestReelsFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatCount_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"0"_s;
        QTest::newRow("999") << qint64(999) << u"999"_s;
        QTest::newRow("1000") << qint64(1000) << u"1.0K"_s;
        QTest::newRow("12345") << qint64(12345) << u"12.3K"_s;
        QTest::newRow("999999") << qint64(999999) << u"1000.0K"_s;
        QTest::newRow("1500000") << qint64(1500000) << u"1.5M"_s;
        QTest::newRow("2500000") << qint64(2500000) << u"2.5M"_s;
    }
    void formatCount()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(ClipFeedRules::formatCount(count), text);
    }

    // Nothing of a clip id but letters, digits, "-" and "_" reaches a file
    // name; addresses are played only over https (or loopback in a
    // developer build).
    void exportNamesAndAddresses()
    {
        QCOMPARE(ClipFeedRules::exportFileName(u"clip-3f2a_9"_s), u"tovana_clip_clip-3f2a_9.mp4"_s);
        QCOMPARE(ClipFeedRules::exportFileName(u"../../.ssh/id_rsa"_s), u"tovana_clip_sshid_rsa.mp4"_s);
        QCOMPARE(ClipFeedRules::exportFileName(u"/"_s), u"tovana_clip_clip.mp4"_s);
        QCOMPARE(ClipFeedRules::exportFileName(u"a\\b:c\u00e9 d"_s), u"tovana_clip_abcd.mp4"_s);
        QCOMPARE(ClipFeedRules::exportFileName(QString(200, u'x')).size(), 12 + 64 + 4);

        QVERIFY(ClipFeedRules::isAcceptedMediaAddress(QUrl(u"https://cdn.example.com/c.mp4"_s), false));
        QVERIFY(!ClipFeedRules::isAcceptedMediaAddress(QUrl(u"http://cdn.example.com/c.mp4"_s), true));
        QVERIFY(!ClipFeedRules::isAcceptedMediaAddress(QUrl(u"http://127.0.0.1:9/c.mp4"_s), false));
        QVERIFY(ClipFeedRules::isAcceptedMediaAddress(QUrl(u"http://127.0.0.1:9/c.mp4"_s), true));
        QVERIFY(!ClipFeedRules::isAcceptedMediaAddress(QUrl(u"file:///etc/passwd"_s), true));
        QVERIFY(!ClipFeedRules::isAcceptedMediaAddress(QUrl(u"https://user:pw@cdn.example.com/c.mp4"_s), true));
        QVERIFY(ClipFeedRules::isVideoContentType(u"video/mp4; codecs=avc1"_s));
        QVERIFY(!ClipFeedRules::isVideoContentType(u"text/html"_s));
    }

    // The first page of an active feed: its clips, one player for page 0,
    // started when ready, and one impression.
    void firstPageStartsTheCurrentClip()
    {
        FeedFixture f;
        f.open();
        QCOMPARE(f.feed.count(), 20);
        QVERIFY(f.feed.hasMore());
        QCOMPARE(f.feed.players().playerCount(), 1);
        auto *player = f.playerOf(0);
        QVERIFY(player && player->isPreparing());
        player->finishPreparing();
        QVERIFY(player->isPlaying());
        QVERIFY(player->isLooping());
        QVERIFY(f.feed.clips()->at(0).playerReady);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.impressed().size() == 1; }));
        QCOMPARE(f.impressed(), QStringList{f.clipId(0)});
    }

    // Paging: players only for the page and its neighbours, prepared ones
    // within two pages kept, the rest released, never more than five; the
    // page left is paused and the new one plays; each clip is impressed once.
    void playerWindowFollowsThePage()
    {
        FeedFixture f;
        f.players->answer = FakeVideoPlayerFactory::Answer::Succeed;
        f.open();
        pumpIdle();
        for (int i = 1; i <= 12; ++i) {
            auto *left = f.playerOf(i - 1);
            f.feed.pageChanged(i);
            pumpIdle();
            QVERIFY(left && !left->isPlaying());
            QVERIFY(f.playerOf(i) && f.playerOf(i)->isPlaying());
            for (int k = 0; k < f.feed.count(); ++k)
                QCOMPARE(f.feed.players().hasPlayer(k), k >= i - 2 && k <= i + 1 && k >= 0);
        }
        QVERIFY(f.players->mostAlive() <= 5);
        // Released players are deleted (with their media and picture), not
        // merely silenced: only the window's players still exist.
        const auto existing = [&] {
            return std::count_if(f.players->created.cbegin(), f.players->created.cend(),
                                 [](const QPointer<FakeVideoPlayer> &p) { return !p.isNull(); });
        };
        QCOMPARE(existing(), f.feed.players().playerCount());
        // Back one page: its player was kept, so nothing new is made.
        const auto made = f.players->created.size();
        f.feed.pageChanged(11);
        pumpIdle();
        QCOMPARE(f.players->created.size(), made);
        QVERIFY(f.playerOf(11)->isPlaying());
        QVERIFY(f.feed.players().hasPlayer(13));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.impressed().size() == 13; }));
        pumpIdle();
        QCOMPARE(f.impressed().size(), 13);
        f.feed.close();
        pumpIdle();
        QCOMPARE(existing(), 0);
    }

    // A page whose video cannot play shows as failed and is never tried
    // again by swiping back.
    void failedVideoIsNotRetried()
    {
        FeedFixture f;
        f.open();
        f.playerOf(0)->failPreparing();
        pumpIdle();
        QVERIFY(f.feed.clips()->at(0).failed);
        QVERIFY(!f.feed.players().hasPlayer(0));
        f.swipeTo(1);
        f.feed.pageChanged(0);
        pumpIdle();
        QVERIFY(!f.feed.players().hasPlayer(0));
        QVERIFY(f.feed.clips()->at(0).failed);
    }

    // The next page is asked for on the third-last page; clips already
    // shown are not added again; on the last page nothing more is asked.
    void pagingNearTheEnd()
    {
        FeedFixture f;
        f.open();
        const auto feedPath = u"/video/clips/feed/v2"_s;
        f.backend.http().clearRequests();
        f.swipeTo(16);
        QVERIFY(f.backend.http().requestsTo(feedPath).isEmpty());

        // The server repeats two clips of the first page in the next one.
        auto page = ClipFeedResponse{};
        QJsonArray clips;
        for (const QString &id : {f.clipId(3), f.clipId(4)})
            clips.append(f.feed.clips()->clip(f.feed.clips()->indexOf(id)).toJson());
        for (int i = 0; i < 3; ++i) {
            auto fresh = f.feed.clips()->clip(0).toJson();
            fresh.insert(u"clip_id"_s, u"fresh-%1"_s.arg(i));
            clips.append(fresh);
        }
        f.backend.http().script(
            "GET", feedPath,
            standin::Response::json(QJsonObject{{u"clips"_s, clips}, {u"next_token"_s, QJsonValue()}}));
        f.feed.pageChanged(17);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.feed.count() == 23 && !f.feed.isLoading(); }));
        QCOMPARE(f.backend.http().requestsTo(feedPath).size(), 1);
        QCOMPARE(f.clipId(20), u"fresh-0"_s);
        QVERIFY(!f.feed.hasMore());
        f.swipeTo(22);
        pumpIdle();
        QCOMPARE(f.backend.http().requestsTo(feedPath).size(), 1);
    }

    // A first page that comes while the tab is not shown starts nothing;
    // showing it starts the player, the clock and the impression; leaving it
    // reports the view and lets every player go (a hidden tab holds no
    // decoder); coming back plays the page again and impresses nothing again.
    void activeFlag()
    {
        FeedFixture f;
        f.players->answer = FakeVideoPlayerFactory::Answer::Succeed;
        f.open(false);
        pumpIdle();
        QCOMPARE(f.players->created.size(), 0);
        QVERIFY(f.impressed().isEmpty());

        f.feed.setActive(true);
        pumpIdle();
        QVERIFY(f.playerOf(0) && f.playerOf(0)->isPlaying());
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.impressed().size() == 1; }));

        f.services.clock().advance(1000);
        f.swipeTo(1);
        QVERIFY(f.feed.players().playerCount() >= 2);
        const QPointer<FakeVideoPlayer> shown = f.playerOf(1);
        f.services.clock().advance(3000);
        f.feed.setActive(false);
        QVERIFY(shown && !shown->isPlaying());
        QCOMPARE(f.feed.players().playerCount(), 0);
        QVERIFY(!f.feed.clips()->at(1).playerReady);
        pumpIdle();
        QVERIFY(shown.isNull());
        QCOMPARE(f.players->alive(), 0);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.views().size() == 2; }));
        QVERIFY(f.views().last().value(u"watch_ms"_s).toInteger() >= 3000);

        f.feed.setActive(true);
        pumpIdle();
        QVERIFY(f.playerOf(1) && f.playerOf(1)->isPlaying());
        QCOMPARE(f.feed.currentIndex(), 1);
        pumpIdle();
        QCOMPARE(f.impressed().size(), 2);
    }

    // Views: not below 500 ms; the rate is the watch time over the clip's
    // length, at most 1, and 0 for a clip without length.
    void viewReports_data()
    {
        QTest::addColumn<double>("durationS");
        QTest::addColumn<int>("watchMs");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<double>("rate");
        QTest::newRow("499 ms") << 4.0 << 499 << false << 0.0;
        QTest::newRow("500 ms") << 4.0 << 500 << true << 0.125;
        QTest::newRow("10 s clip, 25 s") << 10.0 << 25000 << true << 1.0;
        QTest::newRow("no length") << 0.0 << 3000 << true << 0.0;
    }
    void viewReports()
    {
        QFETCH(double, durationS);
        QFETCH(int, watchMs);
        QFETCH(bool, reported);
        QFETCH(double, rate);
        FeedFixture f;
        f.area().clips[f.area().order.at(1)].record.insert(u"duration_s"_s, durationS);
        f.open();
        // The view of page 1 runs from the page change to the next one (page
        // 0 was on screen too briefly to count).
        f.feed.pageChanged(1);
        f.services.clock().advance(watchMs);
        f.feed.pageChanged(2);
        if (!reported) {
            QVERIFY(pumpUntil(f.services.clock(), [&] { return f.impressed().size() == 3; }));
            pumpIdle();
            QVERIFY(f.views().isEmpty());
            return;
        }
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.views().size() == 1; }));
        const auto view = f.views().last();
        QCOMPARE(view.value(u"clip_id"_s).toString(), f.clipId(1));
        QCOMPARE(view.value(u"watch_ms"_s).toInteger(), watchMs);
        QCOMPARE(view.value(u"completion_rate"_s).toDouble(), rate);
    }

    // A like shows at once; a refused one goes back to the count and heart
    // it had; a double tap never unlikes; the heart does.
    void likesAndRollback()
    {
        FeedFixture f;
        f.open();
        const auto id = f.clipId(2);
        const auto likePath = f.clipPath(id, u"like"_s);
        auto refused = standin::Response::error(503, u"busy"_s);
        refused.delayMs = 150;
        f.backend.http().script("POST", likePath, refused);
        f.feed.toggleLike(2);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.feed.clips()->clip(2).userLiked; }));
        QCOMPARE(f.feed.clips()->clip(2).likeCount, 1);
        QCOMPARE(f.feed.clips()->data(f.feed.clips()->index(2), ClipFeedModel::LikeLabelRole).toString(), u"1"_s);
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.feed.clips()->clip(2).userLiked; }));
        QCOMPARE(f.feed.clips()->clip(2).likeCount, 0);

        f.run(f.feed.toggleLikeTask(2));
        QVERIFY(f.feed.clips()->clip(2).userLiked);
        QVERIFY(f.area().clips[id].likedBy.contains(f.backend->demo().userId));
        f.feed.likeByDoubleTap(2);
        pumpIdle();
        QVERIFY(f.feed.clips()->clip(2).userLiked);
        QCOMPARE(f.feed.clips()->clip(2).likeCount, 1);
        f.run(f.feed.toggleLikeTask(2));
        QVERIFY(!f.feed.clips()->clip(2).userLiked);
        QVERIFY(f.area().clips[id].likedBy.isEmpty());
    }

    // Hiding a creator whose clips stand at pages 1, 3 and 5 while page 5 is
    // on screen removes all three once the backend agrees: the pager stays
    // at 5, the players move with their pages. Refused, nothing moves and
    // the person is told.
    void hideCreator_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("agreed") << false;
        QTest::newRow("refused") << true;
    }
    void hideCreator()
    {
        QFETCH(bool, refused);
        FeedFixture f;
        for (const int page : {1, 3, 5})
            f.area().clips[f.area().order.at(page)].record.insert(u"creator_user_id"_s, u"creator-x"_s);
        f.open();
        f.swipeTo(5);
        QCOMPARE(f.feed.currentIndex(), 5);
        QStringList kept;
        for (int i = 0; i < f.feed.count(); ++i) {
            if (i != 1 && i != 3 && i != 5)
                kept.append(f.clipId(i));
        }
        // A released player is deleted later: held weakly, as the feed gives it up.
        QHash<QString, QPointer<FakeVideoPlayer>> playerOfClip;
        for (int i = 0; i < f.feed.count(); ++i) {
            if (f.playerOf(i))
                playerOfClip.insert(f.clipId(i), f.playerOf(i));
        }
        QCOMPARE(playerOfClip.size(), 4); // pages 3 to 6
        if (refused)
            f.area().refusedActions.insert(u"hide-creator"_s);
        QSignalSpy toasts(&f.services.root().toastHub(), &ToastHub::toastRequested);

        f.run(f.feed.hideCreatorTask(5));

        if (refused) {
            QCOMPARE(f.feed.count(), 20);
            QCOMPARE(toasts.count(), 1);
            QCOMPARE(toasts.first().at(1).value<ToastHub::Type>(), ToastHub::Type::Error);
            QCOMPARE(f.feed.currentIndex(), 5);
            return;
        }
        QCOMPARE(toasts.count(), 0);
        QCOMPARE(f.feed.count(), 17);
        QStringList now;
        for (int i = 0; i < f.feed.count(); ++i)
            now.append(f.clipId(i));
        QCOMPARE(now, kept);
        QCOMPARE(f.feed.currentIndex(), 5);
        for (auto it = playerOfClip.cbegin(); it != playerOfClip.cend(); ++it) {
            const int page = f.feed.clips()->indexOf(it.key());
            if (page < 0) {
                QVERIFY(!it.value() || it.value()->isReleased());
                continue;
            }
            QVERIFY(it.value());
            QCOMPARE(f.feed.players().player(page), it.value().data());
        }
        // The clip moved into position 5 plays once its player is ready.
        f.feed.players().prepare(5);
        if (auto *p = f.playerOf(5); p && p->isPreparing())
            p->finishPreparing();
        QVERIFY(f.playerOf(5)->isPlaying());
    }

    // The person's own clip offers no "Hide This Creator": they would hide
    // themselves, and the task asks nothing of the backend.
    void ownClipsCannotHideTheirCreator()
    {
        FeedFixture f;
        f.run(f.services.root().preferences().saveUserId(f.backend->demo().userId));
        f.open();
        int own = -1;
        int theirs = -1;
        for (int i = f.feed.count() - 1; i >= 0; --i) {
            if (f.feed.clips()->clip(i).creatorUserId == f.backend->demo().userId)
                own = i;
            else
                theirs = i;
        }
        QVERIFY(own >= 0 && theirs >= 0);
        QVERIFY(!f.feed.canHideCreator(own));
        QVERIFY(f.feed.canHideCreator(theirs));
        const int before = f.feed.count();
        f.run(f.feed.hideCreatorTask(own));
        QCOMPARE(f.feed.count(), before);
        QVERIFY(f.backend.http().requestsTo(u"/video/clips/"_s + f.clipId(own) + u"/hide-creator"_s).isEmpty());
    }

    // "Not interested" on the only clip empties the feed; refused, the clip
    // stays and the person is told.
    void notInterested_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("agreed") << false;
        QTest::newRow("refused") << true;
    }
    void notInterested()
    {
        QFETCH(bool, refused);
        FeedFixture f;
        const auto only = f.area().order.first();
        f.area().order = {only};
        f.open();
        QCOMPARE(f.feed.count(), 1);
        if (refused)
            f.area().refusedActions.insert(u"not-interested"_s);
        QSignalSpy toasts(&f.services.root().toastHub(), &ToastHub::toastRequested);
        // The removed page's player lets go of the page's picture before the
        // view drops the page (and with it the sink the player draws into).
        QPointer<FakeVideoPlayer> player = f.playerOf(0);
        QVERIFY(player);
        bool releasedFirst = false;
        connect(f.feed.clips(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [&] { releasedFirst = !player || (player->isReleased() && !player->sink()); });
        f.run(f.feed.markNotInterestedTask(0));
        QCOMPARE(f.feed.count(), refused ? 1 : 0);
        QCOMPARE(releasedFirst, !refused);
        QCOMPARE(toasts.count(), refused ? 1 : 0);
        QCOMPARE(f.area().notInterested.value(f.backend->demo().userId).contains(only), !refused);
        QCOMPARE(f.feed.players().playerCount(), refused ? 1 : 0);
    }

    // Arrow keys ask for one page on or back; at the ends they are taken
    // and do nothing; Space is taken (it pauses, below); a held key's
    // repeats and other keys are left alone.
    void keys_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("target");
        QTest::newRow("down") << 0 << int(Qt::Key_Down) << false << true << 1;
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << false << true << 2;
        QTest::newRow("up on the first") << 0 << int(Qt::Key_Up) << false << true << -1;
        QTest::newRow("down on the last") << 19 << int(Qt::Key_Down) << false << true << -1;
        QTest::newRow("held down") << 0 << int(Qt::Key_Down) << true << false << -1;
        QTest::newRow("space") << 0 << int(Qt::Key_Space) << false << true << -1;
        QTest::newRow("enter") << 0 << int(Qt::Key_Return) << false << false << -1;
    }
    void keys()
    {
        QFETCH(int, page);
        QFETCH(int, key);
        QFETCH(bool, repeat);
        QFETCH(bool, taken);
        QFETCH(int, target);
        FeedFixture f;
        // One page only, so the last page is the end of the feed.
        f.area().order = f.area().order.mid(0, 20);
        f.open();
        f.swipeTo(page);
        QSignalSpy scrolls(&f.feed, &ReelsFeedController::scrollRequested);
        QCOMPARE(f.feed.handleKey(key, repeat), taken);
        QCOMPARE(scrolls.count(), target < 0 ? 0 : 1);
        if (target >= 0)
            QCOMPARE(scrolls.first().at(0).toInt(), target);
    }

    // Space pauses the clip on screen and plays it again, and the feed says
    // it is paused; a page swiped to plays, and so does the tab shown again.
    void spacePausesAndPlays()
    {
        FeedFixture f;
        f.players->answer = FakeVideoPlayerFactory::Answer::Succeed;
        f.open();
        pumpIdle();
        auto *player = f.playerOf(0);
        QVERIFY(player && player->isPlaying());
        QSignalSpy told(&f.feed, &ReelsFeedController::pausedChanged);
        QVERIFY(f.feed.handleKey(Qt::Key_Space, false));
        QVERIFY(!player->isPlaying());
        QVERIFY(f.feed.paused());
        QVERIFY(f.feed.handleKey(Qt::Key_Space, false));
        QVERIFY(player->isPlaying());
        QVERIFY(!f.feed.paused());
        QCOMPARE(told.size(), 2);

        f.feed.togglePlayPause();
        QVERIFY(f.feed.paused());
        f.swipeTo(1);
        QVERIFY(!f.feed.paused());
        QVERIFY(f.playerOf(1)->isPlaying());
        f.feed.togglePlayPause();
        QVERIFY(f.feed.paused());
        f.feed.setActive(false);
        f.feed.setActive(true);
        QVERIFY(!f.feed.paused());
    }

    // No token: the feed stays empty and no request goes out.
    void withoutTokenNothingIsAsked()
    {
        FeedFixture f(false);
        f.feed.setActive(true);
        f.feed.open();
        pumpIdle();
        QVERIFY(pumpUntil(f.services.clock(), [&] { return !f.feed.isLoading(); }));
        QCOMPARE(f.feed.count(), 0);
        QVERIFY(f.backend.http().requestsTo(u"/video/clips/feed/v2"_s).isEmpty());
    }

    // A refresh starts again from the first page and forgets the impressions.
    void refreshForgetsImpressions()
    {
        FeedFixture f;
        f.open();
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.impressed().size() == 1; }));
        f.feed.refresh();
        QVERIFY(pumpUntil(f.services.clock(), [&] { return f.impressed().size() == 2; }));
        QCOMPARE(f.impressed().at(1), f.impressed().at(0));
    }

    // Sharing downloads the clip into the feed's private folder under a
    // clean name and offers it with its text.
    void shareOffersTheDownloadedClip()
    {
        FeedFixture f;
        // Only the two people of a clip may export it: the demo account's.
        const auto newest = f.area().order.at(2);
        QCOMPARE(f.area().clips[newest].record.value(u"creator_user_id"_s).toString(), f.backend->demo().userId);
        f.area().clips[newest].record.insert(u"caption_text"_s, u"<b>We laughed</b>"_s);
        f.open();
        QCOMPARE(f.clipId(2), newest);
        f.run(f.feed.shareTask(2));
        auto &share = f.services.shareService();
        QCOMPARE(share.sharedFiles.size(), 1);
        const auto shared = share.sharedFiles.first();
        QCOMPARE(shared.suggestedName, ClipFeedRules::exportFileName(newest));
        QCOMPARE(shared.text, u"<b>We laughed</b> - via Tovana"_s);
        QVERIFY(shared.path.startsWith(f.feed.exportFolder() + u'/'));
        QFile media(u":/standin/media/"_s + f.area().clips[newest].mediaFile);
        QVERIFY(media.open(QIODevice::ReadOnly));
        QCOMPARE(shared.bytes, media.readAll());
    }

    // An export counts only with a 2xx video answer within the size cap; a
    // failure leaves no file and is shown.
    void shareFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("none") << u"none"_s;
        QTest::newRow("export refused") << u"export"_s;
        QTest::newRow("not found") << u"404"_s;
        QTest::newRow("not a video") << u"type"_s;
        QTest::newRow("redirect elsewhere") << u"redirect"_s;
    }
    void shareFailures()
    {
        QFETCH(QString, fault);
        FeedFixture f;
        f.open();
        const auto id = f.clipId(2); // one of the demo account's own
        const auto media = u"/media/clips/"_s + id + u".mp4"_s;
        if (fault == u"export"_s)
            f.area().refusedActions.insert(u"export-url"_s);
        else if (fault == u"404"_s)
            f.area().clips[id].mediaFile.clear();
        else if (fault == u"type"_s)
            f.backend.http().script("GET", media, standin::Response::text("<html>sign in</html>", 200, "text/html"));
        else if (fault == u"redirect"_s)
            f.backend.http().script(
                "GET", media, standin::Response::text({}, 302).withHeader("Location", "http://localhost:1/x.mp4"));
        QSignalSpy toasts(&f.services.root().toastHub(), &ToastHub::toastRequested);
        f.run(f.feed.shareTask(2));
        const bool fine = fault == u"none"_s;
        QCOMPARE(f.services.shareService().sharedFiles.size(), fine ? 1 : 0);
        QCOMPARE(toasts.count(), fine ? 0 : 1);
        // The download itself was tried, except when no address came.
        QCOMPARE(f.backend.http().requestsTo(media).isEmpty(), fault == u"export"_s);
        if (!fine && !f.feed.exportFolder().isEmpty())
            QVERIFY(QDir(f.feed.exportFolder()).isEmpty());
    }

    // A download past the cap is stopped and leaves nothing.
    void exportSizeCap()
    {
        FeedFixture f;
        f.open();
        QTemporaryDir dir;
        const auto path = dir.filePath(u"x.mp4"_s);
        const auto url = QUrl(f.backend->origin() + u"/media/clips/"_s + f.clipId(0) + u".mp4"_s);
        const auto capped = f.run(ClipExport::download(url, path, f.services.clock(), 1000));
        QVERIFY(!capped.ok);
        QVERIFY(!QFile::exists(path));
        const auto whole = f.run(ClipExport::download(url, path, f.services.clock()));
        QVERIFY2(whole.ok, qPrintable(whole.error));
        QVERIFY(QFileInfo(path).size() > 1000);
    }
};

QTEST_MAIN(TestReelsFeed)
#include "tst_reels_feed.moc"
