#pragma once

#include "platform/identity_client.h"

#include <QStringList>

#include <functional>

namespace tovana::test {

// A scriptable identity client: tests set what the next session fetch gives.
class FakeIdentityClient final : public IdentityClient
{
public:
    bool isConfigured() const override { return configured; }
    QCoro::Task<> configure(QString configurationJson) override;
    QCoro::Task<AuthSession> fetchAuthSession(bool forceRefresh) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<QList<AuthUserAttribute>> fetchUserAttributes() override;
    QCoro::Task<SignInResult> signInWithWebUI(QString provider, bool preferPrivateSession) override;
    QCoro::Task<SignUpResult> signUp(QString username, QString password, QList<AuthUserAttribute> attributes) override;
    QCoro::Task<SignUpResult> confirmSignUp(QString username, QString code) override;
    QCoro::Task<> resendSignUpCode(QString username) override;
    QCoro::Task<SignInResult> signIn(QString username, QString password) override;
    QCoro::Task<ResetPasswordResult> resetPassword(QString username) override;
    QCoro::Task<> confirmResetPassword(QString username, QString newPassword, QString code) override;
    QCoro::Task<> deleteUser() override;

    // Every operation below is appended here as "name" or "name:arg1:arg2"
    // (passwords appear as "***").
    QStringList calls;

    // Attributes given by fetchUserAttributes; attributesError makes it raise.
    QList<AuthUserAttribute> attributes;
    QString attributesError;

    // Scripted answers of the account operations. An unset hook raises
    // AuthException("not scripted"). A hook may throw (for example
    // IdentityServiceException::raise(type, message)). A successful sign-in
    // hook result with isSignedIn sets signedIn.
    std::function<SignInResult(const QString &provider)> onSignInWithWebUI;
    std::function<SignUpResult(const QString &username, const QString &password,
                               const QList<AuthUserAttribute> &attributes)>
        onSignUp;
    std::function<SignUpResult(const QString &username, const QString &code)> onConfirmSignUp;
    std::function<void(const QString &username)> onResendSignUpCode;
    std::function<SignInResult(const QString &username, const QString &password)> onSignIn;
    std::function<ResetPasswordResult(const QString &username)> onResetPassword;
    std::function<void(const QString &username, const QString &newPassword, const QString &code)>
        onConfirmResetPassword;
    std::function<void()> onDeleteUser;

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

// Puts a FakeIdentityClient on the current composition root for the lifetime
// of the guard.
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
