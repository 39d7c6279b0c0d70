/*
 * Races a task against a timer: both emit the same wake signal, and a shared outcome record then
 * tells which came first.
 */
#include "clock_deadline.h"

#include "platform/clock.h"
#include "platform/detach.h"

#include <QCoroSignal>
#include <QLoggingCategory>

#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcDeadline, "tovana.voice.deadline")

namespace tovana {

namespace {
struct Outcome
{
    bool done = false;
    std::exception_ptr error;
};

// Taking the shared pointers by value keeps record and waker alive when the waiting side has
// already given up.
QCoro::Task<> runTracked(QCoro::Task<> task, std::shared_ptr<Outcome> outcome, std::shared_ptr<ClockDeadline> waker)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Set before the signal, because the woken side reads it to decide.
    outcome->done = true;
    Q_EMIT waker->wake();
}
} // namespace

QCoro::Task<bool> ClockDeadline::finishesWithin(QCoro::Task<> task, qint64 limitMs)
{
    auto outcome = std::make_shared<Outcome>();
    auto waker = std::make_shared<ClockDeadline>();
    // The outcome carries the task's failure back; the limit may end the wait first.
    detach(runTracked(std::move(task), outcome, waker), lcDeadline());
    // A task that finished without suspending has already emitted its signal, and waiting now
    // would miss it.
    if (!outcome->done) {
        std::unique_ptr<ClockTimer> limit(Clock::instance().createTimer());
        limit->setSingleShot(true);
        connect(limit.get(), &ClockTimer::timeout, waker.get(), &ClockDeadline::wake);
        limit->start(limitMs);
        co_await qCoro(waker.get(), &ClockDeadline::wake);
    }
    // The limit ends only the wait; the task is not cancelled.
    if (!outcome->done)
        co_return false;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return true;
}

} // namespace tovana
