/*
 * Sends the backend clients' HTTP requests and turns their failures into analytics, log lines and
 * texts for the person. The request methods build a URL and a body, then meet in _send, which
 * checks connectivity, adds the common headers and hands one attempt to RequestPipeline. Repeating
 * is separate: a caller wraps a request in retryRequest, and an observer reports each failed
 * attempt. The device id and the sign-in redirect flag are shared by all clients in the process,
 * so initDeviceFingerprint has to finish before requests can carry the device header, and
 * clearAuthRedirectInProgress has to run before another redirect can start.
 */
#include "api_base_service.h"

#include "api_config.h"
#include "api_error.h"
#include "authentication_service.h"
#include "check_connectivity.h"
#include "device_fingerprint_service.h"
#include "language_store.h"
#include "log_redaction.h"
#include "mixpanel_analytics_service.h"
#include "navigation_requests.h"
#include "network_failure.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "preferences.h"
#include "request_pipeline.h"
#include "timezone_helper.h"
#include "toast_hub.h"
#include "token_provider.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcApiBase, "tovana.foundation.api")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// State common to all ApiBaseService objects, whichever client they belong to. It is reached only
// through shared(), which builds it on first use and so avoids depending on the order of static
// initialization.
struct SharedState
{
    // Absent until initDeviceFingerprint has finished; createHeaders treats absent and empty
    // alike.
    std::optional<QString> deviceId;
    // Stays true from the moment a redirect is decided until clearAuthRedirectInProgress, so
    // several requests failing together cause one redirect.
    bool authRedirectInProgress = false;
};

SharedState &shared()
{
    static SharedState state;
    return state;
}

// Keeps the first 100 UTF-16 units, which bounds what a large error page adds to an event or a log
// line; shorter bodies pass whole.
QString preview(const QString &body)
{
    return body.left(100);
}

// Runs detached, with nobody waiting for it, so a failure is logged here and does not disturb the
// request that started it. The zone it reads is not returned.
QCoro::Task<> refreshTimezoneInBackground()
{
    try {
        co_await TimezoneHelper::getDeviceTimezone();
    } catch (const std::exception &e) {
        qCDebug(lcApiBase).noquote() << u"⚠️ [ApiBaseService] Failed to refresh timezone: "_s
                                            + QString::fromUtf8(e.what());
    }
}
} // namespace

// Builds the headers anew for each request, so a changed language, offset or device id shows up in
// the next one. An absent or empty token gives no Authorization header at all, not an empty
// Bearer.
HttpHeaders ApiBaseService::createHeaders(const std::optional<QString> &authToken) const
{
    HttpHeaders headers;
    headers.append({u"Content-Type"_s, u"application/json"_s});
    if (authToken && !authToken->isEmpty())
        headers.append({u"Authorization"_s, u"Bearer "_s + *authToken});

    // This method is not a coroutine and cannot wait for the platform's answer, so it takes the
    // zone at hand and starts a fresh reading beside the request.
    headers.append({u"X-User-Timezone"_s, TimezoneHelper::getCachedOrFallbackTimezone()});
    detach(refreshTimezoneInBackground(), lcApiBase());

    // Read once for the three headers below, so they agree even if the clock changes to or from
    // summer time in between.
    const int offset = TimezoneHelper::currentOffsetSeconds();
    headers.append({u"X-Timezone-Offset"_s, TimezoneHelper::offsetAsDuration(offset)});
    headers.append({u"X-Timezone-Offset-Minutes"_s, TimezoneHelper::offsetMinutes(offset)});
    headers.append({u"X-Timezone-Offset-Formatted"_s, TimezoneHelper::offsetFormatted(offset)});

    // With no language chosen the header is left out.
    const auto language = LanguageStore::currentLanguage();
    if (!language.isEmpty())
        headers.append({u"Accept-Language"_s, language});
    const auto &device = shared().deviceId;
    if (device && !device->isEmpty())
        headers.append({u"X-Device-ID"_s, *device});
    return headers;
}

