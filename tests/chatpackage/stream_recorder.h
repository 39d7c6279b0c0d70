/*
 * Subscribes to an event stream on construction and collects each value, the number of errors and
 * the end signal in one shared state that tests read back. The wait methods run the Qt event loop
 * until that state satisfies them or the timeout passes, so deliveries can land while a test
 * waits.
 */
#pragma once

#include "core/event_stream.h"

#include <QList>
#include <QTest>

#include <exception>
#include <memory>

namespace tovana::test {

// Listens to a package stream and keeps what it delivered.
template<typename T>
class StreamRecorder
{
public:
    explicit StreamRecorder(const core::EventStream<T> &stream)
        : _state(std::make_shared<State>())
    {
        // The callbacks own the state together with the recorder and never touch the recorder
        // itself, so one that runs late still writes to live memory.
        auto state = _state;
        _subscription = stream.listen([state](const T &value) { state->values.append(value); },
                                      [state](std::exception_ptr) { ++state->errors; },
                                      [state] { state->ended = true; });
    }

    bool waitEnded(int timeoutMs = 5000) const
    {
        return QTest::qWaitFor([this] { return _state->ended; }, timeoutMs);
    }
    bool waitCount(qsizetype count, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor([this, count] { return _state->values.size() >= count; }, timeoutMs);
    }
    void cancel() { _subscription.cancel(); }

    [[nodiscard]] const QList<T> &values() const { return _state->values; }
    [[nodiscard]] bool ended() const { return _state->ended; }
    [[nodiscard]] int errors() const { return _state->errors; }

private:
    struct State
    {
        QList<T> values;
        bool ended = false;
        int errors = 0;
    };
    std::shared_ptr<State> _state;
    typename core::EventStream<T>::Subscription _subscription;
};

} // namespace tovana::test
