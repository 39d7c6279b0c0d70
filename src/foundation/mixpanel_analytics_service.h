#pragma once

#include <QString>
#include <QVariantMap>

namespace tovana {

// The product-analytics service every subsystem reports its events to.
class MixpanelAnalyticsService
{
public:
    static MixpanelAnalyticsService &instance();

    void track(const QString &eventKey, const QVariantMap &properties = {}, double value = 1.0);
};

} // namespace tovana
