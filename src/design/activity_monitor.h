#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;
class QWindow;

namespace tovana {

class ClockTimer;

// Whether anyone is looking at the app right now. Decorative loops (the
// turning logo, drifting particles, the companion's idle play, shimmer) bind
// their `running` to `decorationsRunning`, so that a window nobody uses draws
// nothing: they stop while the window is inactive, minimised or hidden and
// after `idleAfterMs` without input, and start again on the next input.
// Spinners bind to `windowShown` only: they report work, not mood.
class ActivityMonitor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool idle READ isIdle NOTIFY idleChanged)
    Q_PROPERTY(bool windowActive READ isWindowActive NOTIFY windowChanged)
    Q_PROPERTY(bool windowShown READ isWindowShown NOTIFY windowChanged)
    Q_PROPERTY(bool decorationsRunning READ decorationsRunning NOTIFY decorationsRunningChanged)
public:
    static constexpr qint64 idleAfterMs = 30'000;

    static ActivityMonitor &instance();
    static ActivityMonitor *create(QQmlEngine *, QJSEngine *);
    // A fresh monitor: active, shown, not idle, watching nothing (tests).
    static void resetForTesting();

    // Starts watching the application's input and this window's state.
    void watch(QWindow *window);

    // Input from the person: the idle time starts again.
    void reportInput();
    void setWindowActive(bool active);
    void setWindowShown(bool shown);

    [[nodiscard]] bool isIdle() const { return _idle; }
    [[nodiscard]] bool isWindowActive() const { return _windowActive; }
    [[nodiscard]] bool isWindowShown() const { return _windowShown; }
    [[nodiscard]] bool decorationsRunning() const { return _windowActive && _windowShown && !_idle; }

    // Whether an event is a person's input (and not, say, a repaint).
    [[nodiscard]] static bool isInputEvent(int eventType);

Q_SIGNALS:
    // Each input of the person's (many a second while the mouse moves).
    void inputReported();
    void idleChanged();
    void windowChanged();
    void decorationsRunningChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ActivityMonitor();
    void _armIdleTimer(qint64 delayMs);
    void _onIdleTimer();
    void _setIdle(bool idle);
    void _readWindowState();
    void _update(const std::function<void()> &change);

    QPointer<QWindow> _window;
    ClockTimer *_idleTimer = nullptr;
    qint64 _lastInputMs = 0;
    bool _idle = false;
    bool _windowActive = true;
    bool _windowShown = true;
    bool _filtering = false;
};

} // namespace tovana
