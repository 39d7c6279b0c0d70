#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>

namespace tovana {

// The system's permission to use the microphone.
class MicrophonePermission
{
public:
    enum class Status { Granted, Denied, PermanentlyDenied, Restricted, Limited, Provisional };

    virtual ~MicrophonePermission() = default;

    virtual QCoro::Task<Status> status() = 0;
    // Asks the person; answers the status afterwards.
    virtual QCoro::Task<Status> request() = 0;

    // "PermissionStatus.granted" and so on.
    [[nodiscard]] static QString statusText(Status status);
    // "granted", "denied", "permanentlyDenied", ...
    [[nodiscard]] static QString statusName(Status status);

    static MicrophonePermission &instance();
    // nullptr restores the desktop answer.
    static void setInstance(std::shared_ptr<MicrophonePermission> permission);
};

// Desktop systems let every app open the microphone (a system-wide privacy
// switch shows up as a device that cannot open), so the answer is granted.
class DesktopMicrophonePermission final : public MicrophonePermission
{
public:
    QCoro::Task<Status> status() override { co_return Status::Granted; }
    QCoro::Task<Status> request() override { co_return Status::Granted; }
};

// A permission whose answers a test sets.
class FakeMicrophonePermission final : public MicrophonePermission
{
public:
    QCoro::Task<Status> status() override { co_return current; }
    QCoro::Task<Status> request() override
    {
        ++requests;
        current = afterRequest;
        co_return current;
    }

    Status current = Status::Granted;
    Status afterRequest = Status::Granted;
    int requests = 0;
};

} // namespace tovana
