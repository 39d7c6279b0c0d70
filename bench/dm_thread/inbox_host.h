#pragma once

#include "dm_inbox_controller.h"
#include "messages/chime_messaging_service.h"
#include "qml_load_helper.h"
#include "shell/app_navigator.h"
#include "task_probe.h"
#include "test_services.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>

#include <optional>

namespace tovana::bench {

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
