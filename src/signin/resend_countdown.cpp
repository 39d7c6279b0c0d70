/*
 * Counts down in one-second ticks from a fixed length, emitting changed() on each restart and
 * counted second; once zero is reached, resend stays allowed until the next start or reset.
 */
#include "resend_countdown.h"

#include "platform/clock.h"

namespace tovana {

ResendCountdown::ResendCountdown(int seconds, QObject *parent)
    : QObject(parent)
    , _seconds(seconds)
    , _remaining(seconds)
{
}

void ResendCountdown::start()
{
    reset();
    // Created and connected once, then reused; connecting on every start would make each timeout
    // count several seconds.
    if (!_timer) {
        _timer = Clock::instance().createTimer(this);
        _timer->setSingleShot(false);
        connect(_timer, &ClockTimer::timeout, this, &ResendCountdown::tick);
    }
    _timer->start(1000);
}

void ResendCountdown::stop()
{
    if (_timer)
        _timer->stop();
}

void ResendCountdown::reset()
{
    stop();
    _canResend = false;
    _remaining = _seconds;
    Q_EMIT changed();
}

void ResendCountdown::tick()
{
    if (_remaining <= 0) {
        stop();
        return;
    }
    --_remaining;
    if (_remaining == 0) {
        _canResend = true;
        stop();
    }
    Q_EMIT changed();
}

} // namespace tovana
