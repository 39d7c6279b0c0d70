#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace tovana {

// A synchronous cache of the stored token and user id, refreshed whenever
// Preferences writes either. It is the one owner of the signed-in person's
// id in memory: whoever keeps that id reads getUserId() or follows
// AuthBridgeEvents::personChanged rather than a copy taken at load.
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

    // Calls onChange with the new person's id on every change of person
    // (the empty text on sign-out) for as long as receiver lives. Whoever
    // keeps the person's id follows it here, so a switch of person without
    // a restart never leaves the previous person's id behind.
    static void followPerson(QObject *receiver, std::function<void(const QString &)> onChange);

Q_SIGNALS:
    void cleared();
    // A different, non-empty token was cached (a sign-in or a refresh).
    void tokenChanged(const QString &token);
    // The signed-in person is now userId: a sign-in, a switch to another
    // person, or the empty text on sign-out.
    void personChanged(const QString &userId);

private:
    AuthBridgeEvents() = default;
};

} // namespace tovana
