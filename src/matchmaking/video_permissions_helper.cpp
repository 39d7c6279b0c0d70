/*
 * Decides whether a video call may use the camera and microphone: both must be granted, and one
 * permanent denial is enough to refuse without a prompt. A request reads the current statuses,
 * asks once, and after a refusal waits briefly and reads them again. A null permissions or clock
 * argument selects the process's own object.
 */
#include "video_permissions_helper.h"

#include "platform/clock.h"
#include "platform/runtime_permissions.h"

#include <QLoggingCategory>

namespace tovana {

Q_LOGGING_CATEGORY(lcVideoPermissions, "tovana.matchmaking.permissions")

namespace {

using Status = RuntimePermissions::Status;

RuntimePermissions &orProcess(RuntimePermissions *permissions)
{
    return permissions ? *permissions : RuntimePermissions::instance();
}

const char *statusWord(Status status)
{
    switch (status) {
    case Status::Granted:
        return "granted";
    case Status::PermanentlyDenied:
        return "permanently denied";
    // Restricted shares the wording of a plain denial, so the log doesn't tell the two apart.
    case Status::Denied:
    case Status::Restricted:
        break;
    }
    return "denied";
}

} // namespace

bool VideoPermissionsHelper::areAllPermissionsGranted(RuntimePermissions *permissions)
{
    auto &p = orProcess(permissions);
    return p.cameraStatus() == Status::Granted && p.microphoneStatus() == Status::Granted;
}

bool VideoPermissionsHelper::isPermanentlyDenied(RuntimePermissions *permissions)
{
    auto &p = orProcess(permissions);
    return p.cameraStatus() == Status::PermanentlyDenied || p.microphoneStatus() == Status::PermanentlyDenied;
}

QCoro::Task<bool> VideoPermissionsHelper::requestVideoPermissions(RuntimePermissions *permissions, Clock *clock)
{
    // Used again after the waits, so a permissions object passed in must outlive the task, as must
    // a clock.
    auto &p = orProcess(permissions);
    try {
        qCDebug(lcVideoPermissions) << "🎥 VideoPermissions: Checking camera and microphone permissions";
        const auto camera = p.cameraStatus();
        const auto microphone = p.microphoneStatus();
        qCDebug(lcVideoPermissions) << "🎥 VideoPermissions: camera" << statusWord(camera) << "microphone"
                                    << statusWord(microphone);
        if (camera == Status::Granted && microphone == Status::Granted)
            co_return true;
        // Camera granted with microphone permanently denied ends here with false, and no request
        // is made.
        if (camera == Status::PermanentlyDenied || microphone == Status::PermanentlyDenied)
            co_return false;
        const auto answer = co_await p.requestCameraAndMicrophone();
        const bool granted = answer.camera == Status::Granted && answer.microphone == Status::Granted;
        if (!granted) {
            qCDebug(lcVideoPermissions)
                << "🎥 VideoPermissions: ⚠️ Permissions not granted. Checking if this is a simulator issue...";
            // A status can lag behind the answer just given; one look again.
            co_await (clock ? *clock : Clock::instance()).sleep(500);
            // Reads the statuses anew instead of trusting the answer: if it said microphone denied
            // but both read as granted 500 ms later, the result is true.
            if (areAllPermissionsGranted(&p))
                co_return true;
        }
        co_return granted;
    } catch (const std::exception &e) {
        // A std::exception from a status read, the request or the sleep counts as not granted.
        qCDebug(lcVideoPermissions) << "🎥 VideoPermissions: ⚠️ Error requesting permissions -" << e.what();
        co_return false;
    }
}

bool VideoPermissionsHelper::openSettings(RuntimePermissions *permissions)
{
    return orProcess(permissions).openSettings();
}

} // namespace tovana
