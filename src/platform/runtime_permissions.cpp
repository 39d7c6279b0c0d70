#include "runtime_permissions.h"

namespace tovana {

namespace {
std::shared_ptr<RuntimePermissions> &installed()
{
    static std::shared_ptr<RuntimePermissions> permissions;
    return permissions;
}
} // namespace

RuntimePermissions &RuntimePermissions::instance()
{
    auto &p = installed();
    if (!p)
        p = std::make_shared<DesktopRuntimePermissions>();
    return *p;
}

void RuntimePermissions::setInstance(std::shared_ptr<RuntimePermissions> permissions)
{
    installed() = std::move(permissions);
}

} // namespace tovana
