#include "platform/video_player.h"

#include "routes_clips.h"
#include "task_probe.h"
#include "test_backend.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <sched.h>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

// Threads of this process that carry the players' names. What a player's
// thread starts (GStreamer's, a sound server's) carries its name too, and
// is counted under `named` only once; `batch` counts those that run as
// batch threads.
// "id name" of each thread of `ids` still there, for a failure's message.
QString threadNames(const QSet<QString> &ids)
{
    QStringList out;
    for (const auto &id : ids) {
        QFile comm(u"/proc/self/task/%1/comm"_s.arg(id));
        if (comm.open(QIODevice::ReadOnly))
            out.append(id + u' ' + QString::fromUtf8(comm.readAll().trimmed()));
    }
    return u"threads left: "_s + out.join(u", "_s);
}

// On a loaded machine (a CI runner at load 20) GStreamer starts, decodes and
// tears pipelines down in seconds: every wait below ends on its condition,
// the suite's real-time limit only bounds it.
constexpr int kLoadedMs = test::kRealTimeLimitMs;

int videoPlayerThreads(int *named = nullptr, int *batch = nullptr, QSet<QString> *ids = nullptr)
{
    int count = 0;
    QSet<QByteArray> names;
    if (batch)
        *batch = 0;
    const auto tasks = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const auto &task : tasks) {
        QFile comm(u"/proc/self/task/%1/comm"_s.arg(task));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const auto name = comm.readAll().trimmed();
        if (!name.startsWith("video player"))
            continue;
        ++count;
        names.insert(name);
        if (ids)
            ids->insert(task);
        // The policy is the 41st field, the 39th after the name's ") ".
        QFile stat(u"/proc/self/task/%1/stat"_s.arg(task));
        if (batch && stat.open(QIODevice::ReadOnly)) {
            const auto line = stat.readAll();
            const auto fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.value(38).toInt() == SCHED_BATCH)
                ++*batch;
        }
    }
    if (named)
        *named = int(names.size());
    return count;
}

} // namespace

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
        QVERIFY(prepared.wait(kLoadedMs));
        QCOMPARE(failed.count(), 0);
        player->setLooping(true);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 3, kLoadedMs);
        QVERIFY(player->isPlaying());
        player->pause();
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kLoadedMs);
        QVERIFY(sink.videoFrame().isValid());
        releaseVideoPlayer(std::move(player));
        // Its last frame does not outlive it in the sink: the frame would keep
        // the decoder's buffers alive.
        QVERIFY(!sink.videoFrame().isValid());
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
            QVERIFY(prepared.wait(kLoadedMs));
            player->setLooping(true);
            player->play();
            QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 2, kLoadedMs);
            releaseVideoPlayer(std::move(player));
            sink.reset();
            QTest::qWait(150);
        }
    }

    // Paging makes and lets go of players all the time: they share a few
    // threads, which outlive the players but not the factory, and a player
    // made after many were let go still plays.
    void playersShareAFewThreads()
    {
        test::TestBackend backend;
        const auto id = backend->area<standin::ClipsArea>()->order.first();
        const QUrl clip(backend->origin() + u"/media/clips/"_s + id + u".mp4"_s);
        // What earlier players' threads started may still be there.
        QSet<QString> earlier;
        videoPlayerThreads(nullptr, nullptr, &earlier);
        QSet<QString> pool;
        {
            QtVideoPlayerFactory factory;
            std::vector<std::unique_ptr<VideoPlayer>> held;
            for (int round = 0; round < 4; ++round) {
                for (int i = 0; i < 10; ++i)
                    held.push_back(factory.create(clip));
                // A thread takes its name once it runs, which on a busy
                // machine can be a while after it was started.
                if (round == 0)
                    QTRY_COMPARE_WITH_TIMEOUT(
                        [&] {
                            QSet<QString> ids;
                            videoPlayerThreads(nullptr, nullptr, &ids);
                            return int((ids - earlier).size());
                        }(),
                        6, kLoadedMs);
                QSet<QString> ids;
                const int threads = videoPlayerThreads(nullptr, nullptr, &ids);
                QVERIFY2(threads - int(earlier.size()) <= 6, qPrintable(QString::number(threads)));
                if (round == 0)
                    pool = ids - earlier;
                for (auto &player : held)
                    releaseVideoPlayer(std::move(player));
                held.clear();
            }
            auto player = factory.create(clip);
            QSignalSpy prepared(player.get(), &VideoPlayer::prepared);
            QVideoSink sink;
            QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
            player->setVideoSink(&sink);
            player->prepare();
            QVERIFY(prepared.wait(kLoadedMs));
            player->play();
            QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 2, kLoadedMs);
            // Woken for a call, a player's thread never takes the GUI
            // thread's core from it.
            int named = 0;
            int batch = 0;
            const int threads = videoPlayerThreads(&named, &batch);
            QVERIFY(named <= 6);
            QCOMPARE(batch, threads);
            releaseVideoPlayer(std::move(player));
        }
        // The pool's own threads end with the factory and its players.
        QSet<QString> left;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                QSet<QString> ids;
                videoPlayerThreads(nullptr, nullptr, &ids);
                left = ids & pool;
                return !pool.isEmpty() && left.isEmpty();
            }(),
            qPrintable(threadNames(left)), kLoadedMs);
    }

    // Players fetch through one network manager: letting one go while its
    // clip is on the way leaves the others' downloads alone.
    void releasingOneFetchLeavesTheOthers()
    {
        test::TestBackend backend;
        const auto &order = backend->area<standin::ClipsArea>()->order;
        QtVideoPlayerFactory factory;
        auto first = factory.create(QUrl(backend->origin() + u"/media/clips/"_s + order.at(0) + u".mp4"_s));
        auto second = factory.create(QUrl(backend->origin() + u"/media/clips/"_s + order.at(1) + u".mp4"_s));
        QSignalSpy firstReports(first.get(), &VideoPlayer::prepared);
        QSignalSpy firstFailed(first.get(), &VideoPlayer::failed);
        QSignalSpy prepared(second.get(), &VideoPlayer::prepared);
        QSignalSpy failed(second.get(), &VideoPlayer::failed);
        first->prepare();
        second->prepare();
        releaseVideoPlayer(std::move(first));
        QVERIFY(prepared.wait(kLoadedMs));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(firstReports.count() + firstFailed.count(), 0);
        releaseVideoPlayer(std::move(second));
    }

    void missingVideoFails()
    {
        test::TestBackend backend;
        QtVideoPlayerFactory factory;
        auto player = factory.create(QUrl(backend->origin() + u"/media/clips/nothing.mp4"_s));
        QSignalSpy prepared(player.get(), &VideoPlayer::prepared);
        QSignalSpy failed(player.get(), &VideoPlayer::failed);
        player->prepare();
        QVERIFY(failed.wait(kLoadedMs));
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
        QTRY_COMPARE_WITH_TIMEOUT(prepared.count(), 1, kLoadedMs);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kLoadedMs);
        QCOMPARE(factory.alive(), 2);
        releaseVideoPlayer(std::move(bad));
        QCOMPARE(factory.alive(), 1);
        QCOMPARE(factory.mostAlive(), 2);
    }
};

QTEST_MAIN(TestVideoPlayer)
#include "tst_video_player.moc"
