/*
 * Carries the phone verification requests to the backend: reading the status, sending a code and
 * checking one. Each coroutine awaits a single HTTP request and maps its status code to a plain
 * result, with an error text that the controller shows as it is. A std::exception raised on the
 * way is logged and also ends as a result, so a caller handles one kind of outcome. The arguments
 * are taken by value because the coroutine may outlive the caller's own strings.
 */
#include "phone_verification_service.h"

#include "foundation/api_error.h"
#include "signin_logging.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QString kNetworkError = u"Network error. Please check your connection."_s;

// Treats a missing, non-text or empty value alike, so value_or() at the call sites picks the fixed
// message: both {"error": ""} and {"error": 5} show "Invalid phone number" after a refused send.
std::optional<QString> nonEmptyText(const QJsonObject &object, const QString &key)
{
    const auto value = object.value(key);
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return std::nullopt;
}

} // namespace

PhoneVerificationStatus PhoneVerificationStatus::fromJson(const QJsonObject &json)
{
    // Only a JSON true counts as verified; a missing key, 1 or "true" gives false.
    return PhoneVerificationStatus{json.value(u"phone_verified"_s).toBool(false)};
}

QCoro::Task<PhoneVerificationStatus> PhoneVerificationService::checkPhoneVerificationStatus(QString token,
                                                                                            QString userId)
{
    try {
        // The id is encoded so that a slash or question mark in it cannot change the path.
        const auto path = u"/user/"_s + encodePathSegment(userId) + u"/phone-verification-status"_s;
        auto request = makeGetRequest(path, token);
        const auto response = co_await std::move(request);
        qCDebug(lcSignIn).noquote() << u"[PhoneVerification] Status check answered %1"_s.arg(response.statusCode);
        if (kOnlyOk.accepts(response.statusCode))
            co_return PhoneVerificationStatus::fromJson(parseJsonResponse(response.text()));
    } catch (const std::exception &e) {
        qCDebug(lcSignIn).noquote() << u"[PhoneVerification] Status check failed: "_s + QString::fromUtf8(e.what());
    }
    // Reached after an exception or a status that kOnlyOk does not accept. The person then counts
    // as not verified, so a caller cannot tell a failed check from a real "no".
    co_return PhoneVerificationStatus{};
}

QCoro::Task<SendCodeResult> PhoneVerificationService::sendVerificationCode(QString token, QString phoneNumber,
                                                                           QString userId)
{
    try {
        QJsonObject body;
        body.insert(u"phone_number"_s, phoneNumber);
        body.insert(u"user_id"_s, userId);
        auto request = makePostRequest(u"/phone/send-verification-code"_s, token, body);
        const auto response = co_await std::move(request);
        qCDebug(lcSignIn).noquote() << u"[PhoneVerification] Send code answered %1"_s.arg(response.statusCode);
        switch (response.statusCode) {
        case 200: {
            const auto json = parseJsonResponse(response.text());
            // Without "auto_verified" in the answer the flag is false, and the controller goes on
            // to the code step.
            co_return SendCodeResult{true, std::nullopt, json.value(u"auto_verified"_s).toBool(false)};
        }
        case 400: {
            const auto json = parseJsonResponse(response.text());
            co_return SendCodeResult{false, nonEmptyText(json, u"error"_s).value_or(u"Invalid phone number"_s), false};
        }
        case 409: {
            const auto json = parseJsonResponse(response.text());
            // The known error code is tested before the backend's own "error" text, so this case
            // shows the longer advice even when such a text is present.
            if (json.value(u"error_code"_s).toString() == u"PHONE_ALREADY_EXISTS"_s) {
                co_return SendCodeResult{false,
                                         u"This phone number is already associated with another account. Please use "
                                         "a different number or sign in with your existing account."_s,
                                         false};
            }
            co_return SendCodeResult{false, nonEmptyText(json, u"error"_s).value_or(u"Phone number already in use"_s),
                                     false};
        }
        case 429:
            co_return SendCodeResult{false, u"Too many attempts. Please wait before trying again."_s, false};
        default:
            co_return SendCodeResult{false, u"Failed to send verification code. Please try again."_s, false};
        }
    } catch (const std::exception &e) {
        qCDebug(lcSignIn).noquote() << u"[PhoneVerification] Send code failed: "_s + QString::fromUtf8(e.what());
    }
    // Every branch of the switch returns, so only an exception leads here. One raised while
    // reading an answer's body therefore shows as a network error too.
    co_return SendCodeResult{false, kNetworkError, false};
}

QCoro::Task<VerifyCodeResult> PhoneVerificationService::verifyCode(QString token, QString code, QString phoneNumber,
                                                                   QString userId)
{
    try {
        QJsonObject body;
        body.insert(u"phone_number"_s, phoneNumber);
        body.insert(u"code"_s, code);
        body.insert(u"user_id"_s, userId);
        auto request = makePostRequest(u"/phone/verify-code"_s, token, body);
        const auto response = co_await std::move(request);
        qCDebug(lcSignIn).noquote() << u"[PhoneVerification] Verify code answered %1"_s.arg(response.statusCode);
        switch (response.statusCode) {
        // The status alone decides; the body of a successful answer is not read.
        case 200:
            co_return VerifyCodeResult{true, std::nullopt};
        case 400: {
            const auto json = parseJsonResponse(response.text());
            co_return VerifyCodeResult{false, nonEmptyText(json, u"error"_s).value_or(u"Invalid verification code"_s)};
        }
        // Kept apart from 400 so the person learns that a new code is needed, not that they
        // mistyped. The controller treats both alike: it shows the text and empties the boxes.
        case 410:
            co_return VerifyCodeResult{false, u"Verification code has expired. Please request a new one."_s};
        default:
            co_return VerifyCodeResult{false, u"Verification failed. Please try again."_s};
        }
    } catch (const std::exception &e) {
        qCDebug(lcSignIn).noquote() << u"[PhoneVerification] Verify code failed: "_s + QString::fromUtf8(e.what());
    }
    co_return VerifyCodeResult{false, kNetworkError};
}

} // namespace tovana
