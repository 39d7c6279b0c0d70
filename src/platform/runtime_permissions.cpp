/*
 * Gives access to the shared permission object through ServiceParts and supplies the desktop
 * answers, which depend on whether Qt lists a device. Camera and microphone are looked up afresh
 * on each call, so plugging one in can turn Denied into Granted.
 */
#include "runtime_permissions.h"

#include "service_parts.h"

#include "url_opener.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QUrl>

namespace tovana {

RuntimePermissions &RuntimePermissions::instance()
{
    return ServiceParts::current().get<RuntimePermissions>(
        [] { return std::make_shared<DesktopRuntimePermissions>(); });
}

void RuntimePermissions::setInstance(std::shared_ptr<RuntimePermissions> permissions)
{
    ServiceParts::current().set<RuntimePermissions>(std::move(permissions));
}

RuntimePermissions::Status DesktopRuntimePermissions::cameraStatus()
{
    return QMediaDevices::videoInputs().isEmpty() ? Status::Denied : Status::Granted;
}

RuntimePermissions::Status DesktopRuntimePermissions::microphoneStatus()
{
    return QMediaDevices::audioInputs().isEmpty() ? Status::Denied : Status::Granted;
}

QCoro::Task<RuntimePermissions::CameraAndMicrophone> DesktopRuntimePermissions::requestCameraAndMicrophone()
{
    // Nothing to ask: the answer is whether the devices are there.
    co_return CameraAndMicrophone{cameraStatus(), microphoneStatus()};
}

// Answers what UrlOpener reports for the address. The Windows and macOS pages are the camera's,
// even when the microphone is what the caller lacks.
bool DesktopRuntimePermissions::openSettings()
{
#if defined(Q_OS_WIN)
    return UrlOpener::instance().open(QUrl(QStringLiteral("ms-settings:privacy-webcam")));
#elif defined(Q_OS_MACOS)
    return UrlOpener::instance().open(
        QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera")));
#else
    // Linux desktops share no address for a privacy page.
    return false;
#endif
}

} // namespace tovana
