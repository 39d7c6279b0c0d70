/*
 * Redeems a pending invite code for a new user in two layers. completeInviteReferral takes the
 * code from the preferences, hands it to completeInvite and reports the result to analytics;
 * completeInvite posts it to the backend and turns refusals and standard exceptions into an error
 * ApiResponse. The pending code is the state that links one run to the next: it is emptied only
 * after the backend confirms success, so after a failure a later call submits it again.
 */
#include "invite_code_service.h"

#include "platform/service_parts.h"
#include "signin_logging.h"

#include "foundation/api_error.h"
#include "foundation/check_connectivity.h"
#include "foundation/env_config.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/request_pipeline.h"
#include "foundation/token_provider.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QString kPendingInviteKey = u"pending_invite_code"_s;

} // namespace

// A missing or null "success" counts as false, while a value of another type throws. "message" is
// checked for its type although it is not kept, so a numeric message makes the whole answer
// invalid. completeInvite catches the exception and reports its general error.
InviteCompletionResult InviteCompletionResult::fromJson(const QJsonObject &json)
{
    const auto success = json.value(u"success"_s);
    if (!success.isUndefined() && !success.isNull() && !success.isBool())
        throw std::invalid_argument("\"success\" is not a bool");
    const auto message = json.value(u"message"_s);
    if (!message.isUndefined() && !message.isNull() && !message.isString())
        throw std::invalid_argument("\"message\" is not a text");
    return InviteCompletionResult{success.toBool(false)};
}

InviteCodeService &InviteCodeService::instance()
{
    return ServiceParts::current().get<InviteCodeService>(
        [] { return std::unique_ptr<InviteCodeService>(new InviteCodeService()); });
}

// The parameters are taken by value because they are still needed after the first co_await, when
// the caller's own objects may be gone.
QCoro::Task<ApiResponse<InviteCompletionResult>> InviteCodeService::completeInvite(QString code, QString newUserId,
                                                                                   std::optional<QString> token)
{
    qCDebug(lcSignIn).noquote() << u"[InviteCodeService] Completing invite for new user "_s + newUserId;
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        // Being offline ends the call before a token is looked up or a request is built, with a
        // message of its own.
        if (!online)
            co_return ApiResponse<InviteCompletionResult>::error(u"No Internet Connection"_s);

        // No token and an empty token differ: without one the stored token is fetched, whereas an
        // empty text is kept as it is and the request goes out without an Authorization header.
        if (!token)
            token = co_await TokenProvider::instance().storedToken();
        HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s}, {u"Accept"_s, u"application/json"_s}};
        // The backend ties the invite to the caller, so the request says who is calling.
        if (token && !token->isEmpty())
            headers.append({u"Authorization"_s, u"Bearer "_s + *token});

        QJsonObject body;
        body.insert(u"code"_s, code);
        body.insert(u"new_user_id"_s, newUserId);
        const QUrl url(EnvConfig::backendOrigin() + u"/invite/complete"_s);
        const ApiRequest request{QByteArrayLiteral("POST"), url, headers,
                                 QJsonDocument(body).toJson(QJsonDocument::Compact)};
        auto sending = RequestPipeline::send(request, kRetryPolicy);
        const auto response = co_await std::move(sending);
        qCDebug(lcSignIn).noquote() << u"[InviteCodeService] Status %1"_s.arg(response.statusCode);

        if (const auto refusal = ReplyMapper::fromResponse(response, {})) {
            // The server's own reason when it gives one, even an empty one.
            const auto reason = ReplyMapper::messageOf(response.body, {u"error"_s, u"message"_s});
            // Without a reason in the body, a refusal with status 409 reads "Error 409".
            co_return ApiResponse<InviteCompletionResult>::error(reason.value_or(u"Error %1"_s.arg(refusal->status)));
        }

        QJsonParseError parseError;
        const auto document = QJsonDocument::fromJson(response.body, &parseError);
        // An answer that is not a JSON object takes the same way out as a network exception: the
        // details go to the log and the caller gets the general text at the end.
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw std::invalid_argument("the answer is not a JSON object");
        // success here means only that a well-formed answer arrived. Its own success field may
        // still be false, so callers have to check both.
        co_return ApiResponse<InviteCompletionResult>::success(InviteCompletionResult::fromJson(document.object()));
    } catch (const std::exception &e) {
        qCDebug(lcSignIn).noquote() << u"[InviteCodeService] Error: "_s + QString::fromUtf8(e.what());
    }
    co_return ApiResponse<InviteCompletionResult>::error(u"Failed to complete invite"_s);
}

QCoro::Task<> completeInviteReferral(QString userId, QString logTag)
{
    // Fetched outside the try block because the catch block reports through it as well.
    auto &analytics = MixpanelAnalyticsService::instance();
    try {
        const auto code = Preferences::instance().getString(kPendingInviteKey);
        // An empty text counts as no code, which is how a completed invite is marked further down.
        if (!code || code->isEmpty()) {
            qCDebug(lcSignIn).noquote() << logTag + u" No pending invite code"_s;
            co_return;
        }
        qCDebug(lcSignIn).noquote() << logTag
                                           + u" Completing a pending invite code (%1 characters)"_s.arg(code->size());
        auto completing = InviteCodeService::instance().completeInvite(*code, userId);
        const auto response = co_await std::move(completing);
        // All three parts are needed: the call succeeded, it carries data, and the backend
        // confirmed the invite. An answer of {"success": false} falls through to the failure
        // report below.
        if (response.isSuccess() && response.data() && response.data()->success) {
            qCDebug(lcSignIn).noquote() << logTag + u" Invite completed"_s;
            // Emptied before the event is tracked, so an exception while tracking cannot leave a
            // redeemed code behind to be submitted again.
            Preferences::instance().setString(kPendingInviteKey, QString());
            analytics.track(u"invite_referral_completed"_s, {{u"invite_code"_s, *code}, {u"new_user_id"_s, userId}});
            co_return;
        }
        qCDebug(lcSignIn).noquote() << logTag + u" Invite completion failed: "_s
                                           + response.errorMessage().value_or(u"not completed"_s);
        QVariantMap properties{{u"invite_code"_s, *code}};
        // The error property is added only when there is a message; otherwise the event carries
        // just the code, and the log line above says "not completed".
        if (response.errorMessage())
            properties.insert(u"error"_s, *response.errorMessage());
        analytics.track(u"invite_referral_failed"_s, properties);
    } catch (const std::exception &e) {
        // Standard exceptions stop here, so an invite problem does not break the flow that awaits
        // this task. If the exception came before the code was emptied, the code stays pending.
        const auto text = QString::fromUtf8(e.what());
        qCDebug(lcSignIn).noquote() << logTag + u" Invite completion error: "_s + text;
        analytics.track(u"invite_referral_error"_s, {{u"error"_s, text}});
    }
}

} // namespace tovana
