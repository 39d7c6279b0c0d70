/*
 * A thin layer over the key-value store that guards reads with an initialized flag and writes a
 * person's record as separate keys plus one JSON text. Writes and removals go straight to the
 * store without checking the flag.
 */
#include "storage_service.h"

#include "platform/key_value_store.h"
#include "platform/service_parts.h"
#include "user_model.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStorageService, "tovana.foundation.storage")

namespace tovana {

StorageService &StorageService::instance()
{
    return ServiceParts::current().get<StorageService>(
        [] { return std::unique_ptr<StorageService>(new StorageService()); });
}

QCoro::Task<> StorageService::init()
{
    // Opening the store loads it into memory; every later read is answered from there.
    KeyValueStore::instance();
    _initialized = true;
    co_return;
}

std::optional<QString> StorageService::getString(const QString &key) const
{
    // Builds with assertions stop here; in the others the check below logs the key and answers as
    // if nothing were stored.
    Q_ASSERT_X(_initialized, "StorageService", "getString before init");
    if (!_initialized) {
        qCWarning(lcStorageService) << "[StorageService] read of" << key << "before init";
        return std::nullopt;
    }
    return KeyValueStore::instance().getString(key);
}

void StorageService::setString(const QString &key, const QString &value)
{
    KeyValueStore::instance().setString(key, value);
}

void StorageService::remove(const QString &key)
{
    KeyValueStore::instance().remove(key);
}

void StorageService::saveUserData(const UserModel &user)
{
    auto &storage = instance();
    // An absent field writes nothing, so whatever was stored under its key before stays there.
    const auto keep = [&storage](const QString &key, const std::optional<QString> &value) {
        if (value)
            storage.setString(key, *value);
    };
    keep(QStringLiteral("userId"), user.userId);
    keep(QStringLiteral("firstName"), user.firstName);
    keep(QStringLiteral("lastName"), user.lastName);
    keep(QStringLiteral("email"), user.email);
    keep(QStringLiteral("phoneNumber"), user.phoneNumber);
    // Written on every call, whichever fields are present, and replaces the previous JSON as a
    // whole.
    storage.setString(QStringLiteral("userData"),
                      QString::fromUtf8(QJsonDocument(user.toJson()).toJson(QJsonDocument::Compact)));
}

} // namespace tovana
