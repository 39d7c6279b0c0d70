#include "activity_monitor.h"

#include "platform/clock.h"
#include "platform/service_parts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>
#include <QWindow>

namespace tovana {

ActivityMonitor::ActivityMonitor() = default;

ActivityMonitor &ActivityMonitor::instance()
{
    return ServiceParts::current().get<ActivityMonitor>(
        [] { return std::unique_ptr<ActivityMonitor>(new ActivityMonitor()); });
}

ActivityMonitor *ActivityMonitor::create(QQmlEngine *, QJSEngine *)
{
    auto *monitor = &instance();
    QQmlEngine::setObjectOwnership(monitor, QQmlEngine::CppOwnership);
    return monitor;
}

void ActivityMonitor::resetForTesting()
{
    auto &monitor = instance();
    if (monitor._window)
        monitor._window->disconnect(&monitor);
    monitor._window = nullptr;
    if (monitor._filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(&monitor);
    monitor._filtering = false;
    // The timer may come from a clock a previous test installed.
    delete monitor._idleTimer;
    monitor._idleTimer = nullptr;
    monitor._update([&monitor] {
        monitor._idle = false;
        monitor._windowActive = true;
        monitor._windowShown = true;
    });
}

void ActivityMonitor::watch(QWindow *window)
{
    if (!_filtering && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        _filtering = true;
    }
    if (_window != window) {
        if (_window)
            _window->disconnect(this);
        _window = window;
        if (window) {
            connect(window, &QWindow::activeChanged, this, &ActivityMonitor::_readWindowState);
            connect(window, &QWindow::visibilityChanged, this, &ActivityMonitor::_readWindowState);
            connect(window, &QObject::destroyed, this, [this] { setWindowShown(false); });
        }
    }
    _readWindowState();
    // Opening the window counts as the first input: the loops play for a
    // while even if nobody touches anything.
    reportInput();
}

void ActivityMonitor::reportInput()
{
    _lastInputMs = Clock::instance().nowMs();
    _setIdle(false);
    // One timer for the whole idle span: input only moves the mark, and the
    // timer, when it fires early, waits out the rest. A moving mouse does not
    // restart a timer per event.
    if (!_idleTimer || !_idleTimer->isActive())
        _armIdleTimer(idleAfterMs);
    Q_EMIT inputReported();
}

void ActivityMonitor::_armIdleTimer(qint64 delayMs)
{
    if (!_idleTimer) {
        _idleTimer = Clock::instance().createTimer(this);
        _idleTimer->setSingleShot(true);
        connect(_idleTimer, &ClockTimer::timeout, this, &ActivityMonitor::_onIdleTimer);
    }
    _idleTimer->start(delayMs);
}

void ActivityMonitor::_onIdleTimer()
{
    const auto quietMs = Clock::instance().nowMs() - _lastInputMs;
    if (quietMs >= idleAfterMs)
        _setIdle(true);
    else
        _armIdleTimer(idleAfterMs - quietMs);
}

void ActivityMonitor::_setIdle(bool idle)
{
    if (_idle == idle)
        return;
    _update([this, idle] { _idle = idle; });
    Q_EMIT idleChanged();
}

void ActivityMonitor::setWindowActive(bool active)
{
    if (_windowActive == active)
        return;
    _update([this, active] { _windowActive = active; });
    Q_EMIT windowChanged();
}

void ActivityMonitor::setWindowShown(bool shown)
{
    if (_windowShown == shown)
        return;
    _update([this, shown] { _windowShown = shown; });
    Q_EMIT windowChanged();
}

void ActivityMonitor::_readWindowState()
{
    if (!_window)
        return;
    const auto visibility = _window->visibility();
    setWindowShown(_window->isVisible() && visibility != QWindow::Minimized && visibility != QWindow::Hidden);
    const bool wasActive = _windowActive;
    setWindowActive(_window->isActive());
    // Coming back to the window is the person's doing, even when the key or
    // click that did it went to another window.
    if (_windowActive && !wasActive)
        reportInput();
}

void ActivityMonitor::_update(const std::function<void()> &change)
{
    const bool before = decorationsRunning();
    change();
    if (decorationsRunning() != before)
        Q_EMIT decorationsRunningChanged();
}

bool ActivityMonitor::isInputEvent(int eventType)
{
    switch (eventType) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

bool ActivityMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // Input reaches the window first and then each item on its way; counting
    // it at the window counts it once.
    if (isInputEvent(event->type()) && qobject_cast<QWindow *>(watched))
        reportInput();
    return QObject::eventFilter(watched, event);
}

} // namespace tovana
