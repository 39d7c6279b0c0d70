/*
 * Carries out picking, uploading and removing the profile photo as detached coroutines, and
 * reports back through signals. The stored address, the picked image and the uploading flag make
 * up the state the view sees, and changed() follows when they are altered. Picking shows the image
 * at once and then uploads it; removal clears both at once and puts them back if the backend
 * refuses.
 */
#include "profile_photo_editor.h"

#include "foundation/api_exception.h"
#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "foundation/profile_image_service.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfilePhoto, "tovana.account.profile.photo")

using namespace Qt::StringLiterals;

namespace tovana {

ProfilePhotoEditor::ProfilePhotoEditor(AppServices &services, QObject *parent)
    : QObject(parent)
    , _services(services)
{
}

void ProfilePhotoEditor::setPhotoUrl(const std::optional<QString> &url)
{
    // An empty address becomes no address, because hasPhoto() only asks whether there is a value.
    _photoUrl = url && !url->isEmpty() ? url : std::nullopt;
    Q_EMIT changed();
}

void ProfilePhotoEditor::_setUploading(bool uploading)
{
    _isUploading = uploading;
    Q_EMIT changed();
}

void ProfilePhotoEditor::capture(ImageSource source)
{
    // Neither a new pick nor a removal starts during an upload, which would otherwise write the
    // same fields when it finishes.
    if (_isUploading || !_picker)
        return;
    detach(_capture(source), lcProfilePhoto());
}

QCoro::Task<> ProfilePhotoEditor::_capture(ImageSource source)
{
    // The editor may be destroyed during any wait below. This pointer then turns null, and members
    // must not be touched any more.
    QPointer<ProfilePhotoEditor> self(this);
    try {
        const auto picked = co_await _picker->pickImage(source, kLimits);
        // No picked image means there is nothing to do, so it ends without a message.
        if (!self || !picked)
            co_return;
        // Set before the upload so the picture appears right away; the signal from _setUploading()
        // announces both changes.
        _selectedImage = *picked;
        _setUploading(true);
        const auto userId = co_await _services.preferences().getUserId();
        if (!self)
            co_return;
        if (!userId || userId->isEmpty()) {
            // Shown for this visit only; nothing can be sent without an account.
            _setUploading(false);
            co_return;
        }
        ProfileImageService photos;
        const auto result = co_await photos.uploadProfileImage(*picked, *userId);
        if (!self)
            co_return;
        using Outcome = ProfileImageUploadResult::Outcome;
        // A result without an address is treated as a failure too. The throw leads to the general
        // handler below, which shows "Failed to upload photo: Upload failed".
        if (result.outcome == Outcome::Failed || !result.address)
            throw std::runtime_error("Upload failed");
        _photoUrl = result.address;
        _setUploading(false);
        if (result.outcome == Outcome::Uploaded)
            Q_EMIT message(u"Photo uploaded successfully!"_s, MessageKind::Success);
        else
            Q_EMIT message(u"Photo saved on this device only. It could not be uploaded."_s, MessageKind::Warning);
    } catch (const AuthenticationRequiredException &error) {
        if (!self)
            co_return;
        _setUploading(false);
        Q_EMIT message(error.message(), MessageKind::Error);
        Q_EMIT signInRequired();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        _setUploading(false);
        Q_EMIT message(u"Failed to upload photo: "_s + QString::fromUtf8(error.what()), MessageKind::Error);
    }
}

void ProfilePhotoEditor::remove()
{
    if (_isUploading)
        return;
    detach(_remove(), lcProfilePhoto());
}

QCoro::Task<> ProfilePhotoEditor::_remove()
{
    QPointer<ProfilePhotoEditor> self(this);
    // Copies for the way back, needed because both fields are cleared before the backend has
    // answered.
    const auto previousUrl = _photoUrl;
    const auto previousImage = _selectedImage;
    _photoUrl.reset();
    _selectedImage.clear();
    Q_EMIT changed();
    auto &preferences = _services.preferences();
    const auto userId = co_await preferences.getUserId();
    if (!userId || userId->isEmpty()) {
        // Without an account there is no backend call; clearing the stored address keeps the photo
        // from returning at the next load.
        preferences.setString(u"profile_image_url"_s, QString());
        co_return;
    }
    ProfileImageService photos;
    const bool removed = co_await photos.deleteProfileImage();
    if (removed || !self)
        co_return;
    // The backend still has it: so does the page, and the person is told.
    _photoUrl = previousUrl;
    // Both are restored together, so the page shows what it did before the removal.
    _selectedImage = previousImage;
    Q_EMIT changed();
    Q_EMIT message(u"Could not remove photo. Please try again."_s, MessageKind::Error);
}

} // namespace tovana
