/*
 * Builds a composition root from fakes and makes it current. Each fake is shared between the
 * fixture and the root, so a test drives and reads the same objects the root was given.
 */
#include "test_services.h"

#include "foundation/mixpanel_analytics_service.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/share_service.h"
#include "task_probe.h"

#include <QTest>

namespace tovana::test {

TestServices::TestServices()
    : _clock(std::make_shared<ManualClock>())
    , _settings(std::make_shared<KeyValueStore>())
    , _secureStore(std::make_shared<MemorySecureStore>())
    , _analytics(std::make_shared<RecordingAnalyticsSink>())
    , _share(std::make_shared<RecordingShareService>())
{
    PlatformParts parts;
    parts.clock = _clock;
    parts.settingsStore = _settings;
    parts.secureStore = _secureStore;
    parts.analyticsSink = _analytics;
    _root = std::make_unique<AppServices>(std::move(parts));
    // The share service is not among the PlatformParts, so it is set before the root becomes
    // current.
    _root->setShareService(_share);
    _root->makeCurrent();
}

TestServices::~TestServices() = default;

void TestServices::startAnalytics()
{
    // Waits for the start to finish; a start that hangs or fails ends the whole test program
    // through qFatal.
    TaskProbe<void> start(_root->productAnalytics().initialize());
    start.wait();
    if (!start.done() || start.failed())
        qFatal("product analytics did not start on the recorder");
}

} // namespace tovana::test
