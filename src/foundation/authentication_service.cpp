#include "authentication_service.h"

#include "env_config.h"
#include "jwt.h"
#include "platform/detach.h"
#include "preferences.h"
#include "platform/clock.h"
#include "platform/identity_client.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuthentication, "tovana.foundation.auth")

using namespace Qt::StringLiterals;

namespace tovana {

bool AuthenticationService::isMockToken(const QString &token)
{
    const auto mock = EnvConfig::mockLoginToken();
    return !mock.isEmpty() && token == mock;
}

bool AuthenticationService::isTokenExpired(const QString &token) const
{
    if (isMockToken(token)) {
        qCDebug(lcAuthentication).noquote() << u"🧪 [DevMode] Mock token detected - treating as valid (not expired)"_s;
        return false;
    }
    try {
        const qint64 exp = Jwt::expirySeconds(token);
        return Clock::instance().nowMs() > exp * 1000;
    } catch (const std::exception &e) {
        qCDebug(lcAuthentication).noquote() << u"Error decoding token: "_s + QString::fromUtf8(e.what());
        return true;
    }
}

QCoro::Task<QString> AuthenticationService::createNewToken()
{
    try {
        const auto stored = co_await Preferences::instance().getToken();
        if (stored && isMockToken(*stored)) {
            qCDebug(lcAuthentication).noquote() << u"🧪 [DevMode] Mock token detected - returning mock token without refresh"_s;
            co_return *stored;
        }
        const auto session = co_await IdentityClient::instance().fetchAuthSession(true);
        if (!session.isSignedIn) {
            qCDebug(lcAuthentication).noquote() << u"User is not signed in after refresh attempt"_s;
            co_return QString();
        }
        if (session.hasTokenError())
            throw AuthException(session.tokensError.isEmpty() ? u"The session has no tokens"_s : session.tokensError);
        qCDebug(lcAuthentication).noquote() << u"New token created successfully with refresh"_s;
        co_return session.tokens->idToken;
    } catch (const std::exception &e) {
        qCDebug(lcAuthentication).noquote() << u"Error creating new token with refresh: "_s + QString::fromUtf8(e.what());
        co_return QString();
    }
}

QCoro::Task<QString> AuthenticationService::validateAndRefreshToken(QPointer<QObject> context, QString token)
{
    bool redirect = false;
    try {
        if (!isTokenExpired(token))
            co_return token;

        qCDebug(lcAuthentication).noquote() << u"Token expired, attempting to force refresh"_s;
        const auto fresh = co_await createNewToken();
        if (!fresh.isEmpty()) {
            co_await Preferences::instance().saveUserToken(fresh);
            qCDebug(lcAuthentication).noquote() << u"Token refreshed and saved successfully"_s;
            co_return fresh;
        }
        qCDebug(lcAuthentication).noquote() << u"Failed to refresh token, redirecting to login"_s;
        redirect = true;
    } catch (const std::exception &e) {
        qCDebug(lcAuthentication).noquote() << u"Error validating token: "_s + QString::fromUtf8(e.what());
        redirect = true;
    }
    if (redirect)
        detach(handleAuthError(context), lcAuthentication()); // not awaited: the caller gets its answer now
    co_return QString();
}

} // namespace tovana
