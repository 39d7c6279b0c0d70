/*
 * Turns microphone permission states into their text names and gives access to the process's
 * permission object, which by default is the desktop one that answers granted.
 */
#include "microphone_permission.h"

#include "service_parts.h"

using namespace Qt::StringLiterals;

namespace tovana {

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
    // Reached only by a value outside the enum, which is then reported as denied. The switch has
    // no default, so compilers can warn when a new status is not handled.
    return u"denied"_s;
}

QString MicrophonePermission::statusText(Status status)
{
    return u"PermissionStatus."_s + statusName(status);
}

MicrophonePermission &MicrophonePermission::instance()
{
    return ServiceParts::current().get<MicrophonePermission>(
        [] { return std::make_shared<DesktopMicrophonePermission>(); });
}

void MicrophonePermission::setInstance(std::shared_ptr<MicrophonePermission> permission)
{
    ServiceParts::current().set<MicrophonePermission>(std::move(permission));
}

} // namespace tovana
