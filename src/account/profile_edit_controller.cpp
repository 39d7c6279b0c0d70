/*
 * Holds the state of the profile editor and passes its work on to helpers. An edit updates the
 * shared values, hands them to the auto-save and restarts its wait; the save's progress comes back
 * as a status signal. The photo editor reports through its own signals, and handle changes arrive
 * from HandleChangeService. setServices() must come first, since it creates the helpers, then
 * start() loads the profile once. close(), also run by the destructor, hands the auto-save its
 * last values and lets go of it.
 */
#include "profile_edit_controller.h"

#include "handle_change_service.h"
#include "profile_loader.h"
#include "profile_photo_editor.h"
#include "username_rules.h"

#include "foundation/preferences.h"
#include "foundation/user_service.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/image_picker.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcProfileEdit, "tovana.account.profile")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

ProfileEditController::SaveState saveStateOf(SaveStatus status)
{
    // With no default case, a compiler can warn when a new SaveStatus is not mapped here.
    switch (status) {
    case SaveStatus::Idle:
        return ProfileEditController::SaveState::Idle;
    case SaveStatus::Saving:
        return ProfileEditController::SaveState::Saving;
    case SaveStatus::Saved:
        return ProfileEditController::SaveState::Saved;
    case SaveStatus::SavedLocally:
        return ProfileEditController::SaveState::SavedLocally;
    case SaveStatus::Pending:
        return ProfileEditController::SaveState::Pending;
    }
    return ProfileEditController::SaveState::Idle;
}

// A picture address the page may load: the web, or a file of this device.
QUrl viewablePhoto(const QString &address)
{
    const QUrl url(address);
    const auto scheme = url.scheme();
    if (scheme == u"https"_s || scheme == u"http"_s || scheme == u"file"_s)
        return url;
    return {};
}

} // namespace

ProfileEditController::ProfileEditController(QObject *parent)
    : QObject(parent)
{
}

ProfileEditController::~ProfileEditController()
{
    // The auto-save has no QObject parent, so it has to be released here; a change still waiting
    // is then saved instead of lost.
    close();
}

void ProfileEditController::setServices(AppServices *services)
{
    // Null is ignored, so services once set are not cleared through this setter.
    if (!services || services == _services)
        return;
    _services = services;
    if (!_autoSave) {
        _autoSave = new ProfileAutoSave(*services);
        connect(_autoSave, &ProfileAutoSave::statusChanged, this, [this](SaveStatus status) {
            _saveStatus = saveStateOf(status);
            Q_EMIT saveStatusChanged();
        });
    }
    if (!_photo) {
        // Unlike the auto-save, the photo editor and the dialog picker are children of this
        // controller and end with it.
        _photo = new ProfilePhotoEditor(*services, this);
        _dialogPicker = new DialogImagePicker(this);
        connect(_dialogPicker, &DialogImagePicker::fileRequested, this, &ProfileEditController::galleryRequested);
        _photo->setPicker(_dialogPicker);
        connect(_photo, &ProfilePhotoEditor::changed, this, [this] {
            // The new address goes into the values without scheduling a save, so it is written by
            // the next save that runs.
            _values.profileImageUrl = _photo->photoUrl();
            if (_autoSave)
                _autoSave->setValues(_values);
            Q_EMIT photoChanged();
            Q_EMIT completenessChanged();
        });
        connect(_photo, &ProfilePhotoEditor::message, this,
                [this](const QString &text, ProfilePhotoEditor::MessageKind kind) {
                    // The cast goes by number, so both MessageKind enums must list their kinds in
                    // the same order.
                    Q_EMIT message(text, static_cast<MessageKind>(kind));
                });
        connect(_photo, &ProfilePhotoEditor::signInRequired, this, [this] {
            if (auto *navigator = _services ? _services->navigator() : nullptr) {
                navigator->pushAndRemoveUntil(u"TermsAndPrivacy"_s,
                                              {{u"isFirstTime"_s, true}, {u"nextPage"_s, u"UnifiedAuthScreen"_s}});
            }
        });
    }
    connect(&HandleChangeService::of(*services), &HandleChangeService::handleChanged, this,
            [this](const QString &handle, const QDateTime &at) {
                // Handle and date are replaced together, because usernameEditable() judges by
                // both.
                _handle = handle;
                _lastUsernameChange = at;
                Q_EMIT usernameChanged();
            });
    Q_EMIT servicesChanged();
}

void ProfileEditController::setImagePicker(ImagePicker *picker)
{
    // The photo editor exists only after setServices(); a picker handed in earlier is dropped.
    if (_photo)
        _photo->setPicker(picker);
}

