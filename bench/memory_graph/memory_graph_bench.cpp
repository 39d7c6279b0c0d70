// Memory graph benchmark: the memories page's graph canvas at 1280x800 with
// 1,000 nodes and 3,000 links. Prints the time until the layout settles, the
// work of each frame while it settles and while the view pans (worst and
// 99th percentile; the aim is no frame over 16 ms) and the resident memory.
// A frame's work is the layout's slice with the delegates' updates, plus
// polishing, synchronising, rendering and presenting. Work the graph does
// between frames (its load call, items made from timers) is not in a frame:
// a probe ticking every 4 ms on the main thread shows the longest wait there.
// Each frame's work is also printed in its two parts: the GUI thread's
// (the layout's slice, polishing and synchronising, while the GUI thread
// waits) and the render thread's (rendering and presenting, which on Mesa's
// software renderer is its rasteriser's work, not the app's), and the CPU
// time of each thread by name over each phase.
// With `--grab FILE` it saves the settled graph at zoom 1 as a picture
// instead and measures nothing more.
#include "pastsessions/memory_graph_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSurfaceFormat>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

constexpr int kNodes = 1000;
constexpr int kLinks = 3000;
constexpr int kPanFrames = 300;

QJsonObject benchNode(int i)
{
    static const QStringList types{u"User"_s, u"Person"_s, u"Place"_s, u"Event"_s, u"Thing"_s, u"Entity"_s};
    return {{u"uuid"_s, u"n%1"_s.arg(i)},
            {u"name"_s, u"Entity number %1"_s.arg(i)},
            {u"type"_s, types.at(i % types.size())},
            {u"summary"_s, u"A generated entity for the benchmark."_s}};
}

// A spanning tree so the graph holds together, then random extra links.
QJsonArray benchTriplets()
{
    std::mt19937 random(43);
    QJsonArray triplets;
    const auto link = [&](int a, int b) {
        triplets.append(QJsonObject{{u"sourceNode"_s, benchNode(a)},
                                    {u"targetNode"_s, benchNode(b)},
                                    {u"edge"_s, QJsonObject{{u"fact"_s, u"related"_s}, {u"name"_s, u"RELATED_TO"_s}}}});
    };
    for (int i = 1; i < kNodes; ++i)
        link(i, int(random() % unsigned(i)));
    while (triplets.size() < kLinks) {
        const int a = int(random() % kNodes);
        const int b = int(random() % kNodes);
        if (a != b)
            link(a, b);
    }
    return triplets;
}

struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    qsizetype count = 0;
};

Figures figures(QList<double> samples)
{
    if (samples.isEmpty())
        return {};
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples.at(std::min<qsizetype>(samples.size() - 1, qsizetype(q * double(samples.size()))));
    };
    return {at(0.5), at(0.99), samples.last(), samples.size()};
}

// CPU time by thread name in ms (the main thread under "GUI thread"; the
// rasteriser's threads, llvmpipe-0, -1, ..., as one).
QMap<QString, double> threadCpuMs()
{
    QMap<QString, double> byName;
    const QDir tasks(u"/proc/self/task"_s);
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const auto &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + u"/schedstat"_s));
        QFile comm(tasks.filePath(task + u"/comm"_s));
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        QString name = QString::fromUtf8(comm.readAll().trimmed());
        if (task == self)
            name = u"GUI thread"_s;
        else if (name.startsWith(u"llvmpipe"_s))
            name = u"llvmpipe (rasteriser)"_s;
        byName[name] += stat.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return byName;
}

QString threadCpuSpent(const QMap<QString, double> &before, const QMap<QString, double> &after, double spanMs)
{
    QList<std::pair<double, QString>> spent;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const double ms = it.value() - before.value(it.key());
        if (ms >= 1)
            spent.append({ms, it.key()});
    }
    std::sort(spent.begin(), spent.end(), std::greater<>());
    QStringList parts;
    for (const auto &[ms, name] : spent)
        parts << u"%1 %2"_s.arg(name).arg(ms, 0, 'f', 0);
    return u"over %1 ms: %2"_s.arg(spanMs, 0, 'f', 0).arg(parts.join(u", "_s));
}

