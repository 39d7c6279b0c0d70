/*
 * Carries backend requests from a path and token to an ApiResponse, turning failures on the way
 * into texts and failure kinds. _makeRequest() and _makeEncodedRequest() both end in
 * _fetchEncoded(), which checks connectivity, then the token, and then runs _sendRequest() under
 * the retry policy. An answer of whatever status leaves the retry loop as fetched data, and
 * _parseResponse() afterwards sorts success from refusal. The parsing steps are static and keep no
 * state, so getDecodedOffThread() can run them on a pool thread.
 */
#include "base_api_service.h"

#include "api_config.h"
#include "check_connectivity.h"
#include "jwt.h"
#include "log_redaction.h"
#include "network_failure.h"
#include "platform/clock.h"
#include "request_pipeline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <memory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcBaseApi, "tovana.foundation.baseapi")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Logs failed attempts and leaves the decision to retry to the policy. It has no fields, which
// lets one static instance serve overlapping requests.
class BaseApiRetryObserver : public RetryObserver
{
public:
    void attemptFailed(int attempt, const RetryPolicy &, std::exception_ptr failure, const ApiError &, Outcome) override
    {
        qCDebug(lcBaseApi).noquote() << u"🌐 API Error: %1 (attempt %2)"_s.arg(NetworkFailure::text(failure),
                                                                              QString::number(attempt));
    }
};

// No value means no body at all, which differs from a JSON null: that one is a scalar and is
// written as the text null.
std::optional<QByteArray> encode(const std::optional<QJsonValue> &body)
{
    if (!body)
        return std::nullopt;
    if (body->isObject())
        return QJsonDocument(body->toObject()).toJson(QJsonDocument::Compact);
    if (body->isArray())
        return QJsonDocument(body->toArray()).toJson(QJsonDocument::Compact);
    // A scalar body: wrap it to let QJsonDocument write it, then unwrap.
    auto wrapped = QJsonDocument(QJsonArray{*body}).toJson(QJsonDocument::Compact);
    // Cuts off the array's two brackets: true is written as [true], 6 bytes, and the middle 4
    // bytes are the scalar. A string keeps its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}
} // namespace

HttpHeaders BaseApiService::getAuthHeaders(const QString &token)
{
    return {{u"Content-Type"_s, u"application/json"_s},
            {u"Accept"_s, u"application/json"_s},
            {u"Authorization"_s, u"Bearer "_s + token}};
}

bool BaseApiService::isTokenExpired(const QString &token)
{
    try {
        // The token's expiry is in seconds and the clock in milliseconds. An expiry of
        // 1,700,000,000 becomes 1,700,000,000,000, and the token still counts as valid at exactly
        // that millisecond.
        return Clock::instance().nowMs() > Jwt::expirySeconds(token) * 1000;
    } catch (const std::exception &e) {
        qCDebug(lcBaseApi).noquote() << u"Error decoding token: "_s + QString::fromUtf8(e.what());
        // A token that cannot be decoded is treated as expired, so _fetchEncoded() refuses it
        // before anything is sent.
        return true;
    }
}

QUrl BaseApiService::_buildUri(const QString &path, const std::optional<QueryParams> &query)
{
    auto url = ApiConfig::urlFor(path);
    // An absent or empty map leaves the address as urlFor() gave it, without a bare "?".
    if (query && !query->isEmpty()) {
        QUrlQuery q;
        // Keys and values are encoded before QUrlQuery gets them, so that their own separators are
        // not read as syntax: the value "a&b" goes in as "a%26b" and stays one item. A plus sign
        // becomes "%2B", as many servers read a bare one as a space.
        for (auto it = query->cbegin(); it != query->cend(); ++it)
            q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                           QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
        url.setQuery(q);
    }
    return url;
}

QCoro::Task<ApiResponse<QJsonObject>> BaseApiService::_makeRequest(QString path, QByteArray method, QString token,
                                                                   std::optional<QJsonValue> body,
                                                                   std::optional<QueryParams> queryParams,
                                                                   HttpHeaders extraHeaders)
{
    auto request = _fetch(std::move(path), std::move(method), std::move(token), std::move(body), std::move(queryParams),
                          std::move(extraHeaders));
    const auto fetched = co_await std::move(request);
    // Here the request got no answer at all; the failure's details are carried over so callers can
    // still tell, say, a lost connection from an expired token.
    if (!fetched.isSuccess() || !fetched.data())
        co_return std::move(ApiResponse<QJsonObject>(fetched.errorMessage(), false).withFailureOf(fetched));
    co_return _parseResponse(*fetched.data());
}

