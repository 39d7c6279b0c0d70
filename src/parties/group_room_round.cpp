/*
 * Counts the seconds left down on a repeating Clock timer and tells when they run out. start() and
 * stop() drive only the timer and leave the seconds as they are, so an extension sets those
 * separately. While the round is unlimited start() does nothing, until makeTimed() clears that.
 */
#include "group_room_round.h"

#include "platform/clock.h"

using namespace Qt::StringLiterals;

namespace tovana {

GroupRoomRound::GroupRoomRound(Clock &clock, QObject *parent)
    : QObject(parent)
    , _clock(clock)
{
}

bool GroupRoomRound::isRunning() const
{
    return _timer && _timer->isActive();
}

QString GroupRoomRound::timeTextFor(int seconds, bool unlimited)
{
    if (unlimited)
        return u"∞"_s;
    const int shown = std::max(0, seconds);
    // 300 gives "5:00" and 65 gives "1:05"; a negative count shows as "0:00".
    return u"%1:%2"_s.arg(shown / 60).arg(shown % 60, 2, 10, QLatin1Char('0'));
}

void GroupRoomRound::start()
{
    if (_unlimited)
        return;
    if (!_timer) {
        _timer = _clock.createTimer(this);
        _timer->setSingleShot(false);
        connect(_timer, &ClockTimer::timeout, this, &GroupRoomRound::_tick);
    }
    _timer->stop();
    _timer->start(kTickMs);
}

void GroupRoomRound::stop()
{
    if (_timer)
        _timer->stop();
}

void GroupRoomRound::_tick()
{
    --_remaining;
    // Stopped before the signals, so a slot that restarts the round is not undone here.
    if (_remaining <= 0)
        stop();
    Q_EMIT changed();
    if (_remaining <= 0)
        Q_EMIT timeUp();
}

void GroupRoomRound::setRemaining(int seconds)
{
    _remaining = seconds;
    Q_EMIT changed();
}

void GroupRoomRound::makeUnlimited()
{
    _unlimited = true;
    stop();
    Q_EMIT changed();
}

void GroupRoomRound::makeTimed()
{
    _unlimited = false;
    _remaining = kRoundSeconds;
    start();
    Q_EMIT changed();
}

} // namespace tovana