// Answers false when offline, after telling the person with a toast; it does not throw. Callers
// that need a failure raise their own, as _send does.
QCoro::Task<bool> ApiBaseService::ensureConnectivity()
{
    const bool connected = co_await CheckConnectivity::isNetworkConnected();
    if (!connected) {
        MixpanelAnalyticsService::instance().track(
            u"device_connectivity_failed"_s,
            {{u"error_type"_s, u"no_internet_connection"_s}, {u"user_shown_toast"_s, true}});
        ToastHub::instance().showToast(u"No Internet Connection"_s, ToastHub::Type::Error);
        co_return false;
    }
    MixpanelAnalyticsService::instance().track(u"device_connectivity_ok"_s, {{u"network_available"_s, true}});
    co_return true;
}

// The one path to the transport for all request methods. The arguments are taken by value because
// a coroutine may resume after the caller's own variables are gone. The headers are built only
// after the connectivity check, so they are as fresh as possible. The single-attempt policy leaves
// repeating to retryRequest; a second retry loop here would multiply the attempts.
QCoro::Task<HttpResponse> ApiBaseService::_send(QByteArray method, QUrl url, std::optional<QString> token,
                                                std::optional<QByteArray> body)
{
    const bool online = co_await ensureConnectivity();
    if (!online)
        throw SocketException(u"No internet connection"_s);
    // No time limit of its own: the transport's and the server's apply.
    auto sending = RequestPipeline::send({method, url, createHeaders(token), body}, RetryPolicy::single());
    auto response = co_await std::move(sending);
    co_return response;
}

// Query parameters replace any query already in the URL; when they are absent the URL stays as
// urlFor made it. QMap hands them over sorted by key.
QCoro::Task<HttpResponse> ApiBaseService::makeGetRequest(QString path, std::optional<QString> authToken,
                                                         std::optional<QueryParams> queryParams)
{
    auto url = ApiConfig::urlFor(path);
    if (queryParams) {
        QUrlQuery query;
        // QUrlQuery expects its items already encoded. Without this step a value such as "a&b"
        // would split into two items; encoded it travels as "a%26b". A plus sign becomes "%2B", so
        // a server cannot read it as a space.
        for (auto it = queryParams->cbegin(); it != queryParams->cend(); ++it)
            query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                               QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
        url.setQuery(query);
    }
    auto sending = _send(QByteArrayLiteral("GET"), url, authToken, std::nullopt);
    auto response = co_await std::move(sending);
    co_return response;
}

// Writes the object as compact JSON and leaves sending and logging to makeEncodedPostRequest.
QCoro::Task<HttpResponse> ApiBaseService::makePostRequest(QString path, std::optional<QString> token,
                                                          std::optional<QJsonObject> body)
{
    // An absent body stays absent, while an empty object is sent as "{}"; the two are different
    // requests to a backend that parses the body.
    std::optional<QByteArray> encoded;
    if (body)
        encoded = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    auto sending = makeEncodedPostRequest(std::move(path), std::move(token), std::move(encoded));
    co_return co_await std::move(sending);
}

// Sends the bytes exactly as given, so the caller answers for their being valid JSON, which the
// Content-Type header promises.
QCoro::Task<HttpResponse> ApiBaseService::makeEncodedPostRequest(QString path, std::optional<QString> token,
                                                                 std::optional<QByteArray> encoded)
{
    const auto url = ApiConfig::urlFor(path);

    qCDebug(lcApiBase).noquote() << u"📮 [ApiBaseService] POST Request to: "_s + LogRedaction::url(url);
    // Bodies can hold personal data, so they are logged only when LogRedaction allows it, and then
    // in the form it returns.
    if (LogRedaction::bodiesLogged())
        qCDebug(lcApiBase).noquote() << u"📦 [ApiBaseService] Request body: "_s
                                            + (encoded ? LogRedaction::body(*encoded) : u"null"_s);
    // Logs only whether a token is there, never its text. An empty token counts as none, as in
    // createHeaders.
    qCDebug(lcApiBase).noquote() << u"🔑 [ApiBaseService] Has auth token: "_s
                                        + (token && !token->isEmpty() ? u"true"_s : u"false"_s);

    auto sending = _send(QByteArrayLiteral("POST"), url, token, encoded);
    const auto response = co_await std::move(sending);

    qCDebug(lcApiBase).noquote() << u"📡 [ApiBaseService] Response status: "_s + QString::number(response.statusCode);
    if (LogRedaction::bodiesLogged())
        qCDebug(lcApiBase).noquote() << u"📜 [ApiBaseService] Response body: "_s + LogRedaction::body(response.body);
    co_return response;
}

