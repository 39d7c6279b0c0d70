#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace tovana {

// The screen-view report a screen's controller makes when it is created:
// the host's screen properties (a failure while getting them leaves an empty
// map) sent with the screen name through product analytics.
class AnalyticsTracking
{
public:
    static void trackScreenView(const QString &screenName, const std::function<QVariantMap()> &screenProperties);
};

} // namespace tovana
