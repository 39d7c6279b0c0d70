#pragma once

#include <QCoroTask>

namespace tovana {

class Clock;
class RuntimePermissions;

// The camera-and-microphone checks of a video call. Stateless: each call
// reads the platform's permissions (the process's own unless one is given).
class VideoPermissionsHelper
{
public:
    [[nodiscard]] static bool areAllPermissionsGranted(RuntimePermissions *permissions = nullptr);
    [[nodiscard]] static bool isPermanentlyDenied(RuntimePermissions *permissions = nullptr);
    // Asks for both when needed; true when both end up granted. Never raises.
    static QCoro::Task<bool> requestVideoPermissions(RuntimePermissions *permissions = nullptr, Clock *clock = nullptr);
    static bool openSettings(RuntimePermissions *permissions = nullptr);
};

} // namespace tovana
