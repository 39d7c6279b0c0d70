#include "user_lookup_service.h"

#include "foundation/api_error.h"
#include "platform/identity_client.h"
#include "signin_logging.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// A wrong kind under one of the answer's keys makes the answer unusable.
class BadLookupAnswer : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

bool optionalBool(const QJsonObject &body, const QString &key)
{
    const auto value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool())
        throw BadLookupAnswer("not a bool: " + key.toStdString());
    return value.toBool();
}

} // namespace

QCoro::Task<std::optional<UserLookupService::BackendAnswer>> UserLookupService::backendAnswer(QString email)
{
    // Nothing here is worth an exception to the caller: an empty answer sends it to the probe.
    try {
        QJsonObject body;
        body.insert(u"email"_s, email);
        const QString path = u"checkUserExists"_s;
        auto request = makePostRequest(path, std::nullopt, body);
        const auto response = co_await std::move(request);
        if (kOnlyOk.refusedAs(response.statusCode, ApiError::Kind::NotFound)) {
            qCDebug(lcSignIn) << "[UserLookupService] checkUserExists not available, asking the identity service";
            co_return std::nullopt;
        }
        if (!kOnlyOk.accepts(response.statusCode))
            throw std::runtime_error(("User lookup failed: " + QString::number(response.statusCode)).toStdString());
        const auto json = parseJsonResponse(response.text());
        BackendAnswer answer;
        answer.result.exists = optionalBool(json, u"exists"_s);
        answer.result.needsVerification = optionalBool(json, u"needsVerification"_s);
        const auto id = json.value(u"userId"_s);
        if (id.isString())
            answer.result.userId = id.toString();
        else if (!id.isUndefined() && !id.isNull())
            throw BadLookupAnswer("not a text: userId");
        answer.saysNoAccount = json.value(u"exists"_s).isBool() && !answer.result.exists;
        co_return answer;
    } catch (const std::exception &error) {
        qCDebug(lcSignIn) << "[UserLookupService] Backend lookup failed:" << error.what();
    } catch (...) {
        qCDebug(lcSignIn) << "[UserLookupService] Backend lookup failed";
    }
    co_return std::nullopt;
}

QCoro::Task<UserExistsResult> UserLookupService::checkUserExists(QString email)
{
    auto backend = backendAnswer(email);
    const auto answer = co_await std::move(backend);
    if (answer && !answer->saysNoAccount)
        co_return answer->result;
    auto probe = _checkUserExistsFallback(email);
    const auto probed = co_await std::move(probe);
    if (!answer)
        co_return probed;
    // The backend may not know an account that the identity service holds.
    if (probed.exists) {
        UserExistsResult unconfirmed;
        unconfirmed.exists = true;
        unconfirmed.needsVerification = true;
        co_return unconfirmed;
    }
    co_return answer->result;
}

QCoro::Task<UserExistsResult> UserLookupService::_checkUserExistsFallback(QString email)
{
    // Only the service's own answers say anything about the account; not
    // reaching it, or not being able to read it, says nothing, and must not
    // offer a sign-up for an address that may well have an account.
    UserExistsResult result;
    try {
        co_await IdentityClient::instance().resendSignUpCode(email);
        result.exists = true;
        result.needsVerification = true;
    } catch (const UserNotFoundException &) {
    } catch (const InvalidParameterException &error) {
        if (error.code() == AuthError::AlreadyConfirmed)
            result.exists = true;
    } catch (const IdentityServiceException &error) {
        qCDebug(lcSignIn) << "[UserLookupService] Identity probe refused:" << error.type();
    }
    co_return result;
}

} // namespace tovana
