#pragma once

#include "api_response.h"
#include "http_transport.h"
#include "request_pipeline.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcBaseApi)

namespace tovana {

// Base of the backend clients whose calls never raise: every outcome comes
// back as an ApiResponse. Sends only the content type, "Accept" and the
// bearer token; refuses an expired token without refreshing it; gives each
// attempt 15 seconds and makes up to four, 2, 4 and 6 seconds apart, when the
// request fails to complete.
class BaseApiService
{
public:
    using QueryParams = QMap<QString, QString>;
    template<typename T>
    using Converter = std::function<T(const QJsonObject &)>;
    // The converter of a reply that is used as the object it is.
    [[nodiscard]] static QJsonObject wholeObject(const QJsonObject &json) { return json; }

    virtual ~BaseApiService() = default;

    template<typename T>
    QCoro::Task<ApiResponse<T>> get(QString path, Converter<T> converter, QString token,
                                    std::optional<QueryParams> queryParams = std::nullopt)
    {
        auto request = _makeRequest(path, QByteArrayLiteral("GET"), token, std::nullopt, queryParams);
        const auto raw = co_await std::move(request);
        co_return convert(raw, converter);
    }
    // extraHeaders go out with every attempt (an idempotency key, for one).
    template<typename T>
    QCoro::Task<ApiResponse<T>> post(QString path, QJsonValue body, Converter<T> converter, QString token,
                                     HttpHeaders extraHeaders = {})
    {
        auto request = _makeRequest(path, QByteArrayLiteral("POST"), token, body, std::nullopt, extraHeaders);
        const auto raw = co_await std::move(request);
        co_return convert(raw, converter);
    }
    // As post(), with the body's bytes written by the caller: for a field
    // whose spelling matters to the peer (a real number written "7.0").
    template<typename T>
    QCoro::Task<ApiResponse<T>> postEncoded(QString path, QByteArray body, Converter<T> converter, QString token)
    {
        auto request = _makeEncodedRequest(path, QByteArrayLiteral("POST"), token, body);
        const auto raw = co_await std::move(request);
        co_return convert(raw, converter);
    }
    template<typename T>
    QCoro::Task<ApiResponse<T>> put(QString path, QJsonValue body, Converter<T> converter, QString token)
    {
        auto request = _makeRequest(path, QByteArrayLiteral("PUT"), token, body, std::nullopt);
        const auto raw = co_await std::move(request);
        co_return convert(raw, converter);
    }
    template<typename T>
    QCoro::Task<ApiResponse<T>> patch(QString path, QJsonValue body, Converter<T> converter, QString token)
    {
        auto request = _makeRequest(path, QByteArrayLiteral("PATCH"), token, body, std::nullopt);
        const auto raw = co_await std::move(request);
        co_return convert(raw, converter);
    }
    // DELETE never carries a body.
    template<typename T>
    QCoro::Task<ApiResponse<T>> deleteRequest(QString path, Converter<T> converter, QString token)
    {
        auto request = _makeRequest(path, QByteArrayLiteral("DELETE"), token, std::nullopt, std::nullopt);
        const auto raw = co_await std::move(request);
        co_return convert(raw, converter);
    }

    // As get(), for answers big enough that decoding them would hold up a
    // frame (a long thread, a full inbox): the body is decoded and converted
    // on a pool thread, and the result comes back on the caller's thread.
    // The converter must touch nothing but the JSON it is given.
    template<typename T>
    QCoro::Task<ApiResponse<T>> getDecodedOffThread(QString path, Converter<T> converter, QString token)
    {
        auto request = _fetch(path, QByteArrayLiteral("GET"), token, std::nullopt, std::nullopt);
        const auto fetched = co_await std::move(request);
        if (!fetched.isSuccess() || !fetched.data())
            co_return std::move(ApiResponse<T>(fetched.errorMessage(), false).withFailureOf(fetched));
        // Shared, not borrowed: the pool's work may outlive this frame.
        auto answer = std::make_shared<const HttpResponse>(*fetched.data());
        auto result = std::make_shared<ApiResponse<T>>();
        auto decoding = _onPool([answer, result, converter] { *result = convert(_parseResponse(*answer), converter); });
        co_await std::move(decoding);
        co_return std::move(*result);
    }

