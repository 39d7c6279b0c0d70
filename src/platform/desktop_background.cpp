#include "desktop_background.h"

namespace tovana {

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
    Q_EMIT pausedChanged(paused);
}

} // namespace tovana
