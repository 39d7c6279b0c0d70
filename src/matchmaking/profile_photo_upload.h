#pragma once

#include <QObject>
#include <qqmlintegration.h>

#include <QCoroTask>

namespace tovana {

class Clock;
class Preferences;

// The profile photo gate's two roads to a photo the backend can show: a
// picture taken with the camera, or a file. Reports the upload's end with
// `uploaded` and every failure with a snack; the match flow answers its
// prompt on `uploaded`.
class ProfilePhotoUpload : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the connect screen's match flow")
    Q_PROPERTY(bool uploading READ isUploading NOTIFY uploadingChanged)
public:
    static constexpr qint64 kSnackMs = 4000;

    ProfilePhotoUpload(Preferences &store, Clock &clock, QObject *parent = nullptr);

    [[nodiscard]] bool isUploading() const { return _uploading; }

    // A picture from the camera, then its upload.
    Q_INVOKABLE void take();
    Q_INVOKABLE void upload(const QString &filePath);

Q_SIGNALS:
    void uploadingChanged();
    // The backend holds the photo now.
    void uploaded();
    void snackRequested(const QString &text, int durationMs);

private:
    QCoro::Task<> _uploadFile(QString filePath);
    QCoro::Task<> _takeAndUpload();
    void _setUploading(bool uploading);

    Preferences &_store;
    Clock &_clock;
    bool _uploading = false;
};

} // namespace tovana
