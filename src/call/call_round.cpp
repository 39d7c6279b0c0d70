/*
 * Counts a call's remaining seconds down on a repeating clock timer that is created on the first
 * start and then reused. Each tick emits changed, and the tick that reaches zero also emits
 * timeUp.
 */
#include "call_round.h"

#include "platform/clock.h"

using namespace Qt::StringLiterals;

namespace tovana {

CallRound::CallRound(Clock &clock, int lengthSeconds, QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _length(lengthSeconds)
    , _remaining(lengthSeconds)
{
}

bool CallRound::isRunning() const
{
    return _timer && _timer->isActive();
}

QString CallRound::timeTextFor(int seconds, bool unlimited)
{
    if (unlimited)
        return u"∞"_s;
    const int shown = std::max(0, seconds);
    // 65 gives "1:05"; a negative value gives "0:00".
    return u"%1:%2"_s.arg(shown / 60).arg(shown % 60, 2, 10, QLatin1Char('0'));
}

void CallRound::start()
{
    if (_unlimited)
        return;
    if (!_timer) {
        _timer = _clock.createTimer(this);
        _timer->setSingleShot(false);
        connect(_timer, &ClockTimer::timeout, this, &CallRound::_tick);
    }
    _timer->stop();
    _timer->start(kTickMs);
}

void CallRound::stop()
{
    if (_timer)
        _timer->stop();
}

void CallRound::_tick()
{
    --_remaining;
    // Stopped before the signals go out, so a handler that calls start is not undone here.
    if (_remaining <= 0)
        stop();
    Q_EMIT changed();
    if (_remaining <= 0)
        Q_EMIT timeUp();
}

void CallRound::setRemaining(int seconds)
{
    _remaining = seconds;
    Q_EMIT changed();
}

void CallRound::makeUnlimited()
{
    _unlimited = true;
    stop();
    Q_EMIT changed();
}

void CallRound::makeTimed()
{
    // Cleared first, because start does nothing while the round is unlimited.
    _unlimited = false;
    _remaining = _length;
    start();
    Q_EMIT changed();
}

} // namespace tovana
