/*
 * Holds one paused flag for the app and announces it only when it flips; judging a window's state
 * is a separate function without state.
 */
#include "desktop_background.h"

#include "service_parts.h"

#include <QLoggingCategory>

namespace tovana {

Q_LOGGING_CATEGORY(lcDesktopBackground, "tovana.platform.background")

DesktopBackground &DesktopBackground::instance()
{
    return ServiceParts::current().get<DesktopBackground>(
        [] { return std::unique_ptr<DesktopBackground>(new DesktopBackground()); });
}

bool DesktopBackground::isPausedWindow(bool visible, Qt::WindowStates states)
{
    return !visible || states.testFlag(Qt::WindowMinimized);
}

void DesktopBackground::report(bool paused)
{
    if (paused == _paused)
        return;
    // Stored before the signal, so a slot that reads isPaused() sees the new value.
    _paused = paused;
    qCDebug(lcDesktopBackground) << "🪟 DesktopBackground:" << (paused ? "paused (minimised or hidden)" : "in sight");
    Q_EMIT pausedChanged(paused);
}

} // namespace tovana
