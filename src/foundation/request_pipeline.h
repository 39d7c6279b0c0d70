#pragma once

#include "api_error.h"
#include "http_transport.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace tovana {

// How often a request is tried, how long each try may take and which
// failures are worth another try. A value, so each client family states its
// schedule as data next to its texts.
struct RetryPolicy
{
    int maxAttempts = 1;
    // The pause after attempt n fails is firstDelayMs + (n - 1) * delayStepMs.
    qint64 firstDelayMs = 0;
    qint64 delayStepMs = 0;
    // Limits each attempt as a whole, on the Clock; 0 sets no limit.
    qint64 attemptTimeoutMs = 0;
    // The kinds another attempt can help with.
    QList<ApiError::Kind> retryOn;
    // For a protocol failure: retried only when it names one of these
    // statuses (empty: any protocol failure).
    QList<int> retryProtocolStatuses;

    [[nodiscard]] qint64 delayAfter(int attempt) const { return firstDelayMs + (attempt - 1) * delayStepMs; }
    [[nodiscard]] bool retries(const ApiError &error) const;

    // One attempt within a time limit.
    [[nodiscard]] static RetryPolicy single(qint64 attemptTimeoutMs = 0) { return {1, 0, 0, attemptTimeoutMs, {}, {}}; }
};

// One HTTP request as the pipeline sends it.
struct ApiRequest
{
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
};

// Hears of each failed attempt of a retry loop; a client family's logging and
// analytics hang here, not in a loop of its own.
class RetryObserver
{
public:
    enum class Outcome { Retrying, NotRetryable, Exhausted };
    virtual ~RetryObserver() = default;
    // Called after every failed attempt, before the pause or the give-up.
    virtual void attemptFailed(int attempt, const RetryPolicy &policy, std::exception_ptr failure,
                               const ApiError &error, Outcome outcome) = 0;
};

// The one request path of the backend clients: send, time limit, retry.
// Every HTTP answer, whatever its status, is a result: judging it is
// ReplyMapper's business.
class RequestPipeline
{
public:
    using Attempt = std::function<QCoro::Task<HttpResponse>()>;

    // Sends request under policy: each attempt through HttpTransport with the
    // policy's time limit; the last failure is raised unchanged.
    static QCoro::Task<HttpResponse> send(ApiRequest request, RetryPolicy policy, RetryObserver *observer = nullptr);
    // One try with no time limit of its own.
    static QCoro::Task<HttpResponse> sendOnce(ApiRequest request);

    // The same loop around attempts the caller makes (a client that adds a
    // gate or headers of its own to each attempt). The attempt's own limit is
    // the caller's.
    static QCoro::Task<HttpResponse> retry(Attempt attempt, RetryPolicy policy, RetryObserver *observer = nullptr);
    // Sign-out ends every retry under way: a loop waiting for its next try
    // gives up with its last failure, so a request that carries the person's
    // token is never sent again after they left (AuthBridge::clear).
    static void endRetriesUnderWay();
};

} // namespace tovana
