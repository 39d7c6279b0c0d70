#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

class DialogImagePicker;
class ImagePicker;

// The photo step after the first phase: passes by itself when the person
// already has a photo on the backend, else offers one from a file or the
// camera, uploads it and reports completed() once the backend has it. A
// photo the device could only keep for itself does not pass the step.
class IntakeProfilePicturePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool checkingExisting READ isCheckingExisting NOTIFY stateChanged)
    Q_PROPERTY(bool uploading READ isUploading NOTIFY stateChanged)
    // The chosen photo on this device, else the uploaded one; empty for none.
    Q_PROPERTY(QUrl photo READ photo NOTIFY stateChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY stateChanged)
    Q_PROPERTY(bool hasChosenPhoto READ hasChosenPhoto NOTIFY stateChanged)
public:
    static constexpr qint64 kExistingSkipDelayMs = 300;
    static constexpr qint64 kAfterUploadDelayMs = 800;
    static constexpr int kMaxSide = 800;
    static constexpr int kQuality = 85;

    explicit IntakeProfilePicturePageState(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    // Replaces the desktop's picker (tests).
    void setImagePicker(ImagePicker *picker);

    [[nodiscard]] bool isCheckingExisting() const { return _checkingExisting; }
    [[nodiscard]] bool isUploading() const { return _uploading; }
    [[nodiscard]] QUrl photo() const;
    [[nodiscard]] bool hasPhoto() const { return !photo().isEmpty(); }
    [[nodiscard]] bool hasChosenPhoto() const { return !_selectedImage.isEmpty(); }

    Q_INVOKABLE void start();
    // "camera" or "gallery".
    Q_INVOKABLE void pickImage(const QString &source);
    Q_INVOKABLE void chooseGalleryFile(const QUrl &file);
    Q_INVOKABLE void cancelGallery();

    QCoro::Task<> checkExistingProfilePicture();
    QCoro::Task<> pickImageAsync(QString source);

Q_SIGNALS:
    void servicesChanged();
    void stateChanged();
    // Open the file dialog; answer with chooseGalleryFile or cancelGallery.
    void galleryRequested();
    // The step is done: the wizard completes.
    void completed();

private:
    void _setUploading(bool uploading);
    void _snack(const QString &text, int type);

    QPointer<AppServices> _services;
    DialogImagePicker *_dialogPicker = nullptr;
    QPointer<ImagePicker> _picker;
    bool _checkingExisting = true;
    bool _uploading = false;
    bool _started = false;
    QString _selectedImage;
    QString _uploadedImageUrl;
};

} // namespace tovana
