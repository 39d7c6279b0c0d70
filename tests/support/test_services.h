#pragma once

#include "foundation/app_services.h"
#include "manual_clock.h"
#include "platform/analytics_sink.h"

#include <memory>

namespace tovana {
class KeyValueStore;
class MemorySecureStore;
class RecordingShareService;
} // namespace tovana

namespace tovana::test {

// A composition root of fakes, current for the fixture's lifetime: virtual
// time, settings and secure stores in memory, the analytics recorder, a
// fresh toast hub, navigator and product analytics. A test builds one
// instead of resetting the app's services one by one; the root that was
// current before is current again afterwards.
class TestServices
{
public:
    TestServices();
    ~TestServices();
    TestServices(const TestServices &) = delete;
    TestServices &operator=(const TestServices &) = delete;

    [[nodiscard]] AppServices &root() { return *_root; }
    [[nodiscard]] ManualClock &clock() { return *_clock; }
    // Every call that reached the analytics platform.
    [[nodiscard]] RecordingAnalyticsSink &analytics() { return *_analytics; }
    [[nodiscard]] const std::shared_ptr<RecordingAnalyticsSink> &analyticsSink() const { return _analytics; }
    [[nodiscard]] KeyValueStore &settings() { return *_settings; }
    [[nodiscard]] MemorySecureStore &secureStore() { return *_secureStore; }
    // What was copied and shared: the root's share service records it.
    [[nodiscard]] RecordingShareService &shareService() { return *_share; }

    // Starts product analytics on the recorder, as the app does at start, so
    // events go out at once instead of waiting in the queue.
    void startAnalytics();

private:
    std::shared_ptr<ManualClock> _clock;
    std::shared_ptr<KeyValueStore> _settings;
    std::shared_ptr<MemorySecureStore> _secureStore;
    std::shared_ptr<RecordingAnalyticsSink> _analytics;
    std::shared_ptr<RecordingShareService> _share;
    std::unique_ptr<AppServices> _root;
};

} // namespace tovana::test
