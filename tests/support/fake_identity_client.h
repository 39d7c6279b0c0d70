#pragma once

#include "platform/identity_client.h"

namespace tovana::test {

// A scriptable identity client: tests set what the next session fetch gives.
class FakeIdentityClient final : public IdentityClient
{
public:
    bool isConfigured() const override { return configured; }
    QCoro::Task<> configure(QString configurationJson) override;
    QCoro::Task<AuthSession> fetchAuthSession(bool forceRefresh) override;
    QCoro::Task<> signOut() override;

    bool configured = true;
    bool configureFails = false;
    QString lastConfiguration;

    bool signedIn = false;
    QString idToken;          // given by a fetch without a forced refresh
    QString refreshedIdToken; // a forced refresh makes this the session's token
    QString tokensError;      // when set, the session's tokens are this error
    QString fetchError;       // when set, every fetch raises AuthException with it
    bool fetchErrorIsUnauthorized = false;
    bool signOutFails = false;

    int fetchCount = 0;
    int forcedFetchCount = 0;
    int signOutCount = 0;
};

// Installs a FakeIdentityClient for the lifetime of the guard.
class FakeIdentityGuard
{
public:
    FakeIdentityGuard();
    ~FakeIdentityGuard();
    FakeIdentityClient *operator->() { return _client.get(); }
    FakeIdentityClient &operator*() { return *_client; }

private:
    std::shared_ptr<FakeIdentityClient> _client;
};

} // namespace tovana::test
