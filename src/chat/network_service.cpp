/*
 * Sends JSON requests to the backend and turns each answer into a QJsonObject or an exception.
 * getMethod and postMethod both go through send, which gathers the headers, runs the request under
 * kRetryPolicy and, on a first 401, refreshes the token and calls itself once more with isRetry
 * set. handleResponse then judges the answer that remains. Requests on one client share
 * _isRefreshing, which is true just while one of them waits for the refresh.
 */
#include "network_service.h"

#include "foundation/api_config.h"
#include "foundation/device_fingerprint_service.h"
#include "foundation/log_redaction.h"
#include "foundation/navigation_requests.h"
#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "foundation/request_pipeline.h"
#include "foundation/token_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcNetworkService, "tovana.chat.network")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// When bodies are not logged, a 42-byte body shows up as "<42 bytes>", so the size can still be
// seen.
QString loggableBody(const QByteArray &body)
{
    return LogRedaction::bodiesLogged() ? LogRedaction::body(body) : u"<%1 bytes>"_s.arg(body.size());
}
} // namespace

// The three reads share one try, so a throw from the token read also leaves out the user and
// device ids. The headers gathered so far are still returned, and the request goes out with them.
// A value that is absent or empty adds no header.
QCoro::Task<HttpHeaders> NetworkService::getAuthHeaders()
{
    HttpHeaders headers;
    headers.append({u"Content-Type"_s, u"application/json"_s});
    headers.append({u"Accept"_s, u"application/json"_s});
    try {
        const auto token = co_await TokenProvider::instance().storedToken();
        if (token && !token->isEmpty())
            headers.append({u"Authorization"_s, u"Bearer "_s + *token});
        const auto userId = co_await Preferences::instance().getUserId();
        if (userId && !userId->isEmpty())
            headers.append({u"X-User-ID"_s, *userId});
        const auto deviceId = co_await DeviceFingerprintService::instance().getDeviceId();
        if (deviceId && !deviceId->isEmpty())
            headers.append({u"X-Device-ID"_s, *deviceId});
    } catch (const std::exception &e) {
        qCWarning(lcNetworkService).noquote()
            << u"⚠️ Could not read the request headers: %1"_s.arg(QString::fromUtf8(e.what()));
    }
    co_return headers;
}

QCoro::Task<QJsonObject> NetworkService::getMethod(QString path, bool isRetry)
{
    co_return co_await send("GET", path, std::nullopt, isRetry);
}

QCoro::Task<QJsonObject> NetworkService::postMethod(QJsonObject body, bool isRetry)
{
    co_return co_await send("POST", u"/createDailySession"_s, body, isRetry);
}

