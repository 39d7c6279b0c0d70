/*
 * Keeps the figures shown during a search and signals when they change. start() sets the time
 * origin and creates two repeating timers, one for the elapsed wait and one for the tips, then
 * subscribes to the network after a delay. The wait is worked out from the clock and the origin,
 * not by counting ticks, so pause() can drop its timer and resume() still shows the right time.
 * stop() is final: _stopped is not cleared again, and the callbacks check it before they act.
 */
#include "waiting_search.h"

#include "waiting_text.h"

#include "platform/clock.h"
#include "platform/connectivity.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcWaiting)

namespace {
// deleteLater lets a timer be cancelled even from its own timeout. The pointer is cleared by hand
// because a QPointer empties itself only once the object is really destroyed.
void cancelTimer(QPointer<ClockTimer> &timer)
{
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer = nullptr;
}
} // namespace

WaitingSearch::WaitingSearch(Clock &clock, Connectivity &connectivity, QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _connectivity(connectivity)
{
}

void WaitingSearch::start(QStringList tips)
{
    _tips = std::move(tips);
    Q_EMIT currentTipChanged();
    _startElapsedTimer();
    _tipTimer = _clock.createTimer(this);
    _tipTimer->setSingleShot(false);
    _tipTimer->start(kTipRotationMs);
    connect(_tipTimer, &ClockTimer::timeout, this, [this] {
        // While not searching, the current tip stays and rotation goes on from it later. The empty
        // check also keeps the modulo below from dividing by zero; with four tips, index 3 wraps
        // to 0.
        if (_stopped || !_searching || _tips.isEmpty())
            return;
        _tipIndex = (_tipIndex + 1) % int(_tips.size());
        Q_EMIT currentTipChanged();
    });
    _isOnline = true;
    _clock.singleShot(kConnectivityDelayMs, this, [this] {
        // The screen may have been stopped during the delay; subscribing then would leave a
        // connection that stop() had no chance to remove.
        if (_stopped)
            return;
        _connectivity.watchChanges();
        _connectivitySubscription = connect(&_connectivity, &Connectivity::changed, this,
                                            &WaitingSearch::_onConnectivity);
    });
}

QString WaitingSearch::elapsedText() const
{
    return WaitingText::formatElapsedTime(_elapsedSeconds);
}

QString WaitingSearch::estimatedWaitText() const
{
    return WaitingText::formatEstimatedWait(_elapsedSeconds, _waitEstimate, _hasWaitData, _estimatedWaitSeconds)
        .value_or(QString());
}

QString WaitingSearch::unreachableNotice() const
{
    return _serviceReachable ? QString() : u"Can't reach the service. Trying again…"_s;
}

void WaitingSearch::copyStatistics(const MatchmakingStatus &s)
{
    // The whole set is copied before the one signal, so a reader of estimatedWaitText never sees
    // old and new figures mixed.
    _estimatedWaitSeconds = s.estimatedWaitSeconds;
    _hasWaitData = s.hasWaitData;
    _waitEstimate = s.waitEstimate;
    _totalChatting = s.totalChatting;
    _totalSearching = s.totalSearching;
    _queueSearching = s.queueSearching;
    Q_EMIT statisticsChanged();
}

void WaitingSearch::setServiceReachable(bool reachable)
{
    if (_serviceReachable == reachable)
        return;
    _serviceReachable = reachable;
    Q_EMIT serviceReachableChanged();
}

void WaitingSearch::_startElapsedTimer()
{
    // The origin is set only once, so a call from resume() keeps counting from the first start;
    // restart() is what moves it.
    if (!_searchStartMs)
        _searchStartMs = _clock.nowMs();
    cancelTimer(_elapsedTimer);
    _elapsedTimer = _clock.createTimer(this);
    _elapsedTimer->setSingleShot(false);
    _elapsedTimer->start(1000);
    connect(_elapsedTimer, &ClockTimer::timeout, this, [this] {
        if (!_stopped && _searching && _searchStartMs)
            _updateElapsed();
    });
}

void WaitingSearch::_updateElapsed()
{
    // Needs _searchStartMs to be set, which both callers check. Whole seconds are cut, not
    // rounded: 1999 ms shows as 1, and a tick within the same second signals nothing.
    const auto seconds = (_clock.nowMs() - *_searchStartMs) / 1000;
    if (seconds == _elapsedSeconds)
        return;
    _elapsedSeconds = seconds;
    Q_EMIT elapsedSecondsChanged();
    Q_EMIT statisticsChanged(); // the estimate chip depends on the elapsed wait
}

void WaitingSearch::pause()
{
    cancelTimer(_elapsedTimer);
}

void WaitingSearch::resume()
{
    // Brings the display up to date at once instead of after the next tick: hidden from second 10
    // to second 40, it jumps straight to 40.
    if (_searchStartMs)
        _updateElapsed();
    _startElapsedTimer();
}

void WaitingSearch::restart()
{
    _elapsedSeconds = 0;
    Q_EMIT elapsedSecondsChanged();
    // Only the origin moves; a running timer is kept, and its next tick counts from here.
    _searchStartMs = _clock.nowMs();
    if (!_isOnline) {
        _isOnline = true;
        Q_EMIT isOnlineChanged();
    }
}

void WaitingSearch::_onConnectivity(const QStringList &kinds)
{
    if (_stopped)
        return;
    const bool online = Connectivity::isOnline(kinds);
    // A loss is noted only while searching, but a return is noted at any time, so the offline
    // state can't stick after the search ends.
    if (_isOnline && !online && _searching) {
        _isOnline = false;
        qCDebug(lcWaiting).noquote() << u"📡 MatchmakingWaitingScreen: Connection lost while searching"_s;
        Q_EMIT isOnlineChanged();
    } else if (!_isOnline && online) {
        _isOnline = true;
        qCDebug(lcWaiting).noquote() << u"📡 MatchmakingWaitingScreen: Connection restored"_s;
        Q_EMIT isOnlineChanged();
    }
}

void WaitingSearch::stop()
{
    _stopped = true;
    cancelTimer(_elapsedTimer);
    cancelTimer(_tipTimer);
    disconnect(_connectivitySubscription);
}

} // namespace tovana
