/*
 * Drives a camera session through its phases: start opens a camera, its ready or failed signal
 * settles the phase, capture awaits a picture and saves it, and release ends the session. One
 * changed signal announces the phase, the flags and the error text together, so the flags and text
 * are set before it is emitted. The capture is a coroutine, so the dialog may be closed or
 * destroyed while it waits; it checks for both on waking.
 */
#include "camera_capture_controller.h"

#include "platform/camera_capture.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSaveFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCameraDialog, "tovana.chat.camera")

namespace tovana {

CameraCaptureController::CameraCaptureController(QObject *parent)
    : QObject(parent)
{
}

CameraCaptureController::~CameraCaptureController()
{
    release();
}

QString CameraCaptureController::photoFileName(qint64 epochMs)
{
    return u"profile_capture_%1.jpg"_s.arg(epochMs);
}

QString CameraCaptureController::photoButtonLabel() const
{
    return _isTakingPhoto ? u"Capturing..."_s : u"Take Photo"_s;
}

void CameraCaptureController::setVideoOutput(QObject *output)
{
    if (_videoOutput == output)
        return;
    _videoOutput = output;
    if (_camera)
        _camera->setPreview(output);
    Q_EMIT videoOutputChanged();
}

void CameraCaptureController::setPhase(Phase phase)
{
    _phase = phase;
    Q_EMIT changed();
}

// From Unavailable a new start is refused until release has moved the phase to Closed.
void CameraCaptureController::start()
{
    if (_phase != Phase::Idle && _phase != Phase::Closed)
        return;
    _errorText.clear();
    _cameraReady = false;
    _camera = CameraCapture::create(this);
    if (_camera->availableCameras().isEmpty()) {
        qCWarning(lcCameraDialog) << "No camera on this machine";
        // Deleting the camera also nulls the QPointer, so isCameraReady and release then see no
        // camera.
        delete _camera.data();
        setPhase(Phase::Unavailable);
        return;
    }
    connect(_camera, &CameraCapture::ready, this, &CameraCaptureController::onCameraReady);
    connect(_camera, &CameraCapture::failed, this, &CameraCaptureController::onCameraFailed);
    if (_videoOutput)
        _camera->setPreview(_videoOutput);
    // The phase must be Starting before the camera starts, because onCameraReady drops a ready
    // report in any other phase.
    setPhase(Phase::Starting);
    _camera->start();
}

void CameraCaptureController::onCameraReady()
{
    if (_phase != Phase::Starting)
        return;
    _cameraReady = true;
    setPhase(Phase::Ready);
}

void CameraCaptureController::onCameraFailed(const QString &error)
{
    if (_phase == Phase::Closed)
        return;
    qCWarning(lcCameraDialog).noquote() << u"Camera failed to start: %1"_s.arg(error);
    // With the flag cleared, an empty picture that arrives after a failure ends in Unavailable,
    // not in Ready.
    _cameraReady = false;
    _isTakingPhoto = false;
    setPhase(Phase::Unavailable);
}

void CameraCaptureController::capture()
{
    detach(captureTask(), lcCameraDialog());
}

QCoro::Task<> CameraCaptureController::captureTask()
{
    if (!isCameraReady() || _isTakingPhoto || _phase == Phase::Closed)
        co_return;
    QPointer<CameraCaptureController> self(this);
    QPointer<CameraCapture> camera = _camera;
    _isTakingPhoto = true;
    setPhase(Phase::Capturing);

    QString failure;
    QString photoPath;
    try {
        auto picture = camera->takePicture();
        const QByteArray bytes = co_await std::move(picture);
        if (!self || _phase == Phase::Closed)
            co_return;
        if (bytes.isEmpty()) {
            _isTakingPhoto = false;
            _errorText = QString::fromLatin1(kNoPictureText);
            setPhase(_cameraReady ? Phase::Ready : Phase::Unavailable);
            co_return;
        }
        const QString path = QDir(QDir::tempPath()).filePath(photoFileName(Clock::instance().nowMs()));
        // QSaveFile puts the file under its final name only on commit, so a short write leaves no
        // partial picture there. Throwing lets a write error share the catch below with errors
        // from takePicture.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(u"cannot write %1: %2"_s.arg(path, file.errorString()).toStdString());
        photoPath = path;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || _phase == Phase::Closed)
        co_return;
    if (!failure.isEmpty()) {
        qCWarning(lcCameraDialog).noquote() << u"MacOS camera capture error: "_s + failure;
        _isTakingPhoto = false;
        _errorText = QString::fromLatin1(kCaptureErrorText);
        setPhase(_cameraReady ? Phase::Ready : Phase::Unavailable);
        co_return;
    }
    _isTakingPhoto = false;
    _errorText.clear();
    // The camera is let go and the phase is Closed before listeners receive the path.
    release();
    Q_EMIT photoTaken(photoPath);
}

void CameraCaptureController::cancel()
{
    release();
    Q_EMIT cancelled();
}

// May be called repeatedly. From Idle it moves to Closed without a signal, and from Closed it
// emits nothing.
void CameraCaptureController::release()
{
    if (_camera) {
        _camera->stop();
        // Deferred deletion keeps the camera object alive if release runs inside one of its own
        // signals.
        _camera->deleteLater();
        _camera.clear();
    }
    _cameraReady = false;
    _isTakingPhoto = false;
    if (_phase != Phase::Closed && _phase != Phase::Idle) {
        _phase = Phase::Closed;
        Q_EMIT changed();
    } else if (_phase == Phase::Idle) {
        _phase = Phase::Closed;
    }
}

} // namespace tovana
