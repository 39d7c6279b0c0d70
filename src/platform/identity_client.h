#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tovana {

// Errors raised by the identity service's client. AuthException is the
// identity layer's authentication-error family; IdentityUnauthorizedException
// its "unauthorized" member (not the backend's 401).
class AuthException : public std::runtime_error
{
public:
    explicit AuthException(const QString &message)
        : std::runtime_error(message.toStdString())
        , _message(message)
    {
    }
    [[nodiscard]] QString message() const { return _message; }

private:
    QString _message;
};

class IdentityUnauthorizedException : public AuthException
{
public:
    using AuthException::AuthException;
};

// The tokens of a signed-in session: either a raw ID token or the error the
// identity service gave when asked for them.
struct UserPoolTokens
{
    QString idToken;
    QString accessToken;
    QString refreshToken;
};

struct AuthSession
{
    bool isSignedIn = false;
    std::optional<UserPoolTokens> tokens; // empty when tokensError is set
    QString tokensError;                  // non-empty when the tokens are an error

    [[nodiscard]] bool hasTokenError() const { return !tokensError.isEmpty() || !tokens; }
};

// The identity service's client as the app uses it. The session operations
// raise AuthException (or a subclass) on failure.
class IdentityClient
{
public:
    virtual ~IdentityClient() = default;

    [[nodiscard]] virtual bool isConfigured() const = 0;
    // Configures the client from its JSON document; raises AuthException when it is unusable.
    virtual QCoro::Task<> configure(QString configurationJson) = 0;

    virtual QCoro::Task<AuthSession> fetchAuthSession(bool forceRefresh) = 0;
    virtual QCoro::Task<> signOut() = 0;

    static IdentityClient &instance();
    static void setInstance(std::shared_ptr<IdentityClient> client);
};

// The client used until a real one is installed: never configured, never signed in.
class UnconfiguredIdentityClient final : public IdentityClient
{
public:
    bool isConfigured() const override { return false; }
    QCoro::Task<> configure(QString configurationJson) override;
    QCoro::Task<AuthSession> fetchAuthSession(bool forceRefresh) override;
    QCoro::Task<> signOut() override;
};

} // namespace tovana
