#include "fake_identity_client.h"

using namespace Qt::StringLiterals;

namespace tovana::test {

QCoro::Task<> FakeIdentityClient::configure(QString configurationJson)
{
    lastConfiguration = configurationJson;
    if (configureFails)
        throw AuthException(u"Invalid configuration"_s);
    configured = true;
    co_return;
}

QCoro::Task<AuthSession> FakeIdentityClient::fetchAuthSession(bool forceRefresh)
{
    ++fetchCount;
    if (forceRefresh)
        ++forcedFetchCount;
    if (!fetchError.isEmpty()) {
        if (fetchErrorIsUnauthorized)
            throw IdentityUnauthorizedException(fetchError);
        throw AuthException(fetchError);
    }
    AuthSession session;
    session.isSignedIn = signedIn;
    if (!tokensError.isEmpty()) {
        session.tokensError = tokensError;
    } else if (signedIn) {
        // Like the real client, a forced refresh replaces the session's tokens.
        if (forceRefresh && !refreshedIdToken.isEmpty())
            idToken = refreshedIdToken;
        session.tokens = UserPoolTokens{idToken, {}, {}};
    }
    co_return session;
}

QCoro::Task<> FakeIdentityClient::signOut()
{
    ++signOutCount;
    if (signOutFails)
        throw AuthException(u"Network error while signing out"_s);
    signedIn = false;
    co_return;
}

FakeIdentityGuard::FakeIdentityGuard()
    : _client(std::make_shared<FakeIdentityClient>())
{
    IdentityClient::setInstance(_client);
}

FakeIdentityGuard::~FakeIdentityGuard()
{
    IdentityClient::setInstance(nullptr);
}

} // namespace tovana::test
