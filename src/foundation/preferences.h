#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace tovana {

class KeyValueStore;

// The app-wide typed facade over the settings store. Each named accessor owns
// one key with its kind and default; the bearer token lives in the secure
// store. Plain reads and writes are synchronous (the store answers from
// memory); the ones that touch the identity client or the secure store are
// coroutines.
class Preferences
{
public:
    static Preferences &instance();

    // Bearer token ("user_token", secure store) and user id ("user_id").
    QCoro::Task<std::optional<QString>> getToken();
    QCoro::Task<> saveUserToken(QString token);
    QCoro::Task<std::optional<QString>> getUserId();
    QCoro::Task<std::optional<QString>> getUserID() { return getUserId(); }
    QCoro::Task<> saveUserId(QString id);

    // Removes the signed-in person's keys (sign-out, failed session check, sign-up start).
    QCoro::Task<> clearAll();

    // Generic accessors for keys that other parts own.
    [[nodiscard]] std::optional<bool> getBool(const QString &key) const;
    void setBool(const QString &key, bool value);
    [[nodiscard]] std::optional<QString> getString(const QString &key) const;
    void setString(const QString &key, const QString &value);
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const;
    void setInt(const QString &key, qint64 value);
    void remove(const QString &key);

private:
    [[nodiscard]] KeyValueStore &store() const;
};

} // namespace tovana
