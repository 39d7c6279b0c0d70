/*
 * Opens the local camera and reduces the result to one status. Ready, failure and the time limit
 * compete to end Starting. The video output may be attached before or after the camera is ready:
 * it is remembered, and whichever comes later connects the two.
 */
#include "call_camera_preview.h"

#include "platform/camera_capture.h"
#include "platform/clock.h"

#include <QLoggingCategory>

namespace tovana {

Q_LOGGING_CATEGORY(lcCallCamera, "tovana.call.camera")

CallCameraPreview::CallCameraPreview(Clock &clock, QObject *parent)
    : QObject(parent)
    , _clock(clock)
{
}

CallCameraPreview::~CallCameraPreview()
{
    stop();
}

void CallCameraPreview::start()
{
    // _camera is never reset, so only the first call does anything, even after stop() or when no
    // camera was found.
    if (_camera)
        return;
    _camera = CameraCapture::create(this);
    if (_camera->availableCameras().isEmpty()) {
        qCDebug(lcCallCamera) << "no camera: the tile shows the placeholder";
        _setStatus(Status::Unavailable);
        return;
    }
    connect(_camera, &CameraCapture::ready, this, [this] {
        // A camera that becomes ready after the time limit or a failure is ignored, so Unavailable
        // is final.
        if (_status != Status::Starting)
            return;
        if (_preview)
            _camera->setPreview(_preview);
        _setStatus(Status::Ready);
    });
    connect(_camera, &CameraCapture::failed, this, [this](const QString &error) {
        qCDebug(lcCallCamera) << "camera failed:" << error;
        _setStatus(Status::Unavailable);
    });
    // The timer is not cancelled; it does nothing once the status has left Starting.
    _clock.singleShot(kStartTimeLimitMs, this, [this] {
        if (_status == Status::Starting) {
            qCDebug(lcCallCamera) << "camera did not start in time";
            _camera->stop();
            _setStatus(Status::Unavailable);
        }
    });
    _camera->start();
}

void CallCameraPreview::stop()
{
    if (_camera && _camera->isReady())
        _camera->stop();
}

void CallCameraPreview::attach(QObject *videoOutput)
{
    _preview = videoOutput;
    if (_camera && _status == Status::Ready && videoOutput)
        _camera->setPreview(videoOutput);
}

void CallCameraPreview::_setStatus(Status status)
{
    if (_status == status)
        return;
    _status = status;
    Q_EMIT statusChanged();
}

} // namespace tovana
