#pragma once

#include "routes_clips.h"
#include "routes_friends.h"
#include "routes_video_rooms.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/preferences.h"
#include "platform/connectivity.h"
#include "shell/app_navigator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tovana::test {

// The demo person signed in against a fresh stand-in in virtual time, with
// the past rooms seeded, pushes recorded and product analytics recorded.
struct PastSessionFixture
{
    PastSessionFixture()
    {
        Connectivity::setInstance(connectivity);
        services.root().setNavigator(navigator);
        services.startAnalytics();
        latestRoom = rooms().seedPastRooms();
        signIn();
    }
    ~PastSessionFixture() { Connectivity::setInstance(nullptr); }

    void signIn()
    {
        settle(services.root().preferences().saveUserToken(backend->demoToken()));
        settle(services.root().preferences().saveUserId(demo()));
    }
    static void settle(QCoro::Task<> task)
    {
        TaskProbe<void> probe(std::move(task));
        if (!probe.wait())
            qFatal("settings write did not finish");
        probe.result();
    }
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return awaitInVirtualTime(services.clock(), std::move(task));
    }
    template<typename Pred>
    bool runUntil(Pred done)
    {
        return pumpUntil(services.clock(), done);
    }
    // For waits of minutes: the clock moves 100 ms a step, short enough that
    // no request runs into its time limit while loopback answers.
    template<typename Pred>
    bool runLongUntil(Pred done)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > 60'000)
                return false;
            if (!waitForAnswers())
                return false;
            if (done())
                break;
            services.clock().advance(100);
            QTest::qWait(1);
        }
        return true;
    }
    // Answers the next requests to the path with a server error: enough for
    // every attempt of the clients' schedules.
    void failNext(const QByteArray &method, const QString &path, int times = 4)
    {
        backend.http().script(method, path, standin::Response::error(503, QStringLiteral("Service down")), times);
    }
    [[nodiscard]] int requestsTo(const QString &path) { return int(backend.http().requestsTo(path).size()); }
    [[nodiscard]] QList<QVariantMap> events(const QString &key) { return services.analytics().propertiesWithKey(key); }

    [[nodiscard]] QString demo() { return backend->demo().userId; }
    [[nodiscard]] QString second() { return backend->second().userId; }
    [[nodiscard]] standin::VideoRoomsArea &rooms() { return *backend->area<standin::VideoRoomsArea>(); }
    [[nodiscard]] standin::ClipsArea &clips() { return *backend->area<standin::ClipsArea>(); }
    [[nodiscard]] standin::FriendsArea &friends() { return *backend->area<standin::FriendsArea>(); }

    TestServices services; // first: tokens are issued on its clock
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    TestBackend backend;
    std::shared_ptr<AppNavigator> navigator = std::make_shared<AppNavigator>(nullptr);
    QSignalSpy pushes{navigator.get(), &AppNavigator::pushRequested};
    QString latestRoom;
};

} // namespace tovana::test
