#pragma once

#include "caller_limit.h"
#include "standin_backend.h"

#include <QHash>
#include <QMap>
#include <QString>

namespace tovana::standin {

// The identity service's user pool: the JSON API on POST "/identity/"
// (selected by the "X-Amz-Target" header) and the hosted sign-in page on
// "/oauth2/authorize" and "/oauth2/token". Passwords are never kept, only
// the secure remote password verifier. The ID tokens come from the
// backend's own issuer, so the backend's routes accept them.
class IdentityArea : public RouteArea
{
public:
    explicit IdentityArea(StandinBackend &backend);

    static constexpr auto kDemoPassword = "TovanaDemo1!";
    // Code resends one caller (its network address) asks for in any window:
    // their answers tell which addresses have accounts.
    static constexpr int kResendsPerWindow = 10;
    static constexpr qint64 kResendWindowMs = 60'000;

    QString poolId = QStringLiteral("us-west-2_Tq8LmZ3pK");
    QString clientId = QStringLiteral("k2bq9rm5xw8ve3ct1hz6ds4pjn");
    QString redirectUri = QStringLiteral("tovana://oauth/");
    // Lifetime of the ID and access tokens it issues; tests shorten it.
    qint64 tokenLifetimeSeconds = 3600;
    // The account the hosted page signs in (the demo account by default).
    QString hostedPageEmail;
    // When set, the hosted page answers with this error instead of a code.
    QString hostedPageError;
    // Codes and sign-ups are printed to stdout for a person at the console.
    bool echoCodes = true;

    // Creates an account; returns its subject. Unconfirmed accounts need
    // their confirmation code first.
    QString addAccount(const QString &email, const QString &password, bool confirmed = true,
                       const QMap<QString, QString> &attributes = {});
    [[nodiscard]] bool hasAccount(const QString &email) const;
    [[nodiscard]] bool isConfirmed(const QString &email) const;
    [[nodiscard]] QString subjectOf(const QString &email) const;
    // The codes last sent to an account (empty when none is outstanding).
    [[nodiscard]] QString confirmationCode(const QString &email) const;
    [[nodiscard]] QString resetCode(const QString &email) const;
    // Makes every outstanding code of the account expired.
    void expireCodes(const QString &email);
    // Ends every session of the account (or of everyone): its refresh and
    // access tokens stop working.
    void revokeSessions(const QString &email = {});

private:
    struct Account
    {
        QString sub;
        QString email;
        QString salt;
        QString verifier;
        bool confirmed = false;
        QMap<QString, QString> attributes;
        QString confirmationCode;
        QString resetCode;
        qint64 codesIssuedAtMs = 0;
    };
    struct PendingChallenge
    {
        QString email;
        QString A;
        QString B;
        QString b;
    };
    struct Session
    {
        QString sub;
        bool revoked = false;
    };
    struct HostedGrant
    {
        QString sub;
        QString redirectUri;
        QString challenge;
        qint64 expiresAtMs = 0;
    };

    Response dispatch(const Request &request);
    Response signUp(const QJsonObject &body);
    Response confirmSignUp(const QJsonObject &body);
    Response resendCode(const QJsonObject &body);
    Response initiateAuth(const QJsonObject &body);
    Response respondToChallenge(const QJsonObject &body);
    Response forgotPassword(const QJsonObject &body);
    Response confirmForgotPassword(const QJsonObject &body);
    Response getUser(const QJsonObject &body);
    Response globalSignOut(const QJsonObject &body);
    Response revokeToken(const QJsonObject &body);
    Response deleteUser(const QJsonObject &body);
    Response authorizePage(const Request &request);
    Response tokenEndpoint(const Request &request);

    Account *find(const QString &email);
    Account *findBySub(const QString &sub);
    // The account of a valid access token, or the refusal to send.
    Account *accessTokenOwner(const QJsonObject &body, Response *refusal);
    void setPassword(Account &account, const QString &password);
    QString newCode(Account &account, const char *purpose);
    // Tokens for a new session (with a refresh token), or fresh ID and
    // access tokens for an existing one.
    QJsonObject issueTokens(const Account &account, QString sessionId = {});
    [[nodiscard]] QJsonObject deliveryDetails(const Account &account) const;

    StandinBackend &_backend;
    QHash<QString, Account> _accounts;            // by lower-case e-mail
    QHash<QString, PendingChallenge> _challenges; // by secret block
    QHash<QString, Session> _sessions;            // by session id
    QHash<QString, QString> _refreshTokens;       // refresh token -> session id
    QHash<QString, HostedGrant> _grants;          // by authorisation code
    CallerLimit _resends{kResendsPerWindow, kResendWindowMs};
};

} // namespace tovana::standin
