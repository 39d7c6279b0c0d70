#pragma once

#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <memory>

namespace tovana {

// When TOVANA_REPORT_FIRST_FRAME is set, prints "FIRST_FRAME" once the window
// has put its first frame on screen; the start-up benchmark waits for it.
inline void reportFirstFrame(QQuickWindow *window)
{
    if (!window || qEnvironmentVariableIsEmpty("TOVANA_REPORT_FIRST_FRAME"))
        return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection] {
        QObject::disconnect(*connection);
        QTextStream(stdout) << "FIRST_FRAME" << Qt::endl;
    });
}

// When TOVANA_REPORT_FRAMES is set, prints "FRAMES_DRAWN n" once a second
// with the number of frames the window has drawn so far; the call benches
// read it.
inline void reportFramesDrawn(QQuickWindow *window)
{
    if (!window || qEnvironmentVariableIsEmpty("TOVANA_REPORT_FRAMES"))
        return;
    auto count = std::make_shared<std::atomic<qint64>>(0);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [count] { ++*count; }, Qt::DirectConnection);
    auto *timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window,
                     [count] { QTextStream(stdout) << "FRAMES_DRAWN " << count->load() << Qt::endl; });
    timer->start(1000);
}

} // namespace tovana
