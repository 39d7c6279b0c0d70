#pragma once

#include <QObject>
#include <QPointer>

namespace tovana {

class ClockTimer;

// The "resend the code" countdown of the code screens: counts whole seconds
// down on the Clock; a resend is allowed once it reaches zero.
class ResendCountdown : public QObject
{
    Q_OBJECT
public:
    explicit ResendCountdown(int seconds, QObject *parent = nullptr);

    [[nodiscard]] int remaining() const { return _remaining; }
    [[nodiscard]] bool canResend() const { return _canResend; }

    // Starts counting from the full length; resend is not allowed meanwhile.
    void start();
    // Stops counting where it is.
    void stop();
    // Back to the full length without counting (and without resend).
    void reset();

Q_SIGNALS:
    void changed();

private:
    void tick();

    const int _seconds;
    int _remaining;
    bool _canResend = false;
    QPointer<ClockTimer> _timer;
};

} // namespace tovana
