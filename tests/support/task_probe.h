#pragma once

#include "foundation/http_transport.h"
#include "http_server.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tovana::test {

// How long a wait in real time may take before it counts as failed. Every
// wait ends as soon as its condition holds; this only bounds a failure. On a
// loaded machine (a CI runner at load 20, the suite beside a stress run) a
// loopback answer or a few hundred turns of the event loop take seconds.
inline constexpr int kRealTimeLimitMs = 60'000;

// Starts a coroutine and keeps its outcome, so a test can advance virtual
// time or wait for loopback traffic and then look at the result.
template<typename T>
class TaskProbe
{
    struct State
    {
        bool done = false;
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    };

public:
    explicit TaskProbe(QCoro::Task<T> task)
        : _state(std::make_shared<State>())
    {
        run(std::move(task), _state);
    }

    [[nodiscard]] bool done() const { return _state->done; }
    [[nodiscard]] bool failed() const { return _state->done && _state->error; }

    // Waits in real time for loopback traffic; false on time-out.
    bool wait(int timeoutMs = kRealTimeLimitMs) const
    {
        return QTest::qWaitFor([this] { return _state->done; }, timeoutMs);
    }

    // The result; rethrows the coroutine's exception.
    decltype(auto) result() const
    {
        if (_state->error)
            std::rethrow_exception(_state->error);
        if constexpr (!std::is_void_v<T>)
            return *_state->value;
    }

    // Whether the coroutine ended with an exception of type E.
    template<typename E>
    [[nodiscard]] bool failedWith() const
    {
        if (!_state->error)
            return false;
        try {
            std::rethrow_exception(_state->error);
        } catch (const E &) {
            return true;
        } catch (...) {
        }
        return false;
    }

    // what() of the exception the coroutine ended with; empty when none.
    [[nodiscard]] QString errorText() const
    {
        if (!_state->error)
            return {};
        try {
            std::rethrow_exception(_state->error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
        }
        return QStringLiteral("unknown exception");
    }

private:
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                state->value = co_await std::move(task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> _state;
};

// For a check that something has NOT happened: lets queued events, resumed
// coroutines and loopback traffic through in the same small steps as
// pumpUntil, without moving any virtual clock, so nothing that is due later
// can fire. A fixed number of rounds of the event loop, not a span of real time.
inline void pumpIdle(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QTest::qWait(1);
    }
}

// Whether every answer the app waits for in real time has landed: each
// request HttpTransport sent is answered (or held unanswered on purpose by
// the stand-in, a Response::hang, which only virtual time ends), and no work
// is left on the pool (a reply decoded off the main thread). Its last step
// is a queued event, which the next advance() settles before moving time.
inline bool answersLanded()
{
    return HttpTransport::requestsInFlight() <= standin::HttpServer::heldRequests()
           && QThreadPool::globalInstance()->activeThreadCount() == 0;
}

// Waits in real time until answersLanded(); false after realMs. A test on
// the virtual clock calls it before moving time past the point where an
// answer on its way matters: on a loaded machine an answer takes any number
// of event-loop turns, so time moved on meanwhile would fire the time-outs
// and retries it was not meant to reach.
inline bool waitForAnswers(int realMs = kRealTimeLimitMs)
{
    return QTest::qWaitFor(answersLanded, realMs);
}

// Moves a virtual clock on by `ms` in steps of at most `stepMs`, and
// before each step waits for the answers on their way (waitForAnswers),
// until `ms` passed or done() holds; after each step a few turns of the
// event loop let through loopback traffic that is no answer (a socket's
// frame). It ends with the answers landed. False when an answer did not
// land within the real-time limit.
template<typename VirtualClock, typename Pred>
bool advanceInSteps(VirtualClock &clock, qint64 ms, qint64 stepMs, Pred done)
{
    for (qint64 passed = 0; passed < ms; passed += stepMs) {
        if (!waitForAnswers())
            return false;
        if (done())
            return true;
        clock.advance(std::min(stepMs, ms - passed));
        pumpIdle(stepMs >= 100 ? 3 : 1);
    }
    return waitForAnswers();
}
template<typename VirtualClock>
bool advanceInSteps(VirtualClock &clock, qint64 ms, qint64 stepMs)
{
    return advanceInSteps(clock, ms, stepMs, [] { return false; });
}

// Advances a virtual clock in small steps, letting loopback traffic through
// between them, until done() holds; false after realMs of real time. Ten
// virtual milliseconds a turn, and none while an answer is on its way
// (answersLanded): however long a loaded machine takes to deliver it, the
// request's own time-out and the waits after it see no time pass meanwhile.
template<typename VirtualClock, typename Pred>
bool pumpUntil(VirtualClock &clock, Pred done, int realMs = kRealTimeLimitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > realMs)
            return false;
        if (answersLanded())
            clock.advance(10);
        QTest::qWait(1);
    }
    return true;
}

// Runs a coroutine to its end in virtual time and gives its result (a test
// failure when it does not end).
template<typename T, typename VirtualClock>
T awaitInVirtualTime(VirtualClock &clock, QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    [&] { QVERIFY(pumpUntil(clock, [&] { return probe.done(); })); }();
    if constexpr (!std::is_void_v<T>)
        return probe.result();
}

} // namespace tovana::test
