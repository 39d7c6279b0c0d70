/*
 * Joins one person to the queue, then asks for the status on a repeating timer and tells listeners
 * through changed(). startMatchmaking() opens a search; _poll() and checkStatusNow() fetch a
 * status and hand it to _apply(), which stores it and closes the search when the status ends it.
 * Requests can overlap, so _generation is raised when a search begins, ends, is stopped or is
 * disposed of, and an answer carrying an older number is dropped. The coroutines hold a QPointer
 * to the service because it can be destroyed while they wait.
 */
#include "matchmaking_service.h"

#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMatchmaking, "tovana.matchmaking")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}
} // namespace

MatchmakingService::MatchmakingService(MatchmakingApi &api, Clock *clock, QObject *parent)
    : QObject(parent)
    , _api(api)
    , _clock(clock ? clock : &Clock::instance())
{
}

MatchmakingService::~MatchmakingService()
{
    _cancelTimer();
}

bool MatchmakingService::isPolling() const
{
    return _pollingTimer && _pollingTimer->isActive();
}

// A refused or failed join returns before any field is written, so the status, generation and
// timer of an earlier search stay as they were.
QCoro::Task<MatchmakingJoinResult> MatchmakingService::startMatchmaking(MatchmakingJoinRequest request)
{
    QPointer<MatchmakingService> self(this);
    try {
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Starting matchmaking"_s;
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Token present = "_s
                                                + boolText(!request.token.isEmpty());
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Interests = ["_s + request.interests.join(u", "_s)
                                                + u']';
        if (request.matchMode)
            qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Match mode = "_s + *request.matchMode;
        if (request.latitude) {
            const auto orNull = [](const std::optional<double> &v) { return v ? QString::number(*v) : u"null"_s; };
            qCDebug(lcMatchmaking).noquote()
                << u"🔄 MatchmakingService: Local mode - lat=%1, lng=%2, radius=%3 mi"_s.arg(
                       QString::number(*request.latitude), orNull(request.longitude), orNull(request.radiusMiles));
        }
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Calling API joinMatchmaking..."_s;

        // Copied before the request is moved into the call: the poll timer needs the token later,
        // and a moved-from request cannot be relied on to hold it.
        const auto token = request.token;
        auto joining = _api.joinMatchmaking(std::move(request));
        const auto status = co_await std::move(joining);
        // The pointer is tested first, since _disposed is itself a member of an object that may be
        // gone.
        if (!self || _disposed)
            co_return MatchmakingJoinResult::failed;

        if (!status) {
            qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: ❌ Failed to join queue (API returned null)"_s;
            co_return MatchmakingJoinResult::failed;
        }
        if (status->status == u"SOLO_UNAVAILABLE"_s) {
            qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: 🚫 Solo matching unavailable on this platform"_s;
            co_return MatchmakingJoinResult::soloUnavailable;
        }
        if (status->isAlreadyInQueue()) {
            qCDebug(lcMatchmaking).noquote()
                << u"🔄 MatchmakingService: ⚠️ User already in queue on another device"_s;
            co_return MatchmakingJoinResult::alreadyInQueue;
        }
        if (status->status == u"RESTRICTED"_s) {
            // The person is not in the queue: a waiting screen would only
            // poll a search that never began. The caller's failure road
            // (a fresh token, one more try, then a message) applies.
            qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: 🚫 Join refused (RESTRICTED)"_s;
            co_return MatchmakingJoinResult::failed;
        }

        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: ✅ Successfully joined queue, status = "_s
                                                + status->status;
        // Answers still on their way from an earlier search stop matching from here on. The
        // failure count and the outage flag describe one search, so they start afresh with it.
        ++_generation;
        _failedPolls = 0;
        _wasUnreachable = false;
        _queueSessionId = status->queueSessionId;
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: queue_session_id = "_s
                                                + _queueSessionId.value_or(u"null"_s);
        _currentStatus = status;
        _isSearching = true;
        _notify();
        _startPolling(token);
        co_return MatchmakingJoinResult::success;
    } catch (const std::exception &e) {
        // Reads no member, so it needs no check that the service is still alive.
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: ❌ Error starting matchmaking - "_s
                                                + QString::fromUtf8(e.what());
    }
    co_return MatchmakingJoinResult::failed;
}

void MatchmakingService::_startPolling(const QString &token)
{
    // Keeps one timer at most: a second start replaces the running one instead of doubling the
    // requests.
    _cancelTimer();
    qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Starting status polling (every 2 seconds)"_s;
    _pollingTimer = _clock->createTimer(this);
    _pollingTimer->setSingleShot(false);
    // The token is fixed when the timer is made, but _generation is read at each tick, so a
    // request carries the number that is current when it is sent.
    connect(_pollingTimer, &ClockTimer::timeout, this, [this, token] {
        // A tick does not wait for the previous one's answer.
        detach(_poll(token, _generation), lcMatchmaking());
    });
    _pollingTimer->start(kPollIntervalMs);
}

void MatchmakingService::_cancelTimer()
{
    if (_pollingTimer) {
        _pollingTimer->stop();
        _pollingTimer->deleteLater();
    }
    _pollingTimer = nullptr;
}

// The parameters are taken by value because the coroutine outlives the tick that started it.
QCoro::Task<> MatchmakingService::_poll(QString token, quint64 generation)
{
    QPointer<MatchmakingService> self(this);
    try {
        auto request = _api.getMatchmakingStatus(token);
        const auto status = co_await std::move(request);
        if (!self)
            co_return;
        // Reachability is settled before the status is applied, so listeners woken by the status
        // already read the right isReachable(). An answer from an old search must not touch the
        // count of the new one.
        if (generation == _generation)
            _pollAnswered(status.has_value());
        if (!status)
            co_return;
        _apply(*status, generation, "poll");
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: ❌ Error polling status - "_s
                                                + QString::fromUtf8(e.what());
        if (generation == _generation)
            _pollAnswered(false);
    }
}

void MatchmakingService::_pollAnswered(bool answered)
{
    if (_disposed)
        return;
    // Signals only when the limit of 2 is crossed: the first miss gives a count of 1 and stays
    // silent, the second gives 2 and notifies, a third gives 3 and is silent again. One answer
    // sets 0 and notifies once more. _wasUnreachable stays set until the next successful join.
    const bool wasReachable = isReachable();
    _failedPolls = answered ? 0 : _failedPolls + 1;
    if (!isReachable())
        _wasUnreachable = true;
    if (wasReachable != isReachable()) {
        qCDebug(lcMatchmaking).noquote() << (isReachable() ? u"🔄 MatchmakingService: The service answers again"_s
                                                           : u"🔄 MatchmakingService: The service cannot be reached"_s);
        _notify();
    }
}

bool MatchmakingService::_apply(const MatchmakingStatus &status, quint64 generation, const char *source)
{
    if (_disposed || generation != _generation) {
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Dropping a late %1 answer (status=%2)"_s.arg(
            QString::fromLatin1(source), status.status);
        return false;
    }
    qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Poll result - status=%1, matched=%2"_s.arg(
        status.status, boolText(status.isMatched()));
    // Listeners hear of an ending status twice: here with isSearching() still true, and below once
    // the search is closed. They must tolerate the repeat.
    _currentStatus = status;
    _notify();
    if (status.endsSearch()) {
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: ✅ Match found, timeout, or kicked - "_s
                                                + status.status;
        // Raising the generation drops overlapping polls. If two were sent in generation 3 and the
        // first brings the match, the number becomes 4 and the second answer is ignored.
        _cancelTimer();
        _isSearching = false;
        ++_generation;
        _notify();
    }
    return true;
}

