#pragma once

#include <QObject>
#include <QVariant>

#include <QCoroTask>

#include <memory>
#include <stdexcept>

class QWindow;

namespace tovana {

// Raised when the platform cannot keep windows out of captures.
class ScreenshotGuardError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Keeps the app's windows out of screenshots and screen recordings, and
// reports capture attempts where the platform tells of them: events are
// plain strings ("screenshot_taken", "screen_recording_started",
// "screen_recording_stopped"); anything else is to be ignored by listeners.
class ScreenshotGuard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static ScreenshotGuard &instance();
    // Installs the process's guard (tests); nullptr restores the system one.
    static void setInstance(std::shared_ptr<ScreenshotGuard> guard);

    // Both raise ScreenshotGuardError when the platform offers no protection.
    virtual QCoro::Task<> enable() = 0;
    virtual QCoro::Task<> disable() = 0;

Q_SIGNALS:
    void event(const QVariant &event);
    void eventError(const QString &error);
};

// Windows: every top-level window is excluded from capture. Windows tells
// nothing of attempts, so no events come. Elsewhere: "not implemented".
class SystemScreenshotGuard final : public ScreenshotGuard
{
    Q_OBJECT
public:
    using ScreenshotGuard::ScreenshotGuard;
    QCoro::Task<> enable() override;
    QCoro::Task<> disable() override;
};

// A guard for tests: counts calls, fails when told to, and emits any event.
class FakeScreenshotGuard final : public ScreenshotGuard
{
    Q_OBJECT
public:
    using ScreenshotGuard::ScreenshotGuard;
    QCoro::Task<> enable() override;
    QCoro::Task<> disable() override;

    void emitEvent(const QVariant &value) { Q_EMIT event(value); }
    void emitError(const QString &error) { Q_EMIT eventError(error); }

    bool failEnable = false;
    bool failDisable = false;
    int enableCount = 0;
    int disableCount = 0;
};

} // namespace tovana
