#pragma once

#include <QObject>

namespace tovana {

// Whether the app is out of sight on the desktop. Only a minimised or hidden
// window counts: a window that merely lost the focus (another app in front,
// a dialog of the system) is still watched by the person, so a call keeps
// its camera on.
class DesktopBackground : public QObject
{
    Q_OBJECT
public:
    static DesktopBackground &instance();

    [[nodiscard]] static bool isPausedWindow(bool visible, Qt::WindowStates states);

    void report(bool paused);
    [[nodiscard]] bool isPaused() const { return _paused; }

Q_SIGNALS:
    void pausedChanged(bool paused);

private:
    bool _paused = false;
};

} // namespace tovana
