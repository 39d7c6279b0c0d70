/*
 * Switches the platform guard on and off and turns its text events into signals. enable()
 * subscribes only once the guard's own enable has finished, and disable() unsubscribes only once
 * its disable has. A failure of the guard is logged and leaves the subscriptions as they were.
 */
#include "screenshot_prevention_service.h"

#include "platform/screenshot_guard.h"
#include "platform/service_parts.h"

#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcScreenshot, "tovana.call.screenshot")

ScreenshotPreventionService::ScreenshotPreventionService(ScreenshotGuard &guard, QObject *parent)
    : QObject(parent)
    , _guard(guard)
{
}

ScreenshotPreventionService &ScreenshotPreventionService::instance()
{
    return ServiceParts::current().get<ScreenshotPreventionService>([] {
        return std::unique_ptr<ScreenshotPreventionService>(
            new ScreenshotPreventionService(ScreenshotGuard::instance()));
    });
}

QCoro::Task<> ScreenshotPreventionService::enable()
{
    // The service may be destroyed while the guard is working, so this pointer is checked before
    // members are used again.
    QPointer<ScreenshotPreventionService> self(this);
    try {
        co_await _guard.enable();
        if (!self)
            co_return;
        // Without this a second enable() would add to the first connections, and each screenshot
        // would be signalled twice.
        _cancelSubscription();
        _eventSubscription = connect(&_guard, &ScreenshotGuard::event, this,
                                     &ScreenshotPreventionService::_handleEvent);
        _errorSubscription = connect(&_guard, &ScreenshotGuard::eventError, this, [](const QString &error) {
            qCDebug(lcScreenshot).noquote() << "[ScreenshotPrevention] Event channel error: " + error;
        });
        qCDebug(lcScreenshot) << "[ScreenshotPrevention] Enabled";
    } catch (const std::exception &e) {
        if (self)
            qCDebug(lcScreenshot).noquote()
                << u"[ScreenshotPrevention] Failed to enable: "_s + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> ScreenshotPreventionService::disable()
{
    QPointer<ScreenshotPreventionService> self(this);
    try {
        co_await _guard.disable();
        if (!self)
            co_return;
        // A guard that raises never gets here, so after a failed disable() events still arrive and
        // isSubscribed() stays true.
        _cancelSubscription();
        qCDebug(lcScreenshot) << "[ScreenshotPrevention] Disabled";
    } catch (const std::exception &e) {
        if (self)
            qCDebug(lcScreenshot).noquote()
                << u"[ScreenshotPrevention] Failed to disable: "_s + QString::fromUtf8(e.what());
    }
}

void ScreenshotPreventionService::_handleEvent(const QVariant &event)
{
    // Events that are not text are dropped, and so are unknown names further down.
    if (event.typeId() != QMetaType::QString)
        return;
    const QString name = event.toString();
    if (name == "screenshot_taken"_L1) {
        qCDebug(lcScreenshot) << "[ScreenshotPrevention] Screenshot detected (iOS)";
        Q_EMIT onScreenshotTaken();
    } else if (name == "screen_recording_started"_L1) {
        qCDebug(lcScreenshot) << "[ScreenshotPrevention] Screen recording started (iOS)";
        Q_EMIT onScreenRecordingStarted();
    } else if (name == "screen_recording_stopped"_L1) {
        qCDebug(lcScreenshot) << "[ScreenshotPrevention] Screen recording stopped (iOS)";
    }
}

void ScreenshotPreventionService::_cancelSubscription()
{
    disconnect(_eventSubscription);
    disconnect(_errorSubscription);
    // isSubscribed() reads this handle. Disconnecting an empty handle does nothing, so this also
    // works before the first enable().
    _eventSubscription = {};
    _errorSubscription = {};
}

} // namespace tovana
