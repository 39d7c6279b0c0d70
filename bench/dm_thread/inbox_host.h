#pragma once

#include "dm_inbox_controller.h"
#include "foundation/preferences.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "platform/connectivity.h"
#include "qml_load_helper.h"
#include "routes_direct_messages.h"
#include "shell/app_navigator.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>
#include <QTextStream>

#include <optional>

namespace tovana::bench {

// The demo person signed in with the messaging socket set up, online; the
// partner does not answer by himself. Gives the stand-in's messages.
inline standin::DirectMessagesArea *signInForMessages(test::TestServices &services, test::TestBackend &backend)
{
    Connectivity::setInstance(std::make_shared<FakeConnectivity>());
    services.root().setMessagingSocket(
        std::make_shared<ChimeMessagingService>(services.clock(), DMService::instance()));
    test::awaitInVirtualTime(services.clock(), services.root().preferences().saveUserToken(backend->demoToken()));
    test::awaitInVirtualTime(services.clock(), services.root().preferences().saveUserId(backend->demo().userId));
    auto *area = backend->area<standin::DirectMessagesArea>();
    area->samAnswers = false;
    return area;
}

// Whether the stand-in (its server, its sockets, the partner's posting)
// handles what `receiver` gets: in the app that work runs in another process.
inline bool handledByStandin(const QObject *receiver)
{
    for (auto *at = receiver; at; at = at->parent()) {
        if (at->objectName() == QLatin1String("partner") || qobject_cast<const QTcpServer *>(at)
            || QByteArray(at->metaObject()->className()).startsWith("tovana::standin::"))
            return true;
    }
    return false;
}

// The bench window with the inbox at the root of its page stack, as the app
// shows it: loaded, listing its channels and with the socket open.
struct InboxHost
{
    QQuickWindow *window = nullptr;
    QQuickItem *pages = nullptr;
    QQuickItem *inbox = nullptr;
    DmInboxController *controller = nullptr;
};

// Says on `out` what did not load and gives nothing then.
inline std::optional<InboxHost> openInbox(test::QmlLoadHelper &qml, test::TestServices &services, QTextStream &out)
{
    using namespace Qt::StringLiterals;
    InboxHost host;
    host.window = qobject_cast<QQuickWindow *>(qml.load(QUrl::fromLocalFile(QString::fromUtf8(TOVANA_BENCH_HOST))));
    if (!host.window) {
        out << "the window did not load: " << qml.warnings().join(u'\n') << "\n";
        return std::nullopt;
    }
    host.pages = host.window->property("pages").value<QQuickItem *>();
    AppNavigator::instance().attach(u"DMInboxScreen"_s);
    QTest::qWaitFor([&] { return (host.inbox = host.pages->property("currentItem").value<QQuickItem *>()) != nullptr; },
                    5000);
    host.controller = host.inbox ? host.inbox->property("controller").value<DmInboxController *>() : nullptr;
    if (!host.controller) {
        out << "the inbox did not load\n";
        return std::nullopt;
    }
    auto *controller = host.controller;
    test::pumpUntil(
        services.clock(), [&] { return !controller->loading() && controller->channels()->count() > 0; }, 10'000);
    test::pumpUntil(
        services.clock(), [&] { return services.root().messagingSocket()->isConnected(); }, 5000);
    return host;
}

} // namespace tovana::bench