// The parameters are taken by value because the coroutine outlives the caller's expressions:
// references could dangle after the first co_await. method, path and body are also needed again
// for the repeat.
QCoro::Task<QJsonObject> NetworkService::send(QByteArray method, QString path, std::optional<QJsonObject> body,
                                              bool isRetry)
{
    // The client goes with its owner, which may happen while a request is out.
    QPointer<QObject> alive(&_context);
    const auto url = ApiConfig::urlFor(path);
    const auto headers = co_await getAuthHeaders();
    std::optional<QByteArray> payload;
    if (body)
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);

    HttpResponse response;
    try {
        qCDebug(lcNetworkService).noquote() << u"🌐 %1 %2"_s.arg(QString::fromLatin1(method), LogRedaction::url(url));
        if (payload)
            qCDebug(lcNetworkService).noquote() << u"📦 Body: %1"_s.arg(loggableBody(*payload));
        // Named: GCC 12 mishandles temporaries built inside a co_await expression.
        const ApiRequest request{method, url, headers, payload};
        auto sending = RequestPipeline::send(request, kRetryPolicy);
        response = co_await std::move(sending);
        qCDebug(lcNetworkService).noquote()
            << u"📡 Status: %1, body: %2"_s.arg(response.statusCode).arg(loggableBody(response.body));
    } catch (const std::exception &e) {
        // A timeout is the one transport failure that becomes a NetworkServiceError here. Others
        // are logged and rethrown with their own type, so callers should catch std::exception.
        if (ReplyMapper::fromException(e).kind == ApiError::Kind::Timeout)
            throw NetworkServiceError(u"Request timeout"_s);
        qCWarning(lcNetworkService).noquote()
            << (method == "GET" ? u"❌ GET Request Error: %1"_s : u"❌ POST Request Error: %1"_s)
                   .arg(QString::fromUtf8(e.what()));
        throw;
    }

    // Must come before _isRefreshing is read below, since that member is gone together with the
    // client.
    if (!alive)
        throw NetworkServiceError(u"Request dropped: its client is gone"_s);
    const auto refusal = ReplyMapper::fromResponse(response, {});
    // isRetry limits the repeat to one: a second 401 falls through to handleResponse and is
    // thrown. A request that gets its 401 while another one is refreshing does not wait for the
    // new token; it fails the same way.
    if (refusal && refusal->kind == ApiError::Kind::Unauthorized && !isRetry && !_isRefreshing) {
        _isRefreshing = true;
        bool refreshed = false;
        try {
            const auto fresh = co_await TokenProvider::instance().refresh();
            refreshed = !fresh.isEmpty();
            if (!refreshed) {
                qCWarning(lcNetworkService) << "❌ Token refresh failed: the session has expired";
                NavigationRequests::instance().reportSessionExpired();
            }
        } catch (const std::exception &e) {
            // The new token could not be kept: the answer stays the refusal.
            qCWarning(lcNetworkService).noquote() << u"❌ Token refresh failed: %1"_s.arg(QString::fromUtf8(e.what()));
        }
        if (!alive)
            throw NetworkServiceError(u"Request dropped: its client is gone"_s);
        // Reached after a refresh that worked, gave an empty token or threw, because the catch
        // above swallows the exception. Without this reset, later 401s on this client would no
        // longer start a refresh.
        _isRefreshing = false;
        // The repeat reads the headers afresh, so it picks up the token stored by then instead of
        // the refused one.
        if (refreshed)
            co_return co_await send(method, path, body, true);
    }

    try {
        co_return handleResponse(response);
    } catch (const std::exception &e) {
        qCWarning(lcNetworkService).noquote()
            << u"❌ %1 Request Error: %2"_s.arg(QString::fromLatin1(method), QString::fromUtf8(e.what()));
        throw;
    }
}

QJsonObject NetworkService::handleResponse(const HttpResponse &response)
{
    const bool success = ReplyMapper::isSuccess(response.statusCode);
    // An empty body is not valid JSON and is settled before parsing: a 204 gives {"success":
    // true}, a 500 throws "HTTP 500: Empty response".
    if (response.body.isEmpty()) {
        if (success)
            return QJsonObject{{u"success"_s, true}};
        throw NetworkServiceError(u"HTTP %1: Empty response"_s.arg(response.statusCode));
    }

    QJsonParseError error{};
    // Wrapped in a list so that a scalar body parses too.
    const auto document = QJsonDocument::fromJson("[" + response.body + "]", &error);
    // The size check catches what the wrapping lets through: a body of "1,2" parses as a list of
    // two, and one of blanks as an empty list.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        qCWarning(lcNetworkService).noquote()
            << u"❌ JSON parse error: %1; raw body: %2"_s.arg(error.errorString(), loggableBody(response.body));
        throw NetworkServiceError(u"Invalid JSON response"_s);
    }
    const auto value = document.array().first();
    // Callers get an object in either case: a body of [1,2] comes back as {"data": [1,2]}.
    if (success)
        return value.isObject() ? value.toObject() : QJsonObject{{u"data"_s, value}};

    // A body that is not an object becomes an empty one here, so both lookups miss and the status
    // code is the message. A string "message" wins over "error"; values of other types are
    // skipped.
    const auto object = value.toObject();
    const auto message = object.value(u"message"_s);
    if (message.isString())
        throw NetworkServiceError(message.toString());
    const auto errorText = object.value(u"error"_s);
    if (errorText.isString())
        throw NetworkServiceError(errorText.toString());
    throw NetworkServiceError(u"HTTP %1"_s.arg(response.statusCode));
}

} // namespace tovana
