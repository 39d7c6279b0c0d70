/*
 * Times taking a photo of a 1280x720 Qt Quick scene, from the grab to a finished PNG in memory. A
 * QML scene is built once and shown in an offscreen window, then each run grabs it, stamps it with
 * the app's own watermark code and encodes the result. The runs go one after another, and the
 * median and maximum are printed at the end.
 */
#include "incall/photo_feature.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // The platform is read when the application object is built, and the graphics API must be
    // chosen before the first window, so both come first. With them the benchmark needs neither a
    // display nor a GPU.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);

    // A stand-in for the video layer: a gradient with moving parts, so the
    // PNG encoder has real picture content to compress.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Rectangle {
            width: 1280; height: 720
            gradient: Gradient {
                GradientStop { position: 0; color: "steelblue" }
                GradientStop { position: 1; color: "black" }
            }
            Repeater {
                model: 40
                Rectangle {
                    x: (index * 97) % 1200; y: (index * 53) % 680
                    width: 80; height: 40; radius: 8; rotation: index * 9
                    color: Qt.hsla(index / 40, 0.6, 0.5, 1)
                }
            }
        })",
                      QUrl::fromLocalFile(u"/bench/layer.qml"_s));
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto *layer = qobject_cast<QQuickItem *>(component.create());
    if (!layer) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1280, 720);
    // An item can only be grabbed while it sits in a visible window.
    layer->setParentItem(window.contentItem());
    window.show();

    constexpr int kRuns = 15;
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto grab = layer->grabToImage(QSize(1280, 720));
        QEventLoop loop;
        // The grab finishes in a later turn of the event loop, so connecting after the call misses
        // nothing.
        QObject::connect(grab.data(), &QQuickItemGrabResult::ready, &loop, &QEventLoop::quit);
        loop.exec();
        const QImage stamped = tovana::PhotoFeature::addWatermark(grab->image(), tovana::PhotoFeature::kBrandLine,
                                                                  QDateTime::currentDateTime());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        stamped.save(&buffer, "PNG");
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 15 sorted times the median is index 7, with seven on either side.
    std::printf("photo capture 1280x720 (grab + watermark + PNG), %d runs: median %.1f ms, max %.1f ms\n", kRuns,
                times.at(kRuns / 2), times.last());
    return 0;
}
