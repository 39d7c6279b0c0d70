#include "desktop_background.h"

#include <QLoggingCategory>

namespace tovana {

Q_LOGGING_CATEGORY(lcDesktopBackground, "tovana.platform.background")

DesktopBackground &DesktopBackground::instance()
{
    static DesktopBackground background;
    return background;
}

bool DesktopBackground::isPausedWindow(bool visible, Qt::WindowStates states)
{
    return !visible || states.testFlag(Qt::WindowMinimized);
}

void DesktopBackground::report(bool paused)
{
    if (paused == _paused)
        return;
    _paused = paused;
    qCDebug(lcDesktopBackground) << "🪟 DesktopBackground:" << (paused ? "paused (minimised or hidden)" : "in sight");
    Q_EMIT pausedChanged(paused);
}

} // namespace tovana
