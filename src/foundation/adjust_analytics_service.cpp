#include "adjust_analytics_service.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
std::unique_ptr<AdjustAnalyticsService> &slot()
{
    static std::unique_ptr<AdjustAnalyticsService> service = std::make_unique<AdjustAnalyticsService>();
    return service;
}
} // namespace

AdjustAnalyticsService &AdjustAnalyticsService::instance()
{
    return *slot();
}

AdjustAnalyticsService &adjustAnalytics()
{
    return AdjustAnalyticsService::instance();
}

void AdjustAnalyticsService::resetForTesting()
{
    slot() = std::make_unique<AdjustAnalyticsService>();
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
    co_await AttributionSink::instance()->start(appToken(), u"production"_s, u"warning"_s);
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
