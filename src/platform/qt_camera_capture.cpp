/*
 * Shows a camera preview and takes JPEG pictures with the default camera. start() builds the
 * camera and image capture, joins them in a session and connects their signals; the preview may be
 * set before or after that. Once the capture reports that it is ready, takePicture() may be
 * called: it requests an image, waits for captureSettled() and encodes what the handlers left in
 * _capturedImage or _captureError. Since those and _pendingId are shared members, pictures must be
 * taken one at a time.
 */
#include "qt_camera_capture.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QVideoSink>

#include <QCoroSignal>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCamera, "tovana.platform.camera")

namespace tovana {

QtCameraCapture::QtCameraCapture(QObject *parent)
    : CameraCapture(parent)
{
}

QtCameraCapture::~QtCameraCapture()
{
    stop();
}

QStringList QtCameraCapture::availableCameras() const
{
    QStringList names;
    for (const auto &device : QMediaDevices::videoInputs())
        names << device.description();
    return names;
}

void QtCameraCapture::start()
{
    if (_camera)
        return;
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        // Reported on the next turn so a caller connecting after start() hears it.
        QMetaObject::invokeMethod(
            this, [this] { fail(u"No camera found"_s); }, Qt::QueuedConnection);
        return;
    }
    _camera = new QCamera(device, this);
    _imageCapture = new QImageCapture(this);
    _imageCapture->setFileFormat(QImageCapture::JPEG);
    _imageCapture->setQuality(QImageCapture::HighQuality);
    if (_camera->isTorchModeSupported(QCamera::TorchOff))
        _camera->setTorchMode(QCamera::TorchOff);

    connect(_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        if (error != QCamera::NoError)
            fail(text.isEmpty() ? u"Camera error"_s : text);
    });
    connect(_imageCapture, &QImageCapture::readyForCaptureChanged, this, [this](bool readyNow) {
        // The back end reports readiness again after each picture, while ready() goes out only on
        // the first. After a failure it is held back altogether.
        if (readyNow && !_ready && !_failed) {
            _ready = true;
            Q_EMIT ready();
        }
    });
    connect(_imageCapture, &QImageCapture::imageCaptured, this, [this](int id, const QImage &image) {
        // _pendingId is -1 when no picture is awaited, so an image that belongs to no current
        // request is dropped.
        if (id != _pendingId)
            return;
        _capturedImage = image;
        Q_EMIT captureSettled();
    });
    connect(_imageCapture, &QImageCapture::errorOccurred, this,
            [this](int id, QImageCapture::Error, const QString &text) {
                // An error with id -1 belongs to no particular request and is taken as the pending
                // one's. With 3 pending, errors for 3 and -1 settle it and one for 2 is ignored;
                // with none pending all are ignored.
                if (_pendingId == -1 || (id != _pendingId && id != -1))
                    return;
                _captureError = text.isEmpty() ? u"Capture failed"_s : text;
                Q_EMIT captureSettled();
            });

    _session.setCamera(_camera);
    _session.setImageCapture(_imageCapture);
    // Attaches a preview that was set before the camera existed; setPreview() only remembers it in
    // that case.
    if (_preview)
        _session.setVideoOutput(previewOutput());
    _camera->start();
}

void QtCameraCapture::stop()
{
    if (_camera)
        _camera->stop();
    _session.setVideoOutput(nullptr);
    // takePicture() throws from here on.
    _ready = false;
}

void QtCameraCapture::setPreview(QObject *videoOutput)
{
    _preview = videoOutput;
    if (_camera)
        _session.setVideoOutput(previewOutput());
}

QObject *QtCameraCapture::previewOutput() const
{
    // A view that holds a video output (rather than being one) is reached
    // through its sink.
    if (QVideoSink *sink = previewSink(_preview))
        return sink;
    return _preview.data();
}

void QtCameraCapture::fail(const QString &error)
{
    qCWarning(lcCamera).noquote() << u"Camera failed: %1"_s.arg(error);
    // Each failure is logged, but listeners hear only the first, as later ones often follow from
    // it.
    const bool wasFailed = _failed;
    _failed = true;
    _ready = false;
    if (!wasFailed)
        Q_EMIT failed(error);
}

QCoro::Task<QByteArray> QtCameraCapture::takePicture()
{
    if (!_imageCapture || !_ready)
        throw CameraCaptureException("camera is not ready");
    // Cleared before the request, so the result read after the wait cannot be the previous
    // picture's.
    _capturedImage.reset();
    _captureError.clear();
    _pendingId = _imageCapture->capture();
    // A refused request has no id and would bring no image to wait for, so the reason is read from
    // the capture object at once.
    if (_pendingId == -1) {
        const QString text = _imageCapture->errorString();
        throw CameraCaptureException(text.isEmpty() ? "capture refused" : text.toStdString());
    }
    QPointer<QtCameraCapture> self(this);
    co_await qCoro(this, &QtCameraCapture::captureSettled);
    if (!self)
        throw CameraCaptureException("camera closed");
    // The request is over; late signals for it are now ignored by the handlers.
    _pendingId = -1;
    if (!_captureError.isEmpty())
        throw CameraCaptureException(_captureError.toStdString());
    QByteArray bytes;
    // A null image is no error here: the caller gets an empty array and has to check for it.
    if (_capturedImage && !_capturedImage->isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!_capturedImage->save(&buffer, "JPG", 92))
            throw CameraCaptureException("could not encode the picture");
    }
    co_return bytes;
}

} // namespace tovana
