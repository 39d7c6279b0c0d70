#pragma once

#include <QMetaObject>
#include <QObject>

#include <QCoroTask>

namespace tovana {

class ScreenshotGuard;

// While a call screen is open, keeps the window out of screenshots and
// recordings and reports the attempts the platform tells of. Never fails to
// its caller: a platform without protection only logs.
class ScreenshotPreventionService : public QObject
{
    Q_OBJECT
public:
    explicit ScreenshotPreventionService(ScreenshotGuard &guard, QObject *parent = nullptr);

    static ScreenshotPreventionService &instance();

    QCoro::Task<> enable();
    QCoro::Task<> disable();

    [[nodiscard]] bool isSubscribed() const { return static_cast<bool>(_eventSubscription); }

Q_SIGNALS:
    // The call screen connects these for the time it is open.
    void onScreenshotTaken();
    void onScreenRecordingStarted();

private:
    void _handleEvent(const QVariant &event);
    void _cancelSubscription();

    ScreenshotGuard &_guard;
    QMetaObject::Connection _eventSubscription;
    QMetaObject::Connection _errorSubscription;
};

} // namespace tovana
