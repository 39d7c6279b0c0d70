/*
 * Hands out one identifier for the installation, kept in memory after the first successful call
 * and in the key-value store between runs. getDeviceId() prefers the memory copy, then the stored
 * or newly made one, and turns to a bare read of the store only when that step throws. A standard
 * exception on the way is logged and does not reach the caller, who may get nullopt instead.
 */
#include "device_fingerprint_service.h"

#include "platform/key_value_store.h"
#include "platform/service_parts.h"
#include "uuid_generator.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcDeviceFingerprint, "tovana.foundation.device")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kFingerprintKey = u"tovana_device_fingerprint"_s;
}

DeviceFingerprintService &DeviceFingerprintService::instance()
{
    return ServiceParts::current().get<DeviceFingerprintService>(
        [] { return std::unique_ptr<DeviceFingerprintService>(new DeviceFingerprintService()); });
}

QCoro::Task<std::optional<QString>> DeviceFingerprintService::getDeviceId()
{
    if (_deviceId)
        co_return _deviceId;
    // The service is a part of its root, which may go meanwhile.
    QPointer<QObject> alive(&_context);
    // A catch block cannot contain co_await, so the failure is only noted there and the fallback
    // awaited after it.
    bool failed = false;
    try {
        // The service may be gone on resuming, so members are touched only after the check below;
        // the local result can still be returned.
        const auto created = co_await _getOrCreateWebId();
        if (!alive)
            co_return created;
        _deviceId = created;
        if (_deviceId)
            KeyValueStore::instance().setString(kFingerprintKey, *_deviceId);
    } catch (const std::exception &e) {
        qCWarning(lcDeviceFingerprint).noquote()
            << u"DeviceFingerprintService: Error getting device ID: "_s + QString::fromUtf8(e.what());
        failed = true;
    }
    if (failed) {
        const auto stored = co_await _getStoredId();
        if (!alive)
            co_return std::nullopt;
        // An empty copy is no identifier; the next call tries again.
        _deviceId = stored && !stored->isEmpty() ? stored : std::nullopt;
    }
    co_return _deviceId;
}

QCoro::Task<QString> DeviceFingerprintService::_getOrCreateWebId()
{
    auto &store = KeyValueStore::instance();
    // An empty stored string counts as absent and is replaced by a new identifier.
    const auto stored = store.getString(kFingerprintKey);
    if (stored && !stored->isEmpty())
        co_return *stored;
    const auto id = UuidGenerator::generateV4();
    store.setString(kFingerprintKey, id);
    co_return id;
}

QCoro::Task<std::optional<QString>> DeviceFingerprintService::_getStoredId()
{
    // Nothing thrown by the store leaves here, as this read is already the fallback.
    try {
        co_return KeyValueStore::instance().getString(kFingerprintKey);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace tovana
