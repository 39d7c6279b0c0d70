/*
 * Supplies the time and the timers. The waiting helpers of the base class use only createTimer, so
 * another clock that overrides it controls their delays too.
 */
#include "clock.h"

#include "platform_services.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QTimer>

namespace tovana {

namespace {

class SystemTimer final : public ClockTimer
{
public:
    explicit SystemTimer(QObject *parent)
        : ClockTimer(parent)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, [this] {
            // start() copied the flag into the QTimer; this stop also catches a timer made
            // single-shot while it was repeating.
            if (_singleShot)
                _timer.stop();
            Q_EMIT timeout();
        });
    }

    void start(qint64 intervalMs) override
    {
        _timer.setSingleShot(_singleShot);
        // A negative delay becomes 0, which fires once the event loop runs.
        _timer.start(std::chrono::milliseconds(std::max<qint64>(0, intervalMs)));
    }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

} // namespace

QDateTime Clock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

QCoro::Task<> Clock::sleep(qint64 ms)
{
    // Without a parent, the timer belongs to the coroutine frame and goes with it.
    std::unique_ptr<ClockTimer> timer(createTimer());
    timer->setSingleShot(true);
    timer->start(ms);
    co_await qCoro(timer.get(), &ClockTimer::timeout);
}

ClockTimer *Clock::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    auto *timer = createTimer(context);
    timer->setSingleShot(true);
    // The timer is a child of context, so destroying context drops the timer and fn together.
    // deleteLater() acts only after this handler has returned, which keeps fn's captures alive
    // while it runs.
    QObject::connect(timer, &ClockTimer::timeout, timer, [timer, fn = std::move(fn)] {
        timer->deleteLater();
        fn();
    });
    timer->start(ms);
    return timer;
}

Clock &Clock::instance()
{
    return PlatformServices::current().clock();
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

ClockTimer *SystemClock::createTimer(QObject *parent)
{
    return new SystemTimer(parent);
}

} // namespace tovana
