// Renders the call view at 1280x800 under the software renderer, with two
// tiles fed 640x360 frames at 30 fps, while the layout cross-fades every
// 700 ms and the self-view snaps between corners every 450 ms; prints the
// frame times (median, p95, max), one frame per 60 Hz slot.
//   QT_QPA_PLATFORM=offscreen bench_call_view [seconds]

#include "pattern_meeting_platform.h"

#include "design/frame_setup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size())));
    return values.at(index);
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    tovana::FrameSetup::initialize();
    tovana::test::PatternMeetingPlatform platform;

    QQmlComponent component(&engine, QUrl(u"qrc:/call_view_preview/CallViewPreview.qml"_s));
    auto *view = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{u"platform"_s, QVariant::fromValue<QObject *>(&platform)}}));
    QTextStream out(stdout);
    if (!view) {
        out << component.errorString() << "\n";
        return 1;
    }
    QQuickWindow window;
    window.resize(1280, 800);
    view->setParentItem(window.contentItem());
    window.show();

    // Settle first: fonts, the first frames in the sinks.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 500) {
        QCoreApplication::processEvents();
        (void)window.grabWindow();
    }

    const int sentBefore = platform.framesSent();
    QList<double> frames;
    QElapsedTimer total;
    total.start();
    qint64 nextLayout = 700;
    qint64 nextSnap = 450;
    int mode = 0;
    int corner = 1;
    while (total.elapsed() < seconds * 1000) {
        if (total.elapsed() >= nextLayout) {
            // pip and split alternate so that the snapping self-view is on
            // screen half the time; every fourth switch visits pinned and grid.
            mode = (mode + 1) % 4;
            view->setProperty("mode", mode);
            nextLayout += 700;
        }
        if (total.elapsed() >= nextSnap) {
            corner = 1 - corner;
            QMetaObject::invokeMethod(view, "movePiP", Q_ARG(QVariant, corner));
            nextSnap += 450;
        }
        // One frame per 60 Hz slot, so that every timed frame carries the
        // animations' and the video's progress since the last one.
        while (total.nsecsElapsed() < qint64(double(frames.size()) * 16.667e6))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QElapsedTimer frame;
        frame.start();
        QCoreApplication::processEvents();
        const auto image = window.grabWindow();
        frames.append(double(frame.nsecsElapsed()) / 1e6);
        (void)image;
    }
    // A look at what was timed.
    if (const auto dir = qEnvironmentVariable("TOVANA_GRAB_DIR"); !dir.isEmpty())
        window.grabWindow().save(dir + u"/call_view_bench.png"_s);
    const double fed = double(platform.framesSent() - sentBefore) / (double(total.elapsed()) / 1000.0);
    out << "frames, median ms, p95 ms, max ms, video frames fed per second\n";
    out << frames.size() << ", " << QString::number(percentile(frames, 0.5), 'f', 2) << ", "
        << QString::number(percentile(frames, 0.95), 'f', 2) << ", " << QString::number(percentile(frames, 1.0), 'f', 2)
        << ", " << QString::number(fed, 'f', 1) << "\n";
    return 0;
}
