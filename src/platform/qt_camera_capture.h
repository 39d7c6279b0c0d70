#pragma once

#include "camera_capture.h"

#include <QImage>
#include <QMediaCaptureSession>

#include <optional>

class QCamera;
class QImageCapture;

namespace tovana {

// The desktop camera through Qt Multimedia: the default video input, still
// pictures as high-quality JPEG, the torch off, the preview in a VideoOutput.
class QtCameraCapture final : public CameraCapture
{
    Q_OBJECT
public:
    explicit QtCameraCapture(QObject *parent = nullptr);
    ~QtCameraCapture() override;

    [[nodiscard]] QStringList availableCameras() const override;
    void start() override;
    void stop() override;
    [[nodiscard]] bool isReady() const override { return _ready; }
    void setPreview(QObject *videoOutput) override;
    QCoro::Task<QByteArray> takePicture() override;

Q_SIGNALS:
    void captureSettled();

private:
    void fail(const QString &error);
    [[nodiscard]] QObject *previewOutput() const;

    QMediaCaptureSession _session;
    QCamera *_camera = nullptr;
    QImageCapture *_imageCapture = nullptr;
    QPointer<QObject> _preview;
    bool _ready = false;
    bool _failed = false;
    int _pendingId = -1;
    std::optional<QImage> _capturedImage;
    QString _captureError;
};

} // namespace tovana
