/*
 * Opens the camera for the self-view, shows it in the attached output and closes it again. start()
 * waits on a gate settled by the camera being ready, by its failure or by the time limit,
 * whichever comes first. release() may come during that wait, so start() remembers the generation
 * it raised and gives up when the number has moved on.
 */
#include "waiting_mirror.h"

#include "time_limit.h"

#include "platform/camera_capture.h"
#include "platform/clock.h"

#include <QLoggingCategory>

#include <QCoroSignal>

#include <memory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcWaiting)

WaitingMirror::WaitingMirror(Clock &clock, QObject *parent)
    : QObject(parent)
    , _clock(clock)
{
}

QObject *WaitingMirror::camera() const
{
    return _camera.data();
}

void WaitingMirror::attachPreview(QObject *videoOutput)
{
    _preview = videoOutput;
    // Until the camera is ready the output is only remembered; start() hands it over later.
    if (_camera && _ready)
        _camera->setPreview(videoOutput);
}

QCoro::Task<> WaitingMirror::start()
{
    if (_camera)
        co_return;
    QPointer<WaitingMirror> self(this);
    const auto generation = ++_generation;
    auto *camera = CameraCapture::create(this);
    _camera = camera;
    if (camera->availableCameras().isEmpty()) {
        qCDebug(lcWaiting).noquote() << u"Mirror camera init failed: no camera available"_s;
        _camera = nullptr;
        camera->deleteLater();
        co_return;
    }
    auto *gate = new TimeLimitGate(camera);
    // Holds the time limit's text unless the camera reports an error of its own.
    auto failure = std::make_shared<QString>(u"the camera did not start in time"_s);
    connect(camera, &CameraCapture::ready, gate, &TimeLimitGate::settle);
    connect(camera, &CameraCapture::failed, gate, [gate, failure](const QString &error) {
        *failure = error;
        gate->settle();
    });
    QPointer<CameraCapture> guard(camera);
    _clock.singleShot(kCameraTimeLimitMs, gate, [gate] { gate->settle(); });
    camera->start();
    // If the gate was settled inside start(), its signal has already passed and awaiting it would
    // not end.
    if (!gate->isSettled())
        co_await qCoro(gate, &TimeLimitGate::settled);
    if (!self || !guard)
        co_return;
    // Released (a match, a peep, the screen going away) while it started.
    if (generation != _generation) {
        // _camera is left alone here: release() has cleared it, and a newer start() may have put
        // its own camera there.
        camera->stop();
        camera->deleteLater();
        co_return;
    }
    if (!camera->isReady()) {
        qCDebug(lcWaiting).noquote() << u"Mirror camera init failed: "_s + *failure;
        _camera = nullptr;
        camera->stop();
        camera->deleteLater();
        co_return;
    }
    if (_preview)
        camera->setPreview(_preview);
    _ready = true;
    Q_EMIT readyChanged();
}

void WaitingMirror::release()
{
    ++_generation;
    if (_camera) {
        _camera->stop();
        _camera->deleteLater();
        _camera = nullptr;
    }
    if (!_ready)
        return;
    _ready = false;
    Q_EMIT readyChanged();
}

} // namespace tovana
