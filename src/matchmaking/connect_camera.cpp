/*
 * Runs the camera preview through coroutines that can be overtaken while they wait.
 * startIfPermitted() settles permission and then runs _start(), which fills _camera and _ready
 * once the device reports ready. Because stop() can come in during a wait, _start() checks
 * afterwards that its object still exists and that its generation is still the current one.
 */
#include "connect_camera.h"

#include "time_limit.h"
#include "video_chat_flow.h"
#include "video_permissions_helper.h"

#include "platform/camera_capture.h"
#include "platform/clock.h"

#include <QLoggingCategory>

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcConnect)

ConnectCamera::ConnectCamera(RuntimePermissions &permissions, Clock &clock, QObject *parent)
    : QObject(parent)
    , _permissions(permissions)
    , _clock(clock)
{
}

ConnectCamera::~ConnectCamera()
{
    stop();
}

QObject *ConnectCamera::camera() const
{
    return _camera.data();
}

void ConnectCamera::setStarting(bool starting)
{
    if (_starting == starting)
        return;
    _starting = starting;
    Q_EMIT startingChanged();
}

QCoro::Task<> ConnectCamera::startIfPermitted()
{
    QPointer<ConnectCamera> self(this);
    if (VideoChatFlow::instance().isActive())
        co_return;
    // Set after the check for a running video flow, so a refused call leaves the flag alone. From
    // here on, the paths that end with the object alive switch it off again, a caught exception
    // included.
    setStarting(true);
    try {
        if (!VideoPermissionsHelper::areAllPermissionsGranted(&_permissions)) {
            qCDebug(lcConnect) << "ConnectHome: Permissions not yet granted, requesting...";
            const bool granted = co_await VideoPermissionsHelper::requestVideoPermissions(&_permissions, &_clock);
            if (!self)
                co_return;
            if (!granted) {
                setStarting(false);
                co_return;
            }
        }
        co_await _start(1);
    } catch (const std::exception &e) {
        qCDebug(lcConnect) << "ConnectHome: Camera permission check failed:" << e.what();
    }
    if (self)
        setStarting(false);
}

QCoro::Task<> ConnectCamera::_start(int attempt)
{
    QPointer<ConnectCamera> self(this);
    qCDebug(lcConnect).noquote() << u"ConnectHome: Initializing camera (attempt %1)..."_s.arg(attempt);
    stop();
    // stop() has just moved the counter too, so a first start goes from 0 through 1 and keeps 2. A
    // second start during the wait makes it 4, and the first then sees 2 != 4 and drops its own
    // camera.
    const auto generation = ++_generation;
    auto *camera = CameraCapture::create(this);
    if (camera->availableCameras().isEmpty()) {
        qCDebug(lcConnect) << "ConnectHome: No cameras available or not mounted";
        camera->deleteLater();
        co_return;
    }
    auto *gate = new TimeLimitGate(camera);
    // Ready, failure and the time limit all settle one gate; isReady() tells them apart
    // afterwards.
    connect(camera, &CameraCapture::ready, gate, &TimeLimitGate::settle);
    connect(camera, &CameraCapture::failed, gate, &TimeLimitGate::settle);
    QPointer<CameraCapture> guard(camera);
    _clock.singleShot(kTimeLimitMs, gate, [gate] { gate->settle(); });
    camera->start();
    // A camera that reports during start() has settled the gate already, and waiting for that past
    // signal would not end.
    if (!gate->isSettled())
        co_await qCoro(gate, &TimeLimitGate::settled);
    if (!self || !guard) {
        if (guard)
            guard->deleteLater();
        co_return;
    }
    if (generation != _generation || !_shown) {
        camera->stop();
        camera->deleteLater();
        co_return;
    }
    if (camera->isReady()) {
        qCDebug(lcConnect) << "ConnectHome: Camera ready";
        _camera = camera;
        _ready = true;
        if (_preview)
            camera->setPreview(_preview);
        Q_EMIT changed();
        co_return;
    }
    qCDebug(lcConnect).noquote() << u"ConnectHome: Camera init failed (attempt %1): not ready"_s.arg(attempt);
    camera->stop();
    camera->deleteLater();
    // Two attempts at most: 5000 ms, a pause of 1000 ms and 5000 ms again.
    if (attempt >= 2 || !_shown)
        co_return;
    co_await _clock.sleep(kRetryDelayMs);
    if (self && _shown && generation == _generation)
        co_await _start(attempt + 1);
}

void ConnectCamera::attachPreview(QObject *videoOutput)
{
    // Kept even while no camera is ready; _start() hands it over later.
    _preview = videoOutput;
    if (_camera && _ready)
        _camera->setPreview(videoOutput);
}

void ConnectCamera::stop()
{
    ++_generation;
    // Read before the fields are cleared, so a stop with nothing to stop emits nothing. A camera
    // still starting is not in _camera yet; the moved generation makes _start() release it.
    const bool had = _camera || _ready;
    if (_camera) {
        _camera->stop();
        _camera->deleteLater();
        _camera = nullptr;
    }
    _ready = false;
    if (had)
        Q_EMIT changed();
}

} // namespace tovana