QCoro::Task<ApiResponse<HttpResponse>> BaseApiService::_fetch(QString path, QByteArray method, QString token,
                                                              std::optional<QJsonValue> body,
                                                              std::optional<QueryParams> queryParams,
                                                              HttpHeaders extraHeaders)
{
    auto request = _fetchEncoded(std::move(path), std::move(method), std::move(token), encode(body),
                                 std::move(queryParams), std::move(extraHeaders));
    co_return co_await std::move(request);
}

QCoro::Task<ApiResponse<QJsonObject>> BaseApiService::_makeEncodedRequest(QString path, QByteArray method,
                                                                          QString token,
                                                                          std::optional<QByteArray> encodedBody,
                                                                          HttpHeaders extraHeaders)
{
    // The bytes go on as the caller wrote them, without passing through encode(), which would
    // spell numbers its own way.
    auto request = _fetchEncoded(std::move(path), std::move(method), std::move(token), std::move(encodedBody),
                                 std::nullopt, std::move(extraHeaders));
    const auto fetched = co_await std::move(request);
    if (!fetched.isSuccess() || !fetched.data())
        co_return ApiResponse<QJsonObject>(fetched.errorMessage(), false);
    co_return _parseResponse(*fetched.data());
}

QCoro::Task<ApiResponse<HttpResponse>> BaseApiService::_fetchEncoded(QString path, QByteArray method, QString token,
                                                                     std::optional<QByteArray> encodedBody,
                                                                     std::optional<QueryParams> queryParams,
                                                                     HttpHeaders extraHeaders)
{
    // Checked ahead of the retry loop, so a device that is offline gets its answer without sitting
    // through the waits between attempts.
    const bool online = co_await CheckConnectivity::isNetworkConnected();
    if (!online)
        co_return std::move(ApiResponse<HttpResponse>::error(u"No Internet Connection"_s)
                                .withFailure(ApiError::Kind::Connection, true));
    // Tested once, before the first attempt; the retries do not repeat it.
    if (isTokenExpired(token))
        co_return std::move(
            ApiResponse<HttpResponse>::error(u"Token expired"_s).withFailure(ApiError::Kind::Unauthorized));

    const auto address = _buildUri(path, queryParams);
    const auto headers = getAuthHeaders(token) + extraHeaders;
    const auto encoded = std::move(encodedBody);

    // Shared because the attempt is stored in a function object: its copies must advance the same
    // count, and a plain int captured by value would be read-only inside the lambda.
    auto attemptNumber = std::make_shared<int>(0);
    // Captures by value, so an attempt holds its own body, headers, method and address and does
    // not depend on this coroutine's locals. The body is copied again for each send, so a retry
    // repeats the same bytes.
    const RequestPipeline::Attempt attempt = [=] {
        ++*attemptNumber;
        // One pass: a path may hold "%2F", which a second arg() would fill.
        qCDebug(lcBaseApi).noquote() << u"🌐 API Request: %1 %2 (attempt %3)"_s.arg(
            QString::fromLatin1(method), LogRedaction::url(address), QString::number(*attemptNumber));
        return _sendRequest(encoded, headers, method, address);
    };
    static BaseApiRetryObserver observer;
    std::optional<HttpResponse> response;
    std::exception_ptr failure;
    try {
        auto sending = RequestPipeline::retry(attempt, kRetryPolicy, &observer);
        response = co_await std::move(sending);
    } catch (...) {
        // Keeps the exception for after the try block, where an empty response means the retries
        // ended in this failure.
        failure = std::current_exception();
    }
    if (!response)
        co_return std::move(ApiResponse<HttpResponse>::error(_getErrorMessage(failure))
                                .withFailure(ReplyMapper::fromException(failure).kind));
    qCDebug(lcBaseApi).noquote() << u"🌐 API Response: %1"_s.arg(response->statusCode);
    // Success here means that an answer arrived. A 404 or 500 also comes this way and is turned
    // into an error by _parseResponse().
    co_return ApiResponse<HttpResponse>::success(std::move(*response));
}