void MatchmakingService::pausePolling()
{
    // _isSearching and _generation stay untouched, so resumePolling() can pick the search up and
    // an answer already under way still counts.
    qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Pausing polling"_s;
    _cancelTimer();
}

QCoro::Task<> MatchmakingService::resumePolling(QString token)
{
    if (!_isSearching || _disposed)
        co_return;
    qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Resuming polling"_s;
    QPointer<MatchmakingService> self(this);
    // Asks once at once, as the new timer would first fire a whole interval later. That answer may
    // end the search, hence the second look at _isSearching before a timer is made.
    auto check = checkStatusNow(token);
    co_await std::move(check);
    if (self && _isSearching && !_disposed)
        _startPolling(token);
}

QCoro::Task<> MatchmakingService::checkStatusNow(QString token)
{
    QPointer<MatchmakingService> self(this);
    // Remembered before the wait, so that a stop or a new join meanwhile makes this answer late. A
    // missing answer here does not count towards the unreachable limit.
    const auto generation = _generation;
    try {
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Immediate status check triggered"_s;
        auto request = _api.getMatchmakingStatus(token);
        const auto status = co_await std::move(request);
        if (!self || !status)
            co_return;
        _apply(*status, generation, "immediate check");
    } catch (const std::exception &e) {
        if (self)
            qCDebug(lcMatchmaking).noquote()
                << u"🔄 MatchmakingService: ❌ Error in immediate check - "_s + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> MatchmakingService::stopMatchmaking(QString reason, QString token)
{
    QPointer<MatchmakingService> self(this);
    try {
        qCDebug(lcMatchmaking).noquote() << u"🔄 MatchmakingService: Stopping matchmaking (reason: %1, nonce: %2)"_s.arg(
            reason, _queueSessionId.value_or(u"null"_s));
        // Polls already under way must not bring the search back while the
        // backend is told: their answers belong to the old generation.
        ++_generation;
        _cancelTimer();
        auto leaving = _api.leaveMatchmaking(_queueSessionId, reason, token);
        co_await std::move(leaving);
        if (!self)
            co_return;
        // _isSearching is still true during the wait, so a resumePolling() in that time may have
        // made a new timer; it has to go as well.
        _cancelTimer();
        _queueSessionId.reset();
        _currentStatus.reset();
        _isSearching = false;
        _notify();
    } catch (const std::exception &e) {
        if (self)
            qCDebug(lcMatchmaking).noquote()
                << u"🔄 MatchmakingService: Error stopping matchmaking - "_s + QString::fromUtf8(e.what());
    }
}

void MatchmakingService::dispose()
{
    // Raising the generation and setting _disposed both turn late answers away in _apply(), and
    // _notify() stays silent from then on.
    _cancelTimer();
    ++_generation;
    _disposed = true;
    disconnect(this, &MatchmakingService::changed, nullptr, nullptr);
}

void MatchmakingService::_notify()
{
    if (!_disposed)
        Q_EMIT changed();
}

} // namespace tovana
