/*
 * Takes a confirmed match to the call screen: it waits out the photo reveal or a plain delay,
 * gives up a running peep and emits the request with arguments for a mock, party or pair call. The
 * timers set _started before they run go(), so when several are booked only the first to fire
 * hands over, until reset() clears the flag. The params, services, pair and party are held by
 * reference and must outlive this object.
 */
#include "waiting_hand_over.h"

#include "early_room_join.h"
#include "waiting_pair_match.h"
#include "waiting_party_match.h"

#include "foundation/app_services.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcWaiting)

WaitingHandOver::WaitingHandOver(const WaitingScreenParams &params, AppServices &services, WaitingPairMatch &pair,
                                 WaitingPartyMatch &party, QObject *parent)
    : QObject(parent)
    , _params(params)
    , _services(services)
    , _pair(pair)
    , _party(party)
{
}

void WaitingHandOver::revealThenGo()
{
    _revealRunning = true;
    Q_EMIT revealRunningChanged();
    // A repeated call restarts the reveal, so the earlier timer must not fire as well.
    if (_revealTimer) {
        _revealTimer->stop();
        _revealTimer->deleteLater();
    }
    auto &clock = _services.clock();
    _revealTimer = clock.singleShot(kPhotoRevealMs, this, [this, &clock] {
        _revealRunning = false;
        Q_EMIT revealRunningChanged();
        if (_disposed || _started)
            return;
        // This second timer is not kept in _revealTimer, so neither dispose() nor a new reveal can
        // stop it; the flags it checks hold it back instead. Undisturbed, the hand-over starts
        // 1900 ms after the reveal began.
        clock.singleShot(kAfterRevealMs, this, [this] {
            if (_disposed || _started)
                return;
            _started = true;
            detach(go(), lcWaiting());
        });
    });
}

void WaitingHandOver::goAfter(qint64 delayMs)
{
    _services.clock().singleShot(delayMs, this, [this] {
        if (_disposed || _started)
            return;
        _started = true;
        detach(go(), lcWaiting());
    });
}

QCoro::Task<> WaitingHandOver::go()
{
    QPointer<WaitingHandOver> self(this);
    _wentToCall = true;
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Read before stopPeep(), which clears the flag when it ends.
    const bool hadPeep = _pair.isPeepActive();
    if (hadPeep)
        Q_EMIT tracked(u"peep_leave_start"_s, {{u"platform"_s, u"Android"_s}});
    // Comes back at once without a peep; with one it takes the viewer's stop plus 300 ms, which
    // the reported hand-off time includes.
    co_await _pair.stopPeep();
    if (!self || _disposed)
        co_return;
    Q_EMIT tracked(u"video_room_navigate"_s, {{u"platform"_s, u"Android"_s},
                                              {u"had_peep"_s, hadPeep},
                                              {u"preconnected_handoff_eligible"_s, false},
                                              {u"peep_to_room_handoff_ms"_s, stopwatch.elapsed()},
                                              {u"room_id"_s, matchText(_match, u"roomId"_s).value_or(QString())}});
    // Ends the party's timers only.
    _party.stop();
    if (_params.mockMode) {
        Q_EMIT videoRoomRequested({});
        co_return;
    }
    if (_params.partyCategory) {
        const auto roomId = _party.roomId();
        if (!roomId)
            co_return;
        const int total = _party.totalParticipantCount();
        // A total of 0 means no count is known: the chosen group size is used, or 2 without one.
        const int count = total > 0 ? total : _params.groupSize.value_or(2);
        Q_EMIT videoRoomRequested({{u"roomId"_s, *roomId},
                                   {u"token"_s, _params.token},
                                   {u"isGroupRoom"_s, true},
                                   {u"isBibleStudy"_s, _params.isBibleStudy()},
                                   {u"isTeamMode"_s, _params.isMeetChristians()},
                                   {u"participantCount"_s, count}});
        co_return;
    }
    const auto arguments = pairCallArguments(_params, _match.value_or(QVariantMap()));
    if (!arguments) {
        qCWarning(lcWaiting).noquote() << u"❌ MatchmakingWaitingScreen: roomId is null, cannot navigate"_s;
        co_return;
    }
    // The call is certain: its room is joined now, while the call page is
    // being built, and the page takes the running join over. The page is
    // asked for on the next turn, so the join's request leaves first.
    EarlyRoomJoin::start(*arguments, _services);
    // The arguments are copied because this coroutine's frame is gone when the queued call runs.
    // With this as context, the call is dropped if the object is deleted first.
    QMetaObject::invokeMethod(
        this,
        [this, arguments = *arguments] {
            if (!_disposed)
                Q_EMIT videoRoomRequested(arguments);
        },
        Qt::QueuedConnection);
}

void WaitingHandOver::dispose()
{
    _disposed = true;
    if (_revealTimer) {
        _revealTimer->stop();
        _revealTimer->deleteLater();
    }
}

} // namespace tovana
