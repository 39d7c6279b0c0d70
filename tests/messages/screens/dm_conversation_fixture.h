#pragma once

#include "dm_conversation_controller.h"

#include "fake_identity_client.h"
#include "roads_fixture.h"
#include "routes_direct_messages.h"
#include "routes_users.h"
#include "routes_video_matchmaking.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "shell/app_navigator.h"

#include <QSignalSpy>
#include <QTest>

namespace tovana::test {

// The demo person signed in against a fresh stand-in in virtual time, with
// the process's messaging socket on the root and the snack bars recorded.
struct DmConversationFixture
{
    DmConversationFixture()
    {
        services.root().setNavigator(std::make_shared<AppNavigator>(nullptr));
        services.root().setMessagingSocket(
            std::make_shared<ChimeMessagingService>(services.clock(), DMService::instance()));
        services.startAnalytics();
    }

    // Without a token the user id is still saved, which gives a known person whose requests cannot
    // be authorised.
    void signInAsDemo(bool withToken = true)
    {
        identity->signedIn = withToken;
        if (withToken) {
            // The identity client and the preferences must hold the same token, whichever of the
            // two a service reads.
            identity->idToken = backend->demoToken();
            settle(services.root().preferences().saveUserToken(identity->idToken));
        }
        settle(services.root().preferences().saveUserId(demo()));
    }

    // For setup steps, which must be complete before the test goes on. A write that does not
    // finish aborts the whole run, since later failures would only mislead.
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

    [[nodiscard]] QString demo() { return backend->demo().userId; }
    [[nodiscard]] QString second() { return backend->second().userId; }
    [[nodiscard]] standin::DirectMessagesArea &area() { return *backend->area<standin::DirectMessagesArea>(); }
    [[nodiscard]] standin::DirectMessagesArea::Channel &withSecond() { return area().directChannel(demo(), second()); }
    [[nodiscard]] ChimeMessagingService &socket() { return *services.root().messagingSocket(); }

    // A controller as the page builds it, started.
    std::unique_ptr<DmConversationController> open(const QVariantMap &arguments)
    {
        auto controller = std::make_unique<DmConversationController>();
        controller->setServices(&services.root());
        // Arguments are set by property name before start(), so the controller begins with all of
        // them in place. A misspelt name raises no error: Qt would store it as a dynamic property.
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
            controller->setProperty(it.key().toUtf8().constData(), it.value());
        controller->start();
        return controller;
    }
    // The live conversation with the second account, loaded and listening.
    std::unique_ptr<DmConversationController> openWithSecond()
    {
        auto &channel = withSecond();
        auto controller = open({{QStringLiteral("channelId"), channel.channelId},
                                {QStringLiteral("channelArn"), channel.channelArn},
                                {QStringLiteral("contactName"), QStringLiteral("Friend")},
                                {QStringLiteral("otherUserId"), second()}});
        // Waits for the socket as well as the messages, because live events can only arrive once
        // it is connected. A timeout only warns, and the controller is returned as it is.
        if (!runUntil([&] { return !controller->loading() && socket().isConnected(); }))
            qWarning("the conversation did not load");
        return controller;
    }

    // The first signal argument is the text shown; the list keeps the order in which the snack
    // bars appeared.
    [[nodiscard]] QStringList snackBars() const
    {
        QStringList texts;
        for (const auto &call : snacks)
            texts.append(call.at(0).toString());
        return texts;
    }

    TestServices services; // first: tokens are issued on its clock
    FakeIdentityGuard identity;
    ConnectivityGuard connectivity;
    TestBackend backend;
    QSignalSpy snacks{&services.root().toastHub(), &ToastHub::snackBarRequested};
};

} // namespace tovana::test
