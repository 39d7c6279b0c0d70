/*
 * Lets meeting operations take turns on one thread of control without blocking it. An operation
 * awaits waitForTurn, then calls hold, and calls release when done. Each hold makes a fresh lock,
 * shared with the coroutines that wait on it.
 */
#include "meeting_operation_lock.h"

#include "platform/clock.h"

#include <QCoroSignal>
#include <QLoggingCategory>

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcChime)

namespace {
QCoro::Task<> waitForRelease(std::shared_ptr<MeetingOperationLock> held, Clock &clock, const char *operation)
{
    qCDebug(lcChime) << "🔒 ChimeService:" << operation << "waits for the running operation";
    // The gate joins two wake-ups, the holder's release and the time limit; whichever comes first
    // completes it, and the later one does nothing.
    MeetingOperationLock gate;
    bool timedOut = false;
    QObject::connect(held.get(), &MeetingOperationLock::released, &gate, &MeetingOperationLock::release);
    std::unique_ptr<ClockTimer> limit(clock.createTimer());
    limit->setSingleShot(true);
    QObject::connect(limit.get(), &ClockTimer::timeout, &gate, [&gate, &timedOut] {
        timedOut = true;
        gate.release();
    });
    limit->start(MeetingOperationQueue::kWaitMs);
    co_await qCoro(&gate, &MeetingOperationLock::released);
    if (timedOut)
        qCDebug(lcChime) << "⏰ ChimeService:" << operation << "lock wait timed out, proceeding";
}
} // namespace

MeetingOperationQueue::MeetingOperationQueue(Clock &clock)
    : _clock(clock)
{
}

MeetingOperationQueue::~MeetingOperationQueue()
{
    // Wakes the waiters now instead of leaving them to run out their 3000 ms.
    release();
}

QCoro::Task<> MeetingOperationQueue::waitForTurn(const char *operation) const
{
    // The waiter gets its own share of the lock, so it can outlive the queue.
    if (_held && !_held->completed)
        return waitForRelease(_held, _clock, operation);
    return []() -> QCoro::Task<> { co_return; }();
}

void MeetingOperationQueue::hold(const char *operation)
{
    _held = std::make_shared<MeetingOperationLock>();
    qCDebug(lcChime) << "🔒 ChimeService:" << operation << "holds the lock";
}

void MeetingOperationQueue::release()
{
    if (_held)
        _held->release();
}

} // namespace tovana
