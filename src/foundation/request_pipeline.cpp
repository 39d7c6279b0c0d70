/*
 * Runs an HTTP request in a loop of attempts until one answers, the policy rules out another try
 * or retries are ended from outside. sendOnce() goes through send(), which wraps the transport
 * call as an attempt for retry(). The loops share one process-wide counter that
 * endRetriesUnderWay() raises.
 */
#include "request_pipeline.h"

#include "platform/clock.h"

#include <atomic>

namespace tovana {

bool RetryPolicy::retries(const ApiError &error) const
{
    if (!retryOn.contains(error.kind))
        return false;
    // The status list narrows protocol failures only: with {503}, a protocol failure of 503 is
    // retried and one of 500 is not.
    if (error.kind == ApiError::Kind::Protocol && !retryProtocolStatuses.isEmpty())
        return retryProtocolStatuses.contains(error.status);
    return true;
}

namespace {
// How many times retries were ended; a loop that saw another count at its
// start stops.
std::atomic<quint64> retriesEnded{0};
} // namespace

void RequestPipeline::endRetriesUnderWay()
{
    ++retriesEnded;
}

QCoro::Task<HttpResponse> RequestPipeline::retry(Attempt attempt, RetryPolicy policy, RetryObserver *observer)
{
    const auto startedIn = retriesEnded.load();
    for (int number = 1;; ++number) {
        std::exception_ptr failure;
        try {
            auto sending = attempt();
            auto response = co_await std::move(sending);
            co_return response;
        } catch (...) {
            // co_await is not allowed inside a catch handler, so the exception is kept and dealt
            // with after the block.
            failure = std::current_exception();
        }

        const auto error = ReplyMapper::fromException(failure);
        using Outcome = RetryObserver::Outcome;
        // The attempt limit is tested first, so with maxAttempts 1 the first failure is Exhausted
        // whatever its kind.
        const auto outcome = number >= policy.maxAttempts ? Outcome::Exhausted
                             : policy.retries(error)      ? Outcome::Retrying
                                                          : Outcome::NotRetryable;
        if (observer)
            observer->attemptFailed(number, policy, failure, error, outcome);
        if (outcome != Outcome::Retrying || retriesEnded.load() != startedIn)
            std::rethrow_exception(failure);
        // With firstDelayMs 1000 and delayStepMs 500 the pauses last 1000, 1500 and 2000 ms.
        co_await Clock::instance().sleep(policy.delayAfter(number));
        // Retries may have been ended during the pause, so the count is compared again before
        // another attempt.
        if (retriesEnded.load() != startedIn)
            std::rethrow_exception(failure);
    }
}

QCoro::Task<HttpResponse> RequestPipeline::send(ApiRequest request, RetryPolicy policy, RetryObserver *observer)
{
    const qint64 limit = policy.attemptTimeoutMs;
    const Attempt attempt = [request, limit] {
        return HttpTransport::send(request.method, request.url, request.headers, request.body, limit);
    };
    auto sending = retry(attempt, std::move(policy), observer);
    auto response = co_await std::move(sending);
    co_return response;
}

QCoro::Task<HttpResponse> RequestPipeline::sendOnce(ApiRequest request)
{
    auto sending = send(std::move(request), RetryPolicy::single());
    auto response = co_await std::move(sending);
    co_return response;
}

} // namespace tovana
