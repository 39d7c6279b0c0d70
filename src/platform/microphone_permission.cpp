#include "microphone_permission.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
std::shared_ptr<MicrophonePermission> &installedPermission()
{
    static std::shared_ptr<MicrophonePermission> permission = std::make_shared<DesktopMicrophonePermission>();
    return permission;
}
} // namespace

QString MicrophonePermission::statusName(Status status)
{
    switch (status) {
    case Status::Granted:
        return u"granted"_s;
    case Status::Denied:
        return u"denied"_s;
    case Status::PermanentlyDenied:
        return u"permanentlyDenied"_s;
    case Status::Restricted:
        return u"restricted"_s;
    case Status::Limited:
        return u"limited"_s;
    case Status::Provisional:
        return u"provisional"_s;
    }
    return u"denied"_s;
}

QString MicrophonePermission::statusText(Status status)
{
    return u"PermissionStatus."_s + statusName(status);
}

MicrophonePermission &MicrophonePermission::instance()
{
    return *installedPermission();
}

void MicrophonePermission::setInstance(std::shared_ptr<MicrophonePermission> permission)
{
    installedPermission() = permission ? std::move(permission) : std::make_shared<DesktopMicrophonePermission>();
}

} // namespace tovana