QString residentMemory()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return u"unknown"_s;
    for (const auto &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    return u"unknown"_s;
}

} // namespace

int main(int argc, char *argv[])
{
    auto format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const auto arguments = QGuiApplication::arguments();
    const qsizetype grabAt = arguments.indexOf(u"--grab"_s);
    const QString grabFile = grabAt > 0 && grabAt + 1 < arguments.size() ? arguments.at(grabAt + 1) : QString();

    const auto triplets = benchTriplets();
    // The layout alone, without drawing.
    double layoutAloneMs = 0;
    {
        MemoryGraphView bare;
        QElapsedTimer spent;
        spent.start();
        bare.setTriplets(triplets);
        bare.settle();
        layoutAloneMs = double(spent.nsecsElapsed()) / 1e6;
    }

    MemoryGraphView graph;
    QQuickView view;
    view.engine()->addImportPath(u"qrc:/qt/qml"_s);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{u"graph"_s, QVariant::fromValue(&graph)}});
    view.resize(1280, 800);
    view.setSource(QUrl(u"qrc:/qt/qml/Tovana/PastSessions/MemoryGraphCanvas.qml"_s));
    if (!view.rootObject()) {
        out << "could not load the graph canvas\n";
        return 1;
    }
    if (!grabFile.isEmpty()) {
        // The picture on the page's own background, as the app shows it.
        QQmlComponent theme(view.engine());
        theme.setData("import QtQuick\nimport Tovana.Design\nQtObject { property color background: "
                      "TovanaTheme.scaffoldBg }",
                      QUrl());
        std::unique_ptr<QObject> colours(theme.create());
        if (colours)
            view.setColor(colours->property("background").value<QColor>());
    }
    view.show();

    enum class Phase { WarmUp, Settling, Panning, Done } phase = Phase::WarmUp;
    QElapsedTimer clock;
    clock.start();
    qint64 panAt = -1;
    qint64 settleStart = 0;
    double settleMs = 0;
    int seenTicks = 0;
    int panFrames = 0;
    QString rssSettled;
    QList<double> settlingWork;
    QList<double> panningWork;
    // A frame's two parts: the GUI thread's and the render thread's.
    QList<double> settlingGui, settlingRender, panningGui, panningRender;
    QMap<QString, double> cpuAtSettle, cpuAtPan, cpuAtEnd;
    qint64 panStartNs = 0;
    qint64 endNs = 0;
    double loadCallMs = 0;

    // The stall probe: the gap between two ticks is the longest anything
    // (a frame included) held the main thread.
    QList<double> settlingGaps;
    QList<double> panningGaps;
    QElapsedTimer tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(4);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        if (tick.isValid()) {
            const double gap = double(tick.nsecsElapsed()) / 1e6;
            if (phase == Phase::Settling)
                settlingGaps.append(gap);
            else if (phase == Phase::Panning)
                panningGaps.append(gap);
        }
        tick.restart();
    });
    probe.start();

    // A frame is timed on the threads that make it: from the end of its
    // animation step on the main thread to its swap on the render thread.
    // Reading the swap from the main thread instead would add the time the
    // main thread takes to get to a queued signal, which is not the frame's.
    std::atomic<qint64> animatedAtomic{-1};
    qint64 frameStart = -1;  // render thread only
    qint64 synced = -1;      // render thread only
    qint64 renderStart = -1; // render thread only
    QObject::connect(
        &view, &QQuickWindow::afterAnimating, &view, [&] { animatedAtomic = clock.nsecsElapsed(); },
        Qt::DirectConnection);
    QObject::connect(
        &view, &QQuickWindow::beforeSynchronizing, &view, [&] { frameStart = animatedAtomic.load(); },
        Qt::DirectConnection);
    // The GUI thread is free again once synchronising ends.
    QObject::connect(
        &view, &QQuickWindow::afterSynchronizing, &view, [&] { synced = clock.nsecsElapsed(); }, Qt::DirectConnection);
    QObject::connect(
        &view, &QQuickWindow::beforeRendering, &view, [&] { renderStart = clock.nsecsElapsed(); },
        Qt::DirectConnection);
    const auto onSwapped = [&](qint64 start, qint64 now, qint64 gui, qint64 render) {
        if (phase == Phase::Settling && start >= 0) {
            double work = double(now - start);
            double guiWork = double(gui);
            if (graph.layout().ticks() != seenTicks) {
                seenTicks = graph.layout().ticks();
                work += double(graph.lastFrameNs());
                guiWork += double(graph.lastFrameNs());
            }
            settlingWork.append(work / 1e6);
            settlingGui.append(guiWork / 1e6);
            settlingRender.append(double(render) / 1e6);
        } else if (phase == Phase::Panning) {
            if (panAt >= 0 && start >= 0) {
                panningWork.append(double(now - start) / 1e6);
                panningGui.append(double(gui) / 1e6);
                panningRender.append(double(render) / 1e6);
            }
            if (++panFrames > kPanFrames) {
                phase = Phase::Done;
                cpuAtEnd = threadCpuMs();
                endNs = clock.nsecsElapsed();
                QTimer::singleShot(0, &app, [&] {
                    const auto s = figures(settlingWork);
                    const auto p = figures(panningWork);
                    const auto sg = figures(settlingGaps);
                    const auto pg = figures(panningGaps);
                    const bool met = s.max <= 16 && p.max <= 16;
                    out << "memory graph: " << graph.graph().nodes.size() << " nodes, " << graph.graph().links.size()
                        << " links, " << view.width() << "x" << view.height() << ", platform "
                        << QGuiApplication::platformName() << ", scene graph " << QQuickWindow::sceneGraphBackend()
                        << "\n";
                    out << QString::asprintf("settled layout: %.0f ms, %d ticks, %lld frames (the layout alone, "
                                             "without drawing: %.0f ms)\n",
                                             settleMs, graph.layout().ticks(), qlonglong(s.count), layoutAloneMs);
                    out << QString::asprintf("frame work while settling ms: median %.2f  p99 %.2f  worst %.2f\n", s.p50,
                                             s.p99, s.max);
                    out << QString::asprintf("frame work while panning ms:  median %.2f  p99 %.2f  worst %.2f (%lld "
                                             "frames)\n",
                                             p.p50, p.p99, p.max, qlonglong(p.count));
                    out << QString::asprintf("load call (setTriplets): %.1f ms\n", loadCallMs);
                    out << QString::asprintf("main-thread gaps while settling ms: median %.2f  p99 %.2f  worst %.2f\n",
                                             sg.p50, sg.p99, sg.max);
                    out << QString::asprintf("main-thread gaps while panning ms:  median %.2f  p99 %.2f  worst %.2f\n",
                                             pg.p50, pg.p99, pg.max);
                    const auto sgui = figures(settlingGui);
                    const auto srender = figures(settlingRender);
                    const auto pgui = figures(panningGui);
                    const auto prender = figures(panningRender);
                    out << QString::asprintf("  of it on the GUI thread while settling ms: median %.2f  p99 %.2f  "
                                             "worst %.2f\n",
                                             sgui.p50, sgui.p99, sgui.max);
                    out << QString::asprintf("  of it on the render thread while settling ms: median %.2f  p99 %.2f  "
                                             "worst %.2f\n",
                                             srender.p50, srender.p99, srender.max);
                    out << QString::asprintf("  of it on the GUI thread while panning ms: median %.2f  p99 %.2f  "
                                             "worst %.2f\n",
                                             pgui.p50, pgui.p99, pgui.max);
                    out << QString::asprintf("  of it on the render thread while panning ms: median %.2f  p99 %.2f  "
                                             "worst %.2f\n",
                                             prender.p50, prender.p99, prender.max);
                    out << "CPU by thread while settling, "
                        << threadCpuSpent(cpuAtSettle, cpuAtPan, double(panStartNs - settleStart) / 1e6) << "\n";
                    out << "CPU by thread while panning, "
                        << threadCpuSpent(cpuAtPan, cpuAtEnd, double(endNs - panStartNs) / 1e6) << "\n";
                    // The GUI thread's own CPU per frame, waits for a core left out.
                    const auto perFrame = [](const QMap<QString, double> &from, const QMap<QString, double> &to,
                                             const QString &thread, qsizetype frames) {
                        return frames ? (to.value(thread) - from.value(thread)) / double(frames) : 0.0;
                    };
                    out << QString::asprintf(
                        "CPU per frame: GUI thread %.2f ms settling, %.2f ms panning; render thread %.2f ms "
                        "settling, %.2f ms panning; rasteriser %.2f ms settling, %.2f ms panning\n",
                        perFrame(cpuAtSettle, cpuAtPan, u"GUI thread"_s, s.count),
                        perFrame(cpuAtPan, cpuAtEnd, u"GUI thread"_s, p.count),
                        perFrame(cpuAtSettle, cpuAtPan, u"QSGRenderThread"_s, s.count),
                        perFrame(cpuAtPan, cpuAtEnd, u"QSGRenderThread"_s, p.count),
                        perFrame(cpuAtSettle, cpuAtPan, u"llvmpipe (rasteriser)"_s, s.count),
                        perFrame(cpuAtPan, cpuAtEnd, u"llvmpipe (rasteriser)"_s, p.count));
                    const bool guiMet = sgui.max <= 16 && pgui.max <= 16;
                    out << (guiMet ? "GUI thread: no frame's part over 16 ms\n"
                                   : "GUI thread: a frame's part took over 16 ms\n");
                    out << "resident memory: settled " << rssSettled << ", after panning " << residentMemory() << "\n";
                    out << (met ? "aim met: no frame over 16 ms\n" : "aim missed: a frame took over 16 ms\n");
                    out.flush();
                    app.quit();
                });
                return;
            }
            // The next pan step, as a drag would give one per frame.
            QTimer::singleShot(0, &view, [&] {
                panAt = clock.nsecsElapsed();
                const double dx = (panFrames / 60) % 2 == 0 ? 3 : -3;
                graph.panBy(dx, 1);
            });
        }
    };
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            const qint64 start = frameStart;
            const qint64 now = clock.nsecsElapsed();
            const qint64 gui = start >= 0 && synced >= start ? synced - start : 0;
            const qint64 render = renderStart >= 0 ? now - renderStart : 0;
            QMetaObject::invokeMethod(
                &view, [&onSwapped, start, now, gui, render] { onSwapped(start, now, gui, render); },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QObject::connect(&graph, &MemoryGraphView::runningChanged, &view, [&] {
        if (graph.isRunning() || phase != Phase::Settling)
            return;
        settleMs = double(clock.nsecsElapsed() - settleStart) / 1e6;
        rssSettled = residentMemory();
        if (!grabFile.isEmpty()) {
            phase = Phase::Done;
            QTimer::singleShot(0, &view, [&] {
                const bool saved = view.grabWindow().save(grabFile);
                out << (saved ? "saved " : "could not save ") << grabFile << "\n";
                out.flush();
                app.quit();
            });
            return;
        }
        phase = Phase::Panning;
        cpuAtPan = threadCpuMs();
        panStartNs = clock.nsecsElapsed();
        QTimer::singleShot(0, &view, [&] {
            panAt = clock.nsecsElapsed();
            graph.panBy(3, 1);
        });
    });

    // Let the window come up first.
    QTimer::singleShot(500, &view, [&] {
        phase = Phase::Settling;
        cpuAtSettle = threadCpuMs();
        settleStart = clock.nsecsElapsed();
        graph.setTriplets(triplets);
        loadCallMs = double(clock.nsecsElapsed() - settleStart) / 1e6;
    });
    return QGuiApplication::exec();
}
