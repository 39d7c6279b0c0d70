#pragma once

#include "foundation/api_response.h"
#include "foundation/request_pipeline.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The answer of a successful invite completion.
struct InviteCompletionResult
{
    bool success = false;

    // "success" as an optional bool; a value of another kind (or a non-text
    // "message") raises std::invalid_argument.
    static InviteCompletionResult fromJson(const QJsonObject &json);
};

// Ties a new account to the person who invited it: POST "/invite/complete".
// One shared instance; never raises.
class InviteCodeService
{
public:
    static InviteCodeService &instance();

    // The request carries the signed-in person's bearer token (the stored one
    // when none is given): the backend takes the new user from it.
    QCoro::Task<ApiResponse<InviteCompletionResult>> completeInvite(QString code, QString newUserId,
                                                                    std::optional<QString> token = std::nullopt);

    static constexpr qint64 kTimeoutMs = 15'000;
    // One try within the limit: the code stays pending for the next sign-in.
    static inline const RetryPolicy kRetryPolicy = RetryPolicy::single(kTimeoutMs);
};

// Completes the pending invite ("pending_invite_code") for a new account:
// clears the code on success and reports "invite_referral_completed",
// "invite_referral_failed" or "invite_referral_error". Never raises.
// `logTag` names the caller in the debug log ("[UnifiedAuthScreen]",
// "[UnifiedAuthFlow]").
QCoro::Task<> completeInviteReferral(QString userId, QString logTag = QStringLiteral("[UnifiedAuthScreen]"));

} // namespace tovana
