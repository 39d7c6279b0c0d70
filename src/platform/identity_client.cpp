#include "identity_client.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
std::shared_ptr<IdentityClient> &installed()
{
    static std::shared_ptr<IdentityClient> client = std::make_shared<UnconfiguredIdentityClient>();
    return client;
}
} // namespace

IdentityClient &IdentityClient::instance()
{
    return *installed();
}

void IdentityClient::setInstance(std::shared_ptr<IdentityClient> client)
{
    installed() = client ? std::move(client) : std::make_shared<UnconfiguredIdentityClient>();
}

QCoro::Task<> UnconfiguredIdentityClient::configure(QString)
{
    throw AuthException(u"No identity client is available in this build"_s);
    co_return;
}

QCoro::Task<AuthSession> UnconfiguredIdentityClient::fetchAuthSession(bool)
{
    throw AuthException(u"Amplify has not been configured"_s);
    co_return AuthSession{};
}

QCoro::Task<> UnconfiguredIdentityClient::signOut()
{
    co_return;
}

} // namespace tovana
