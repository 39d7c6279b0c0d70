/*
 * Saves a signed-in identity session to preferences as token, user id and e-mail. establish runs
 * the whole path: storeToken saves the ID token, readAccount fetches the attributes, and only then
 * are the id and e-mail saved. storeSignedInSession ends after the token and the typed address.
 * Missing tokens or attributes raise AuthException, which passes through to the caller.
 */
#include "session_establisher.h"

#include "foundation/app_services.h"
#include "foundation/ban_status_service.h"
#include "foundation/preferences.h"

using namespace Qt::StringLiterals;

namespace tovana {

QString SessionEstablisher::idTokenOf(const AuthSession &session)
{
    if (session.hasTokenError())
        throw AuthException(session.tokensError.isEmpty() ? u"No tokens in the session"_s : session.tokensError);
    return session.tokens->idToken;
}

QCoro::Task<QString> SessionEstablisher::storeToken(AppServices &services, AuthSession session)
{
    // Raises before anything is changed, so a session without tokens leaves the stored ban answer
    // and token as they were.
    const auto token = idTokenOf(session);
    // A ban answer kept from before this sign-in is asked again.
    BanStatusService::removeStoredStatus(services.preferences());
    co_await services.preferences().saveUserToken(token);
    co_return token;
}

QCoro::Task<QString> SessionEstablisher::storeSignedInSession(AppServices &services, QString address)
{
    const auto session = co_await services.identityClient().fetchAuthSession(false);
    auto store = storeToken(services, session);
    const auto token = co_await std::move(store);
    services.preferences().saveEmail(address);
    co_return token;
}

std::optional<QString> SessionEstablisher::attribute(const QList<AuthUserAttribute> &attributes, const QString &key)
{
    for (const auto &a : attributes) {
        // The first match wins if a key occurs twice.
        if (a.key == key)
            return a.value;
    }
    return std::nullopt;
}

QCoro::Task<SessionEstablisher::Account> SessionEstablisher::readAccount(AppServices &services)
{
    Account account;
    account.attributes = co_await services.identityClient().fetchUserAttributes();
    const auto sub = attribute(account.attributes, u"sub"_s);
    const auto email = attribute(account.attributes, u"email"_s);
    // When establish gets here the token is already saved, so a failure leaves it stored without
    // this account's id and e-mail.
    if (!sub || sub->isEmpty())
        throw AuthException(u"The session has no \"sub\" attribute"_s);
    if (!email || email->isEmpty())
        throw AuthException(u"The session has no \"email\" attribute"_s);
    account.userId = *sub;
    account.email = *email;
    co_return account;
}

QCoro::Task<SessionEstablisher::Account> SessionEstablisher::establish(AppServices &services, AuthSession session)
{
    auto store = storeToken(services, std::move(session));
    co_await std::move(store);
    auto read = readAccount(services);
    auto account = co_await std::move(read);
    co_await services.preferences().saveUserId(account.userId);
    services.preferences().saveEmail(account.email);
    co_return account;
}

} // namespace tovana
