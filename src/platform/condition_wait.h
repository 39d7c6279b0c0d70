#pragma once

#include "clock.h"

#include <QObject>
#include <QPointer>

#include <QCoroSignal>
#include <QCoroTask>

#include <functional>
#include <memory>

namespace tovana {

// Settles once. Waiting on it never sees a second emission: a signal that
// fires several times in a row would otherwise queue a resumption for an
// awaiter that is long gone.
class SettleGate : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void settle()
    {
        if (_settled)
            return;
        _settled = true;
        Q_EMIT settled();
    }
    [[nodiscard]] bool isSettled() const { return _settled; }

Q_SIGNALS:
    void settled();

private:
    bool _settled = false;
};

// Waits until `done` holds, checked again each time `source` emits `wake`,
// or until `limitMs` pass on the clock (a negative limit: no limit). Returns
// whether `done` held at the end. If `source` is destroyed meanwhile the
// wait never resumes: whoever awaits it belonged to the source.
template<typename Source, typename Wake>
QCoro::Task<bool> waitForCondition(Source *source, Wake wake, std::function<bool()> done, qint64 limitMs)
{
    QPointer<Source> alive(source);
    if (done())
        co_return true;
    const auto gate = std::make_unique<SettleGate>();
    QObject::connect(source, wake, gate.get(), [&done, &gate] {
        if (done())
            gate->settle();
    });
    std::unique_ptr<ClockTimer> limit;
    if (limitMs >= 0) {
        limit.reset(Clock::instance().createTimer());
        limit->setSingleShot(true);
        // Tied to the source: once it is gone the wait never ends, as its
        // callers go with it and must not be resumed.
        QObject::connect(limit.get(), &ClockTimer::timeout, source, [&gate] { gate->settle(); });
        limit->start(limitMs);
    }
    co_await qCoro(gate.get(), &SettleGate::settled);
    co_return alive &&done();
}

} // namespace tovana
