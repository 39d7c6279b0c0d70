#pragma once

#include "platform/camera_capture.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The camera dialog's state: waiting for the camera, ready, capturing, or
// the camera unavailable; plus the error line of a failed capture. A taken
// picture is written to the temporary folder and reported with photoTaken.
class CameraCaptureController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(bool cameraReady READ isCameraReady NOTIFY changed)
    Q_PROPERTY(bool cameraUnavailable READ isCameraUnavailable NOTIFY changed)
    Q_PROPERTY(bool isTakingPhoto READ isTakingPhoto NOTIFY changed)
    Q_PROPERTY(bool canCapture READ canCapture NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString photoButtonLabel READ photoButtonLabel NOTIFY changed)
    Q_PROPERTY(QObject *videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)

public:
    enum class Phase { Idle, Starting, Ready, Capturing, Unavailable, Closed };
    Q_ENUM(Phase)

    static constexpr auto kUnavailableText = "Camera not available";
    static constexpr auto kNoPictureText = "Failed to capture photo";
    static constexpr auto kCaptureErrorText = "Camera error. Try again.";

    explicit CameraCaptureController(QObject *parent = nullptr);
    ~CameraCaptureController() override;

    // "profile_capture_<epoch ms>.jpg"
    [[nodiscard]] static QString photoFileName(qint64 epochMs);

    [[nodiscard]] Phase phase() const { return _phase; }
    [[nodiscard]] bool isCameraReady() const { return _camera && _cameraReady; }
    [[nodiscard]] bool isCameraUnavailable() const { return _phase == Phase::Unavailable; }
    [[nodiscard]] bool isTakingPhoto() const { return _isTakingPhoto; }
    [[nodiscard]] bool canCapture() const { return isCameraReady() && !_isTakingPhoto && _phase != Phase::Closed; }
    [[nodiscard]] QString errorText() const { return _errorText; }
    [[nodiscard]] QString photoButtonLabel() const;
    [[nodiscard]] QObject *videoOutput() const { return _videoOutput; }
    void setVideoOutput(QObject *output);
    [[nodiscard]] CameraCapture *camera() const { return _camera; }

    // Opens the camera (the dialog was shown).
    Q_INVOKABLE void start();
    // The photo button.
    Q_INVOKABLE void capture();
    QCoro::Task<> captureTask();
    // "Cancel": closes with no picture.
    Q_INVOKABLE void cancel();
    // The dialog went away: the camera, if one was opened, is released.
    Q_INVOKABLE void release();

Q_SIGNALS:
    void changed();
    void videoOutputChanged();
    void photoTaken(const QString &path);
    void cancelled();

private:
    void setPhase(Phase phase);
    void onCameraReady();
    void onCameraFailed(const QString &error);

    QPointer<CameraCapture> _camera;
    QPointer<QObject> _videoOutput;
    Phase _phase = Phase::Idle;
    bool _cameraReady = false;
    bool _isTakingPhoto = false;
    QString _errorText;
};

} // namespace tovana
