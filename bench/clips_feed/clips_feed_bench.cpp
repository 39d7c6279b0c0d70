// tovana-bench-clips-feed: the clips feed's controller with real video
// players (Qt Multimedia) against an in-process stand-in holding 500 feed
// clips. Each page gets a video sink, as the view's surface does. A probe
// timer ticks every 4 ms on the main thread; the gap between two ticks is
// the longest a frame could have waited there (what paging costs the UI
// thread: player creation, preparation, release, the feed's own work).
#include "pastsessions/clip_feed_model.h"
#include "pastsessions/clip_player_window.h"
#include "pastsessions/reels_feed_controller.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"

#include "routes_clips.h"
#include "task_probe.h"
#include "test_backend.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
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

void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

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
    QDeadlineTimer firstPage(10000);
    while (feed.count() == 0 && !firstPage.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    spin(1500);

    std::vector<double> pageChangeMs;
    qint64 fullWindowKb = 0;
    int pages = 0;
    QElapsedTimer total;
    total.start();
    measuring = true;
    tick.invalidate();
    for (int i = 1; i < kEntries; ++i) {
        QDeadlineTimer more(10000);
        while (i >= feed.count() && !more.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
        QDeadlineTimer deadline(dwell);
        while (!deadline.hasExpired() && !(i % 10 == 0 && waitingFor == -1))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (i % 10 == 0)
            spin(kDwellMs);
        if (feed.players().playerCount() >= 4)
            fullWindowKb = std::max(fullWindowKb, residentKb());
        ++pages;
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
