#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The installation's persistent identifier, a UUID v4 kept under
// "tovana_device_fingerprint"; sent as "X-Device-ID".
class DeviceFingerprintService
{
public:
    static DeviceFingerprintService &instance();

    QCoro::Task<std::optional<QString>> getDeviceId();
    // Forgets the in-memory identifier (tests).
    void resetForTesting() { _deviceId.reset(); }

private:
    QCoro::Task<QString> _getOrCreateWebId();
    QCoro::Task<std::optional<QString>> _getStoredId();

    std::optional<QString> _deviceId;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

} // namespace tovana
