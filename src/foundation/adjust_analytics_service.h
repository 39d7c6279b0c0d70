#pragma once

#include "platform/attribution_sink.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace tovana {

// Attribution analytics: started once in the production environment, then
// attribution events with text callback parameters. Events sent before a
// successful start are dropped.
class AdjustAnalyticsService
{
public:
    static AdjustAnalyticsService &instance();
    static void resetForTesting();

    // Raises what the platform raises when it cannot start; the caller logs it.
    QCoro::Task<> initialize();
    void trackEvent(const AttributionSink::CallbackParameters &callbackParameters, const QString &eventToken);

    [[nodiscard]] bool isInitialized() const { return _initialized; }

    // Build settings: the attribution app token and the week-retention event token.
    [[nodiscard]] static QString appToken();
    [[nodiscard]] static QString weekRetentionEventToken();

private:
    bool _initialized = false;
    // Tells a coroutine that resumes after this object went.
    QObject _context;
};

AdjustAnalyticsService &adjustAnalytics();

} // namespace tovana
