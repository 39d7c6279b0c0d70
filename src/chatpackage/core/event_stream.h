#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace tovana::core {

// A single-subscription stream of values that a source pushes as they come:
// nothing runs before listen(), values reach the listener synchronously (so a
// source reads its next piece only after the listener has handled the last),
// then at most one error and one end. Cancelling stops the source.
template<typename T>
class EventStream
{
    struct State
    {
        std::function<void(const T &)> onData;
        std::function<void(std::exception_ptr)> onError;
        std::function<void()> onDone;
        std::function<void()> onCancel;
        std::function<void()> stop;
        bool finished = false;
    };

public:
    // What the source pushes into. Everything after close() or a cancel is ignored.
    class Sink
    {
    public:
        void add(const T &value) const
        {
            if (!isActive() || !_state->onData)
                return;
            // A copy: the handler may cancel, which drops the stored one.
            const auto handler = _state->onData;
            handler(value);
        }
        // Reports an error; the stream stays open until close().
        void addError(std::exception_ptr error) const
        {
            if (!isActive() || !_state->onError)
                return;
            const auto handler = _state->onError;
            handler(std::move(error));
        }
        void close() const
        {
            if (!isActive())
                return;
            _state->finished = true;
            _state->stop = nullptr;
            _state->onCancel = nullptr;
            _state->onData = nullptr;
            _state->onError = nullptr;
            if (auto done = std::exchange(_state->onDone, nullptr))
                done();
        }
        [[nodiscard]] bool isActive() const { return _state && !_state->finished; }

    private:
        friend class EventStream;
        explicit Sink(std::shared_ptr<State> state)
            : _state(std::move(state))
        {
        }
        std::shared_ptr<State> _state;
    };

    class Subscription
    {
    public:
        Subscription() = default;
        // Stops the source; no handler of this subscription runs afterwards.
        void cancel()
        {
            if (!_state || _state->finished)
                return;
            _state->finished = true;
            _state->onData = nullptr;
            _state->onError = nullptr;
            _state->onDone = nullptr;
            auto onCancel = std::exchange(_state->onCancel, nullptr);
            if (auto stop = std::exchange(_state->stop, nullptr))
                stop();
            if (onCancel)
                onCancel();
        }
        [[nodiscard]] bool isActive() const { return _state && !_state->finished; }

    private:
        friend class EventStream;
        explicit Subscription(std::shared_ptr<State> state)
            : _state(std::move(state))
        {
        }
        std::shared_ptr<State> _state;
    };

    // Runs on listen(); returns how to stop whatever it started (may be empty).
    using Source = std::function<std::function<void()>(Sink)>;

    EventStream() = default;
    explicit EventStream(Source source)
        : _source(std::move(source))
    {
    }

    // A stream of the given values, then its end.
    static EventStream of(QList<T> values)
    {
        return EventStream([values = std::move(values)](Sink sink) -> std::function<void()> {
            for (const auto &value : values) {
                if (!sink.isActive())
                    break;
                sink.add(value);
            }
            sink.close();
            return {};
        });
    }

    Subscription listen(std::function<void(const T &)> onData, std::function<void(std::exception_ptr)> onError = {},
                        std::function<void()> onDone = {}, std::function<void()> onCancel = {}) const
    {
        auto state = std::make_shared<State>();
        state->onData = std::move(onData);
        state->onError = std::move(onError);
        state->onDone = std::move(onDone);
        state->onCancel = std::move(onCancel);
        Subscription subscription(state);
        if (!_source) {
            Sink(state).close();
            return subscription;
        }
        auto stop = _source(Sink(state));
        if (!state->finished)
            state->stop = std::move(stop);
        else if (stop)
            stop();
        return subscription;
    }

private:
    Source _source;
};

// Listens to a stream and completes when it ends or is cancelled. The waiting coroutine is
// resumed on a later turn of the event loop, never from inside the source.
template<typename T>
QCoro::Task<> forEach(EventStream<T> stream, std::function<void(const T &)> onData,
                      std::function<void(std::exception_ptr)> onError = {},
                      typename EventStream<T>::Subscription *subscriptionOut = nullptr)
{
    struct Waiter
    {
        bool finished = false;
        std::coroutine_handle<> handle;
    };
    auto waiter = std::make_shared<Waiter>();
    const auto onDone = [waiter] {
        waiter->finished = true;
        if (auto handle = std::exchange(waiter->handle, nullptr)) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    };
    auto subscription = stream.listen(std::move(onData), std::move(onError), onDone, onDone);
    if (subscriptionOut)
        *subscriptionOut = subscription;

    struct Awaiter
    {
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const noexcept { return waiter->finished; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
        void await_resume() const noexcept {}
    };
    // A named awaiter: GCC 12 destroys a temporary one twice, releasing the
    // shared waiter a second time after it has been freed.
    Awaiter awaiter{waiter};
    co_await awaiter;
}

} // namespace tovana::core
