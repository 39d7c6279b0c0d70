/*
 * Finds out whether the person already has a photo, and otherwise takes one from the picker
 * through the upload to completed(). start() and pickImage() only launch the coroutines that do
 * this work; each holds a QPointer to the page state and tests it after a wait, since the page can
 * close meanwhile. _uploading refuses a new pick during an upload. Services must be set before
 * either entry does anything.
 */
#include "intake_profile_picture_page_state.h"

#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "foundation/profile_image_service.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/haptics.h"
#include "platform/image_picker.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIntakePhoto, "tovana.intake.photo")

using namespace Qt::StringLiterals;

namespace tovana {

IntakeProfilePicturePageState::IntakeProfilePicturePageState(QObject *parent)
    : QObject(parent)
    , _dialogPicker(new DialogImagePicker(this))
    , _picker(_dialogPicker)
{
    // The picker's request is passed straight on as galleryRequested; the page's answer comes back
    // to the same _dialogPicker through chooseGalleryFile or cancelGallery.
    connect(_dialogPicker, &DialogImagePicker::fileRequested, this, &IntakeProfilePicturePageState::galleryRequested);
}

void IntakeProfilePicturePageState::setImagePicker(ImagePicker *picker)
{
    _picker = picker;
}

void IntakeProfilePicturePageState::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

QUrl IntakeProfilePicturePageState::photo() const
{
    if (!_selectedImage.isEmpty())
        return QUrl::fromLocalFile(_selectedImage);
    if (!_uploadedImageUrl.isEmpty() && !_uploadedImageUrl.startsWith(u"local://"_s))
        return QUrl(_uploadedImageUrl);
    return {};
}

void IntakeProfilePicturePageState::start()
{
    // Without services the call is not used up: _started stays false, and start() can be repeated
    // after setServices.
    if (_started || !_services)
        return;
    _started = true;
    detach(checkExistingProfilePicture(), lcIntakePhoto());
}

QCoro::Task<> IntakeProfilePicturePageState::checkExistingProfilePicture()
{
    QPointer<IntakeProfilePicturePageState> self(this);
    if (ProfileImageService::hasBackendPhoto(_services->preferences())) {
        qCDebug(lcIntakePhoto) << "📷 User already has profile picture, skipping screen";
        // _checkingExisting stays true on this path, so the picker is not offered in the 300 ms
        // before completed().
        co_await _services->clock().sleep(kExistingSkipDelayMs);
        if (self)
            Q_EMIT completed();
        co_return;
    }
    _checkingExisting = false;
    Q_EMIT stateChanged();
}

void IntakeProfilePicturePageState::_setUploading(bool uploading)
{
    if (_uploading == uploading)
        return;
    _uploading = uploading;
    Q_EMIT stateChanged();
}

void IntakeProfilePicturePageState::_snack(const QString &text, int type)
{
    if (_services)
        _services->toastHub().showSnackBar(text, static_cast<ToastHub::Type>(type));
}

void IntakeProfilePicturePageState::pickImage(const QString &source)
{
    if (_uploading)
        return;
    detach(pickImageAsync(source), lcIntakePhoto());
}

void IntakeProfilePicturePageState::chooseGalleryFile(const QUrl &file)
{
    _dialogPicker->chooseFile(file);
}

void IntakeProfilePicturePageState::cancelGallery()
{
    _dialogPicker->cancel();
}

QCoro::Task<> IntakeProfilePicturePageState::pickImageAsync(QString source)
{
    if (!_services || !_picker)
        co_return;
    QPointer<IntakeProfilePicturePageState> self(this);
    try {
        const auto file = co_await _picker->pickImage(
            source == u"camera"_s ? ImageSource::Camera : ImageSource::Gallery, {kMaxSide, kMaxSide, kQuality});
        // No file means nothing was picked, and an earlier choice stays as it is.
        if (!self || !file)
            co_return;
        _selectedImage = *file;
        _setUploading(true);
        Q_EMIT stateChanged();
        Haptics::medium();
        const auto userId = co_await _services->preferences().getUserId();
        if (!self)
            co_return;
        if (!userId || userId->isEmpty()) {
            // The busy flag has to come down before leaving here, or pickImage would refuse later
            // taps.
            _setUploading(false);
            co_return;
        }
        ProfileImageService images;
        const auto result = co_await images.uploadProfileImage(*file, *userId);
        if (!self)
            co_return;
        // Cleared before the outcome is read, so a new pick is possible after either kind of
        // failure.
        _setUploading(false);
        switch (result.outcome) {
        case ProfileImageUploadResult::Outcome::Uploaded:
            _uploadedImageUrl = result.address.value_or(QString());
            Q_EMIT stateChanged();
            Haptics::heavy();
            _snack(u"Photo uploaded successfully!"_s, int(ToastHub::Type::Success));
            co_await _services->clock().sleep(kAfterUploadDelayMs);
            if (self)
                Q_EMIT completed();
            break;
        case ProfileImageUploadResult::Outcome::KeptOnDeviceOnly:
            _snack(u"Your photo could not be uploaded and is kept on this device only. Please try again."_s,
                   int(ToastHub::Type::Error));
            break;
        case ProfileImageUploadResult::Outcome::Failed:
            _snack(u"Failed to upload photo. Please try again."_s, int(ToastHub::Type::Error));
            break;
        }
    } catch (const std::exception &e) {
        const auto text = NetworkFailure::text(e);
        qCDebug(lcIntakePhoto).noquote() << u"Error picking image: "_s + text;
        // A throw can arrive after a wait in which the page was closed, so self is tested here as
        // well.
        if (self) {
            _setUploading(false);
            _snack(u"Error: "_s + text, int(ToastHub::Type::Error));
        }
    }
}

} // namespace tovana
