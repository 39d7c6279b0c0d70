#include "analytics_tracking.h"

#include "mixpanel_analytics_service.h"

namespace tovana {

void AnalyticsTracking::trackScreenView(const QString &screenName, const std::function<QVariantMap()> &screenProperties)
{
    QVariantMap properties;
    try {
        if (screenProperties)
            properties.insert(screenProperties());
    } catch (...) {
        // A host that cannot give its properties still gets its screen view.
    }
    MixpanelAnalyticsService::instance().trackScreen(screenName, properties);
}

} // namespace tovana
