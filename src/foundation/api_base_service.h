#pragma once

#include "http_transport.h"
#include "request_pipeline.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tovana {

// What clients built on ApiBaseService raise: the message is already the text
// to show the person.
class ApiServiceError : public std::runtime_error
{
public:
    explicit ApiServiceError(const QString &message)
        : std::runtime_error(message.toStdString())
        , _message(message)
    {
    }
    [[nodiscard]] QString message() const { return _message; }

private:
    QString _message;
};

// Base of the backend clients that send the common time-zone, language and
// device headers. Gives them the request methods (no time limit of their
// own), the connectivity gate, the retry loop, the JSON body parser, the
// user-facing failure texts and the one-time redirect to sign-in.
class ApiBaseService
{
public:
    using QueryParams = QMap<QString, QString>;
    using RequestFunction = std::function<QCoro::Task<HttpResponse>()>;

    ApiBaseService() = default;
    virtual ~ApiBaseService() = default;

    [[nodiscard]] HttpHeaders createHeaders(const std::optional<QString> &authToken = std::nullopt) const;
    QCoro::Task<bool> ensureConnectivity();

    // Each answers whatever status the backend sent; they raise
    // SocketException "No internet connection" when offline and the
    // transport's failures otherwise.
    QCoro::Task<HttpResponse> makeGetRequest(QString path, std::optional<QString> authToken = std::nullopt,
                                             std::optional<QueryParams> queryParams = std::nullopt);
    QCoro::Task<HttpResponse> makePostRequest(QString path, std::optional<QString> token,
                                              std::optional<QJsonObject> body = std::nullopt);
    // The same with a body already written, for bodies whose key order
    // matters (QJsonObject sorts its keys).
    QCoro::Task<HttpResponse> makeEncodedPostRequest(QString path, std::optional<QString> token,
                                                     std::optional<QByteArray> encoded);
    QCoro::Task<HttpResponse> makePutRequest(QString path, std::optional<QString> token, QJsonObject body);
    QCoro::Task<HttpResponse> makeEncodedPutRequest(QString path, std::optional<QString> token, QByteArray encoded);
    QCoro::Task<HttpResponse> makePatchRequest(QString path, std::optional<QString> token, QJsonObject body);
    QCoro::Task<HttpResponse> makeDeleteRequest(QString path, std::optional<QString> token, QJsonObject body);

    // Up to four attempts, 1, 2 and 3 seconds apart; repeats only a lost
    // connection or an HTTP-protocol failure naming 500, 502, 503 or 504.
    QCoro::Task<HttpResponse> retryRequest(RequestFunction request);
    static inline const RetryPolicy kRetryPolicy{
        4, 1000, 1000, 0, {ApiError::Kind::Connection, ApiError::Kind::Protocol}, {500, 502, 503, 504}};

    // The body as a JSON object; an empty body gives an empty object. Raises
    // FormatException for HTML pages, invalid JSON and non-object JSON.
    QJsonObject parseJsonResponse(const QString &body);

    // The text to show the person for a failure. Never raises.
    QString getErrorMessage(const std::exception &error);
    QString getErrorMessage(std::exception_ptr error);

    // Sends the person back to sign-in once, unless a redirect is already on
    // its way, the stored token is the development mock one, or the calling
    // screen (context) is gone. Never raises.
    QCoro::Task<> handleAuthError(QPointer<QObject> context);

    void logRequest(const QString &method, const QString &path,
                    const std::optional<QJsonObject> &body = std::nullopt) const;
    void logResponse(const QString &name, const HttpResponse &response) const;

    // Reads the device identifier once at start-up.
    static QCoro::Task<> initDeviceFingerprint();
    [[nodiscard]] static std::optional<QString> deviceId();
    static void setDeviceIdForTesting(std::optional<QString> id);

    // The sign-in screen clears this when it opens.
    [[nodiscard]] static bool isAuthRedirectInProgress();
    static void clearAuthRedirectInProgress();

    // An id or code made safe to stand as one path segment.
    [[nodiscard]] static QString encodePathSegment(const QString &segment);
    // A request body from a caller's changes in which "user_id" is always the
    // signed-in person's: a change map can never act for someone else.
    [[nodiscard]] static QJsonObject withUserId(QJsonObject changes, const QString &userId);

private:
    QCoro::Task<HttpResponse> _send(QByteArray method, QUrl url, std::optional<QString> token,
                                    std::optional<QByteArray> body);
};

} // namespace tovana