// The body is required here, so an empty object still goes out as "{}". QJsonObject writes its
// keys sorted; use makeEncodedPutRequest where their order matters.
QCoro::Task<HttpResponse> ApiBaseService::makePutRequest(QString path, std::optional<QString> token, QJsonObject body)
{
    auto sending = _send(QByteArrayLiteral("PUT"), ApiConfig::urlFor(path), token,
                         QJsonDocument(body).toJson(QJsonDocument::Compact));
    auto response = co_await std::move(sending);
    co_return response;
}

// Like makePutRequest, but the bytes are sent as they come, with the caller's key order kept.
QCoro::Task<HttpResponse> ApiBaseService::makeEncodedPutRequest(QString path, std::optional<QString> token,
                                                                QByteArray encoded)
{
    auto sending = _send(QByteArrayLiteral("PUT"), ApiConfig::urlFor(path), token, std::move(encoded));
    auto response = co_await std::move(sending);
    co_return response;
}

// Sends only the object it is given and adds no fields of its own, so the caller chooses which
// changes the backend sees.
QCoro::Task<HttpResponse> ApiBaseService::makePatchRequest(QString path, std::optional<QString> token, QJsonObject body)
{
    auto sending = _send(QByteArrayLiteral("PATCH"), ApiConfig::urlFor(path), token,
                         QJsonDocument(body).toJson(QJsonDocument::Compact));
    auto response = co_await std::move(sending);
    co_return response;
}

// Carries a JSON body, unlike many DELETE requests, so what to delete can be named there as well
// as in the path.
QCoro::Task<HttpResponse> ApiBaseService::makeDeleteRequest(QString path, std::optional<QString> token,
                                                            QJsonObject body)
{
    auto sending = _send(QByteArrayLiteral("DELETE"), ApiConfig::urlFor(path), token,
                         QJsonDocument(body).toJson(QJsonDocument::Compact));
    auto response = co_await std::move(sending);
    co_return response;
}

