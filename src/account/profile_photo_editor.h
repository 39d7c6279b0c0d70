#pragma once

#include "platform/image_picker.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;

// The editor's photo: picking (800 x 800, JPEG quality 85), the upload and
// the removal through ProfileImageService. It says what the person should
// read with message(); the editor shows it.
class ProfilePhotoEditor : public QObject
{
    Q_OBJECT
public:
    static constexpr ImagePickLimits kLimits{800, 800, 85};

    ProfilePhotoEditor(AppServices &services, QObject *parent);

    // The picker to ask; the editor's own unless a test set another.
    void setPicker(ImagePicker *picker) { _picker = picker; }
    [[nodiscard]] ImagePicker *picker() const { return _picker; }

    // The stored address (loaded by the editor), an empty text for none.
    void setPhotoUrl(const std::optional<QString> &url);
    [[nodiscard]] const std::optional<QString> &photoUrl() const { return _photoUrl; }
    [[nodiscard]] const QString &selectedImage() const { return _selectedImage; }
    [[nodiscard]] bool isUploading() const { return _isUploading; }
    [[nodiscard]] bool hasPhoto() const { return _photoUrl.has_value() || !_selectedImage.isEmpty(); }

    void capture(ImageSource source);
    void remove();

    enum class MessageKind { Success, Warning, Error };

Q_SIGNALS:
    void changed();
    void message(const QString &text, tovana::ProfilePhotoEditor::MessageKind kind);
    // The photo service found no sign-in: the person goes to the terms page
    // and then to sign-in.
    void signInRequired();

private:
    QCoro::Task<> _capture(ImageSource source);
    QCoro::Task<> _remove();
    void _setUploading(bool uploading);

    AppServices &_services;
    QPointer<ImagePicker> _picker;
    std::optional<QString> _photoUrl;
    QString _selectedImage;
    bool _isUploading = false;
};

} // namespace tovana
