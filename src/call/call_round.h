#pragma once

#include <QObject>
#include <QString>

namespace tovana {

class Clock;
class ClockTimer;

// A call's timed round, the policy a call takes when it is not open-ended
// (the community group's five minutes): counted down once a second on the
// Clock until it reaches zero (timeUp) or is made unlimited. An extension
// sets the time left; it does not add.
class CallRound : public QObject
{
    Q_OBJECT
public:
    static constexpr int kGroupRoomSeconds = 300;
    static constexpr int kFifteenMinutes = 900;
    static constexpr int kThirtyMinutes = 1800;
    static constexpr qint64 kTickMs = 1000;

    CallRound(Clock &clock, int lengthSeconds, QObject *parent = nullptr);

    [[nodiscard]] int lengthSeconds() const { return _length; }
    [[nodiscard]] int remainingSeconds() const { return _remaining; }
    [[nodiscard]] bool isUnlimited() const { return _unlimited; }
    [[nodiscard]] bool isRunning() const;
    // "∞" while unlimited, else minutes (not padded), ":" and two-digit seconds.
    [[nodiscard]] QString timeText() const { return timeTextFor(_remaining, _unlimited); }
    [[nodiscard]] static QString timeTextFor(int seconds, bool unlimited);

    // Starts (or restarts) the countdown; nothing while unlimited.
    void start();
    void stop();
    // Sets the time left (the developer build's shortcut, an extension).
    void setRemaining(int seconds);
    // No end any more; the countdown stops for good.
    void makeUnlimited();
    // Back to a timed round of the full length (the developer sheet's switch).
    void makeTimed();

Q_SIGNALS:
    void changed();
    // The countdown reached zero.
    void timeUp();

private:
    void _tick();

    Clock &_clock;
    ClockTimer *_timer = nullptr;
    int _length;
    int _remaining;
    bool _unlimited = false;
};

} // namespace tovana
