/*
 * Wraps the identity client's session calls as coroutines and decides what a failure becomes:
 * refreshToken() raises it, logout() logs it and goes on, isLoggedIn() answers false.
 */
#include "auth_api.h"

#include "platform/identity_client.h"
#include "preferences.h"
#include "token_provider.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuthApi, "tovana.foundation.authapi")

using namespace Qt::StringLiterals;

namespace tovana {

QCoro::Task<QString> AuthApi::refreshToken()
{
    QString idToken;
    try {
        const auto session = co_await IdentityClient::instance().fetchAuthSession(false);
        if (!session.isSignedIn)
            throw IdentityUnauthorizedException(u"Session expired"_s);
        if (session.hasTokenError())
            throw AuthException(session.tokensError.isEmpty() ? u"The session has no tokens"_s : session.tokensError);
        idToken = session.tokens->idToken;
    } catch (const AuthException &e) {
        throw IdentityUnauthorizedException(u"Failed to refresh token: "_s + e.message());
    }
    // Outside the try, so a failing store keeps its own exception type; the token is returned only
    // once it is stored.
    co_await TokenProvider::instance().store(idToken);
    co_return idToken;
}

QCoro::Task<> AuthApi::logout()
{
    try {
        co_await IdentityClient::instance().signOut();
    } catch (const std::exception &e) {
        qCDebug(lcAuthApi).noquote() << u"Sign-out failed, clearing the stored session anyway: "_s
                                            + QString::fromUtf8(e.what());
    }
    // A separate try after the first, so the stored session is cleared whether or not the sign-out
    // raised.
    try {
        co_await Preferences::instance().clearAll();
    } catch (const std::exception &e) {
        qCWarning(lcAuthApi).noquote() << u"Clearing the stored session failed: "_s + QString::fromUtf8(e.what());
    }
}

// False can also mean that the session could not be fetched. True says nothing of the tokens:
// refreshToken() may still raise on a token error.
QCoro::Task<bool> AuthApi::isLoggedIn()
{
    try {
        const auto session = co_await IdentityClient::instance().fetchAuthSession(false);
        co_return session.isSignedIn;
    } catch (const std::exception &) {
        co_return false;
    }
}

} // namespace tovana
