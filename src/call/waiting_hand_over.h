#pragma once

#include "waiting_screen_params.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;
class ClockTimer;
class WaitingPairMatch;
class WaitingPartyMatch;

// The waiting screen's hand-over to the call, once: after the partner's
// photo was revealed for a moment, or a short pause once everyone
// confirmed, the peep is given up and the page is asked to open the call
// screen with its arguments (none for a mock match).
class WaitingHandOver : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kConfirmedMs = 1500;
    static constexpr qint64 kPhotoRevealMs = 1500;
    static constexpr qint64 kAfterRevealMs = 400;

    WaitingHandOver(const WaitingScreenParams &params, AppServices &services, WaitingPairMatch &pair,
                    WaitingPartyMatch &party, QObject *parent = nullptr);

    // The match the call is for; none while searching.
    void setMatch(const std::optional<QVariantMap> &match) { _match = match; }
    void revealThenGo();
    void goAfter(qint64 delayMs);
    void goNow() { _started = true; }
    QCoro::Task<> go();
    // A new search: a later match may hand over again.
    void reset() { _started = false; }
    void dispose();

    [[nodiscard]] bool isRevealRunning() const { return _revealRunning; }
    // The call screen was asked for: the video-chat flag stays taken.
    [[nodiscard]] bool wentToCall() const { return _wentToCall; }

Q_SIGNALS:
    void revealRunningChanged();
    void videoRoomRequested(const QVariantMap &arguments);
    void tracked(const QString &event, const QVariantMap &properties);

private:
    const WaitingScreenParams &_params;
    AppServices &_services;
    WaitingPairMatch &_pair;
    WaitingPartyMatch &_party;
    std::optional<QVariantMap> _match;
    bool _disposed = false;
    bool _started = false;
    bool _wentToCall = false;
    bool _revealRunning = false;
    QPointer<ClockTimer> _revealTimer;
};

} // namespace tovana
