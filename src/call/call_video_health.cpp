/*
 * Checks on a repeating timer whether cameras that are on also have a video tile. Consecutive bad
 * checks are counted as strikes, and one good check clears them. At the limit, _recover toggles
 * the local camera or requests a new partner tile, depending on which side had the problem.
 */
#include "call_video_health.h"

#include "chime_service.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/meeting_platform.h"

#include <QLoggingCategory>

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcVideoRoom)

CallVideoHealth::CallVideoHealth(MeetingPlatform &platform, Clock &clock, QObject *parent)
    : QObject(parent)
    , _platform(platform)
    , _clock(clock)
{
}

void CallVideoHealth::start(ChimeService *service)
{
    // Drops the timer of an earlier start, so that two never run side by side.
    stop();
    _service = service;
    _strikes = 0;
    _timer = _clock.createTimer(this);
    _timer->setSingleShot(false);
    _timer->start(kCheckMs);
    connect(_timer, &ClockTimer::timeout, this, [this] { detach(_tick(), lcVideoRoom()); });
}

void CallVideoHealth::stop()
{
    delete _timer;
    _service = nullptr;
}

QCoro::Task<> CallVideoHealth::_tick()
{
    if (!_service || !_timer)
        co_return;
    const QString localId = _platform.localAttendeeId();
    const auto local = _platform.attendee(localId);
    // Not being among the attendees counts as a missing tile too.
    const bool localProblem = _service->isVideoEnabled() && !(local && local->tile);
    bool partnerProblem = false;
    for (const auto &a : _platform.attendees()) {
        if (a.attendeeId == localId)
            continue;
        // Only the first remote attendee is looked at; the loop ends here whatever the result.
        partnerProblem = a.videoOn && !a.tile;
        break;
    }
    if (!localProblem && !partnerProblem) {
        if (_strikes > 0)
            qCDebug(lcVideoRoom) << "🏥 VideoHealthCheck: Video recovered, resetting failure count";
        _strikes = 0;
        co_return;
    }
    ++_strikes;
    qCDebug(lcVideoRoom).nospace() << "🏥 VideoHealthCheck: Issue detected (attempt " << _strikes << "/" << kMaxStrikes
                                   << ")";
    // With a check every 5000 ms and a limit of 3, recovery begins about 15 seconds after start at
    // the earliest.
    if (_strikes < kMaxStrikes)
        co_return;
    qCDebug(lcVideoRoom) << "🏥 VideoHealthCheck: Max retries reached, attempting video recovery...";
    // This object may be deleted while the coroutine is suspended, so members are touched after
    // the await only if the guard still holds.
    QPointer<CallVideoHealth> self(this);
    co_await _recover(localProblem, partnerProblem);
    if (self)
        _strikes = 0;
}

QCoro::Task<> CallVideoHealth::_recover(bool localProblem, bool partnerProblem)
{
    QPointer<CallVideoHealth> self(this);
    try {
        if (localProblem) {
            qCDebug(lcVideoRoom) << "🏥 VideoRecovery: Recovering local video by toggle off/on";
            if (_service && _service->isVideoEnabled()) {
                co_await _service->toggleVideo();
                if (!self || !_service)
                    co_return;
                co_await _clock.sleep(300);
                if (!self || !_service)
                    co_return;
            }
            // Asked again after the pause, so a camera that came back on meanwhile is not switched
            // off.
            if (_service && !_service->isVideoEnabled()) {
                co_await _service->toggleVideo();
                if (!self || !_service)
                    co_return;
            }
            qCDebug(lcVideoRoom) << "🏥 VideoRecovery: Local video now" << (_service && _service->isVideoEnabled());
        }
        if (partnerProblem && _service) {
            qCDebug(lcVideoRoom) << "🏥 VideoRecovery: Forcing partner video tile refresh";
            // Raised before the signal, so a handler already reads the new key.
            ++_partnerRefreshKey;
            Q_EMIT partnerRefreshRequested();
        }
    } catch (const std::exception &e) {
        if (self)
            qCWarning(lcVideoRoom) << "🏥 VideoRecovery: failed:" << e.what();
    }
}

} // namespace tovana
