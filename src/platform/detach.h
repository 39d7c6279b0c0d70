#pragma once

#include <QLoggingCategory>

#include <QCoroTask>

#include <exception>

namespace tovana {

namespace detail {

void logDetachedFailure(const QLoggingCategory &category, const char *what);

template<typename T>
QCoro::Task<> awaitDetached(QCoro::Task<T> task, const QLoggingCategory *category)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        logDetachedFailure(*category, e.what());
    } catch (...) {
        logDetachedFailure(*category, nullptr);
    }
}

} // namespace detail

// Lets a started coroutine run on without anyone awaiting it. A task's
// failure is only seen by whoever awaits it, so this awaits it and writes a
// failure to the owner's log instead of losing it. The category must outlive
// the task (a Q_LOGGING_CATEGORY one does).
template<typename T>
void detach(QCoro::Task<T> task, const QLoggingCategory &category)
{
    // A coroutine runs on after its task object is dropped.
    auto watcher = detail::awaitDetached(std::move(task), &category);
    Q_UNUSED(watcher);
}

} // namespace tovana
