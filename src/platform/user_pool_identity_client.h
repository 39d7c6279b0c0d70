#pragma once

#include "identity_client.h"
#include "user_pool_transport.h"

#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <optional>

namespace tovana {

// The identity service's client: its user-pool JSON API over HTTPS and its
// hosted sign-in page (authorisation code with PKCE in the system browser).
// The session's tokens live in the secure store only.
class UserPoolIdentityClient final : public IdentityClient
{
public:
    // Key of the session in the secure store.
    static constexpr auto kSessionKey = "identity_session";
    // How long the hosted page may take before the attempt counts as cancelled.
    static constexpr qint64 kHostedSignInTimeoutMs = 5 * 60 * 1000;
    // How long one request to the service may take.
    static constexpr qint64 kRequestTimeoutMs = 30 * 1000;
    // The largest answer read from the service; its answers are a few
    // kilobytes of tokens, so anything near this is not the service speaking.
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    // `endpoint`: where the user-pool API answers
    // (e.g. "https://cognito-idp.us-west-2.amazonaws.com/").
    explicit UserPoolIdentityClient(QUrl endpoint);
    ~UserPoolIdentityClient() override;

    bool isConfigured() const override { return _configured; }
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

    [[nodiscard]] QUrl endpoint() const { return _endpoint; }
    [[nodiscard]] QString redirectUri() const { return _redirectUri; }

    // Whether a link is the hosted page coming back ("tovana://oauth/...") or
    // its sign-out counterpart; such links belong to this client, not to the
    // app's deep-link handling.
    [[nodiscard]] static bool isHostedPageRedirect(const QUrl &link);

private:
    struct StoredSession
    {
        QString username;
        QString idToken;
        QString accessToken;
        QString refreshToken;
        qint64 expiresAtMs = 0;
    };

    QCoro::Task<std::optional<StoredSession>> loadSession();
    QCoro::Task<> storeSession(StoredSession session);
    QCoro::Task<> clearSession();
    QCoro::Task<StoredSession> refresh(StoredSession session);
    // A session with tokens that are still valid; raises when there is none.
    QCoro::Task<StoredSession> validSession();
    QCoro::Task<SignInResult> adoptAuthenticationResult(QString username, QJsonObject answer);
    void requireConfigured() const;

    QUrl _endpoint;
    bool _configured = false;
    QString _poolId;
    QString _poolName;
    QString _clientId;
    QString _webDomain;
    QString _redirectUri;
    QStringList _scopes;

    bool _sessionLoaded = false;
    std::optional<StoredSession> _session;
    UserPoolTransport _transport;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

} // namespace tovana
