/*
 * Tests the clip player's controller on its own, and then the player screen and the reels feed as
 * loaded QML. Fake video players stand in for real playback: a test either finishes or fails their
 * preparation by hand or lets them succeed by themselves. The factory must be set on the services
 * before a controller or screen opens a clip. Controller tests compare the recorded analytics
 * events, with watch time taken from a clock that moves only when told to. Screen tests push that
 * clock forward until the feed has loaded, and end by requiring that QML gave no warnings.
 */
#include "clips/clip_player_controller.h"
#include "clips/reels_feed_controller.h"

#include "foundation/preferences.h"
#include "platform/video_player.h"

#include "qml_load_helper.h"
#include "routes_clips.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// An empty address becomes a null value in the record and not an empty text, which is how the
// tests describe a clip without a video.
QVariantMap clipRecord(double durationS, const QString &videoUrl = u"https://cdn.example.com/c1.mp4"_s)
{
    return {{u"clip_id"_s, u"c1"_s},
            {u"room_id"_s, u"r1"_s},
            {u"creator_user_id"_s, u"u1"_s},
            {u"partner_user_id"_s, u"u2"_s},
            {u"video_url"_s, videoUrl.isEmpty() ? QVariant() : QVariant(videoUrl)},
            {u"caption_text"_s, u"We both laughed"_s},
            {u"category"_s, u"funny"_s},
            {u"duration_s"_s, durationS},
            {u"render_status"_s, u"completed"_s}};
}

struct PlayerFixture
{
    // Analytics has to be running first, or the events the tests look up would not be recorded.
    // The factory is set before the controller receives the services, so that open() makes a fake
    // player.
    explicit PlayerFixture(const QVariantMap &clip)
    {
        services.startAnalytics();
        services.root().setVideoPlayerFactory(players);
        controller.setServices(&services.root());
        controller.setClip(clip);
    }
    // Gives null while the controller has no player, so callers that expect one check it first.
    FakeVideoPlayer *player() { return qobject_cast<FakeVideoPlayer *>(controller.player()); }
    QList<QVariantMap> events(const QString &key) { return services.analytics().propertiesWithKey(key); }

    // Members are destroyed in reverse order, so the controller goes first, while the services it
    // points to still exist. Moving it above them would leave it with a dangling pointer during
    // destruction.
    TestServices services;
    std::shared_ptr<FakeVideoPlayerFactory> players = std::make_shared<FakeVideoPlayerFactory>();
    ClipPlayerController controller;
};

} // namespace

class TestClipScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The end report: watch time and the rate over the clip's length, which
    // passes 1 as the clip loops and stops at 10; 0 for a clip without length.
    void playCompletion_data()
    {
        QTest::addColumn<double>("durationS");
        QTest::addColumn<int>("watchMs");
        QTest::addColumn<double>("rate");
        // 30 s watched over a length of 20 s gives 1.5, that is, one and a half passes.
        QTest::newRow("20 s clip, 30 s") << 20.0 << 30000 << 1.5;
        QTest::newRow("no length") << 0.0 << 30000 << 0.0;
        // 50 s over 4 s would be 12.5 and is held at 10.
        QTest::newRow("past ten passes") << 4.0 << 50000 << 10.0;
        // 0.0004 s is 0.4 ms, less than one whole millisecond, so it is treated like a clip
        // without length. Dividing by it would give 12500 and report the upper limit of 10
        // instead.
        QTest::newRow("fraction of a ms") << 0.0004 << 5000 << 0.0;
    }
    void playCompletion()
    {
        QFETCH(double, durationS);
        QFETCH(int, watchMs);
        QFETCH(double, rate);
        PlayerFixture f(clipRecord(durationS));
        f.controller.open();
        // open() only starts the preparation. Playing, looping and the start report come after
        // finishPreparing().
        QVERIFY(f.player() && f.player()->isPreparing());
        f.player()->finishPreparing();
        QVERIFY(f.controller.initialized());
        QVERIFY(f.player()->isPlaying() && f.player()->isLooping());
        const auto start = f.events(u"session_detail_clip_play_start"_s);
        QCOMPARE(start.size(), 1);
        QCOMPARE(start.first().value(u"clip_id"_s).toString(), u"c1"_s);
        QCOMPARE(start.first().value(u"category"_s).toString(), u"funny"_s);
        QCOMPARE(start.first().value(u"duration_s"_s).toDouble(), durationS);

        // The watch time comes from the services' clock and not from the player's position, so the
        // fake needs no playback and the report can be compared exactly.
        f.services.clock().advance(watchMs);
        f.controller.close();
        // Closing must give the player up at once, not when the controller is destroyed.
        QVERIFY(f.players->alive() == 0);
        const auto end = f.events(u"session_detail_clip_play_end"_s);
        QCOMPARE(end.size(), 1);
        QCOMPARE(end.first().value(u"watch_ms"_s).toLongLong(), qint64(watchMs));
        QCOMPARE(end.first().value(u"completion_rate"_s).toDouble(), rate);
    }

    // Closed before playing: no end report, and a late readiness sets
    // nothing. A failing player shows the error and reports it; a clip
    // without a (secure) address shows it at once without a report.
    void failuresAndEarlyClose()
    {
        {
            PlayerFixture f(clipRecord(20));
            f.controller.open();
            // A guarded pointer, because close() may delete the player. The check below accepts
            // either outcome: the object is gone, or it still exists but has been released.
            QPointer<FakeVideoPlayer> player = f.player();
            f.controller.close();
            QVERIFY(f.events(u"session_detail_clip_play_end"_s).isEmpty());
            QVERIFY(!player || player->isReleased());
            QVERIFY(!f.controller.initialized());
        }
        {
            PlayerFixture f(clipRecord(20));
            f.controller.open();
            // The failure is raised by hand after open(), as a decoder would report it later. The
            // report names the step and the clip, so errors can be told apart.
            f.player()->failPreparing(u"decoder missing"_s);
            QVERIFY(f.controller.hasError());
            const auto errors = f.events(u"error"_s);
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.first().value(u"context"_s).toString(), u"clip_player_init"_s);
            QCOMPARE(errors.first().value(u"clip_id"_s).toString(), u"c1"_s);
        }
        for (const auto &address : {QString(), u"http://cdn.example.com/c1.mp4"_s}) {
            PlayerFixture f(clipRecord(20, address));
            f.controller.open();
            QVERIFY(f.controller.hasError());
            // The address is checked before a player is made, so none is created for a missing one
            // or for plain http.
            QCOMPARE(f.players->created.size(), 0);
            QVERIFY(f.events(u"error"_s).isEmpty());
        }
    }

    // Controls show at first; a tap hides them; the labels.
    void controls()
    {
        // The length 12.9 is cut to whole seconds for the label and not rounded to 13.
        PlayerFixture f(clipRecord(12.9));
        QVERIFY(f.controller.showControls());
        f.controller.toggleControls();
        QVERIFY(!f.controller.showControls());
        QCOMPARE(f.controller.durationLabel(), u"12s"_s);
        QCOMPARE(f.controller.categoryChip(), u"#funny"_s);
        f.controller.open();
        f.player()->finishPreparing();
        // The clip is already playing once it is ready, so the first toggle pauses it and the
        // second resumes it.
        f.controller.togglePlayPause();
        QVERIFY(!f.player()->isPlaying());
        f.controller.togglePlayPause();
        QVERIFY(f.player()->isPlaying());
    }

    void playerScreenLoads_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("loading") << u"loading"_s;
        QTest::newRow("playing") << u"playing"_s;
        QTest::newRow("error") << u"error"_s;
    }
    void playerScreenLoads()
    {
        QFETCH(QString, state);
        TestServices services;
        auto players = std::make_shared<FakeVideoPlayerFactory>();
        services.root().setVideoPlayerFactory(players);
        QmlLoadHelper qml;
        // The error state is reached through a missing address, which fails at once. The other two
        // states share a valid one and differ only in whether the player gets ready.
        auto clip = clipRecord(20, state == u"error"_s ? QString() : u"https://cdn.example.com/c1.mp4"_s);
        auto *root = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.Clips"_s, u"ClipPlayerScreen"_s,
                                                             {{u"width"_s, 800}, {u"height"_s, 600}, {u"clip"_s, clip}},
                                                             u"clip_player_"_s + state));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto *controller = root->property("controller").value<ClipPlayerController *>();
        QVERIFY(controller);
        if (state == u"playing"_s) {
            auto *player = qobject_cast<FakeVideoPlayer *>(controller->player());
            QVERIFY(player);
            player->finishPreparing();
            // The screen has to hand its video surface to the player, otherwise the clip would
            // play without a picture.
            QVERIFY(player->sink());
        }
        // Lets the event loop run, so that bindings and queued updates settle before the
        // visibility is read.
        QTest::qWait(20);
        // One expression covers all three rows: the error view shows only for "error" and the play
        // button only for "playing", so "loading" expects neither.
        QCOMPARE(itemByName(root, u"errorView"_s)->isVisible(), state == u"error"_s);
        QCOMPARE(itemByName(root, u"playPause"_s)->isVisible(), state == u"playing"_s);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // A page waiting for its clip shows a spinner only while it is in view:
    // the page the pager makes beside the one on screen, hidden behind the
    // pager's clip, would otherwise redraw the window at every step of it.
    void onlyThePageInViewTurnsItsSpinner()
    {
        TestServices services;
        TestBackend backend;
        // The players never get ready and the stand-in's clips have no
        // thumbnail: every page waits.
        auto players = std::make_shared<FakeVideoPlayerFactory>();
        services.root().setVideoPlayerFactory(players);
        // The token has to be stored before the screen loads, because the feed stays empty without
        // one. Saving is asynchronous and is driven to its end by the virtual clock.
        awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Clips"_s, u"ReelsFeedScreen"_s, {{u"width"_s, 800}, {u"height"_s, 600}, {u"isActive"_s, true}}));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto *feed = root->property("controller").value<ReelsFeedController *>();
        QVERIFY(feed);
        // More than two clips are needed so that there is a page below the first to be made in
        // advance and swiped to.
        QVERIFY(pumpUntil(services.clock(), [&] { return !feed->isLoading() && feed->count() > 2; }));
        // The pages are the pager's items, not its children.
        const std::function<void(QQuickItem *, QList<int> &)> collect = [&](QQuickItem *item, QList<int> &pages) {
            // Walks the tree of visual items, which differs from the tree of QObject children. It
            // is a std::function because it has to call itself for the levels below.
            for (auto *child : item->childItems()) {
                // Notes the page's index and not the spinner itself; the index is read from the
                // item that holds the spinner.
                if (child->objectName() == u"clipSpinner"_s && child->property("turning").toBool())
                    pages.append(child->parentItem()->property("index").toInt());
                collect(child, pages);
            }
        };
        // The number of spinners that exist, turning or not. It is refreshed by turning(), so it
        // means something only after that has run.
        int made = 0;
        const auto turning = [&] {
            QList<int> pages;
            collect(root, pages);
            made = 0;
            const std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
                for (auto *child : item->childItems()) {
                    made += child->objectName() == u"clipSpinner"_s;
                    count(child);
                }
            };
            count(root);
            // The order in the item tree need not be the order of the pages, so the list is sorted
            // before it is compared.
            std::sort(pages.begin(), pages.end());
            return pages;
        };
        // Evaluates turning() again until it matches or time runs out, which also brings the count
        // up to date for the check below.
        QTRY_COMPARE(turning(), QList<int>{0});
        // The page below is made too, ready to be swiped in.
        QVERIFY2(made >= 2, qPrintable(QString::number(made)));
        QTest::keyClick(qml.window(), Qt::Key_Down);
        QVERIFY(pumpUntil(services.clock(), [&] { return feed->currentIndex() == 1; }));
        // The list must be exactly page 1: the new page's spinner has started and the one that
        // left the view has stopped.
        QTRY_COMPARE(turning(), QList<int>{1});
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // With the feed holding the keys, Space pauses the clip on screen and
    // the page marks it paused; Space again plays it. "Save clip" asks in
    // the app's own dialog, with the clip's name offered.
    void spacePausesWithAMarkAndSaveAsksInTheAppsDialog()
    {
        TestServices services;
        TestBackend backend;
        auto players = std::make_shared<FakeVideoPlayerFactory>();
        // Players get ready without help from the test, so the first clip starts by itself once
        // the feed is loaded.
        players->answer = FakeVideoPlayerFactory::Answer::Succeed;
        services.root().setVideoPlayerFactory(players);
        awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Clips"_s, u"ReelsFeedScreen"_s, {{u"width"_s, 800}, {u"height"_s, 600}, {u"isActive"_s, true}}));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto *feed = root->property("controller").value<ReelsFeedController *>();
        QVERIFY(pumpUntil(services.clock(), [&] { return !feed->isLoading() && feed->count() > 0; }));
        // Loading the feed and starting its first player are separate steps, so each gets a wait
        // of its own. value(0) gives null for an empty list where an index would be out of range.
        QVERIFY(pumpUntil(services.clock(),
                          [&] { return !players->created.isEmpty() && players->created.value(0)->isPlaying(); }));
        auto *player = players->created.value(0).data();
        qml.window()->requestActivate();
        // Key events go to the item with focus, so the feed must hold it before Space is sent.
        QTRY_VERIFY(root->hasActiveFocus());
        // Looks at the marks of all pages made so far, since the page beside the current one may
        // have its own; one visible mark is enough.
        const auto markShown = [&] {
            const auto marks = itemsByName(root, u"pausedMark"_s);
            return std::any_of(marks.cbegin(), marks.cend(), [](QQuickItem *mark) { return mark->isVisible(); });
        };
        QVERIFY(!markShown());
        QTest::keyClick(qml.window(), Qt::Key_Space);
        // The player is paused by the time the key click returns, but the mark may take some turns
        // of the event loop and is therefore waited for.
        QVERIFY(!player->isPlaying());
        QTRY_VERIFY(markShown());
        QTest::keyClick(qml.window(), Qt::Key_Space);
        QVERIFY(player->isPlaying());
        QTRY_VERIFY(!markShown());

        // Raises the feed's signal directly, so the dialog is tested without fetching a clip. The
        // path need not exist, because the dialog is cancelled before anything is saved.
        Q_EMIT feed->saveRequested(u"/nowhere/clip-c1.mp4"_s, u"clip-c1.mp4"_s);
        auto *dialog = root->findChild<QObject *>(u"saveClipDialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(dialog->property("saving").toBool());
        QCOMPARE(dialog->property("fileName").toString(), u"clip-c1.mp4"_s);
        // The dialog is known here only as a QObject, so its function is called by name; the check
        // fails if there is no such function.
        QVERIFY(QMetaObject::invokeMethod(dialog, "cancel"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The reels tab with the stand-in's clips, and empty without a token.
    void feedScreenLoads_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("width");
        QTest::newRow("clips, 800") << true << 800;
        QTest::newRow("clips, 1280") << true << 1280;
        QTest::newRow("empty") << false << 800;
    }
    void feedScreenLoads()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, width);
        TestServices services;
        TestBackend backend;
        auto players = std::make_shared<FakeVideoPlayerFactory>();
        players->answer = FakeVideoPlayerFactory::Answer::Succeed;
        services.root().setVideoPlayerFactory(players);
        // Without a token the rest of the setup stays the same, so the empty state comes from the
        // missing sign-in alone.
        if (signedIn)
            awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
        QmlLoadHelper qml;
        auto *root = qobject_cast<QQuickItem *>(qml.loadType(
            u"Tovana.Clips"_s, u"ReelsFeedScreen"_s, {{u"width"_s, width}, {u"height"_s, 600}, {u"isActive"_s, true}},
            u"reels_%1_%2"_s.arg(signedIn ? u"clips"_s : u"empty"_s).arg(width)));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto *feed = root->property("controller").value<ReelsFeedController *>();
        QVERIFY(feed);
        // The feed stops loading in both cases, with clips or without, so one wait serves all
        // rows.
        QVERIFY(pumpUntil(services.clock(), [&] { return !feed->isLoading(); }));
        QTest::qWait(50);
        QCOMPARE(itemByName(root, u"emptyState"_s)->isVisible(), !signedIn);
        if (signedIn) {
            // Counts the clips the backend supplied; the arrow key below needs at least a second
            // one to move to.
            QCOMPARE(feed->count(), 20);
            // The current page's player got the page's picture surface.
            QVERIFY(
                pumpUntil(services.clock(), [&] { return players->playerFor(players->created.value(0)->source()); }));
            QVERIFY(players->created.value(0)->sink());
            QVERIFY(players->created.value(0)->isPlaying());
            // The arrow key moves the pager one page.
            QTest::keyClick(qml.window(), Qt::Key_Down);
            QVERIFY(pumpUntil(services.clock(), [&] { return feed->currentIndex() == 1; }));
        }
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

// Needs the GUI application, unlike the record tests, because it loads QML items into a window and
// sends it key events.
QTEST_MAIN(TestClipScreens)
#include "tst_clip_screens.moc"