namespace {
// The analytics and log lines of the retry loop of these clients.
class ApiBaseRetryObserver : public RetryObserver
{
public:
    // Called after a failed attempt. One general event is sent for each failure, then exactly one
    // more that depends on the outcome: exhausted, not retryable, or about to be repeated. The
    // early returns keep these three apart.
    void attemptFailed(int attempt, const RetryPolicy &policy, std::exception_ptr failure, const ApiError &error,
                       Outcome outcome) override
    {
        // The policy counts the first try as an attempt, so 4 attempts mean 3 retries.
        const int maxRetries = policy.maxAttempts - 1;
        const auto typeName = NetworkFailure::typeName(failure);
        const auto text = NetworkFailure::text(failure);
        auto &analytics = MixpanelAnalyticsService::instance();
        // The failure text is filled in last, so a "%1" inside it is not mistaken for a
        // placeholder.
        qCDebug(lcApiBase).noquote() << u"⚠️ [ApiBaseService] Request failed (attempt %1): %2"_s.arg(attempt).arg(
            text);
        analytics.track(u"api_error_occurred"_s, {{u"error_type"_s, typeName},
                                                  {u"error_message"_s, text},
                                                  {u"attempt_number"_s, attempt},
                                                  {u"max_retries"_s, maxRetries},
                                                  {u"is_final_attempt"_s, outcome == Outcome::Exhausted}});
        const qint64 delayMs = policy.delayAfter(attempt);
        if (outcome == Outcome::Exhausted) {
            qCDebug(lcApiBase).noquote() << u"❌ [ApiBaseService] All retry attempts exhausted"_s;
            analytics.track(u"api_retry_exhausted"_s, {{u"error_type"_s, typeName},
                                                       {u"error_message"_s, text},
                                                       {u"total_attempts"_s, attempt},
                                                       {u"max_retries"_s, maxRetries},
                                                       {u"total_retry_time"_s, attempt * delayMs}});
            return;
        }
        const auto category = retryCategory(error);
        if (outcome == Outcome::NotRetryable) {
            analytics.track(u"api_error_not_retryable"_s, {{u"error_type"_s, typeName},
                                                           {u"error_category"_s, category},
                                                           {u"error_message"_s, text},
                                                           {u"attempt_number"_s, attempt}});
            return;
        }
        // Reached only when another attempt follows. After the first failure under kRetryPolicy
        // the lines below report retry 1 of 3.
        analytics.track(u"api_retry_attempt"_s, {{u"error_type"_s, typeName},
                                                 {u"error_category"_s, category},
                                                 {u"error_message"_s, text},
                                                 {u"attempt_number"_s, attempt},
                                                 {u"max_retries"_s, maxRetries},
                                                 {u"delay_milliseconds"_s, delayMs}});
        qCDebug(lcApiBase).noquote() << u"⏳ [ApiBaseService] Waiting %1ms before retry..."_s.arg(delayMs);
        qCDebug(lcApiBase).noquote()
            << u"API retry attempt %1/%2 after %3ms delay: %4"_s.arg(attempt).arg(maxRetries).arg(delayMs).arg(text);
        qCDebug(lcApiBase).noquote() << u"🔄 [ApiBaseService] Retry attempt %1 of %2"_s.arg(attempt).arg(maxRetries);
    }

private:
    // Names just the two kinds kRetryPolicy lists as repeatable. The rest, a timeout or a format
    // failure for example, report "unknown".
    static QString retryCategory(const ApiError &error)
    {
        switch (error.kind) {
        case ApiError::Kind::Protocol:
            return u"http_exception"_s;
        case ApiError::Kind::Connection:
            return u"network_error"_s;
        default:
            return u"unknown"_s;
        }
    }
};
} // namespace

// Runs the request function again for each attempt. The function must therefore create a new
// request every time it is called, and whatever it captures must live until the returned task is
// done.
QCoro::Task<HttpResponse> ApiBaseService::retryRequest(RequestFunction request)
{
    // Static because the retry loop keeps using its address across suspensions. It holds no data,
    // so overlapping loops can share it.
    static ApiBaseRetryObserver observer;
    auto running = RequestPipeline::retry(std::move(request), kRetryPolicy, &observer);
    auto response = co_await std::move(running);
    co_return response;
}

