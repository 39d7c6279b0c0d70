#include "user_lookup_service.h"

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

QCoro::Task<std::optional<UserExistsResult>> UserLookupService::backendAnswer(QString email)
{
    // Nothing here is worth an exception to the caller: an empty answer sends it to the probe.
    try {
        QJsonObject body;
        body.insert(u"email"_s, email);
        const QString path = u"checkUserExists"_s;
        auto request = makePostRequest(path, std::nullopt, body);
        const auto response = co_await std::move(request);
        if (response.statusCode == 404) {
            qCDebug(lcSignIn) << "[UserLookupService] checkUserExists not available, asking the identity service";
            co_return std::nullopt;
        }
        if (response.statusCode != 200)
            throw std::runtime_error(("User lookup failed: " + QString::number(response.statusCode)).toStdString());
        const auto json = parseJsonResponse(response.text());
        UserExistsResult result;
        result.exists = optionalBool(json, u"exists"_s);
        result.needsVerification = optionalBool(json, u"needsVerification"_s);
        const auto id = json.value(u"userId"_s);
        if (id.isString())
            result.userId = id.toString();
        else if (!id.isUndefined() && !id.isNull())
            throw BadLookupAnswer("not a text: userId");

        if (json.value(u"exists"_s).isBool() && !result.exists) {
            // The backend may not know an account that the identity service holds.
            auto probe = _checkUserExistsFallback(email);
            const auto probed = co_await std::move(probe);
            if (probed.exists) {
                UserExistsResult unconfirmed;
                unconfirmed.exists = true;
                unconfirmed.needsVerification = true;
                co_return unconfirmed;
            }
        }
        co_return result;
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
    if (answer)
        co_return *answer;
    auto probe = _checkUserExistsFallback(email);
    const auto probed = co_await std::move(probe);
    co_return probed;
}

QCoro::Task<UserExistsResult> UserLookupService::_checkUserExistsFallback(QString email)
{
    UserExistsResult result;
    try {
        co_await IdentityClient::instance().resendSignUpCode(email);
        result.exists = true;
        result.needsVerification = true;
    } catch (const UserNotFoundException &) {
    } catch (const InvalidParameterException &error) {
        if (error.message().contains(u"already confirmed"_s))
            result.exists = true;
    } catch (const std::exception &error) {
        qCDebug(lcSignIn) << "[UserLookupService] Identity probe failed:" << error.what();
    }
    co_return result;
}

} // namespace tovana
