// Connect wheel benchmark: shows the connect tab at 1280x800 over the camera
// background (the fake camera's picture) and turns the intention wheel with
// the arrow keys for a few seconds, then prints the frame times: the work of
// each frame (synchronising, rendering and presenting) and the interval
// between presented frames while the wheel moves, as median, 95th percentile and maximum.
// Run it under the software renderer: QT_QUICK_BACKEND=software.
#include "matchmaking/connect_home_state.h"
#include "platform/camera_capture.h"
#include "platform/fake_camera_capture.h"
#include "platform/runtime_permissions.h"
#include "shell/chat_home_wrapper_controller.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

struct Figures
{
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Figures figures(QList<double> samples)
{
    if (samples.isEmpty())
        return {};
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples.at(std::min<qsizetype>(samples.size() - 1, qsizetype(q * samples.size())));
    };
    return {at(0.5), at(0.95), samples.last()};
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 6;

    CameraCapture::setFactory([](QObject *parent) { return new FakeCameraCapture(parent); });
    RuntimePermissions::setInstance(std::make_shared<FakeRuntimePermissions>());

    QQuickView view;
    view.engine()->addImportPath(u"qrc:/qt/qml"_s);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 800);
    view.setSource(QUrl(u"qrc:/qt/qml/Tovana/Matchmaking/ConnectHomeScreenV2.qml"_s));
    if (!view.rootObject()) {
        out << "could not load the connect screen\n";
        return 1;
    }
    view.rootObject()->setProperty("takesKeyboardFocus", true);
    view.show();
    auto *state = view.rootObject()->property("state").value<ConnectHomeState *>();

    QList<double> work;
    QList<double> intervals;
    QElapsedTimer clock;
    clock.start();
    qint64 frameStart = -1;
    qint64 lastSwap = -1;
    bool measuring = false;
    QObject::connect(
        &view, &QQuickWindow::beforeSynchronizing, &view, [&] { frameStart = clock.nsecsElapsed(); },
        Qt::DirectConnection);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            const auto now = clock.nsecsElapsed();
            if (measuring) {
                if (frameStart >= 0)
                    work.append((now - frameStart) / 1e6);
                // A longer pause is the wheel at rest between two turns, not a frame.
                if (lastSwap >= 0 && now - lastSwap < 250'000'000)
                    intervals.append((now - lastSwap) / 1e6);
            }
            lastSwap = now;
        },
        Qt::DirectConnection);

    // One step of the wheel every 400 ms, down to the end and back.
    int step = 0;
    QTimer turn;
    turn.setInterval(400);
    QObject::connect(&turn, &QTimer::timeout, &view, [&] {
        const bool down = (step++ / 2) % 2 == 0;
        state->handleGlobalKey(double(down ? LogicalKey::ArrowDown : LogicalKey::ArrowUp));
    });

    // Let the camera come up first.
    QTimer::singleShot(1500, &view, [&] {
        measuring = true;
        turn.start();
    });
    QTimer::singleShot(1500 + seconds * 1000, &view, [&] {
        turn.stop();
        const auto w = figures(work);
        const auto i = figures(intervals);
        out << "connect wheel over the camera background, " << view.width() << "x" << view.height() << ", "
            << intervals.size() << " frames, camera " << (state->isCameraReady() ? "on" : "off") << "\n";
        out << QString::asprintf("frame work ms:     median %.2f  p95 %.2f  max %.2f\n", w.median, w.p95, w.max);
        out << QString::asprintf("frame interval ms: median %.2f  p95 %.2f  max %.2f\n", i.median, i.p95, i.max);
        out << (w.p95 < 16.7 ? "aim met: p95 frame work under 16.7 ms\n"
                             : "aim missed: p95 frame work 16.7 ms or more\n");
        out.flush();
        app.quit();
    });
    return QGuiApplication::exec();
}
