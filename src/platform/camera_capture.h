#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <stdexcept>

class QVideoSink;

namespace tovana {

// A failure while taking a picture (the device refused, the capture was
// aborted, the picture could not be encoded).
class CameraCaptureException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One camera for taking a single still picture, with a live preview. The
// camera dialog starts it, waits for ready() or failed(), takes a picture
// and drops the object when it closes.
// The sink behind a preview: the object itself when it is a sink, else its
// `videoSink` property (a QML VideoOutput, a painted video surface, a view
// that holds either); null when it has none.
[[nodiscard]] QVideoSink *previewSink(QObject *preview);

class CameraCapture : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Human-readable names of the cameras this machine offers.
    [[nodiscard]] virtual QStringList availableCameras() const = 0;
    // Opens the default camera; ends in ready() or failed().
    virtual void start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isReady() const = 0;
    // The QML VideoOutput (or anything with a video sink) showing the preview.
    virtual void setPreview(QObject *videoOutput) = 0;
    // One picture as JPEG bytes; empty when the camera delivered no image.
    // Throws CameraCaptureException when the capture fails.
    virtual QCoro::Task<QByteArray> takePicture() = 0;

    using Factory = std::function<CameraCapture *(QObject *parent)>;
    // A new camera: the Qt Multimedia one unless a test installed a factory.
    static CameraCapture *create(QObject *parent = nullptr);
    // Installs the factory for the whole process; an empty one restores Qt's.
    static void setFactory(Factory factory);

Q_SIGNALS:
    void ready();
    void failed(const QString &error);
};

} // namespace tovana
