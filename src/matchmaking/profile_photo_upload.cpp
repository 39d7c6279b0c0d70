/*
 * Gets a profile photo from the camera or from a given file and uploads it for the stored user. A
 * camera picture is first written to a temporary file and then takes the same upload path as a
 * chosen file. Both paths run as detached coroutines that share one uploading flag, and they check
 * that the object still exists before touching it after a wait.
 */
#include "profile_photo_upload.h"

#include "connect_camera.h"
#include "time_limit.h"

#include "foundation/meta_sdk_service.h"
#include "foundation/preferences.h"
#include "foundation/profile_image_service.h"
#include "platform/camera_capture.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcProfilePhoto, "tovana.matchmaking.connect.photo")

ProfilePhotoUpload::ProfilePhotoUpload(Preferences &store, Clock &clock, QObject *parent)
    : QObject(parent)
    , _store(store)
    , _clock(clock)
{
}

void ProfilePhotoUpload::_setUploading(bool uploading)
{
    // Signals only real changes, so when a camera run passes into _uploadFile the flag stays true
    // and nothing is emitted twice.
    if (_uploading == uploading)
        return;
    _uploading = uploading;
    Q_EMIT uploadingChanged();
}

void ProfilePhotoUpload::upload(const QString &filePath)
{
    detach(_uploadFile(filePath), lcProfilePhoto());
}

void ProfilePhotoUpload::take()
{
    detach(_takeAndUpload(), lcProfilePhoto());
}

QCoro::Task<> ProfilePhotoUpload::_takeAndUpload()
{
    QPointer<ProfilePhotoUpload> self(this);
    _setUploading(true);
    try {
        auto *camera = CameraCapture::create(this);
        QPointer<CameraCapture> guard(camera);
        // Ready, failure and the time limit all settle this one gate, so isReady() has to tell
        // afterwards whether a picture can be taken.
        auto *gate = new TimeLimitGate(camera);
        connect(camera, &CameraCapture::ready, gate, &TimeLimitGate::settle);
        connect(camera, &CameraCapture::failed, gate, &TimeLimitGate::settle);
        _clock.singleShot(ConnectCamera::kTimeLimitMs, gate, [gate] { gate->settle(); });
        camera->start();
        if (!gate->isSettled())
            co_await qCoro(gate, &TimeLimitGate::settled);
        if (!self || !guard)
            co_return;
        QByteArray jpeg;
        if (camera->isReady())
            jpeg = co_await camera->takePicture();
        // The camera is released before the check on self, whether or not a picture came. The
        // guard is needed because the camera is a child of this object and may have gone with it.
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
        if (!self)
            co_return;
        if (jpeg.isEmpty()) {
            _setUploading(false);
            co_return;
        }
        QTemporaryFile file(QDir::tempPath() + u"/tovana_profile_XXXXXX.jpg"_s);
        file.setAutoRemove(false);
        // A partial write, as on a full disk, counts as a failure and goes to the handler below,
        // so a cut-off picture is not uploaded.
        if (!file.open() || file.write(jpeg) != jpeg.size())
            throw std::runtime_error("could not keep the picture");
        // Closing flushes the data before the upload opens the file by name.
        file.close();
        // Exceptions during the upload are caught inside _uploadFile, so the person does not get a
        // second snack from here.
        co_await _uploadFile(file.fileName());
    } catch (const std::exception &e) {
        qCDebug(lcProfilePhoto) << "Error uploading profile photo:" << e.what();
        if (self) {
            _setUploading(false);
            Q_EMIT snackRequested(u"Something went wrong. Try again."_s, kSnackMs);
        }
    }
}

QCoro::Task<> ProfilePhotoUpload::_uploadFile(QString filePath)
{
    QPointer<ProfilePhotoUpload> self(this);
    _setUploading(true);
    try {
        const auto userId = co_await _store.getUserId();
        if (!self)
            co_return;
        if (!userId || userId->isEmpty()) {
            _setUploading(false);
            co_return;
        }
        ProfileImageService images;
        const auto result = co_await images.uploadProfileImage(filePath, *userId);
        if (!self)
            co_return;
        if (result.isUploaded()) {
            MetaSdkService::instance().trackProfilePhotoUploaded();
            // Cleared before the signal, so whoever handles uploaded already sees the upload as
            // finished.
            _setUploading(false);
            Q_EMIT uploaded();
            co_return;
        }
        _setUploading(false);
        Q_EMIT snackRequested(result.outcome == ProfileImageUploadResult::Outcome::KeptOnDeviceOnly
                                  ? u"Your photo could not be uploaded and is kept on this device only. Try again."_s
                                  : u"Failed to upload photo. Try again."_s,
                              kSnackMs);
    } catch (const std::exception &e) {
        qCDebug(lcProfilePhoto) << "Error uploading profile photo:" << e.what();
        if (self) {
            _setUploading(false);
            Q_EMIT snackRequested(u"Something went wrong. Try again."_s, kSnackMs);
        }
    }
}

} // namespace tovana
