/*
 * Posts the two referral requests through the base service's helpers and turns a status that
 * kOnlyOk does not accept into a PlainException carrying the number, so a caller that wants to go
 * on after a refusal has to catch it.
 */
#include "referral_service.h"

#include "foundation/api_error.h"
#include "foundation/plain_exception.h"

using namespace Qt::StringLiterals;

namespace tovana {

QCoro::Task<QJsonObject> ReferralService::validateReferral(QString newUserId, QString referralCode, QString token)
{
    QJsonObject body;
    body.insert(u"referral_code"_s, referralCode);
    body.insert(u"new_user_id"_s, newUserId);
    const QString path = u"/referral/validate"_s;
    auto request = makePostRequest(path, token, body);
    const auto response = co_await std::move(request);
    if (!kOnlyOk.accepts(response.statusCode))
        throw PlainException(u"Referral validation failed: "_s + QString::number(response.statusCode));
    // Parsed only after the status check, so the body of a refused request is never taken for an
    // answer.
    const auto json = parseJsonResponse(response.text());
    co_return json;
}

QCoro::Task<> ReferralService::trackDownload(QString token, QString userId)
{
    // The id comes from the identity service; it still stands as one path segment only.
    const QString path = u"/referral/track-download/"_s + encodePathSegment(userId);
    // Sent without a body: the path already names the user.
    auto request = makePostRequest(path, token);
    const auto response = co_await std::move(request);
    if (!kOnlyOk.accepts(response.statusCode))
        throw PlainException(u"Failed to track referral download: "_s + QString::number(response.statusCode));
}

} // namespace tovana
