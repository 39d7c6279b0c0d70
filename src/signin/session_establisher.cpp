#include "session_establisher.h"

#include "foundation/preferences.h"

using namespace Qt::StringLiterals;

namespace tovana {

QString SessionEstablisher::idTokenOf(const AuthSession &session)
{
    if (session.hasTokenError())
        throw AuthException(session.tokensError.isEmpty() ? u"No tokens in the session"_s : session.tokensError);
    return session.tokens->idToken;
}

QCoro::Task<QString> SessionEstablisher::storeToken(AuthSession session)
{
    const auto token = idTokenOf(session);
    co_await Preferences::instance().saveUserToken(token);
    co_return token;
}

QCoro::Task<QString> SessionEstablisher::storeSignedInSession(QString address)
{
    const auto session = co_await IdentityClient::instance().fetchAuthSession(false);
    auto store = storeToken(session);
    const auto token = co_await std::move(store);
    Preferences::instance().saveEmail(address);
    co_return token;
}

std::optional<QString> SessionEstablisher::attribute(const QList<AuthUserAttribute> &attributes, const QString &key)
{
    for (const auto &a : attributes) {
        if (a.key == key)
            return a.value;
    }
    return std::nullopt;
}

QCoro::Task<SessionEstablisher::Account> SessionEstablisher::readAccount()
{
    Account account;
    account.attributes = co_await IdentityClient::instance().fetchUserAttributes();
    const auto sub = attribute(account.attributes, u"sub"_s);
    const auto email = attribute(account.attributes, u"email"_s);
    if (!sub || sub->isEmpty())
        throw AuthException(u"The session has no \"sub\" attribute"_s);
    if (!email || email->isEmpty())
        throw AuthException(u"The session has no \"email\" attribute"_s);
    account.userId = *sub;
    account.email = *email;
    co_return account;
}

QCoro::Task<SessionEstablisher::Account> SessionEstablisher::establish(AuthSession session)
{
    auto store = storeToken(std::move(session));
    co_await std::move(store);
    auto read = readAccount();
    auto account = co_await std::move(read);
    co_await Preferences::instance().saveUserId(account.userId);
    Preferences::instance().saveEmail(account.email);
    co_return account;
}

} // namespace tovana
