#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace tovana {

class Clock;
class ClockTimer;

// The waiting screen's mock matching (a practice search without the queue):
// one of four built-in profiles is found three to five seconds after each
// start, by the clock's second.
class WaitingMockMatch : public QObject
{
    Q_OBJECT
public:
    explicit WaitingMockMatch(Clock &clock, QObject *parent = nullptr);

    // The built-in profiles: woman, man, woman, man.
    [[nodiscard]] static QVariantMap profile(int index);

    void start();
    void stop();

Q_SIGNALS:
    void matchFound(const QVariantMap &profile);

private:
    Clock &_clock;
    QPointer<ClockTimer> _timer;
};

} // namespace tovana
