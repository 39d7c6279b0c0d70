/*
 * Sends authenticated GET requests to the backend and turns each answer into a JSON object or an
 * exception. The caller's get() builds the address with _buildUri() and awaits _sendRequest(),
 * which runs one _attempt() and decides what its failure means. _attempt() finds a token, joins
 * the headers and passes the answer to _handleResponse(). The Reason set there on a 401 is what
 * lets _sendRequest() refresh the token and repeat. The object keeps no state between requests;
 * tokens come from TokenProvider.
 */
#include "api_client.h"

#include "api_error.h"
#include "platform/service_parts.h"

#include "api_config.h"
#include "network_failure.h"
#include "request_pipeline.h"
#include "token_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcApiClient, "tovana.foundation.apiclient")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// The reads take a created record as well as a found one.
constexpr StatusTable kReadAnswers{200, 201};

void putHeader(HttpHeaders &headers, const QString &name, const QString &value)
{
    // Names are matched without regard to case, as in HTTP, so a caller's "content-type" replaces
    // the default "Content-Type" instead of being sent beside it.
    headers.removeIf([&name](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}
} // namespace

ApiClient &ApiClient::instance()
{
    return ServiceParts::current().get<ApiClient>([] { return std::make_unique<ApiClient>(); });
}

void ApiClient::resetForTesting()
{
    ServiceParts::current().set<ApiClient>(nullptr);
}

QUrl ApiClient::_buildUri(const QString &path, const QueryParams &query)
{
    auto url = ApiConfig::urlFor(path);
    if (!query.isEmpty()) {
        QUrlQuery q;
        // QUrlQuery expects items that are already encoded: a value "a&b" goes in as "a%26b" and
        // stays one value.
        for (auto it = query.cbegin(); it != query.cend(); ++it)
            q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                           QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
        url.setQuery(q);
    }
    return url;
}

QCoro::Task<QJsonObject> ApiClient::_sendRequest(Headers extraHeaders, QUrl address, bool isRetry,
                                                 std::optional<QString> refreshedToken)
{
    // co_await is not allowed inside a catch handler, so the failure is kept here and sorted
    // further down, where the refresh can be awaited.
    std::exception_ptr failure;
    try {
        // _attempt() takes references; they point at this coroutine's own parameters, which live
        // in its frame until the await is done.
        auto attempt = _attempt(extraHeaders, address, isRetry, refreshedToken);
        auto object = co_await std::move(attempt);
        co_return object;
    } catch (...) {
        failure = std::current_exception();
    }

    try {
        std::rethrow_exception(failure);
    } catch (const UnauthorizedException &e) {
        // A first 401 that says "Invalid token" passes this test and falls out of the handler to
        // the refresh below. A missing stored token or a failed early refresh carries Reason::None
        // and goes straight to the caller.
        if (isRetry || e.reason() != ApiError::Reason::InvalidToken)
            throw;
    } catch (const ApiException &) {
        throw;
    } catch (...) {
        switch (ReplyMapper::fromException(failure).kind) {
        case ApiError::Kind::Connection:
            throw NetworkException(u"No internet connection"_s);
        case ApiError::Kind::Timeout:
            throw NetworkException(u"Request timed out"_s);
        default:
            throw ApiException(u"Unexpected error: "_s + NetworkFailure::text(failure));
        }
    }

    // The backend refused the token as invalid: one refresh, one repeat.
    qCDebug(lcApiClient).noquote() << u"API Client: Got 401 error, attempting token refresh and retry..."_s;
    QString fresh;
    bool refreshFailed = false;
    try {
        fresh = co_await TokenProvider::instance().refresh();
    } catch (const std::exception &e) {
        qCDebug(lcApiClient).noquote() << u"API Client: Token refresh error on 401 retry: "_s
                                              + QString::fromUtf8(e.what());
        refreshFailed = true;
    }
    if (refreshFailed)
        throw UnauthorizedException(u"Session expired. Please login again."_s);
    if (fresh.isEmpty()) {
        qCDebug(lcApiClient).noquote() << u"API Client: Token refresh failed on 401 retry"_s;
        throw UnauthorizedException(u"Session expired. Please login again."_s);
    }
    qCDebug(lcApiClient).noquote() << u"API Client: Token refreshed, retrying request..."_s;
    // With isRetry true a second 401 is rethrown by the check above, so the recursion stops at one
    // level. Passing the token also spares _attempt() the read of the stored one.
    auto repeat = _sendRequest(extraHeaders, address, true, std::optional<QString>(fresh));
    auto object = co_await std::move(repeat);
    co_return object;
}

QCoro::Task<QJsonObject> ApiClient::_attempt(const Headers &extraHeaders, const QUrl &address, bool isRetry,
                                             const std::optional<QString> &refreshedToken)
{
    QString token;
    if (refreshedToken) {
        token = *refreshedToken;
    } else {
        auto reading = TokenProvider::instance().storedToken();
        const auto stored = co_await std::move(reading);
        token = stored.value_or(QString());
    }
    if (token.isEmpty())
        throw UnauthorizedException(u"No authentication token found"_s);

    auto &tokens = TokenProvider::instance();
    // On the repeat the token has just been refreshed, so its expiry is not tested again. A failed
    // refresh here throws before the request is sent.
    if (!isRetry && tokens.isExpired(token)) {
        qCDebug(lcApiClient).noquote() << u"API Client: Token expired, refreshing..."_s;
        const auto fresh = co_await tokens.refresh();
        if (fresh.isEmpty())
            throw UnauthorizedException(u"Failed to refresh expired token"_s);
        qCDebug(lcApiClient).noquote() << u"API Client: Token refreshed successfully"_s;
        token = fresh;
    }

    HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s},
                        {u"Authorization"_s, u"Bearer "_s + token},
                        {u"Accept"_s, u"application/json"_s},
                        {u"X-Platform"_s, u"mobile"_s}};
    // Caller headers are put in after the defaults and win over them, including Authorization on a
    // first attempt.
    for (auto it = extraHeaders.cbegin(); it != extraHeaders.cend(); ++it) {
        // The repeat after a refused token must carry the refreshed token,
        // never the caller's copy of the one the backend just refused.
        if (refreshedToken && it.key().compare(u"Authorization"_s, Qt::CaseInsensitive) == 0)
            continue;
        putHeader(headers, it.key(), it.value());
    }

    const auto response = co_await _makeHttpRequest(address, headers);
    co_return _handleResponse(response);
}

