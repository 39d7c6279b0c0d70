// tovana-bench-tile-map: the map picker's tile view against an in-process
// stand-in. A frame is one step of the person's gesture (the camera moves,
// the wanted tiles are worked out) and the view drawing itself into a
// 1280x800 picture, as the software renderer does; the scene graph's upload
// of that picture is not counted. Each frame is timed twice: on the wall
// clock and in this thread's own CPU time, which leaves out the time the
// thread waited for a core on a loaded machine.
#include "intake/tile_loader.h"
#include "intake/tile_map_view.h"
#include "routes_maps.h"
#include "standin_backend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {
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

// This thread's CPU time in ms.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop until every visible tile is drawn or the limit passes.
bool waitForTiles(TileMapView &view, QImage &frame, int visible, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QPainter painter(&frame);
        view.paint(&painter);
        painter.end();
        QCoreApplication::processEvents();
        if (view.tilesShown() >= visible)
            return true;
    }
    return false;
}

void printFrames(const char *what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::min(times.size() - 1, size_t(q * times.size()))]; };
    const auto over = std::count_if(times.begin(), times.end(), [](double t) { return t > 16.0; });
    std::printf("%-28s frames %4zu  median %6.2f ms  p95 %6.2f ms  max %6.2f ms  over 16 ms: %ld\n", what, times.size(),
                at(0.5), at(0.95), times.back(), long(over));
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());

    standin::StandinBackend backend;
    if (!backend.listen(0)) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    TileMapView view;
    view.setSize({1280, 800});
    view.setCircleRadiusMetres(10 * 1609.34);
    view.setDevicePosition(37.78, -122.41);
    view.moveTo(37.7749, -122.4194, 12);
    view.setUrlTemplate(backend.origin() + u"/maps/tiles/{z}/{x}/{y}.png"_s);
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    const qint64 rssStart = residentKb();

    // The first view: from nothing to every visible tile drawn.
    QElapsedTimer clock;
    clock.start();
    const int visibleFirst = 6 * 4;
    const bool firstShown = waitForTiles(view, frame, visibleFirst - 4, 20000);
    std::printf("first view's tiles shown       %s after %lld ms (%d tiles)\n", firstShown ? "all" : "not all",
                clock.elapsed(), view.tilesShown());

    // Pan across the city: 600 frames of 24 pixels, back and forth, at two zooms.
    std::vector<double> panTimes;
    std::vector<double> zoomTimes;
    std::vector<double> panCpu;
    std::vector<double> zoomCpu;
    double cpuStart = 0;
    QElapsedTimer frameTime;
    for (int pass = 0; pass < 4; ++pass) {
        const double step = (pass % 2 == 0) ? 24 : -24;
        for (int i = 0; i < 150; ++i) {
            frameTime.start();
            cpuStart = threadCpuMs();
            view.panBy(step, step / 3);
            QPainter painter(&frame);
            view.paint(&painter);
            painter.end();
            panTimes.push_back(frameTime.nsecsElapsed() / 1e6);
            panCpu.push_back(threadCpuMs() - cpuStart);
            QCoreApplication::processEvents();
        }
        view.endMove();
    }
    // Zoom out and in again by small steps, as a pinch does.
    for (int i = 0; i < 200; ++i) {
        frameTime.start();
        cpuStart = threadCpuMs();
        view.pinchTo(view.zoom() + (i < 100 ? -0.03 : 0.03));
        QPainter painter(&frame);
        view.paint(&painter);
        painter.end();
        zoomTimes.push_back(frameTime.nsecsElapsed() / 1e6);
        zoomCpu.push_back(threadCpuMs() - cpuStart);
        QCoreApplication::processEvents();
    }
    view.endMove();
    printFrames("pan (24 px a frame)", panTimes);
    printFrames("  its CPU time", panCpu);
    printFrames("zoom (0.03 levels a frame)", zoomTimes);
    printFrames("  its CPU time", zoomCpu);
    const auto *maps = backend.area<standin::MapsArea>();
    std::printf("tiles asked of the stand-in    %d\n", maps->tileRequests);

    // A new view far away: the time until its tiles show.
    clock.restart();
    view.moveTo(40.7128, -74.0060, 13);
    const bool newShown = waitForTiles(view, frame, visibleFirst - 4, 20000);
    std::printf("new view's tiles shown         %s after %lld ms\n", newShown ? "all" : "not all", clock.elapsed());

    // Fill the memory cache: visit views until it holds its most.
    for (int i = 0; i < 40 && view.loader().cachedTiles() < 256; ++i) {
        view.moveTo(30 + i * 0.5, -100 + i * 1.5, 11);
        waitForTiles(view, frame, visibleFirst - 4, 5000);
    }
    std::printf("tiles in the memory cache      %d\n", view.loader().cachedTiles());
    std::printf("resident memory                %lld KB at start, %lld KB with the cache full\n", rssStart,
                residentKb());
    return 0;
}
