#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

class Preferences;
class PlatformServices;

// The bearer token of every backend road: whether one can still be sent, one
// refresh from the identity service, and keeping the refreshed token. The
// clients ask here instead of refreshing and storing on their own, so a
// refreshed token is stored the same way on every road.
class TokenProvider
{
public:
    // Reads the clock and identity client of services and keeps tokens
    // through preferences; both outlive this.
    TokenProvider(PlatformServices &services, Preferences &preferences);

    // The current composition root's provider.
    static TokenProvider &instance();

    // True means the token must not be sent: expired on the Clock, or not a
    // readable JWT. The development mock token never expires.
    [[nodiscard]] bool isExpired(const QString &token) const;

    // The stored token (the identity session's current one when it has one).
    QCoro::Task<std::optional<QString>> storedToken();
    // Whether a non-empty token is stored: the person is signed in as far
    // as this device knows.
    QCoro::Task<bool> hasStoredToken();

    // One forced refresh through the identity service, not stored: the new ID
    // token, or the empty text when none can be had (signed out, a token
    // error, any failure). With the mock token stored, that token.
    QCoro::Task<QString> fetchRefreshed();

    // fetchRefreshed(), and a token it got stored for every later request.
    // The empty text when none could be had; raises when storing fails.
    QCoro::Task<QString> refresh();

    // The token itself while it can be sent, otherwise refresh().
    QCoro::Task<QString> validToken(QString token);

    // Keeps token as the signed-in person's bearer token.
    QCoro::Task<> store(QString token);

    // Whether a token is the development mock-login token (never in release
    // builds, which have none).
    [[nodiscard]] static bool isMockToken(const QString &token);

private:
    PlatformServices &_services;
    Preferences &_preferences;
    // Tells a coroutine that resumes after this provider went.
    QObject _context;
};

} // namespace tovana