// Whatever standard exception arises inside leaves as a FormatException, so callers need to handle
// just that type. An empty body is no failure, and its result cannot be told from that of "{}".
QJsonObject ApiBaseService::parseJsonResponse(const QString &body)
{
    auto &analytics = MixpanelAnalyticsService::instance();
    // Used only to recognise HTML and blank bodies behind leading white space; the parser gets the
    // untrimmed body, so error offsets count from its real start.
    const auto trimmed = body.trimmed();
    try {
        // No JSON text begins with "<", so this catches error pages early and gives a clearer
        // message than a parser error would. The throw lands in the first handler below, so an
        // HTML page sends both its own event and the general failure event.
        if (trimmed.startsWith(u'<')) {
            qCDebug(lcApiBase).noquote() << u"Received HTML response instead of JSON: "_s
                                                + LogRedaction::text(preview(body)) + u"..."_s;
            analytics.track(u"api_response_parse_failed_html"_s, {{u"response_preview"_s, preview(body)},
                                                                  {u"response_length"_s, body.size()},
                                                                  {u"error_type"_s, u"html_instead_of_json"_s}});
            throw FormatException(
                u"Server returned HTML instead of JSON. This usually indicates a server error or wrong endpoint."_s);
        }
        // A body of only spaces or line breaks counts as empty too.
        if (trimmed.isEmpty()) {
            qCDebug(lcApiBase).noquote() << u"Received empty response body"_s;
            analytics.track(u"api_response_empty_response"_s,
                            {{u"response_length"_s, body.size()}, {u"error_type"_s, u"empty_response"_s}});
            return {};
        }

        analytics.track(u"api_response_parsed"_s, {{u"response_length"_s, body.size()}});
        QJsonParseError error;
        // The offset in the error counts bytes of the UTF-8 text, so after a non-ASCII letter it
        // runs ahead of the character position.
        const auto document = QJsonDocument::fromJson(body.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw FormatException(error.errorString() + u" (at offset %1)"_s.arg(error.offset));
        // Valid JSON of the wrong shape, such as "[1,2]" or "5", goes to the second handler, which
        // turns it into a FormatException with a prefix.
        if (!document.isObject())
            throw std::runtime_error(document.isArray() ? "expected a JSON object but the body is an array"
                                                        : "expected a JSON object but the body is a plain value");
        return document.object();
    } catch (const FormatException &e) {
        // Must stand before the general handler, which would otherwise wrap a message that is
        // already complete.
        analytics.track(u"api_response_parse_failed"_s, {{u"error_type"_s, NetworkFailure::typeName(e)},
                                                         {u"error_message"_s, NetworkFailure::text(e)},
                                                         {u"response_length"_s, body.size()},
                                                         {u"response_preview"_s, preview(body)}});
        // Rethrows the same exception object, with its type and message kept.
        throw;
    } catch (const std::exception &e) {
        analytics.track(u"api_response_parse_failed"_s, {{u"error_type"_s, NetworkFailure::typeName(e)},
                                                         {u"error_message"_s, NetworkFailure::text(e)},
                                                         {u"response_length"_s, body.size()},
                                                         {u"response_preview"_s, preview(body)}});
        throw FormatException(u"Failed to parse JSON response: "_s + NetworkFailure::text(e));
    }
}

// Picks the text by the kind ReplyMapper gives the failure and reports what was shown. Connection
// and timeout failures get fixed texts, since their technical message would not help the person;
// the other kinds append the detail.
QString ApiBaseService::getErrorMessage(const std::exception &error)
{
    QString text;
    QString category;
    const auto mapped = ReplyMapper::fromException(error);
    switch (mapped.kind) {
    case ApiError::Kind::Connection:
        text = u"Network connection issue. Please check your internet."_s;
        category = u"socket_exception"_s;
        break;
    case ApiError::Kind::Protocol:
        text = u"HTTP error: "_s + mapped.message;
        category = u"http_exception"_s;
        break;
    case ApiError::Kind::Format:
        text = u"Response format error: "_s + mapped.message;
        category = u"format_exception"_s;
        break;
    case ApiError::Kind::Timeout:
        text = u"Request timed out. Please try again."_s;
        category = u"timeout_exception"_s;
        break;
    default:
        text = u"An unexpected error occurred: "_s + NetworkFailure::text(error);
        category = u"unknown_exception"_s;
        break;
    }
    // Each call sends this event, so ask for the text once per failure shown and keep the result.
    MixpanelAnalyticsService::instance().track(u"app_error_shown"_s,
                                               {{u"error_type"_s, NetworkFailure::typeName(error)},
                                                {u"error_category"_s, category},
                                                {u"user_friendly_message"_s, text},
                                                {u"original_error"_s, NetworkFailure::text(error)}});
    return text;
}

// For failures kept as a pointer, for instance across a co_await, which is not allowed inside a
// catch block. The pointer must hold an exception, because rethrowing a null one is undefined.
QString ApiBaseService::getErrorMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return getErrorMessage(e);
    } catch (...) {
        return getErrorMessage(std::runtime_error("unknown error"));
    }
}

