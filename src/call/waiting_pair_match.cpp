/*
 * Carries a one-to-one match from the person's acceptance to the partner's answer. Unless both
 * have accepted already, accept() starts a repeating poll and a single time limit; whichever
 * settles the matter first calls _endWait(), which clears _waiting and both timers before the
 * outcome is signalled. Replies can arrive late, so each coroutine checks after a wait that the
 * object still exists, and _poll() also that the wait still goes on.
 */
#include "waiting_pair_match.h"

#include "matchmaking_api.h"

#include "foundation/app_services.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcWaiting)

namespace {
void stopTimer(QPointer<ClockTimer> &timer)
{
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer = nullptr;
}
} // namespace

WaitingPairMatch::WaitingPairMatch(QString token, AppServices &services, MatchAnswerApi &api, PeepViewer *peepViewer,
                                   QObject *parent)
    : QObject(parent)
    , _token(std::move(token))
    , _services(services)
    , _api(api)
    , _peepViewer(peepViewer)
{
}

QCoro::Task<> WaitingPairMatch::accept(QString roomId)
{
    QPointer<WaitingPairMatch> self(this);
    _accepting = true;
    auto answerTask = _api.respondToMatch(u"accept"_s, roomId, _token, std::nullopt);
    const auto answer = co_await answerTask;
    if (!self || _disposed)
        co_return;
    _accepting = false;
    // A failed request falls through to the wait just like an undecided status; the poll then
    // finds the partner's answer.
    if (answer && answer->value(u"status"_s).toString() == u"both_accepted"_s) {
        Q_EMIT bothAccepted();
        co_return;
    }
    _waiting = true;
    Q_EMIT waitingForPartner();
    auto &clock = _services.clock();
    stopTimer(_pollTimer);
    _pollTimer = clock.createTimer(this);
    _pollTimer->setSingleShot(false);
    // The first poll comes after 2 s, so about 12 start before the 25 s limit.
    _pollTimer->start(kPollMs);
    connect(_pollTimer, &ClockTimer::timeout, this, [this, roomId] {
        if (_disposed || !_waiting) {
            stopTimer(_pollTimer);
            return;
        }
        detach(_poll(roomId), lcWaiting());
    });
    stopTimer(_responseTimer);
    _responseTimer = clock.singleShot(kResponseMs, this, [this] {
        if (_disposed || !_waiting)
            return;
        _endWait();
        Q_EMIT noResponse();
    });
}

QCoro::Task<> WaitingPairMatch::_poll(QString roomId)
{
    QPointer<WaitingPairMatch> self(this);
    auto previewTask = _api.matchPreviewStatus(roomId, _token);
    const auto answer = co_await previewTask;
    // A reply slower than 2 s overlaps with the next poll. The first to report an outcome clears
    // _waiting, and the other ends here.
    if (!self || _disposed || !_waiting)
        co_return;
    const auto flag = [&](const QString &key) { return answer && answer->value(key).toBool(false); };
    if (flag(u"partner_peeped"_s) && !_peepSubscribed) {
        // Set before the await so that an overlapping poll does not subscribe too. It stays set
        // when the peep fails, so there is no second try until reset().
        _peepSubscribed = true;
        co_await _subscribeToPeep(roomId);
        if (!self || _disposed || !_waiting)
            co_return;
    }
    // Reads the answer fetched before the peep was started, so an acceptance in it is reported
    // only after that.
    if (flag(u"partner_accepted"_s)) {
        _endWait();
        Q_EMIT partnerAccepted();
    } else if (flag(u"partner_declined"_s)) {
        _endWait();
        Q_EMIT partnerDeclined();
    }
}

void WaitingPairMatch::_endWait()
{
    _waiting = false;
    stopTimer(_pollTimer);
    stopTimer(_responseTimer);
}

void WaitingPairMatch::stop()
{
    _endWait();
}

void WaitingPairMatch::reset()
{
    // Leaves a running wait alone; stop() ends that.
    _accepting = false;
    _peepSubscribed = false;
}

QCoro::Task<> WaitingPairMatch::_subscribeToPeep(QString roomId)
{
    QPointer<WaitingPairMatch> self(this);
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto subscribe = _api.peepSubscribe(roomId, _token);
    const auto answer = co_await subscribe;
    if (!self || _disposed || !answer || !answer->value(u"chime_credentials"_s).isObject())
        co_return;
    Q_EMIT peepStarting();
    bool started = false;
    if (_peepViewer) {
        // Marked before the start has finished, so that stopPeep() and dispose() also stop a
        // viewer that is still starting.
        _peepActive = true;
        auto start = _peepViewer->start(answer->value(u"chime_credentials"_s).toObject());
        started = co_await start;
        if (!self)
            co_return;
    }
    if (!started) {
        _peepActive = false;
        qCWarning(lcWaiting).noquote()
            << u"❌ MatchmakingWaitingScreen: Confirmation poll error: peep viewer unavailable"_s;
        co_return;
    }
    Q_EMIT tracked(
        u"peep_subscribe_connected"_s,
        {{u"platform"_s, u"Android"_s}, {u"mode"_s, u"subscribe"_s}, {u"peep_connected_ms"_s, stopwatch.elapsed()}});
}

QCoro::Task<> WaitingPairMatch::stopPeep()
{
    if (!_peepActive || !_peepViewer)
        co_return;
    QPointer<WaitingPairMatch> self(this);
    auto stop = _peepViewer->stop();
    co_await stop;
    if (!self)
        co_return;
    // The peep counts as active until this pause is over.
    co_await _services.clock().sleep(300);
    if (self)
        _peepActive = false;
}

void WaitingPairMatch::dispose()
{
    _disposed = true;
    _endWait();
    // Not awaited, as the object may be deleted next; the viewer must live until its stop has run.
    if (_peepActive && _peepViewer)
        detach(_peepViewer->stop(), lcWaiting());
    _peepActive = false;
}

} // namespace tovana
