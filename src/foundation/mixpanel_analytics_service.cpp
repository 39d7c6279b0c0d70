#include "mixpanel_analytics_service.h"

namespace tovana {

MixpanelAnalyticsService &MixpanelAnalyticsService::instance()
{
    static MixpanelAnalyticsService service;
    return service;
}

void MixpanelAnalyticsService::track(const QString &, const QVariantMap &, double)
{
    // Event forming, the pending queue and the sink are filled in with the analytics work.
}

} // namespace tovana
