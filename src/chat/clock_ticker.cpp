/*
 * Drives a repeating tick from the app clock: both setters pass through restart(), which alone
 * decides whether the timer runs, so their order does not matter.
 */
#include "clock_ticker.h"

#include "platform/clock.h"

namespace tovana {

ClockTicker::ClockTicker(QObject *parent)
    : QObject(parent)
{
}

ClockTicker::~ClockTicker()
{
    if (_timer)
        _timer->stop();
}

void ClockTicker::setIntervalMs(int ms)
{
    if (_intervalMs == ms)
        return;
    _intervalMs = ms;
    restart();
    Q_EMIT intervalMsChanged();
}

void ClockTicker::setRunning(bool running)
{
    if (_running == running)
        return;
    _running = running;
    restart();
    Q_EMIT runningChanged();
}

void ClockTicker::restart()
{
    if (!_timer) {
        _timer = Clock::instance().createTimer(this);
        _timer->setSingleShot(false);
        connect(_timer, &ClockTimer::timeout, this, &ClockTicker::tick);
    }
    // A changed interval begins a full new period; zero or less leaves it stopped.
    _timer->stop();
    if (_running && _intervalMs > 0)
        _timer->start(_intervalMs);
}

} // namespace tovana
