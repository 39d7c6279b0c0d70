#pragma once

#include "fake_identity_client.h"
#include "roads_fixture.h"
#include "routes_parties.h"
#include "routes_video_matchmaking.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "shell/app_navigator.h"

#include <QSignalSpy>
#include <QTest>

namespace tovana::test {

// A person signed in against a fresh stand-in, online, in virtual time, with
// the navigator showing a home page and the toasts recorded.
struct PartiesFixture
{
    PartiesFixture()
    {
        services.root().setNavigator(std::make_shared<AppNavigator>(nullptr));
        navigator().attach(QStringLiteral("ChatHomeWrapper"));
    }

    void signIn(const QString &token, const QString &userId)
    {
        identity->signedIn = true;
        identity->idToken = token;
        settle(services.root().preferences().saveUserToken(token));
        settle(services.root().preferences().saveUserId(userId));
    }
    void signInAsFriend() { signIn(backend->secondToken(), backend->second().userId); }
    void signInAsDemo() { signIn(backend->demoToken(), backend->demo().userId); }

    static void settle(QCoro::Task<> task)
    {
        TaskProbe<void> probe(std::move(task));
        if (!probe.wait())
            qFatal("settings write did not finish");
        probe.result();
    }

    // Lets virtual time and loopback traffic run until `done`.
    template<typename Pred>
    bool runUntil(Pred done)
    {
        return pumpUntil(services.clock(), done);
    }

    [[nodiscard]] AppNavigator &navigator() { return *services.root().navigator(); }
    [[nodiscard]] standin::PartiesArea &parties() { return *backend->area<standin::PartiesArea>(); }
    [[nodiscard]] QStringList toastTexts() const
    {
        QStringList texts;
        for (const auto &call : toasts)
            texts.append(call.at(0).toString());
        return texts;
    }

    TestServices services; // first: tokens are issued on its clock
    FakeIdentityGuard identity;
    ConnectivityGuard connectivity;
    TestBackend backend;
    QSignalSpy toasts{&services.root().toastHub(), &ToastHub::toastRequested};
};

} // namespace tovana::test
