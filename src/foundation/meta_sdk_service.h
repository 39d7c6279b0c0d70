#pragma once

#include "platform/app_events_sink.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace tovana {

// Social-network app events: activation, advertiser tracking and the three
// custom events of the matching funnel. Failures are logged, never raised.
class MetaSdkService
{
public:
    static MetaSdkService &instance();
    static void resetForTesting();

    QCoro::Task<> initialize();
    QCoro::Task<> setAdvertiserTracking();

    // Sent as they come, whether or not the app has been activated yet.
    void trackStartMatch(const QString &category);
    void trackMatchConnected();
    void trackProfilePhotoUploaded();

    [[nodiscard]] bool isInitialized() const { return _initialized; }

private:
    AppEventsSink &handle();

    std::shared_ptr<AppEventsSink> _handle;
    bool _initialized = false;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

} // namespace tovana
