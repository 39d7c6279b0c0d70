// The yardstick for the start-up benchmark: the smallest Qt Quick window,
// one ApplicationWindow with a label.
#include "first_frame_reporter.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1280; height: 800; visible: true
    Label { anchors.centerIn: parent; text: "Hello" }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    tovana::reportFirstFrame(qobject_cast<QQuickWindow *>(engine.rootObjects().first()));
    return QGuiApplication::exec();
}
