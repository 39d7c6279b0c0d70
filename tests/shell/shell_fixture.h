#pragma once

#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"

#include "foundation/mixpanel_analytics_service.h"
#include "shell/app_navigator.h"
#include "shell/keyboard_shortcut_manager.h"
#include "platform/analytics_sink.h"

#include <QTest>

namespace tovana::test {

// Analytics recorded from a started service, an attached empty navigator and
// no shortcut suspension, for one test.
struct ShellFixture
{
    ShellFixture()
        : stores()
        , sink(std::make_shared<RecordingAnalyticsSink>())
    {
        AnalyticsSink::setInstance(sink);
        MixpanelAnalyticsService::resetForTesting();
        TaskProbe<void> start(MixpanelAnalyticsService::instance().initialize());
        start.wait();
        AppNavigator::resetForTesting();
        AppNavigator::instance().attach(QStringLiteral("Home"));
        KeyboardShortcutManager::resetForTesting();
    }
    ~ShellFixture()
    {
        AppNavigator::resetForTesting();
        KeyboardShortcutManager::resetForTesting();
        MixpanelAnalyticsService::resetForTesting();
        AnalyticsSink::setInstance(nullptr);
    }

    // The properties of every event with this key, in order.
    [[nodiscard]] QList<QVariantMap> events(const QString &key) const
    {
        return sink->propertiesOf(MixpanelAnalyticsService::formatEventName(key));
    }
    [[nodiscard]] QStringList pages() const { return AppNavigator::instance().pageNames(); }

    FreshStores stores;
    std::shared_ptr<RecordingAnalyticsSink> sink;
};

} // namespace tovana::test