ApiResponse<QJsonObject> BaseApiService::_parseResponse(const HttpResponse &response)
{
    if (ReplyMapper::isSuccess(response.statusCode)) {
        auto parsed = _parseSuccessResponse(response);
        // A 2xx fails at this point only through its body, hence the format kind; a refusal below
        // takes its kind from the status code.
        if (!parsed.isSuccess())
            parsed.withFailure(ApiError::Kind::Format);
        return parsed;
    }
    auto refused = _parseErrorResponse(response);
    refused.withFailure(ReplyMapper::kindOfStatus(response.statusCode));
    return refused;
}

// The work is moved into the pool's task, so what its captures own lives on even if the waiting
// coroutine is destroyed first.
QCoro::Task<> BaseApiService::_onPool(std::function<void()> work)
{
    auto running = QtConcurrent::run(std::move(work));
    co_await running;
}

// Parameters are taken by value because the coroutine may still need them after the calling
// attempt has returned.
QCoro::Task<HttpResponse> BaseApiService::_sendRequest(std::optional<QByteArray> body, HttpHeaders headers,
                                                       QByteArray method, QUrl address)
{
    const auto verb = method.toUpper();
    std::optional<QByteArray> sentBody;
    // These methods send an empty body when none was given, while GET and DELETE drop one that
    // was. The comparison uses the upper-case form, so "post" works too.
    if (verb == "POST" || verb == "PUT" || verb == "PATCH")
        sentBody = body.value_or(QByteArray());
    else if (verb != "GET" && verb != "DELETE")
        throw std::invalid_argument("Unsupported HTTP method: " + method.toStdString());
    auto sending = HttpTransport::send(verb, address, headers, sentBody, kRetryPolicy.attemptTimeoutMs);
    auto response = co_await std::move(sending);
    co_return response;
}

ApiResponse<QJsonObject> BaseApiService::_parseSuccessResponse(const HttpResponse &response)
{
    // A 2xx without a body (a 204, an acknowledged DELETE) is a success.
    if (response.body.trimmed().isEmpty())
        return ApiResponse<QJsonObject>::success(QJsonObject());

    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError) {
        logParseError(error.errorString());
        return ApiResponse<QJsonObject>::error(u"Failed to parse response"_s);
    }
    // Valid JSON is not enough: an array such as [1,2] parses but is refused, because the
    // converters take an object.
    if (!document.isObject()) {
        logParseError(u"expected a JSON object"_s);
        return ApiResponse<QJsonObject>::error(u"Failed to parse response"_s);
    }
    return ApiResponse<QJsonObject>::success(document.object());
}

ApiResponse<QJsonObject> BaseApiService::_parseErrorResponse(const HttpResponse &response)
{
    // Prefers the backend's own words. A JSON object without a usable text gives just the code,
    // such as "Error 404"; other bodies add the reason phrase, as in "Error 502: Bad Gateway".
    if (const auto text = ReplyMapper::messageOf(response.body, {u"error"_s, u"message"_s}))
        return ApiResponse<QJsonObject>::error(*text);
    if (ReplyMapper::isJsonObject(response.body))
        return ApiResponse<QJsonObject>::error(u"Error %1"_s.arg(response.statusCode));
    return ApiResponse<QJsonObject>::error(u"Error %1: %2"_s.arg(response.statusCode).arg(response.reasonPhrase));
}

QString BaseApiService::_getErrorMessage(std::exception_ptr error)
{
    // The kind is looked at first, and the finer reason below counts only for kinds the switch
    // leaves open. A timeout therefore keeps its own text even if its description mentions the
    // connection.
    const auto mapped = ReplyMapper::fromException(error);
    switch (mapped.kind) {
    case ApiError::Kind::Timeout:
        return u"Request timed out. Please try again."_s;
    case ApiError::Kind::Format:
        return u"Response format error: "_s + mapped.message;
    case ApiError::Kind::Connection:
        return u"Network connection issue. Please check your internet."_s;
    default:
        break;
    }
    // A client or protocol failure whose description speaks of the
    // connection reads as one to the person too.
    if (mapped.reason == ApiError::Reason::ConnectionDescribed)
        return u"Network connection issue. Please check your internet."_s;
    return u"An unexpected error occurred: "_s + NetworkFailure::text(error);
}

void BaseApiService::logParseError(const QString &error)
{
    qCDebug(lcBaseApi).noquote() << u"🌐 JSON Parse Error: "_s + error;
}

} // namespace tovana
