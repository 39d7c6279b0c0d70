#pragma once

#include <QObject>

namespace tovana {

class ClockTimer;

// Tells once when a stream has gone a set time without a sign of life. The
// time is the Clock's, so tests pass the limit in virtual time.
class SilenceTimer : public QObject
{
    Q_OBJECT
public:
    SilenceTimer(qint64 limitMs, QObject *parent);

    // Starts the wait afresh: call it at the start and on every sign of life.
    void restart();
    void stop();
    [[nodiscard]] qint64 limitMs() const { return _limitMs; }

Q_SIGNALS:
    void silent();

private:
    qint64 _limitMs;
    ClockTimer *_timer;
};

} // namespace tovana
