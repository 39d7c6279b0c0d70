#pragma once

#include "platform/clock.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace tovana::test {

// Virtual time for tests: nothing happens until advance() moves the clock,
// which fires every due timer in order and lets the event loop run the
// coroutines they resume.
class ManualClock final : public Clock, public std::enable_shared_from_this<ManualClock>
{
public:
    explicit ManualClock(qint64 startMs = 1'767'225'600'000); // 2026-01-01T00:00:00Z

    qint64 nowMs() const override { return _now; }
    ClockTimer *createTimer(QObject *parent = nullptr) override;

    void advance(qint64 ms);
    // Moves time and fires the due timers, but runs no events itself: for a
    // loop that runs anyway (a benchmark following real time), where a
    // nested loop inside each step would hide how long one event takes.
    void advanceInLoop(qint64 ms);
    void setNow(qint64 ms) { _now = ms; }
    // Runs pending events (replies, resumed coroutines) without moving time.
    static void settle();
    [[nodiscard]] int activeTimerCount() const;

private:
    friend class ManualTimer;
    struct Pending
    {
        QPointer<ClockTimer> timer;
        qint64 due;
        quint64 serial;
    };
    void schedule(ClockTimer *timer, qint64 due);
    void unschedule(ClockTimer *timer);
    void moveTime(qint64 ms, bool settling);

    qint64 _now;
    quint64 _serial = 0;
    QList<Pending> _pending;
};

// Puts a ManualClock on the current composition root for the lifetime of the
// guard (TestServices has one of its own).
class ManualClockGuard
{
public:
    ManualClockGuard();
    ~ManualClockGuard();
    ManualClock &operator*() { return *_clock; }
    ManualClock *operator->() { return _clock.get(); }

private:
    std::shared_ptr<ManualClock> _clock;
};

} // namespace tovana::test
