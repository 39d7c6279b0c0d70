#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace tovana {

class ChimeService;
class Clock;
class ClockTimer;
class MeetingPlatform;

// The video of a joined call, looked at every few seconds: our camera is on
// but the meeting shows no tile for it, or the partner's camera is on and
// theirs has none. After a few such looks in a row, our camera is turned off
// and on again and the partner's tile is asked to be made anew.
class CallVideoHealth : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kCheckMs = 5000;
    static constexpr int kMaxStrikes = 3;

    CallVideoHealth(MeetingPlatform &platform, Clock &clock, QObject *parent = nullptr);

    // Looks from now on at the meeting the service joined.
    void start(ChimeService *service);
    void stop();

    [[nodiscard]] int strikes() const { return _strikes; }
    // Changes each time the partner's tile should be made anew.
    [[nodiscard]] int partnerRefreshKey() const { return _partnerRefreshKey; }

Q_SIGNALS:
    void partnerRefreshRequested();

private:
    QCoro::Task<> _tick();
    QCoro::Task<> _recover(bool localProblem, bool partnerProblem);

    MeetingPlatform &_platform;
    Clock &_clock;
    QPointer<ChimeService> _service;
    QPointer<ClockTimer> _timer;
    int _strikes = 0;
    int _partnerRefreshKey = 0;
};

} // namespace tovana
