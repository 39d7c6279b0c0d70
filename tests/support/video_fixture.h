#pragma once

#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"

#include "platform/connectivity.h"

#include <QTest>

#include <memory>

namespace tovana::test {

// Virtual time, fresh stores, a stand-in on loopback and a connectivity
// source the test switches, for the video clients' tests.
struct VideoFixture
{
    VideoFixture()
        : connectivity(std::make_shared<FakeConnectivity>())
    {
        Connectivity::setInstance(connectivity);
    }
    ~VideoFixture() { Connectivity::setInstance(nullptr); }

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return awaitInVirtualTime(*clock, std::move(task));
    }
    // Lets loopback traffic through until pred holds (real time, no clock move).
    template<typename Pred>
    bool settleUntil(Pred pred, int realMs = kRealTimeLimitMs)
    {
        return QTest::qWaitFor(pred, realMs);
    }
    int requestsTo(const QString &path) { return backend.http().requestsTo(path).size(); }

    ManualClockGuard clock;
    FreshStores stores;
    TestBackend backend;
    std::shared_ptr<FakeConnectivity> connectivity;
};

} // namespace tovana::test
