#pragma once

#include <QCoroTask>

#include <memory>

namespace tovana {

// Runtime permissions as the app asks about them. A desktop build has no
// notification permission to grant: it answers denied, as push never starts.
// Desktop systems have no per-app camera or microphone prompt either: a
// device the system lists can be opened, so a listed device counts as
// granted and a machine without one as denied.
class RuntimePermissions
{
public:
    enum class Status { Granted, Denied, PermanentlyDenied, Restricted };

    // The two statuses a video call needs, read or requested together.
    struct CameraAndMicrophone
    {
        Status camera = Status::Denied;
        Status microphone = Status::Denied;
    };

    virtual ~RuntimePermissions() = default;
    [[nodiscard]] virtual Status notificationStatus() = 0;

    [[nodiscard]] virtual Status cameraStatus() = 0;
    [[nodiscard]] virtual Status microphoneStatus() = 0;
    // One request for both; answers the statuses afterwards.
    virtual QCoro::Task<CameraAndMicrophone> requestCameraAndMicrophone() = 0;
    // The pictures the person keeps (a picker's gallery).
    [[nodiscard]] virtual Status photoLibraryStatus() = 0;
    virtual QCoro::Task<Status> requestPhotoLibrary() = 0;
    // False where the system has no per-app prompt for the camera and the
    // microphone (the desktop): a missing device is then the failure of the
    // action that needed it, not a refusal.
    [[nodiscard]] virtual bool asksForDevices() const = 0;
    // The system's settings page for the app; false when none could be opened.
    virtual bool openSettings() = 0;

    static RuntimePermissions &instance();
    // Installs permissions for the whole process (tests); nullptr restores the desktop ones.
    static void setInstance(std::shared_ptr<RuntimePermissions> permissions);
};

class DesktopRuntimePermissions final : public RuntimePermissions
{
public:
    Status notificationStatus() override { return Status::Denied; }
    Status cameraStatus() override;
    Status microphoneStatus() override;
    QCoro::Task<CameraAndMicrophone> requestCameraAndMicrophone() override;
    // Files the person picks in the system's dialog are theirs to give.
    Status photoLibraryStatus() override { return Status::Granted; }
    QCoro::Task<Status> requestPhotoLibrary() override { co_return Status::Granted; }
    [[nodiscard]] bool asksForDevices() const override { return false; }
    // The system's camera privacy page where the system has one, through UrlOpener.
    bool openSettings() override;
};

// Permissions whose answers a test sets; every status can be scripted.
class FakeRuntimePermissions final : public RuntimePermissions
{
public:
    Status notificationStatus() override
    {
        ++queries;
        return notification;
    }
    Status cameraStatus() override { return camera; }
    Status microphoneStatus() override { return microphone; }
    QCoro::Task<CameraAndMicrophone> requestCameraAndMicrophone() override
    {
        ++requests;
        camera = cameraAfterRequest;
        microphone = microphoneAfterRequest;
        co_return CameraAndMicrophone{camera, microphone};
    }
    Status photoLibraryStatus() override { return photoLibrary; }
    QCoro::Task<Status> requestPhotoLibrary() override
    {
        ++requests;
        photoLibrary = photoLibraryAfterRequest;
        co_return photoLibrary;
    }
    [[nodiscard]] bool asksForDevices() const override { return true; }
    bool openSettings() override
    {
        ++settingsOpened;
        return true;
    }

    Status notification = Status::Denied;
    Status camera = Status::Granted;
    Status microphone = Status::Granted;
    Status cameraAfterRequest = Status::Granted;
    Status microphoneAfterRequest = Status::Granted;
    Status photoLibrary = Status::Granted;
    Status photoLibraryAfterRequest = Status::Granted;
    int queries = 0;
    int requests = 0;
    int settingsOpened = 0;
};

} // namespace tovana
