#pragma once

#include "api_base_service.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace tovana {

// The token checks of the ApiBaseService clients over TokenProvider, with
// their one addition: a token that cannot be had sends the person back to
// sign-in. Created where it is used.
class AuthenticationService : public ApiBaseService
{
public:
    // True means the token must not be sent: expired, or not a readable JWT.
    // The development mock token never expires.
    [[nodiscard]] bool isTokenExpired(const QString &token) const;

    // A freshly refreshed ID token (not stored), or the empty text.
    QCoro::Task<QString> createNewToken();

    // The token itself while it is valid; otherwise a refreshed and stored
    // one; the empty text (and a redirect to sign-in) when none can be had.
    QCoro::Task<QString> validateAndRefreshToken(QPointer<QObject> context, QString token);

    // Whether a token is the development mock-login token (never in release
    // builds, which have none).
    [[nodiscard]] static bool isMockToken(const QString &token);
};

} // namespace tovana
