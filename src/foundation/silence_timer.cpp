/*
 * Wraps a single-shot clock timer whose timeout becomes silent(). Each restart() grants the full
 * limit again; after silent() nothing more comes until another restart().
 */
#include "silence_timer.h"

#include "platform/clock.h"

namespace tovana {

SilenceTimer::SilenceTimer(qint64 limitMs, QObject *parent)
    : QObject(parent)
    , _limitMs(limitMs)
    , _timer(Clock::instance().createTimer(this))
{
    _timer->setSingleShot(true);
    connect(_timer, &ClockTimer::timeout, this, &SilenceTimer::silent);
}

void SilenceTimer::restart()
{
    _timer->stop();
    _timer->start(_limitMs);
}

void SilenceTimer::stop()
{
    _timer->stop();
}

} // namespace tovana