// Runs its checks in order and returns quietly at the first one that rules a redirect out. The
// context is a QPointer because the screen may be destroyed while the stored token is being read.
QCoro::Task<> ApiBaseService::handleAuthError(QPointer<QObject> context)
{
    try {
        qCDebug(lcApiBase).noquote() << u"Authentication error - checking if redirect is needed"_s;
        // A cheap first look that saves reading the token; it is repeated after the wait.
        if (shared().authRedirectInProgress) {
            qCDebug(lcApiBase).noquote() << u"⚠️ Auth redirect already in progress, skipping duplicate redirect"_s;
            co_return;
        }
        const auto stored = co_await TokenProvider::instance().storedToken();
        // A mock token is bound to be refused by the real backend, and redirecting on that would
        // throw a developer out of the app again and again.
        if (stored && AuthenticationService::isMockToken(*stored)) {
            qCDebug(lcApiBase).noquote()
                << u"🧪 [DevMode] Mock authentication detected - skipping auth error redirect"_s;
            co_return;
        }
        // Tested after the wait, not before it, since the screen may have closed meanwhile. A
        // caller that passes a null context gets no redirect either.
        if (context.isNull()) {
            qCDebug(lcApiBase).noquote() << u"⚠️ Context not mounted, skipping auth redirect"_s;
            co_return;
        }
        // Another failure may have got here while the token was being read.
        if (shared().authRedirectInProgress)
            co_return;
        // There is no suspension between the check above and this line, so another coroutine on
        // the same thread cannot slip in and start a second redirect.
        shared().authRedirectInProgress = true;

        qCDebug(lcApiBase).noquote() << u"Authentication error - redirecting to login"_s;
        MixpanelAnalyticsService::instance().track(u"authentication_error_handled"_s,
                                                   {{u"error_type"_s, u"authentication_failed"_s},
                                                    {u"recovery_action"_s, u"redirect_to_login"_s},
                                                    {u"screen_navigated_to"_s, u"UnifiedAuthScreen"_s}});
        NavigationRequests::instance().requestSignIn();
    } catch (const std::exception &e) {
        qCWarning(lcApiBase).noquote() << u"Auth redirect failed: "_s + QString::fromUtf8(e.what());
    }
}

// The address goes through LogRedaction in every case; the body is added only if there is one and
// body logging is on.
void ApiBaseService::logRequest(const QString &method, const QString &path,
                                const std::optional<QJsonObject> &body) const
{
    qCDebug(lcApiBase).noquote() << u"API "_s + method + u": "_s + LogRedaction::url(ApiConfig::urlFor(path));
    if (body && LogRedaction::bodiesLogged())
        qCDebug(lcApiBase).noquote() << u"Request body: "_s + LogRedaction::json(*body);
}

void ApiBaseService::logResponse(const QString &name, const HttpResponse &response) const
{
    qCDebug(lcApiBase).noquote() << u"API Response for "_s + name + u": "_s + QString::number(response.statusCode);
    // A successful body is left out to keep the log short; the status line above is written for
    // any response.
    if (!kOnlyOk.accepts(response.statusCode) && LogRedaction::bodiesLogged())
        qCDebug(lcApiBase).noquote() << u"Error response body: "_s + LogRedaction::body(response.body);
}

// If the reading throws, the assignment is skipped, the earlier id stays, and the failure reaches
// whoever awaits this task.
QCoro::Task<> ApiBaseService::initDeviceFingerprint()
{
    auto reading = DeviceFingerprintService::instance().getDeviceId();
    auto id = co_await std::move(reading);
    shared().deviceId = id;
}

std::optional<QString> ApiBaseService::deviceId()
{
    return shared().deviceId;
}

// Passing std::nullopt brings back the state before start-up, in which no X-Device-ID header is
// sent.
void ApiBaseService::setDeviceIdForTesting(std::optional<QString> id)
{
    shared().deviceId = std::move(id);
}

bool ApiBaseService::isAuthRedirectInProgress()
{
    return shared().authRedirectInProgress;
}

// Until this runs, handleAuthError returns at its first check, even for a new and unrelated
// sign-in failure.
void ApiBaseService::clearAuthRedirectInProgress()
{
    shared().authRedirectInProgress = false;
}

// Escapes the slash too, so "a/b" becomes "a%2Fb" and stays one segment. Encode an id only once: a
// second pass turns "%2F" into "%252F".
QString ApiBaseService::encodePathSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

// insert replaces an existing key, so changes that hold user_id "7" leave here with "9" when
// userId is "9". The changes are a copy, so the caller's own object stays as it was.
QJsonObject ApiBaseService::withUserId(QJsonObject changes, const QString &userId)
{
    changes.insert(u"user_id"_s, userId);
    return changes;
}

} // namespace tovana
