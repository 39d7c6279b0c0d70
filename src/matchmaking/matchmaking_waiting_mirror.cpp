// The waiting screen's mirrored self-view: the person's own camera while
// the search runs, given up when a match is taken or a peep needs the screen.

#include "matchmaking_waiting_controller.h"
#include "time_limit.h"

#include "platform/camera_capture.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>

#include <QCoroSignal>

#include <memory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcWaiting)

QObject *MatchmakingWaitingController::mirrorCamera() const
{
    return _mirrorCamera.data();
}

void MatchmakingWaitingController::attachMirrorPreview(QObject *videoOutput)
{
    // The output is remembered even before a camera is ready, and _initMirrorCamera attaches it
    // once the start has succeeded.
    _mirrorPreview = videoOutput;
    if (_mirrorCamera && _mirrorReady)
        _mirrorCamera->setPreview(videoOutput);
}

QCoro::Task<> MatchmakingWaitingController::_initMirrorCamera()
{
    if (_mirrorCamera || !_mounted())
        co_return;
    QPointer<MatchmakingWaitingController> self(this);
    // Each start and each release raises this number, so a run that finds a different one after
    // its wait knows it has been superseded.
    const auto generation = ++_mirrorGeneration;
    auto *camera = CameraCapture::create(this);
    _mirrorCamera = camera;
    if (camera->availableCameras().isEmpty()) {
        qCDebug(lcWaiting).noquote() << u"Mirror camera init failed: no camera available"_s;
        _mirrorCamera = nullptr;
        camera->deleteLater();
        co_return;
    }
    // The gate belongs to the camera and goes away with it. Ready, failure and the time limit all
    // settle it; the text below is prepared for the last case, in which no error arrives to
    // replace it.
    auto *gate = new TimeLimitGate(camera);
    auto failure = std::make_shared<QString>(u"the camera did not start in time"_s);
    connect(camera, &CameraCapture::ready, gate, &TimeLimitGate::settle);
    connect(camera, &CameraCapture::failed, gate, [gate, failure](const QString &error) {
        *failure = error;
        gate->settle();
    });
    QPointer<CameraCapture> guard(camera);
    _clock->singleShot(kMirrorCameraTimeLimitMs, gate, [gate] { gate->settle(); });
    camera->start();
    // If start() has already settled the gate, the signal is past and awaiting it would miss it.
    if (!gate->isSettled())
        co_await qCoro(gate, &TimeLimitGate::settled);
    if (!self || !guard)
        co_return;
    // Released (a match, a peep, the screen going away) while it started.
    if (generation != _mirrorGeneration || !_mounted()) {
        camera->stop();
        camera->deleteLater();
        co_return;
    }
    // A settled gate only means the wait is over, so the camera itself has to say whether it
    // started.
    if (!camera->isReady()) {
        qCDebug(lcWaiting).noquote() << u"Mirror camera init failed: "_s + *failure;
        _mirrorCamera = nullptr;
        camera->stop();
        camera->deleteLater();
        co_return;
    }
    if (_mirrorPreview)
        camera->setPreview(_mirrorPreview);
    _mirrorReady = true;
    Q_EMIT mirrorReadyChanged();
}

void MatchmakingWaitingController::_releaseMirror()
{
    // Raised even when no camera is held, and before the stop, so that a start still waiting gives
    // up when it resumes.
    ++_mirrorGeneration;
    if (_mirrorCamera) {
        _mirrorCamera->stop();
        _mirrorCamera->deleteLater();
        _mirrorCamera = nullptr;
    }
    if (!_mirrorReady)
        return;
    _mirrorReady = false;
    Q_EMIT mirrorReadyChanged();
}

} // namespace tovana
