#include "call_api_service.h"

#include "call/chime_credentials.h"
#include "foundation/app_services.h"
#include "foundation/check_connectivity.h"
#include "foundation/env_config.h"
#include "foundation/json_read.h"
#include "foundation/network_failure.h"
#include "foundation/path_segment.h"
#include "foundation/request_pipeline.h"
#include "foundation/toast_hub.h"

#include <QPointer>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCallApi, "tovana.directcall.api")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

void logCallApi(const QString &line)
{
    qCDebug(lcCallApi).noquote() << u"[CallAPI] "_s + line;
}

// A required text member; FormatException when it is missing or of another kind.
QString requiredCallText(const QJsonObject &json, const QString &key)
{
    const auto value = JsonRead::text(json, key);
    if (!value)
        throw FormatException(u"\"%1\" is required"_s.arg(key));
    return *value;
}

// Meeting credentials that must parse when present (or always, when required).
void checkCredentials(const QJsonObject &json, bool required)
{
    const auto value = json.value(u"chime_credentials"_s);
    if (!required && (value.isUndefined() || value.isNull()))
        return;
    if (!value.isObject())
        throw FormatException(u"\"chime_credentials\" is not an object"_s);
    (void)ChimeCredentials::fromJson(value.toObject());
}

} // namespace

