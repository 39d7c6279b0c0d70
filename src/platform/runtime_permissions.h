#pragma once

#include <memory>

namespace tovana {

// Runtime permissions as the app asks about them. A desktop build has no
// notification permission to grant: it answers denied, as push never starts.
class RuntimePermissions
{
public:
    enum class Status { Granted, Denied, PermanentlyDenied, Restricted };

    virtual ~RuntimePermissions() = default;
    [[nodiscard]] virtual Status notificationStatus() = 0;

    static RuntimePermissions &instance();
    // Installs permissions for the whole process (tests); nullptr restores the desktop ones.
    static void setInstance(std::shared_ptr<RuntimePermissions> permissions);
};

class DesktopRuntimePermissions final : public RuntimePermissions
{
public:
    Status notificationStatus() override { return Status::Denied; }
};

class FakeRuntimePermissions final : public RuntimePermissions
{
public:
    Status notificationStatus() override
    {
        ++queries;
        return notification;
    }
    Status notification = Status::Denied;
    int queries = 0;
};

} // namespace tovana
