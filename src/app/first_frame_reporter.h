#pragma once

#include <QQuickWindow>
#include <QTextStream>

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

} // namespace tovana
