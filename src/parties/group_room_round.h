#pragma once

#include <QObject>
#include <QString>

namespace tovana {

class Clock;
class ClockTimer;

// A group room's round: five minutes counted down once a second on the
// Clock, until it reaches zero (timeUp) or is made unlimited. An extension
// of fifteen minutes sets the time left to fifteen minutes; it does not add.
class GroupRoomRound : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRoundSeconds = 300;
    static constexpr int kFifteenMinutes = 900;
    static constexpr int kThirtyMinutes = 1800;
    static constexpr qint64 kTickMs = 1000;

    explicit GroupRoomRound(Clock &clock, QObject *parent = nullptr);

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
    // Back to a timed round of five minutes (the developer sheet's switch).
    void makeTimed();

Q_SIGNALS:
    void changed();
    // The countdown reached zero.
    void timeUp();

private:
    void _tick();

    Clock &_clock;
    ClockTimer *_timer = nullptr;
    int _remaining = kRoundSeconds;
    bool _unlimited = false;
};

} // namespace tovana
