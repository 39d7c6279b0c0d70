/*
 * Decides whether a bearer token can still be sent and replaces it when it cannot. validToken runs
 * isExpired and, on expiry, refresh, which chains fetchRefreshed and store. Coroutines that need a
 * member again after waiting watch _context through a QPointer, since the provider may be
 * destroyed while they are suspended.
 */
#include "token_provider.h"

#include "app_services.h"
#include "platform/platform_services.h"

#include "env_config.h"
#include "jwt.h"
#include "platform/clock.h"
#include "platform/identity_client.h"
#include "preferences.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcTokens, "tovana.foundation.auth")

using namespace Qt::StringLiterals;

namespace tovana {

TokenProvider::TokenProvider(PlatformServices &services, Preferences &preferences)
    : _services(services)
    , _preferences(preferences)
{
}

TokenProvider &TokenProvider::instance()
{
    return AppServices::current().tokenProvider();
}

bool TokenProvider::isMockToken(const QString &token)
{
    // A build without a mock token gives an empty text here; without the emptiness test an empty
    // token would pass as the mock.
    const auto mock = EnvConfig::mockLoginToken();
    return !mock.isEmpty() && token == mock;
}

bool TokenProvider::isExpired(const QString &token) const
{
    if (isMockToken(token)) {
        qCDebug(lcTokens).noquote() << u"🧪 [DevMode] Mock token detected - treating as valid (not expired)"_s;
        return false;
    }
    try {
        // The expiry is in seconds and the clock in milliseconds: an expiry of 1,700,000,000
        // becomes 1,700,000,000,000, and the token counts as expired from one millisecond after
        // that.
        const qint64 exp = Jwt::expirySeconds(token);
        return _services.clock().nowMs() > exp * 1000;
    } catch (const std::exception &e) {
        // A token that cannot be decoded counts as expired, so validToken refreshes it instead of
        // sending it.
        qCDebug(lcTokens).noquote() << u"Error decoding token: "_s + QString::fromUtf8(e.what());
        return true;
    }
}

QCoro::Task<std::optional<QString>> TokenProvider::storedToken()
{
    auto reading = _preferences.getToken();
    auto token = co_await std::move(reading);
    co_return token;
}

QCoro::Task<bool> TokenProvider::hasStoredToken()
{
    const auto token = co_await storedToken();
    co_return token && !token->isEmpty();
}

QCoro::Task<QString> TokenProvider::fetchRefreshed()
{
    // The provider goes with its root while the identity service may still
    // be answering.
    QPointer<QObject> alive(&_context);
    try {
        const auto stored = co_await _preferences.getToken();
        if (!alive)
            co_return QString();
        if (stored && isMockToken(*stored)) {
            qCDebug(lcTokens).noquote()
                << u"🧪 [DevMode] Mock token detected - returning mock token without refresh"_s;
            co_return *stored;
        }
        // Forced: the backend may have refused a token the identity library
        // still holds as valid, so a plain fetch would hand back the same one.
        const auto session = co_await _services.identityClient().fetchAuthSession(true);
        // From here on only the local session is read, so this wait needs no second look at alive.
        if (!session.isSignedIn) {
            qCDebug(lcTokens).noquote() << u"User is not signed in after refresh attempt"_s;
            co_return QString();
        }
        if (session.hasTokenError())
            throw AuthException(session.tokensError.isEmpty() ? u"The session has no tokens"_s : session.tokensError);
        qCDebug(lcTokens).noquote() << u"New token created successfully with refresh"_s;
        co_return session.tokens->idToken;
    } catch (const std::exception &e) {
        qCDebug(lcTokens).noquote() << u"Error creating new token with refresh: "_s + QString::fromUtf8(e.what());
        co_return QString();
    }
}

QCoro::Task<QString> TokenProvider::refresh()
{
    QPointer<QObject> alive(&_context);
    // An empty result is not stored, so a failed refresh leaves the earlier token in place.
    // Storing reads _preferences, hence the alive check before it.
    const auto fresh = co_await fetchRefreshed();
    if (!alive)
        co_return QString();
    if (!fresh.isEmpty())
        co_await store(fresh);
    co_return fresh;
}

QCoro::Task<QString> TokenProvider::validToken(QString token)
{
    if (!isExpired(token))
        co_return token;
    qCDebug(lcTokens).noquote() << u"Token expired, attempting to force refresh"_s;
    // Nothing of the provider is touched after this wait. The result may be empty, which callers
    // must check before sending.
    const auto fresh = co_await refresh();
    co_return fresh;
}

QCoro::Task<> TokenProvider::store(QString token)
{
    auto saving = _preferences.saveUserToken(token);
    co_await std::move(saving);
}

} // namespace tovana
