#include "preferences.h"

#include "auth_bridge.h"
#include "platform/identity_client.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPreferences, "tovana.foundation.preferences")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kUserToken = u"user_token"_s;
const auto kUserId = u"user_id"_s;
} // namespace

Preferences &Preferences::instance()
{
    static Preferences preferences;
    return preferences;
}

KeyValueStore &Preferences::store() const
{
    return KeyValueStore::instance();
}

QCoro::Task<std::optional<QString>> Preferences::getToken()
{
    // The full algorithm (fresh token from the identity session) is filled in with the settings work.
    co_return co_await SecureStore::instance().read(kUserToken);
}

QCoro::Task<> Preferences::saveUserToken(QString token)
{
    co_await SecureStore::instance().write(kUserToken, token);
    co_await AuthBridge::refresh();
}

QCoro::Task<std::optional<QString>> Preferences::getUserId()
{
    co_return store().getString(kUserId);
}

QCoro::Task<> Preferences::saveUserId(QString id)
{
    store().setString(kUserId, id);
    co_await AuthBridge::refresh();
}

QCoro::Task<> Preferences::clearAll()
{
    co_await SecureStore::instance().remove(kUserToken);
    store().remove(kUserId);
}

std::optional<bool> Preferences::getBool(const QString &key) const { return store().getBool(key); }
void Preferences::setBool(const QString &key, bool value) { store().setBool(key, value); }
std::optional<QString> Preferences::getString(const QString &key) const { return store().getString(key); }
void Preferences::setString(const QString &key, const QString &value) { store().setString(key, value); }
std::optional<qint64> Preferences::getInt(const QString &key) const { return store().getInt(key); }
void Preferences::setInt(const QString &key, qint64 value) { store().setInt(key, value); }
void Preferences::remove(const QString &key) { store().remove(key); }

} // namespace tovana
