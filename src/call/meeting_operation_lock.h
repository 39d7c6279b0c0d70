#pragma once

#include <QObject>

#include <QCoroTask>

#include <memory>

namespace tovana {

class Clock;

// One held turn of a meeting service's operations. Released once; waiters
// hear it.
class MeetingOperationLock : public QObject
{
    Q_OBJECT
public:
    void release()
    {
        if (completed)
            return;
        completed = true;
        Q_EMIT released();
    }
    bool completed = false;

Q_SIGNALS:
    void released();
};

// A meeting service's joins, leaves and toggles in turn: each waits for the
// one running (at most kWaitMs, then proceeds anyway) and holds the turn
// until it releases it.
class MeetingOperationQueue
{
public:
    static constexpr qint64 kWaitMs = 3000;

    explicit MeetingOperationQueue(Clock &clock);
    ~MeetingOperationQueue();
    MeetingOperationQueue(const MeetingOperationQueue &) = delete;
    MeetingOperationQueue &operator=(const MeetingOperationQueue &) = delete;

    // Waits for the turn held now, if any. Touches nothing of the queue once
    // resumed, so its owner may have gone meanwhile.
    [[nodiscard]] QCoro::Task<> waitForTurn(const char *operation) const;
    // Takes the turn (after waitForTurn).
    void hold(const char *operation);
    void release();

private:
    Clock &_clock;
    std::shared_ptr<MeetingOperationLock> _held;
};

} // namespace tovana
