/*
 * Puts the checks and refreshes of TokenProvider at the service of ApiBaseService clients.
 * validateAndRefreshToken() tries the expiry check first, then a refresh, and falls back to the
 * login redirect when that gives nothing or throws. createNewToken() starts no redirect, so its
 * caller has to deal with an empty result.
 */
#include "authentication_service.h"

#include "platform/detach.h"
#include "token_provider.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuthentication, "tovana.foundation.auth")

using namespace Qt::StringLiterals;

namespace tovana {

bool AuthenticationService::isMockToken(const QString &token)
{
    return TokenProvider::isMockToken(token);
}

bool AuthenticationService::isTokenExpired(const QString &token) const
{
    return TokenProvider::instance().isExpired(token);
}

QCoro::Task<QString> AuthenticationService::createNewToken()
{
    auto fetching = TokenProvider::instance().fetchRefreshed();
    auto fresh = co_await std::move(fetching);
    co_return fresh;
}

QCoro::Task<QString> AuthenticationService::validateAndRefreshToken(QPointer<QObject> context, QString token)
{
    // Both failure paths, an empty refresh and an exception, meet at this flag so that the
    // redirect is started in one place after the try block.
    bool redirect = false;
    try {
        if (!isTokenExpired(token))
            co_return token;

        qCDebug(lcAuthentication).noquote() << u"Token expired, attempting to force refresh"_s;
        const auto fresh = co_await TokenProvider::instance().refresh();
        if (!fresh.isEmpty()) {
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
    // The empty text tells the caller to send nothing; the redirect may still be running.
    co_return QString();
}

} // namespace tovana
