#pragma once

#include <QObject>

namespace tovana {

// The process-wide video-chat flag: set while a video flow (the waiting screen
// or the call screen) owns the camera; the connect screen starts its preview
// only while it is clear. A screen that takes the flow over takes the token,
// so that whoever set the flag can tell whether anyone took it.
class VideoChatFlow : public QObject
{
    Q_OBJECT
public:
    static VideoChatFlow &instance();

    [[nodiscard]] bool isActive() const { return _active; }
    // The flow's current owner token; each takeOver() gives a new one.
    [[nodiscard]] quint64 ownerToken() const { return _owner; }
    // Called by the waiting and call screens when they open.
    quint64 takeOver();

    // Back to a clear flag and no owner (tests).
    static void resetForTesting();

Q_SIGNALS:
    void activeChanged(bool active);

private:
    friend void setVideoChatFlowActive(bool active);
    void setActive(bool active);

    bool _active = false;
    quint64 _owner = 0;
    quint64 _nextToken = 1;
};

// Sets or clears the flag, with a log line.
void setVideoChatFlowActive(bool active);
[[nodiscard]] inline bool isVideoChatFlowActive()
{
    return VideoChatFlow::instance().isActive();
}

} // namespace tovana
