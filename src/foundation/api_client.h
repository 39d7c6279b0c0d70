#pragma once

#include "api_exception.h"
#include "http_transport.h"
#include "request_pipeline.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovana {

// The throwing client for backend reads. Reads the stored token itself,
// refreshes it when expired, gives each request 30 seconds, raises the
// ApiException family, and after a 401 "Invalid token" refreshes the token
// and repeats the request once.
class ApiClient
{
public:
    using Headers = QMap<QString, QString>;
    using QueryParams = QMap<QString, QString>;
    template<typename T>
    using Converter = std::function<T(const QJsonObject &)>;

    static ApiClient &instance();
    static void resetForTesting();

    template<typename T>
    QCoro::Task<T> get(QString path, Headers headers, Converter<T> converter, QueryParams queryParams = {})
    {
        auto request = _sendRequest(headers, _buildUri(path, queryParams), false, std::nullopt);
        const auto object = co_await std::move(request);
        try {
            co_return converter(object);
        } catch (const std::exception &e) {
            throw ApiException(QStringLiteral("Failed to parse response: ") + QString::fromUtf8(e.what()));
        }
    }

    static constexpr qint64 kTimeoutMs = 30'000;
    // One attempt; the refused-token repeat is the only second one.
    static inline const RetryPolicy kRetryPolicy = RetryPolicy::single(kTimeoutMs);

    [[nodiscard]] static QUrl _buildUri(const QString &path, const QueryParams &query);

private:
    // The JSON object the converter gets.
    QCoro::Task<QJsonObject> _sendRequest(Headers extraHeaders, QUrl address, bool isRetry,
                                          std::optional<QString> refreshedToken);
    QCoro::Task<QJsonObject> _attempt(const Headers &extraHeaders, const QUrl &address, bool isRetry,
                                      const std::optional<QString> &refreshedToken);
    static QCoro::Task<HttpResponse> _makeHttpRequest(QUrl address, HttpHeaders headers);
    static QJsonObject _handleResponse(const HttpResponse &response);
    static QString _extractErrorMessage(const HttpResponse &response);
};

} // namespace tovana
