#pragma once

#include "foundation/auth_api.h"
#include "foundation/http_transport.h"
#include "foundation/request_pipeline.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <stdexcept>

namespace tovana {

// A failure of the session manager's own client; what() is the message
// ("Request timeout", the server's message, "HTTP 500", ...).
class NetworkServiceError : public std::runtime_error
{
public:
    explicit NetworkServiceError(const QString &message)
        : std::runtime_error(message.toStdString())
        , _message(message)
    {
    }
    [[nodiscard]] QString message() const { return _message; }

private:
    QString _message;
};

// The chat-session manager's small HTTP client: its own headers (bearer
// token, "X-User-ID", "X-Device-ID"), a 10-second limit per request and one
// token refresh and repeat after a 401.
class NetworkService
{
public:
    static constexpr qint64 kTimeoutMs = 10'000;
    static inline const RetryPolicy kRetryPolicy = RetryPolicy::single(kTimeoutMs);

    // GET of the backend origin followed by path (which may carry a query).
    QCoro::Task<QJsonObject> getMethod(QString path, bool isRetry = false);
    // POST of body to "/createDailySession".
    QCoro::Task<QJsonObject> postMethod(QJsonObject body, bool isRetry = false);

    [[nodiscard]] bool isRefreshing() const { return _isRefreshing; }

    // The JSON map of a 2xx answer; raises NetworkServiceError otherwise.
    static QJsonObject handleResponse(const HttpResponse &response);
    static QCoro::Task<HttpHeaders> getAuthHeaders();

private:
    QCoro::Task<QJsonObject> send(QByteArray method, QString path, std::optional<QJsonObject> body, bool isRetry);

    AuthApi _authApi;
    bool _isRefreshing = false;
    // Tells a request in flight whether its client is still there.
    QObject _context;
};

} // namespace tovana
