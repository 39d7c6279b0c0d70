#pragma once

#include "platform/identity_client.h"

#include <QList>
#include <QString>

#include <QCoroTask>

namespace tovana {

class AppServices;

// Turns a signed-in identity session into the app's stored session. The ID
// token is stored first: storing it is where the previous person's data gives
// way when the token is someone else's. Then the account's user id ("sub") and
// e-mail. Every road into the app takes this step: the e-mail flow, hosted
// sign-in, and the session restores of the sign-in screen and the splash.
// The caller hands in the composition root whose stores and identity client
// the step uses; it outlives the step.
class SessionEstablisher
{
public:
    struct Account
    {
        QString userId;
        QString email;
        QList<AuthUserAttribute> attributes;
    };

    // The session's ID token; raises AuthException when its tokens are an error.
    [[nodiscard]] static QString idTokenOf(const AuthSession &session);
    // Stores the session's ID token as the person's token and answers it.
    static QCoro::Task<QString> storeToken(AppServices &services, AuthSession session);
    // Fetches the signed-in session and stores its token with the address the
    // person typed; the user id comes after, from where the caller learns it.
    static QCoro::Task<QString> storeSignedInSession(AppServices &services, QString address);
    // The account's attributes with its user id and e-mail; raises
    // AuthException when either is missing or empty.
    static QCoro::Task<Account> readAccount(AppServices &services);
    // storeToken, then the account's user id and e-mail.
    static QCoro::Task<Account> establish(AppServices &services, AuthSession session);

    [[nodiscard]] static std::optional<QString> attribute(const QList<AuthUserAttribute> &attributes,
                                                          const QString &key);
};

} // namespace tovana
