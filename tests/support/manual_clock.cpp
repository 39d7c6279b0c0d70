/*
 * Runs timers on a time that moves only when told to. Starting a timer files it with the clock
 * under its due time; moveTime then takes the earliest entry, sets the time to it, fires it and
 * looks again, until nothing is due by the target. Clock and timers hold each other weakly, so
 * either may go first.
 */
#include "manual_clock.h"

#include "foundation/app_services.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace tovana::test {

class ManualTimer final : public ClockTimer
{
public:
    ManualTimer(std::weak_ptr<ManualClock> clock, QObject *parent)
        : ClockTimer(parent)
        , _clock(std::move(clock))
    {
    }
    ~ManualTimer() override { stop(); }

    void start(qint64 intervalMs) override
    {
        // A zero or negative interval is due at once, yet fires only when time is next moved, even
        // by 0 ms.
        _interval = std::max<qint64>(0, intervalMs);
        _active = true;
        if (auto clock = _clock.lock())
            clock->schedule(this, clock->nowMs() + _interval);
    }
    void stop() override
    {
        _active = false;
        if (auto clock = _clock.lock())
            clock->unschedule(this);
    }
    bool isActive() const override { return _active; }

    void fire()
    {
        // The timer's state is settled before the signal, so a slot that stops or restarts it has
        // the last word. A repeating timer moves on by at least 1 ms; at 0 it would stay due and
        // moveTime would never end.
        if (_singleShot)
            _active = false;
        else if (auto clock = _clock.lock())
            clock->schedule(this, clock->nowMs() + std::max<qint64>(1, _interval));
        Q_EMIT timeout();
    }

private:
    std::weak_ptr<ManualClock> _clock;
    qint64 _interval = 0;
    bool _active = false;
};

ManualClock::ManualClock(qint64 startMs)
    : _now(startMs)
{
}

ClockTimer *ManualClock::createTimer(QObject *parent)
{
    return new ManualTimer(weak_from_this(), parent);
}

void ManualClock::schedule(ClockTimer *timer, qint64 due)
{
    // Keeps one entry per timer; a restart also puts it behind others due at the same moment.
    unschedule(timer);
    _pending.append(Pending{timer, due, ++_serial});
}

void ManualClock::unschedule(ClockTimer *timer)
{
    _pending.removeIf([timer](const Pending &p) { return p.timer == timer || p.timer.isNull(); });
}

int ManualClock::activeTimerCount() const
{
    return int(std::count_if(_pending.begin(), _pending.end(), [](const Pending &p) { return !p.timer.isNull(); }));
}

void ManualClock::settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void ManualClock::advance(qint64 ms)
{
    moveTime(ms, true);
}

void ManualClock::advanceInLoop(qint64 ms)
{
    moveTime(ms, false);
}

void ManualClock::moveTime(qint64 ms, bool settling)
{
    const qint64 target = _now + ms;
    // Lets waiting coroutines start their timers from the old time, before it moves.
    if (settling)
        settle();
    for (;;) {
        _pending.removeIf([](const Pending &p) { return p.timer.isNull(); });
        auto next = std::min_element(_pending.begin(), _pending.end(), [](const Pending &a, const Pending &b) {
            return a.due != b.due ? a.due < b.due : a.serial < b.serial;
        });
        if (next == _pending.end() || next->due > target)
            break;
        // Time never steps back here for a timer that setNow has already passed.
        _now = std::max(_now, next->due);
        // Taken out before firing, because a slot may start or stop timers and so change the list
        // under the iterator.
        QPointer<ClockTimer> timer = next->timer;
        _pending.erase(next);
        if (timer)
            static_cast<ManualTimer *>(timer.data())->fire();
        if (settling)
            settle();
    }
    _now = target;
    if (settling)
        settle();
}

ManualClockGuard::ManualClockGuard()
    : _clock(std::make_shared<ManualClock>())
{
    AppServices::current().setClock(_clock);
}

ManualClockGuard::~ManualClockGuard()
{
    AppServices::current().setClock(nullptr);
}

} // namespace tovana::test
