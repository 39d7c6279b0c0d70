/*
 * Presents the profile editor to QML through properties, invokable methods and signals. The names,
 * bio and interests sit together in one ProfileValues, while the email, the username and its
 * change date are kept beside it and have no setter here. QML has to give services at creation,
 * calls start() to begin and close() at the end. State reaches the view through properties and
 * their notify signals; one-off events, such as generated bios or a text to show, leave as signals
 * with arguments.
 */
#pragma once

#include "profile_auto_save.h"

#include "foundation/app_services.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

// Only pointers to these three types appear below, so the header does not need their full
// definitions.
class DialogImagePicker;
class ImagePicker;
class ProfilePhotoEditor;

// The profile editor's façade. It loads the profile, keeps the fields, and
// hands the saving to ProfileAutoSave and the photo to ProfilePhotoEditor;
// the AI bio and the username entry are its own small jobs.
class ProfileEditController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY fieldsChanged)
    Q_PROPERTY(QString lastName READ lastName NOTIFY fieldsChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY fieldsChanged)
    Q_PROPERTY(QString email READ email NOTIFY fieldsChanged)
    Q_PROPERTY(QString username READ username NOTIFY usernameChanged)
    Q_PROPERTY(bool usernameEditable READ usernameEditable NOTIFY usernameChanged)
    Q_PROPERTY(int daysUntilUsernameEditable READ daysUntilUsernameEditable NOTIFY usernameChanged)
    Q_PROPERTY(QString usernameLockText READ usernameLockText NOTIFY usernameChanged)
    Q_PROPERTY(int completenessPercent READ completenessPercent NOTIFY completenessChanged)
    Q_PROPERTY(SaveState saveStatus READ saveStatus NOTIFY saveStatusChanged)
    Q_PROPERTY(QString saveStatusText READ saveStatusText NOTIFY saveStatusChanged)
    // "idle", "saving", "saved", "savedLocally" or "pending", for the view's icon and colour.
    Q_PROPERTY(QString saveStatusKind READ saveStatusKind NOTIFY saveStatusChanged)
    Q_PROPERTY(bool isGeneratingBio READ isGeneratingBio NOTIFY isGeneratingBioChanged)
    Q_PROPERTY(QUrl photoSource READ photoSource NOTIFY photoChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY photoChanged)
    Q_PROPERTY(bool isUploadingImage READ isUploadingImage NOTIFY photoChanged)
public:
    // Q_ENUM makes the values known to QML by name, so renaming one also breaks the QML that uses
    // it.
    enum class SaveState { Idle, Saving, Saved, SavedLocally, Pending };
    Q_ENUM(SaveState)
    enum class MessageKind { Success, Warning, Error };
    // ProfilePhotoEditor has an enum with the same name and values, but it is a separate type: its
    // kind must be converted before it can go out with message() here.
    Q_ENUM(MessageKind)

    static constexpr int kBioMaxLength = 150;

    explicit ProfileEditController(QObject *parent = nullptr);
    ~ProfileEditController() override;

    // Null before services are set, and null again once the AppServices object is destroyed,
    // because the member is a QPointer.
    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    // Tests set a fake picker before start().
    void setImagePicker(ImagePicker *picker);

    // True from construction on, so a view bound to it shows the loading state even before start()
    // is called.
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] QString firstName() const { return _values.firstName; }
    [[nodiscard]] QString lastName() const { return _values.lastName; }
    [[nodiscard]] QString bio() const { return _values.bio; }
    [[nodiscard]] QString email() const { return _email; }
    [[nodiscard]] QString username() const { return _handle; }
    // Empty when no change date is known. It is not a property, so only C++ can read it.
    [[nodiscard]] std::optional<QDateTime> lastUsernameChange() const { return _lastUsernameChange; }
    [[nodiscard]] bool usernameEditable() const;
    [[nodiscard]] int daysUntilUsernameEditable() const;
    [[nodiscard]] QString usernameLockText() const;
    [[nodiscard]] QStringList interests() const { return _values.interests; }
    // For C++ callers; QML binds to completenessPercent instead.
    [[nodiscard]] double completeness() const;
    [[nodiscard]] int completenessPercent() const;
    [[nodiscard]] SaveState saveStatus() const { return _saveStatus; }
    [[nodiscard]] QString saveStatusText() const;
    [[nodiscard]] QString saveStatusKind() const;
    [[nodiscard]] bool isGeneratingBio() const { return _isGeneratingBio; }
    [[nodiscard]] QUrl photoSource() const;
    [[nodiscard]] bool hasPhoto() const;
    [[nodiscard]] bool isUploadingImage() const;
    [[nodiscard]] std::optional<QString> profileImageUrl() const;

    // The not-enough-data sheet's text for the count of calls still needed.
    [[nodiscard]] Q_INVOKABLE static QString notEnoughDataText(int remaining);

    Q_INVOKABLE void start();
    // The field properties have no WRITE, so QML cannot assign to them and passes edits through
    // these setters.
    Q_INVOKABLE void setFirstName(const QString &text);
    Q_INVOKABLE void setLastName(const QString &text);
    Q_INVOKABLE void setBio(const QString &text);
    Q_INVOKABLE void generateBio();
    // A generated bio taken from the comparison sheet (whole, also past 150).
    Q_INVOKABLE void takeBio(const QString &text);
    Q_INVOKABLE void takePhoto();
    Q_INVOKABLE void chooseFromGallery();
    Q_INVOKABLE void removePhoto();
    // The view's file dialog answered the gallery request.
    Q_INVOKABLE void chooseGalleryFile(const QUrl &file);
    Q_INVOKABLE void cancelGallery();
    Q_INVOKABLE void openUsernameChange();
    // The editor closes: a waiting change is saved now.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void servicesChanged();
    void loadingChanged();
    // Shared by the first name, last name, bio and email: one emission makes QML read all four
    // again.
    void fieldsChanged();
    // Also covers the values derived from the change date, so it is needed when that date changes
    // and not just when the name does.
    void usernameChanged();
    void completenessChanged();
    void saveStatusChanged();
    void isGeneratingBioChanged();
    void photoChanged();
    // The kind is written with its full scope because the meta-object system matches signal
    // argument types by their text.
    void message(const QString &text, tovana::ProfileEditController::MessageKind kind);
    void bioOptionsReady(const QStringList &options);
    void notEnoughData(const QString &text);
    // Open the file dialog and answer with chooseGalleryFile or cancelGallery.
    void galleryRequested();

private:
    QCoro::Task<> _load();
    QCoro::Task<> _generateBio();
    void _changed();
    void _setGeneratingBio(bool generating);

    // These two pointers clear themselves when their object is destroyed, so test them before use,
    // above all after a co_await.
    QPointer<AppServices> _services;
    QPointer<ProfileAutoSave> _autoSave;
    // Plain pointers, unlike the two above: they do not turn null when the object ends, so it must
    // live as long as they are used.
    ProfilePhotoEditor *_photo = nullptr;
    DialogImagePicker *_dialogPicker = nullptr;
    ProfileValues _values;
    QString _email;
    QString _handle;
    std::optional<QDateTime> _lastUsernameChange;
    SaveState _saveStatus = SaveState::Idle;
    bool _isLoading = true;
    bool _isGeneratingBio = false;
    bool _started = false;
};

} // namespace tovana
