#pragma once

#include "camera_capture.h"

#include <QImage>

#include <optional>

namespace tovana {

// A camera for tests and machines without one: a fixed picture, with the
// start and the capture scriptable.
class FakeCameraCapture final : public CameraCapture
{
    Q_OBJECT
public:
    enum class StartBehaviour { Ready, Fail, Hold };

    explicit FakeCameraCapture(QObject *parent = nullptr);

    [[nodiscard]] QStringList availableCameras() const override { return cameras; }
    void start() override;
    void stop() override
    {
        ++stopCount;
        _ready = false;
    }
    [[nodiscard]] bool isReady() const override { return _ready; }
    void setPreview(QObject *videoOutput) override;
    QCoro::Task<QByteArray> takePicture() override;

    // Finishes a held start.
    void becomeReady();
    void reportFailure(const QString &error);
    // Finishes a held capture.
    void releaseCapture();

    // A small JPEG in the brand colour.
    [[nodiscard]] static QByteArray fixedPicture();
    // What the preview shows while the fake camera is ready.
    [[nodiscard]] static QImage previewImage();

    QStringList cameras{QStringLiteral("Fake camera")};
    StartBehaviour startBehaviour = StartBehaviour::Ready;
    QString startError = QStringLiteral("No camera found");
    QByteArray picture = fixedPicture();
    std::optional<QString> captureError;
    bool holdCapture = false;

    int startCount = 0;
    int stopCount = 0;
    int captureCount = 0;
    QPointer<QObject> preview;

Q_SIGNALS:
    void captureReleased();

private:
    void showPreviewFrame();

    bool _ready = false;
};

} // namespace tovana
