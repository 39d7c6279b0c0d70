#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tovana {

class Clock;

// A timer whose time comes from a Clock. Behaviour code uses these instead of
// QTimer so that tests can run 45-second and 24-hour rules in virtual time.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(qint64 intervalMs) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;

    void setSingleShot(bool singleShot) { _singleShot = singleShot; }
    [[nodiscard]] bool isSingleShot() const { return _singleShot; }

Q_SIGNALS:
    void timeout();

protected:
    bool _singleShot = true;
};

// The one source of "now" and of every delay, time-out and poll in the app.
// The real clock is installed by default; tests install a ManualClock.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since the Unix epoch.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
    [[nodiscard]] QDateTime now() const;

    // A new timer owned by parent; single-shot unless told otherwise.
    [[nodiscard]] virtual ClockTimer *createTimer(QObject *parent = nullptr) = 0;

    // Suspends the calling coroutine for ms milliseconds of clock time.
    QCoro::Task<> sleep(qint64 ms);

    // Runs fn once after ms, unless context is destroyed first. Returns the
    // timer so the caller can stop it; it deletes itself after firing.
    ClockTimer *singleShot(qint64 ms, QObject *context, std::function<void()> fn);

    // The current composition root's clock.
    static Clock &instance();
};

class SystemClock final : public Clock
{
public:
    [[nodiscard]] qint64 nowMs() const override;
    [[nodiscard]] ClockTimer *createTimer(QObject *parent = nullptr) override;
};

} // namespace tovana
