#pragma once

#include "foundation/mixpanel_analytics_service.h"

#include <QString>
#include <QVariantMap>

namespace tovana {

// Reports an event of the sign-in area (the e-mail flow, the handle
// generation) to product analytics.
inline void trackSignInEvent(const QString &event, const QVariantMap &properties = {})
{
    MixpanelAnalyticsService::instance().track(event, properties);
}

} // namespace tovana
