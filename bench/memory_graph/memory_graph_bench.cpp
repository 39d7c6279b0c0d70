// Memory graph benchmark: the memories page's graph canvas at 1280x800 with
// 1,000 nodes and 3,000 links. Prints the time until the layout settles, the
// work of each frame while it settles and while the view pans (worst and
// 99th percentile; the aim is no frame over 16 ms) and the resident memory.
// A frame's work is the layout's slice with the delegates' updates, plus
// polishing, synchronising, rendering and presenting. Work the graph does
// between frames (its load call, items made from timers) is not in a frame:
// a probe ticking every 4 ms on the main thread shows the longest wait there.
// With `--grab FILE` it saves the settled graph at zoom 1 as a picture
// instead and measures nothing more.
#include "pastsessions/memory_graph_view.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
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
    qint64 frameStart = -1; // render thread only
    QObject::connect(
        &view, &QQuickWindow::afterAnimating, &view, [&] { animatedAtomic = clock.nsecsElapsed(); },
        Qt::DirectConnection);
    QObject::connect(
        &view, &QQuickWindow::beforeSynchronizing, &view, [&] { frameStart = animatedAtomic.load(); },
        Qt::DirectConnection);
    const auto onSwapped = [&](qint64 start, qint64 now) {
        if (phase == Phase::Settling && start >= 0) {
            double work = double(now - start);
            if (graph.layout().ticks() != seenTicks) {
                seenTicks = graph.layout().ticks();
                work += double(graph.lastFrameNs());
            }
            settlingWork.append(work / 1e6);
        } else if (phase == Phase::Panning) {
            if (panAt >= 0 && start >= 0)
                panningWork.append(double(now - start) / 1e6);
            if (++panFrames > kPanFrames) {
                phase = Phase::Done;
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
            QMetaObject::invokeMethod(
                &view, [&onSwapped, start, now] { onSwapped(start, now); }, Qt::QueuedConnection);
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
        QTimer::singleShot(0, &view, [&] {
            panAt = clock.nsecsElapsed();
            graph.panBy(3, 1);
        });
    });

    // Let the window come up first.
    QTimer::singleShot(500, &view, [&] {
        phase = Phase::Settling;
        settleStart = clock.nsecsElapsed();
        graph.setTriplets(triplets);
        loadCallMs = double(clock.nsecsElapsed() - settleStart) / 1e6;
    });
    return QGuiApplication::exec();
}