    [[nodiscard]] static HttpHeaders getAuthHeaders(const QString &token);
    // No allowance for the development mock token here: it counts as expired.
    [[nodiscard]] static bool isTokenExpired(const QString &token);
    [[nodiscard]] static QUrl _buildUri(const QString &path, const std::optional<QueryParams> &query = std::nullopt);

    static constexpr int kMaxAttempts = 4;
    static constexpr qint64 kAttemptTimeoutMs = 15'000;
    // Any failure to complete is worth another try; an answer never is.
    static inline const RetryPolicy kRetryPolicy{kMaxAttempts,
                                                 2000,
                                                 2000,
                                                 kAttemptTimeoutMs,
                                                 {ApiError::Kind::Connection, ApiError::Kind::Protocol,
                                                  ApiError::Kind::Client, ApiError::Kind::Timeout,
                                                  ApiError::Kind::Format, ApiError::Kind::Unexpected},
                                                 {}};

protected:
    // The decoded JSON object of a 2xx answer (empty for an empty body), or
    // the failure text.
    QCoro::Task<ApiResponse<QJsonObject>> _makeRequest(QString path, QByteArray method, QString token,
                                                       std::optional<QJsonValue> body,
                                                       std::optional<QueryParams> queryParams,
                                                       HttpHeaders extraHeaders = {});
    QCoro::Task<ApiResponse<QJsonObject>> _makeEncodedRequest(QString path, QByteArray method, QString token,
                                                              std::optional<QByteArray> encodedBody,
                                                              HttpHeaders extraHeaders = {});
    // The same request as _makeRequest, with the answer left undecoded: a
    // failure to get one is the failure text.
    QCoro::Task<ApiResponse<HttpResponse>> _fetch(QString path, QByteArray method, QString token,
                                                  std::optional<QJsonValue> body,
                                                  std::optional<QueryParams> queryParams,
                                                  HttpHeaders extraHeaders = {});
    QCoro::Task<ApiResponse<HttpResponse>> _fetchEncoded(QString path, QByteArray method, QString token,
                                                         std::optional<QByteArray> encodedBody,
                                                         std::optional<QueryParams> queryParams,
                                                         HttpHeaders extraHeaders = {});
    // The answer of any status as _makeRequest gives it.
    [[nodiscard]] static ApiResponse<QJsonObject> _parseResponse(const HttpResponse &response);
    // Runs `work` on the thread pool; resumes on the caller's thread once it ran.
    static QCoro::Task<> _onPool(std::function<void()> work);
    static QCoro::Task<HttpResponse> _sendRequest(std::optional<QByteArray> body, HttpHeaders headers,
                                                  QByteArray method, QUrl address);
    [[nodiscard]] static ApiResponse<QJsonObject> _parseSuccessResponse(const HttpResponse &response);
    [[nodiscard]] static ApiResponse<QJsonObject> _parseErrorResponse(const HttpResponse &response);
    [[nodiscard]] static QString _getErrorMessage(std::exception_ptr error);

private:
    template<typename T>
    static ApiResponse<T> convert(const ApiResponse<QJsonObject> &raw, const Converter<T> &converter)
    {
        if (!raw.isSuccess() || !raw.data())
            return std::move(ApiResponse<T>(raw.errorMessage(), false).withFailureOf(raw));
        try {
            return ApiResponse<T>::success(converter(*raw.data()));
        } catch (const std::exception &e) {
            logParseError(QString::fromUtf8(e.what()));
            return std::move(
                ApiResponse<T>::error(QStringLiteral("Failed to parse response")).withFailure(ApiError::Kind::Format));
        }
    }
    static void logParseError(const QString &error);
};

} // namespace tovana
