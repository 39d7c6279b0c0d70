#include "device_fingerprint_service.h"

#include "platform/key_value_store.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const auto kKey = u"tovana_device_fingerprint"_s;
}

DeviceFingerprintService &DeviceFingerprintService::instance()
{
    static DeviceFingerprintService service;
    return service;
}

QCoro::Task<std::optional<QString>> DeviceFingerprintService::getDeviceId()
{
    if (_deviceId)
        co_return _deviceId;
    _deviceId = co_await _getOrCreateWebId();
    co_return _deviceId;
}

QCoro::Task<QString> DeviceFingerprintService::_getOrCreateWebId()
{
    auto &store = KeyValueStore::instance();
    const auto stored = store.getString(kKey);
    if (stored && !stored->isEmpty())
        co_return *stored;
    const auto id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    store.setString(kKey, id);
    co_return id;
}

QCoro::Task<std::optional<QString>> DeviceFingerprintService::_getStoredId()
{
    co_return KeyValueStore::instance().getString(kKey);
}

} // namespace tovana
