// tovana-bench-clips-feed: the clips feed's controller with real video
// players (Qt Multimedia) against an in-process stand-in holding 500 feed
// clips. Each page gets a video sink, as the view's surface does. A probe
// timer ticks every 4 ms on the main thread; the gap between two ticks is
// the longest a frame could have waited there (what paging costs the UI
// thread: player creation, preparation, release, the feed's own work).
#include "clips/clip_feed_model.h"
#include "clips/clip_player_window.h"
#include "clips/reels_feed_controller.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/video_player.h"

#include "routes_clips.h"
#include "task_probe.h"
#include "test_backend.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

constexpr int kEntries = 500;
constexpr int kDwellMs = 120;

qint64 residentKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const auto &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Runs an event loop, as the app's own, until `done` holds or `ms` passed.
// Only a running loop honours deleteLater(): processEvents() called from
// main() never deletes what was let go at that level, so released players
// (and the view's sinks) would pile up, pipelines, buffers and all.
template<typename Done>
void runUntil(int ms, Done done)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
}

void spin(int ms)
{
    runUntil(ms, [] { return false; });
}

double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

// Qt Multimedia's players, counted: how many were made and how many still
// exist (released players are deleted later, from the event loop).
class CountingPlayerFactory final : public VideoPlayerFactory
{
public:
    [[nodiscard]] std::unique_ptr<VideoPlayer> create(const QUrl &source) override
    {
        QElapsedTimer timer;
        timer.start();
        auto player = _players.create(source);
        createMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        ++made;
        ++existing;
        QObject::connect(player.get(), &QObject::destroyed, [this] { --existing; });
        return player;
    }

    int made = 0;
    int existing = 0;
    std::vector<double> createMs;

private:
    QtVideoPlayerFactory _players;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    AppServices services(PlatformParts{std::make_shared<SystemClock>(),
                                       std::make_shared<KeyValueStore>(),
                                       std::make_shared<MemorySecureStore>(),
                                       {},
                                       {}});
    services.makeCurrent();
    auto factory = std::make_shared<CountingPlayerFactory>();
    services.setVideoPlayerFactory(factory);
    test::TestBackend backend;
    auto &area = *backend->area<standin::ClipsArea>();
    while (area.order.size() < kEntries) {
        const auto id = area.addClip(u"room-bench"_s, u"creator-%1"_s.arg(area.order.size() % 37), u"partner"_s,
                                     u"Bench moment %1"_s.arg(area.order.size()));
        area.clips[id].record.insert(u"consent_status"_s, u"approved"_s);
        area.clips[id].record.insert(u"duration_s"_s, 4.0);
    }
    {
        test::TaskProbe<void> saved(services.preferences().saveUserToken(backend->demoToken(24 * 3600)));
        saved.wait(5000);
    }

    ReelsFeedController feed;
    feed.setServices(&services);
    // A sink per page, bound whenever the page gets a player; the first
    // frame a page's sink receives after it became current is timed.
    std::map<int, std::unique_ptr<QVideoSink>> sinks;
    QElapsedTimer sinceChange;
    int waitingFor = -1;
    std::vector<double> firstFrameMs;
    const auto sinkFor = [&](int index) {
        auto &sink = sinks[index];
        if (!sink) {
            sink = std::make_unique<QVideoSink>();
            QObject::connect(sink.get(), &QVideoSink::videoFrameChanged, sink.get(), [&, index] {
                if (index == waitingFor && feed.currentIndex() == index) {
                    firstFrameMs.push_back(double(sinceChange.nsecsElapsed()) / 1e6);
                    waitingFor = -1;
                }
            });
        }
        return sink.get();
    };
    QObject::connect(feed.clips(), &QAbstractItemModel::dataChanged, &feed,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         for (int i = from.row(); i <= to.row(); ++i) {
                             if (feed.clips()->at(i).playerId > 0)
                                 feed.bindSurface(i, sinkFor(i));
                             else if (auto it = sinks.find(i); it != sinks.end() && i != waitingFor) {
                                 // As the view drops a released page's surface.
                                 it->second.release()->deleteLater();
                                 sinks.erase(it);
                             }
                         }
                     });

    // The stall probe.
    std::vector<double> gaps;
    QElapsedTimer tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(4);
    bool measuring = false;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        if (measuring && tick.isValid())
            gaps.push_back(double(tick.nsecsElapsed()) / 1e6);
        tick.restart();
    });
    probe.start();

    feed.setActive(true);
    feed.open();
    runUntil(10000, [&] { return feed.count() > 0; });
    spin(1500);

    std::vector<double> pageChangeMs;
    qint64 fullWindowKb = 0;
    int pages = 0;
    QElapsedTimer total;
    total.start();
    measuring = true;
    tick.invalidate();
    for (int i = 1; i < kEntries; ++i) {
        runUntil(10000, [&] { return i < feed.count(); });
        if (i >= feed.count())
            break;
        QElapsedTimer change;
        change.start();
        sinceChange.start();
        waitingFor = i;
        feed.pageChanged(i);
        pageChangeMs.push_back(double(change.nsecsElapsed()) / 1e6);
        // Every tenth page stays until its clip shows (up to 3 s).
        const int dwell = i % 10 == 0 ? 3000 : kDwellMs;
        runUntil(dwell, [&] { return i % 10 == 0 && waitingFor == -1; });
        if (i % 10 == 0)
            spin(kDwellMs);
        if (feed.players().playerCount() >= 4)
            fullWindowKb = std::max(fullWindowKb, residentKb());
        ++pages;
        if (i % 20 == 0) {
            std::printf("  page %3d: resident %.1f MB, players held %d, player objects alive %d of %d made, "
                        "sinks %zu\n",
                        i, double(residentKb()) / 1024.0, feed.players().playerCount(), factory->existing,
                        factory->made, sinks.size());
            std::fflush(stdout);
        }
    }
    measuring = false;
    const double seconds = double(total.elapsed()) / 1000.0;

    std::printf("clips feed: %d pages of %d feed entries in %.1f s, real players (Qt Multimedia)\n", pages,
                int(feed.count()), seconds);
    std::printf("main-thread frame gaps while paging: worst %.1f ms, p99 %.1f ms, p50 %.1f ms, over 16 ms: %lld of "
                "%zu\n",
                percentile(gaps, 1.0), percentile(gaps, 0.99), percentile(gaps, 0.5),
                (long long)std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 16.0; }), gaps.size());
    std::printf("page change call (players made, released): worst %.1f ms, p99 %.1f ms, p50 %.2f ms\n",
                percentile(pageChangeMs, 1.0), percentile(pageChangeMs, 0.99), percentile(pageChangeMs, 0.5));
    std::printf("player creation alone: worst %.1f ms, p99 %.1f ms, p50 %.2f ms (%d made, %d still alive)\n",
                percentile(factory->createMs, 1.0), percentile(factory->createMs, 0.99),
                percentile(factory->createMs, 0.5), factory->made, factory->existing);
    std::printf("page change to the new clip's first frame: p50 %.0f ms, p90 %.0f ms, worst %.0f ms (%zu pages "
                "timed)\n",
                percentile(firstFrameMs, 0.5), percentile(firstFrameMs, 0.9), percentile(firstFrameMs, 1.0),
                firstFrameMs.size());
    std::printf("resident memory with the player window full: %.1f MB (players now: %d)\n",
                double(fullWindowKb) / 1024.0, feed.players().playerCount());
    feed.close();
    spin(200);
    return 0;
}
