#pragma once

#include "fake_identity_client.h"
#include "manual_clock.h"
#include "roads_fixture.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/api_base_service.h"
#include "foundation/api_client.h"
#include "foundation/preferences.h"
#include "foundation/storage_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTest>

namespace tovana::test {

// The demo account signed in against a fresh stand-in, with fresh stores, an
// online connection and virtual time; `screen` stands for the calling screen.
struct AccountFixture
{
    AccountFixture()
    {
        ApiClient::resetForTesting();
        ApiBaseService::clearAuthRedirectInProgress();
        settle(StorageService::instance().init());
        token = backend->demoToken();
        userId = backend->demo().userId;
        identity->signedIn = true;
        identity->idToken = token;
        settle(Preferences::instance().saveUserToken(token));
        settle(Preferences::instance().saveUserId(userId));
    }

    // Runs a settings write to its end before the test goes on.
    static void settle(QCoro::Task<> task)
    {
        TaskProbe<void> probe(std::move(task));
        if (!probe.wait())
            qFatal("settings write did not finish");
        probe.result();
    }
    ~AccountFixture() { ApiBaseService::clearAuthRedirectInProgress(); }

    // The only request made to a path; fails the test when there is not exactly one.
    [[nodiscard]] standin::Request onlyRequestTo(const QString &path)
    {
        const auto requests = backend.http().requestsTo(path);
        if (requests.size() != 1)
            qWarning() << "expected one request to" << path << "but saw" << requests.size();
        return requests.isEmpty() ? standin::Request{} : requests.first();
    }

    TestServices services; // first: tokens are issued on its clock
    ManualClock *clock = &services.clock();
    FakeIdentityGuard identity;
    ConnectivityGuard connectivity;
    TestBackend backend;
    QObject screen;
    QString token;
    QString userId;
};

inline QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace tovana::test
