#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace tovana {

// A synchronous cache of the stored token and user id for the layered chat
// package, refreshed whenever Preferences writes either.
class AuthBridge
{
public:
    static QCoro::Task<> initialize();
    static QCoro::Task<> refresh();
    [[nodiscard]] static QString getAuthToken();
    [[nodiscard]] static QString getUserId();
    // Forgets both cached values (sign-out: the next person never inherits the token).
    static void clear();
};

// Tells the chat package that the signed-in person's stored data was cleared
// (a sign-out, or another person signing in without a restart), so that what
// it keeps in memory for that person goes too.
class AuthBridgeEvents : public QObject
{
    Q_OBJECT
public:
    static AuthBridgeEvents &instance();

Q_SIGNALS:
    void cleared();
    // A different, non-empty token was cached (a sign-in or a refresh).
    void tokenChanged(const QString &token);

private:
    AuthBridgeEvents() = default;
};

} // namespace tovana