void ProfileEditController::start()
{
    // A call without services does not count as started, so a later one can still load.
    if (_started || !_services)
        return;
    _started = true;
    detach(_load(), lcProfileEdit());
}

QCoro::Task<> ProfileEditController::_load()
{
    QPointer<ProfileEditController> self(this);
    const auto loaded = co_await loadProfile(*_services);
    // The page may have closed during the load; nothing of the controller may be touched then.
    if (!self)
        co_return;
    _values.firstName = loaded.firstName;
    _values.lastName = loaded.lastName;
    _values.bio = loaded.bio;
    _values.interests = loaded.interests;
    _email = loaded.email;
    _handle = loaded.handle;
    _lastUsernameChange = loaded.lastUsernameChange;
    _photo->setPhotoUrl(loaded.profileImageUrl);
    // The loaded values go to the auto-save before any save can run, which would otherwise write
    // empty fields.
    _autoSave->setValues(_values);
    // This sets the status to Pending at once through statusChanged, so the page opens showing the
    // unsent change.
    if (loaded.changePending)
        _autoSave->resumePending();
    // The signals follow only when every field is in place, so a handler reading several
    // properties sees one consistent profile.
    _isLoading = false;
    Q_EMIT fieldsChanged();
    Q_EMIT usernameChanged();
    Q_EMIT completenessChanged();
    Q_EMIT loadingChanged();
}

void ProfileEditController::_changed()
{
    if (!_autoSave)
        return;
    _autoSave->setValues(_values);
    // Each edit restarts the 1500 ms wait: edits at 0 and 1000 ms lead to one save at 2500 ms.
    _autoSave->schedule();
    Q_EMIT fieldsChanged();
    Q_EMIT completenessChanged();
}

void ProfileEditController::setFirstName(const QString &text)
{
    // Text written back unchanged, as by a bound input field, starts no save.
    if (text == _values.firstName)
        return;
    _values.firstName = text;
    _changed();
}

void ProfileEditController::setLastName(const QString &text)
{
    if (text == _values.lastName)
        return;
    _values.lastName = text;
    _changed();
}

void ProfileEditController::setBio(const QString &text)
{
    if (text == _values.bio)
        return;
    _values.bio = text;
    _changed();
}

// Unlike setBio(), this does not compare: taking the same text again still schedules a save and
// sends the signals.
void ProfileEditController::takeBio(const QString &text)
{
    _values.bio = text;
    _changed();
}

void ProfileEditController::close()
{
    if (_autoSave) {
        // The values must be set before release(), which starts a waiting save at once. The
        // released object deletes itself later, so the pointer is dropped, and a second close()
        // does nothing.
        _autoSave->setValues(_values);
        _autoSave->release();
        _autoSave = nullptr;
    }
}

bool ProfileEditController::usernameEditable() const
{
    // The clock of the services is preferred, so a replaced clock also governs the lock; the
    // system time serves only until services are set.
    const auto now = _services ? _services->clock().now() : QDateTime::currentDateTimeUtc();
    return username::isEditable(_handle, _lastUsernameChange, now);
}

int ProfileEditController::daysUntilUsernameEditable() const
{
    const auto now = _services ? _services->clock().now() : QDateTime::currentDateTimeUtc();
    return int(username::daysUntilEditable(_lastUsernameChange, now));
}

QString ProfileEditController::usernameLockText() const
{
    return usernameEditable() ? QString() : username::lockText(daysUntilUsernameEditable());
}

double ProfileEditController::completeness() const
{
    // Four parts weigh the same: first name, last name, bio and photo. Text of spaces only counts
    // as missing, and interests do not count. Three of four give 0.75.
    int count = 0;
    count += _values.firstName.trimmed().isEmpty() ? 0 : 1;
    count += _values.lastName.trimmed().isEmpty() ? 0 : 1;
    count += _values.bio.trimmed().isEmpty() ? 0 : 1;
    count += hasPhoto() ? 1 : 0;
    return count / 4.0;
}

int ProfileEditController::completenessPercent() const
{
    // Quarters make this 0, 25, 50, 75 or 100.
    return int(std::lround(completeness() * 100));
}

QString ProfileEditController::saveStatusText() const
{
    switch (_saveStatus) {
    case SaveState::Idle:
        return u"Your profile helps others connect with you"_s;
    case SaveState::Saving:
        return u"Saving..."_s;
    case SaveState::Saved:
        return u"All changes saved"_s;
    case SaveState::SavedLocally:
        return u"Saved locally (offline)"_s;
    case SaveState::Pending:
        return u"Not sent yet: it will be sent when the connection is back"_s;
    }
    return {};
}