QCoro::Task<HttpResponse> ApiClient::_makeHttpRequest(QUrl address, HttpHeaders headers)
{
    auto sending = RequestPipeline::send({QByteArrayLiteral("GET"), address, headers, std::nullopt}, kRetryPolicy);
    auto response = co_await std::move(sending);
    co_return response;
}

QJsonObject ApiClient::_handleResponse(const HttpResponse &response)
{
    const auto refusal = kReadAnswers.refusal(response.statusCode);
    if (!refusal) {
        if (response.body.trimmed().isEmpty())
            return {};
        // Wrapped so that a bare scalar body decodes too.
        QJsonParseError error;
        // A body of 5 becomes [5] and ends as {"data": 5}; a body of 1,2 parses as [1,2] but holds
        // two values and is refused.
        const auto document = QJsonDocument::fromJson("[" + response.body + "]", &error);
        if (error.error != QJsonParseError::NoError || document.array().size() != 1)
            throw ApiException(
                u"Failed to parse response: "_s
                + (error.error != QJsonParseError::NoError ? error.errorString() : u"not one JSON value"_s));
        const auto value = document.array().first();
        if (value.isObject())
            return value.toObject();
        return QJsonObject{{u"data"_s, value}};
    }
    // Any other success is as unexpected to these reads as an unknown failure.
    switch (*refusal) {
    case ApiError::Kind::BadRequest:
        throw BadRequestException(_extractErrorMessage(response));
    case ApiError::Kind::Unauthorized: {
        const auto message = _extractErrorMessage(response);
        // The reason is worked out from the text the exception carries; without InvalidToken here
        // _sendRequest() would not refresh.
        throw UnauthorizedException(message, ReplyMapper::reasonOf(ApiError::Kind::Unauthorized, message));
    }
    case ApiError::Kind::Forbidden:
        throw ForbiddenException(_extractErrorMessage(response));
    case ApiError::Kind::NotFound:
        throw NotFoundException(_extractErrorMessage(response));
    case ApiError::Kind::Server:
        throw ServerException(_extractErrorMessage(response));
    default:
        // A 204 lands here as well as a 429, with the raw body kept in the message.
        throw ApiException(u"Unexpected status code: %1\n%2"_s.arg(response.statusCode).arg(response.text()));
    }
}

// Prefers "message", then "error", and null counts as absent: {"message": null, "error": "Invalid
// token"} gives "Invalid token". A body that is not a JSON object comes back whole, or as "Unknown
// error" when empty.
QString ApiClient::_extractErrorMessage(const HttpResponse &response)
{
    const auto raw = response.text();
    const auto fallback = raw.isEmpty() ? u"Unknown error"_s : raw;
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fallback;
    const auto object = document.object();
    auto value = object.value(u"message"_s);
    if (value.isUndefined() || value.isNull())
        value = object.value(u"error"_s);
    if (value.isUndefined() || value.isNull())
        return u"Unknown error"_s;
    // A text value, even an empty one, is returned as it stands; a number or a nested object gives
    // the whole body text instead.
    return value.isString() ? value.toString() : fallback;
}

} // namespace tovana
