/*
 * Starts the attribution sink and forwards events to it once that start has succeeded. The service
 * is looked up among the current ServiceParts, so its state belongs to that set of parts and not
 * to a global.
 */
#include "adjust_analytics_service.h"

#include "platform/service_parts.h"
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace tovana {

AdjustAnalyticsService &AdjustAnalyticsService::instance()
{
    return ServiceParts::current().get<AdjustAnalyticsService>(
        [] { return std::make_unique<AdjustAnalyticsService>(); });
}

AdjustAnalyticsService &adjustAnalytics()
{
    return AdjustAnalyticsService::instance();
}

void AdjustAnalyticsService::resetForTesting()
{
    ServiceParts::current().set<AdjustAnalyticsService>(nullptr);
}

QString AdjustAnalyticsService::appToken()
{
    return QStringLiteral(TOVANA_ATTRIBUTION_APP_TOKEN);
}

QString AdjustAnalyticsService::weekRetentionEventToken()
{
    return QStringLiteral(TOVANA_ATTRIBUTION_RETENTION_TOKEN);
}

QCoro::Task<> AdjustAnalyticsService::initialize()
{
    if (_initialized)
        co_return;
    // The service is a part of its root, which may go while the sink starts.
    QPointer<QObject> alive(&_context);
    // A failed start throws out of here and leaves the flag false, so a later initialize() tries
    // again.
    co_await AttributionSink::instance()->start(appToken(), u"production"_s, u"warning"_s);
    // The guard watches a member that dies with the service; without this test a late resume would
    // write into a destroyed object.
    if (alive)
        _initialized = true;
}

void AdjustAnalyticsService::trackEvent(const AttributionSink::CallbackParameters &callbackParameters,
                                        const QString &eventToken)
{
    if (!_initialized)
        return;
    AttributionSink::instance()->trackEvent(eventToken, callbackParameters);
}

} // namespace tovana
