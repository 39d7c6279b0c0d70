#pragma once

#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/mixpanel_analytics_service.h"
#include "shell/app_navigator.h"
#include "shell/keyboard_shortcut_manager.h"

#include <QTest>

namespace tovana::test {

// A root of fakes with analytics started on the recorder, its navigator
// attached and empty, and no shortcut suspension, for one test.
struct ShellFixture
{
    ShellFixture()
        : sink(services.analyticsSink())
    {
        services.startAnalytics();
        AppNavigator::instance().attach(QStringLiteral("Home"));
        KeyboardShortcutManager::resetForTesting();
    }
    ~ShellFixture() { KeyboardShortcutManager::resetForTesting(); }

    // The properties of every event with this key, in order.
    [[nodiscard]] QList<QVariantMap> events(const QString &key) const { return sink->propertiesWithKey(key); }
    [[nodiscard]] QStringList pages() const { return AppNavigator::instance().pageNames(); }

    TestServices services;
    std::shared_ptr<RecordingAnalyticsSink> sink;
};

} // namespace tovana::test
