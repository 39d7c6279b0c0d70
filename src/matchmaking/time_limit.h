#pragma once

#include "platform/clock.h"
#include "platform/condition_wait.h"
#include "platform/detach.h"

#include <QObject>
#include <QPointer>

#include <QCoroSignal>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

// Settles once: either the awaited work finished or its time ran out.
using TimeLimitGate = SettleGate;

namespace detail {
template<typename T>
QCoro::Task<> runIntoGate(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result, QPointer<TimeLimitGate> gate)
{
    try {
        auto value = co_await std::move(task);
        *result = std::move(value);
    } catch (...) {
        if (gate)
            gate->settle();
        throw;
    }
    if (gate)
        gate->settle();
}
inline QCoro::Task<> runVoidIntoGate(QCoro::Task<> task, std::shared_ptr<bool> done, QPointer<TimeLimitGate> gate)
{
    try {
        co_await std::move(task);
        *done = true;
    } catch (...) {
        if (gate)
            gate->settle();
        throw;
    }
    if (gate)
        gate->settle();
}
} // namespace detail

// The task's result, or none when it did not finish within ms of clock time.
// A task that runs out of time goes on in the background and its result is
// dropped; a failure of it is written to the category's log.
template<typename T>
QCoro::Task<std::optional<T>> withTimeLimit(QCoro::Task<T> task, qint64 ms, Clock &clock,
                                            const QLoggingCategory &category)
{
    auto result = std::make_shared<std::optional<T>>();
    auto gate = std::make_unique<TimeLimitGate>();
    QPointer<TimeLimitGate> guard(gate.get());
    detach(detail::runIntoGate(std::move(task), result, guard), category);
    if (result->has_value())
        co_return std::move(*result);
    clock.singleShot(ms, gate.get(), [guard] {
        if (guard)
            guard->settle();
    });
    if (!gate->isSettled())
        co_await qCoro(gate.get(), &TimeLimitGate::settled);
    co_return std::move(*result);
}

// True when the task finished within ms of clock time.
inline QCoro::Task<bool> withTimeLimit(QCoro::Task<> task, qint64 ms, Clock &clock, const QLoggingCategory &category)
{
    auto done = std::make_shared<bool>(false);
    auto gate = std::make_unique<TimeLimitGate>();
    QPointer<TimeLimitGate> guard(gate.get());
    detach(detail::runVoidIntoGate(std::move(task), done, guard), category);
    if (*done)
        co_return true;
    clock.singleShot(ms, gate.get(), [guard] {
        if (guard)
            guard->settle();
    });
    if (!gate->isSettled())
        co_await qCoro(gate.get(), &TimeLimitGate::settled);
    co_return *done;
}

} // namespace tovana