std::optional<CallStatusResponse> CallStatusResponse::fromJson(const QJsonObject &json)
{
    try {
        (void)requiredCallText(json, u"call_id"_s);
        CallStatusResponse response;
        response.status = requiredCallText(json, u"status"_s);
        response.roomId = JsonRead::text(json, u"room_id"_s);
        checkCredentials(json, false);
        return response;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<CallAnswerResponse> CallAnswerResponse::fromJson(const QJsonObject &json)
{
    try {
        (void)requiredCallText(json, u"call_id"_s);
        CallAnswerResponse response;
        response.roomId = requiredCallText(json, u"room_id"_s);
        checkCredentials(json, true);
        return response;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

CallApiService::CallApiService(AppServices &services)
    : _services(services)
{
}

QCoro::Task<std::optional<QJsonObject>> CallApiService::_send(QString operation, QString logId, QByteArray method,
                                                              QString path, std::optional<QJsonObject> body,
                                                              QString token, StatusTable accepted, Offline offline,
                                                              bool readsBody, QString refusedText)
{
    // The services (and this client among them) may go while the check runs.
    QPointer<AppServices> root(&_services);
    auto checking = CheckConnectivity::isNetworkConnected();
    if (!co_await std::move(checking)) {
        logCallApi(operation + u": no network"_s);
        if (offline == Offline::Toast && root)
            _services.toastHub().showToast(u"No Internet Connection"_s, ToastHub::Type::Error);
        co_return std::nullopt;
    }
    logCallApi(u"%1 %2"_s.arg(operation, logId));
    try {
        const HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s},
                                  {u"Authorization"_s, u"Bearer "_s + token}};
        std::optional<QByteArray> bytes;
        if (body)
            bytes = compactJson(*body);
        const ApiRequest request{std::move(method), QUrl(EnvConfig::backendOrigin() + path), headers, std::move(bytes)};
        auto sending = RequestPipeline::send(request, RetryPolicy::single());
        const auto response = co_await std::move(sending);
        logCallApi(u"%1 answered %2"_s.arg(operation).arg(response.statusCode));
        if (response.statusCode == 403 && !refusedText.isEmpty() && root)
            _services.toastHub().showToast(refusedText, ToastHub::Type::Error);
        if (!accepted.accepts(response.statusCode))
            co_return std::nullopt;
        // Decline and cancel need no more than the status.
        if (!readsBody)
            co_return QJsonObject();
        co_return JsonRead::bodyObject(response.body);
    } catch (const std::exception &error) {
        logCallApi(u"%1 failed: %2"_s.arg(operation, NetworkFailure::text(error)));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> CallApiService::initiateCall(QString callType, QString calleeUserId,
                                                                     QString token)
{
    const QJsonObject body{{u"callee_user_id"_s, calleeUserId}, {u"call_type"_s, callType}};
    auto sending = _send(u"initiate"_s, u"callee "_s + calleeUserId, "POST", u"/call/initiate"_s, body, token,
                         kInitiateAnswers, Offline::Toast, true, kNotReachableText);
    co_return co_await std::move(sending);
}

QCoro::Task<std::optional<CallStatusResponse>> CallApiService::getCallStatus(QString callId, QString token)
{
    const auto segment = PathSegment::encode(callId);
    if (!segment) {
        logCallApi(u"status: refused a call id that is not one path segment"_s);
        co_return std::nullopt;
    }
    auto sending = _send(u"status"_s, u"call "_s + callId, "GET", u"/call/status/"_s + *segment, std::nullopt, token,
                         kCallAnswers, Offline::Silent);
    const auto reply = co_await std::move(sending);
    co_return reply ? CallStatusResponse::fromJson(*reply) : std::nullopt;
}

QCoro::Task<std::optional<CallAnswerResponse>> CallApiService::answerCall(QString callId, QString token)
{
    auto sending = _send(u"answer"_s, u"call "_s + callId, "POST", u"/call/answer"_s,
                         QJsonObject{{u"call_id"_s, callId}}, token, kCallAnswers, Offline::Toast);
    const auto reply = co_await std::move(sending);
    co_return reply ? CallAnswerResponse::fromJson(*reply) : std::nullopt;
}

QCoro::Task<bool> CallApiService::declineCall(QString callId, QString token)
{
    auto sending = _send(u"decline"_s, u"call "_s + callId, "POST", u"/call/decline"_s,
                         QJsonObject{{u"call_id"_s, callId}}, token, kCallAnswers, Offline::Silent, false);
    co_return (co_await std::move(sending)).has_value();
}

QCoro::Task<bool> CallApiService::cancelCall(QString callId, QString token)
{
    auto sending = _send(u"cancel"_s, u"call "_s + callId, "POST", u"/call/cancel"_s,
                         QJsonObject{{u"call_id"_s, callId}}, token, kCallAnswers, Offline::Silent, false);
    co_return (co_await std::move(sending)).has_value();
}

QCoro::Task<SignedInReply<std::optional<QJsonObject>>> CallApiService::initiateCall(QString callType,
                                                                                    QString calleeUserId)
{
    return replyWithSignedInToken<std::optional<QJsonObject>>(
        _services.tokenProvider(),
        [this, callType, calleeUserId](const QString &token) { return initiateCall(callType, calleeUserId, token); },
        &_context);
}

QCoro::Task<SignedInReply<std::optional<CallStatusResponse>>> CallApiService::getCallStatus(QString callId)
{
    return replyWithSignedInToken<std::optional<CallStatusResponse>>(
        _services.tokenProvider(), [this, callId](const QString &token) { return getCallStatus(callId, token); },
        &_context);
}

QCoro::Task<SignedInReply<std::optional<CallAnswerResponse>>> CallApiService::answerCall(QString callId)
{
    return replyWithSignedInToken<std::optional<CallAnswerResponse>>(
        _services.tokenProvider(), [this, callId](const QString &token) { return answerCall(callId, token); },
        &_context);
}

QCoro::Task<SignedInReply<bool>> CallApiService::declineCall(QString callId)
{
    return replyWithSignedInToken<bool>(
        _services.tokenProvider(), [this, callId](const QString &token) { return declineCall(callId, token); },
        &_context);
}

QCoro::Task<SignedInReply<bool>> CallApiService::cancelCall(QString callId)
{
    return replyWithSignedInToken<bool>(
        _services.tokenProvider(), [this, callId](const QString &token) { return cancelCall(callId, token); },
        &_context);
}

} // namespace tovana