QString ProfileEditController::saveStatusKind() const
{
    switch (_saveStatus) {
    case SaveState::Idle:
        return u"idle"_s;
    case SaveState::Saving:
        return u"saving"_s;
    case SaveState::Saved:
        return u"saved"_s;
    case SaveState::SavedLocally:
        return u"savedLocally"_s;
    case SaveState::Pending:
        return u"pending"_s;
    }
    return {};
}

bool ProfileEditController::hasPhoto() const
{
    return _photo && _photo->hasPhoto();
}

bool ProfileEditController::isUploadingImage() const
{
    return _photo && _photo->isUploading();
}

std::optional<QString> ProfileEditController::profileImageUrl() const
{
    return _photo ? _photo->photoUrl() : std::nullopt;
}

QUrl ProfileEditController::photoSource() const
{
    if (!_photo)
        return {};
    // A freshly picked file wins over the stored address, so the new picture shows before its
    // address is known.
    if (!_photo->selectedImage().isEmpty())
        return QUrl::fromLocalFile(_photo->selectedImage());
    const auto url = _photo->photoUrl();
    if (!url)
        return {};
    // A photo kept on this device only is shown from the file it came from.
    if (url->startsWith(u"local://"_s) && _services) {
        const auto path = _services->preferences().getString(u"profile_image_local_path"_s).value_or(QString());
        return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    }
    return viewablePhoto(*url);
}

void ProfileEditController::takePhoto()
{
    if (_photo)
        _photo->capture(ImageSource::Camera);
}

void ProfileEditController::chooseFromGallery()
{
    // With the dialog picker, the request comes out as galleryRequested, and the page answers with
    // chooseGalleryFile() or cancelGallery().
    if (_photo)
        _photo->capture(ImageSource::Gallery);
}

void ProfileEditController::removePhoto()
{
    if (_photo)
        _photo->remove();
}

void ProfileEditController::chooseGalleryFile(const QUrl &file)
{
    if (_dialogPicker)
        _dialogPicker->chooseFile(file);
}

void ProfileEditController::cancelGallery()
{
    if (_dialogPicker)
        _dialogPicker->cancel();
}

void ProfileEditController::openUsernameChange()
{
    // The lock is tested here again, so a call from the page cannot open the screen while the
    // username is locked.
    if (!usernameEditable() || !_services || !_services->navigator())
        return;
    // With no username yet the screen sets the first one.
    _services->navigator()->push(u"UsernameChangeScreen"_s, {{u"currentHandle"_s, _handle.trimmed()}});
}

void ProfileEditController::_setGeneratingBio(bool generating)
{
    _isGeneratingBio = generating;
    Q_EMIT isGeneratingBioChanged();
}

void ProfileEditController::generateBio()
{
    // The flag is raised before the coroutine first waits, so a second tap during a run is
    // ignored.
    if (_isGeneratingBio || !_services)
        return;
    detach(_generateBio(), lcProfileEdit());
}

QString ProfileEditController::notEnoughDataText(int remaining)
{
    // The backend's counts may already meet its need; at least one more call
    // is what the person can do.
    const int count = std::max(1, remaining);
    return u"Complete %1 more video call%2 so we can get to know you better! We need at least 3 conversations to "
           u"write a bio that truly reflects who you are."_s.arg(count)
               .arg(count == 1 ? QString() : u"s"_s);
}

QCoro::Task<> ProfileEditController::_generateBio()
{
    QPointer<ProfileEditController> self(this);
    _setGeneratingBio(true);
    try {
        UserService users;
        const auto answer = co_await users.generateBio(UserService::Context(this));
        if (!self)
            co_return;
        // Thrown to share the catch below: a missing answer gives the person the same message as a
        // failed call.
        if (!answer)
            throw std::runtime_error("Not authenticated");
        const auto &result = *answer;
        if (!result.success && result.error == u"not_enough_data"_s) {
            // Counts the answer leaves out are read as 3 required and 0 completed.
            const auto remaining = result.sessionsRequired.value_or(3) - result.sessionsCompleted.value_or(0);
            // The clamp keeps the 64-bit difference within int. With 3 required, 1 completed gives
            // "2 more video calls"; 5 completed gives -2, clamped to -1 and then raised to "1 more
            // video call".
            Q_EMIT notEnoughData(notEnoughDataText(int(std::clamp<qint64>(remaining, -1, 1000))));
        } else if (result.success && !result.options.isEmpty()) {
            Q_EMIT bioOptionsReady(result.options);
        }
    } catch (const std::exception &error) {
        qCDebug(lcProfileEdit) << "bio generation failed:" << error.what();
        if (self)
            Q_EMIT message(u"Could not generate bio. Please try again."_s, MessageKind::Error);
    }
    // Reached after success and failure alike; otherwise the flag would block the next request.
    if (self)
        _setGeneratingBio(false);
}

} // namespace tovana
