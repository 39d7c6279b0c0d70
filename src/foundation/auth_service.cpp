/*
 * Wraps the AuthApi token refresh so that its outcome arrives as a ChatServiceResult: the new
 * token on success, otherwise a sentence fit to show the person. The shared instance is held by
 * the current ServiceParts, and resetForTesting() clears that slot.
 */
#include "auth_service.h"

#include "platform/service_parts.h"

#include "platform/identity_client.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuthService, "tovana.foundation.authservice")

using namespace Qt::StringLiterals;

namespace tovana {

AuthService &AuthService::instance()
{
    return ServiceParts::current().get<AuthService>([] { return std::make_unique<AuthService>(); });
}

void AuthService::resetForTesting()
{
    ServiceParts::current().set<AuthService>(nullptr);
}

QCoro::Task<ChatServiceResult<QString>> AuthService::refreshToken()
{
    qCDebug(lcAuthService).noquote() << u"AuthService: Refreshing auth token"_s;
    try {
        const auto token = co_await _authApi.refreshToken();
        co_return ChatServiceResult<QString>::success(token);
    } catch (const IdentityUnauthorizedException &) {
        // A refused session gets its own text asking for a new login; other exceptions leave their
        // details in the debug log and put a general text in the result.
        qCDebug(lcAuthService).noquote() << u"AuthService: Token refresh failed - session expired"_s;
        co_return ChatServiceResult<QString>::error(u"Session expired. Please login again."_s);
    } catch (const std::exception &e) {
        qCDebug(lcAuthService).noquote() << u"AuthService: Token refresh error - "_s + QString::fromUtf8(e.what());
        co_return ChatServiceResult<QString>::error(u"Failed to refresh session"_s);
    }
}

} // namespace tovana
