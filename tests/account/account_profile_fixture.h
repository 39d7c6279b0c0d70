#pragma once

#include "account_fixture.h"

#include "shell/app_navigator.h"

#include <QJsonObject>
#include <QTest>

namespace tovana::test {

// The demo account signed in against a fresh stand-in in virtual time, with
// the waits the profile screens' tests share.
struct AccountProfileFixture : AccountFixture
{
    // The root's navigator exists before any screen reads it, as in the app.
    AccountProfileFixture() { AppNavigator::instance(); }

    // Runs the event loop until `done` holds (loopback answers arrive in real time).
    template<typename Predicate>
    static bool until(Predicate done, int timeoutMs = kRealTimeLimitMs)
    {
        return QTest::qWaitFor(done, timeoutMs);
    }

    // Waits until `count` requests reached the path.
    bool requestsReach(const QString &path, int count, int timeoutMs = kRealTimeLimitMs)
    {
        return until([&] { return backend.http().requestsTo(path).size() >= count; }, timeoutMs);
    }

    static standin::Response rawJson(int status, const QByteArray &body)
    {
        return standin::Response::text(body, status, "application/json");
    }
};

} // namespace tovana::test
