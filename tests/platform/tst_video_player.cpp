#include "platform/video_player.h"

#include "routes_clips.h"
#include "test_backend.h"

#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::StringLiterals;
using namespace tovana;

// Qt Multimedia's player against the stand-in's clip files: ready, looping
// frames into a sink; an address without a video fails; a released player
// says nothing more.
class TestVideoPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playsAStandinClip()
    {
        test::TestBackend backend;
        const auto id = backend->area<standin::ClipsArea>()->order.first();
        QtVideoPlayerFactory factory;
        auto player = factory.create(QUrl(backend->origin() + u"/media/clips/"_s + id + u".mp4"_s));
        QSignalSpy prepared(player.get(), &VideoPlayer::prepared);
        QSignalSpy failed(player.get(), &VideoPlayer::failed);
        QVideoSink sink;
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        player->setVideoSink(&sink);
        player->prepare();
        QCOMPARE(prepared.count(), 0); // never from within prepare()
        QVERIFY(prepared.wait(10000));
        QCOMPARE(failed.count(), 0);
        player->setLooping(true);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 3, 10000);
        QVERIFY(player->isPlaying());
        player->pause();
        QTRY_VERIFY(!player->isPlaying());
        releaseVideoPlayer(std::move(player));
    }

    // A page drops its surface the moment it lets its player go, while the
    // player is still playing into it: nothing reaches the sink after the
    // release, and the released player goes without a word.
    void aReleasedPlayersSinkMayGoAtOnce()
    {
        test::TestBackend backend;
        const auto id = backend->area<standin::ClipsArea>()->order.first();
        QtVideoPlayerFactory factory;
        for (int round = 0; round < 3; ++round) {
            auto player = factory.create(QUrl(backend->origin() + u"/media/clips/"_s + id + u".mp4"_s));
            QSignalSpy prepared(player.get(), &VideoPlayer::prepared);
            auto sink = std::make_unique<QVideoSink>();
            QSignalSpy frames(sink.get(), &QVideoSink::videoFrameChanged);
            player->setVideoSink(sink.get());
            player->prepare();
            QVERIFY(prepared.wait(10000));
            player->setLooping(true);
            player->play();
            QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 2, 10000);
            releaseVideoPlayer(std::move(player));
            sink.reset();
            QTest::qWait(150);
        }
    }

    void missingVideoFails()
    {
        test::TestBackend backend;
        QtVideoPlayerFactory factory;
        auto player = factory.create(QUrl(backend->origin() + u"/media/clips/nothing.mp4"_s));
        QSignalSpy prepared(player.get(), &VideoPlayer::prepared);
        QSignalSpy failed(player.get(), &VideoPlayer::failed);
        player->prepare();
        QVERIFY(failed.wait(10000));
        QCOMPARE(prepared.count(), 0);
    }

    // The fake counts live players and answers as set up.
    void fakeFactoryCounts()
    {
        FakeVideoPlayerFactory factory;
        factory.answer = FakeVideoPlayerFactory::Answer::Succeed;
        factory.failing = {QUrl(u"https://x.test/bad.mp4"_s)};
        auto good = factory.create(QUrl(u"https://x.test/good.mp4"_s));
        auto bad = factory.create(QUrl(u"https://x.test/bad.mp4"_s));
        QSignalSpy prepared(good.get(), &VideoPlayer::prepared);
        QSignalSpy failed(bad.get(), &VideoPlayer::failed);
        good->prepare();
        bad->prepare();
        QCOMPARE(prepared.count() + failed.count(), 0);
        QTRY_COMPARE(prepared.count(), 1);
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(factory.alive(), 2);
        releaseVideoPlayer(std::move(bad));
        QCOMPARE(factory.alive(), 1);
        QCOMPARE(factory.mostAlive(), 2);
    }
};

QTEST_MAIN(TestVideoPlayer)
#include "tst_video_player.moc"
