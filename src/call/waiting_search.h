#pragma once

#include "matchmaking_status.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovana {

class Clock;
class ClockTimer;
class Connectivity;

// What the waiting screen shows while it searches: the elapsed wait (paused
// with the window, counted only while searching), the queue's estimate and
// figures, whether the network and the service answer, and the rotating
// tips. The screen's state machine tells it when the search runs.
class WaitingSearch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the waiting screen's controller")
    Q_PROPERTY(qint64 elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QString estimatedWaitText READ estimatedWaitText NOTIFY statisticsChanged)
    Q_PROPERTY(qint64 totalChatting READ totalChatting NOTIFY statisticsChanged)
    Q_PROPERTY(qint64 totalSearching READ totalSearching NOTIFY statisticsChanged)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
    // A line in place of the search's figures while the queue gets no
    // answers; empty while it does.
    Q_PROPERTY(QString unreachableNotice READ unreachableNotice NOTIFY serviceReachableChanged)
    Q_PROPERTY(QString currentTip READ currentTip NOTIFY currentTipChanged)

public:
    static constexpr qint64 kTipRotationMs = 4000;
    static constexpr qint64 kConnectivityDelayMs = 3000;

    WaitingSearch(Clock &clock, Connectivity &connectivity, QObject *parent = nullptr);

    // The screen opened: the wait counts from now, the tips rotate and the
    // network is watched after a moment.
    void start(QStringList tips);
    void setSearching(bool searching) { _searching = searching; }
    // The window was minimised or hidden, and shown again.
    void pause();
    void resume();
    // A retry: the wait counts from zero and the network is taken as back.
    void restart();
    void copyStatistics(const MatchmakingStatus &status);
    void setServiceReachable(bool reachable);
    void stop();

    [[nodiscard]] qint64 elapsedSeconds() const { return _elapsedSeconds; }
    [[nodiscard]] QString elapsedText() const;
    [[nodiscard]] QString estimatedWaitText() const;
    [[nodiscard]] qint64 totalChatting() const { return _totalChatting.value_or(0); }
    [[nodiscard]] qint64 totalSearching() const { return _totalSearching.value_or(0); }
    [[nodiscard]] bool isOnline() const { return _isOnline; }
    [[nodiscard]] QString unreachableNotice() const;
    [[nodiscard]] QString currentTip() const { return _tips.value(_tipIndex); }
    [[nodiscard]] const QStringList &tips() const { return _tips; }

Q_SIGNALS:
    void elapsedSecondsChanged();
    void statisticsChanged();
    void isOnlineChanged();
    void serviceReachableChanged();
    void currentTipChanged();

private:
    void _startElapsedTimer();
    void _updateElapsed();
    void _onConnectivity(const QStringList &kinds);

    Clock &_clock;
    Connectivity &_connectivity;
    bool _searching = true;
    bool _stopped = false;
    qint64 _estimatedWaitSeconds = 30;
    bool _hasWaitData = false;
    std::optional<WaitEstimateInfo> _waitEstimate;
    std::optional<qint64> _totalChatting;
    std::optional<qint64> _totalSearching;
    std::optional<qint64> _queueSearching;
    std::optional<qint64> _searchStartMs;
    qint64 _elapsedSeconds = 0;
    bool _isOnline = true;
    bool _serviceReachable = true;
    QStringList _tips;
    int _tipIndex = 0;
    QPointer<ClockTimer> _elapsedTimer;
    QPointer<ClockTimer> _tipTimer;
    QMetaObject::Connection _connectivitySubscription;
};

} // namespace tovana
