#include "call_startup.h"

#include "directcall/call_service.h"
#include "directcall/desktop_incoming_call_source.h"
#include "foundation/app_services.h"
#include "foundation/auth_bridge.h"
#include "messages/chime_messaging_service.h"
#include "platform/call_media_engine.h"
#include "platform/relay_meeting_platform.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace tovana {

void startCallService(AppServices &services)
{
    if (services.callService())
        return;
    auto source = std::make_shared<DesktopIncomingCallSource>(services.clock());
    auto *panel = source.get();
    services.setIncomingCallSource(source);
    services.setCallService(std::make_shared<CallService>(services, *panel));
    auto *socket = services.messagingSocket();
    if (!socket)
        return;
    feedIncomingCalls(*socket, *panel);
}

void loadCallMediaOnceSignedIn(QQuickWindow *window, std::weak_ptr<RelayMeetingPlatform> relay)
{
    if (relay.expired() || !window)
        return;
    // Loading GStreamer (its plugin registry, rebuilt on a fresh home) runs
    // on a pool thread once the first frame is out; the engine is made back
    // on this thread, cheaply by then. Only a signed-in person meets anyone,
    // so before a sign-in it waits for the first token: the sign-in screen
    // keeps neither the libraries' state nor the registry.
    auto load = [relay] {
        QThreadPool::globalInstance()->start([relay] {
            loadCallMedia();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [relay] {
                    if (const auto platform = relay.lock())
                        platform->ensureMedia();
                },
                Qt::QueuedConnection);
        });
    };
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection, load, window] {
        QObject::disconnect(*connection);
        if (!AuthBridge::getAuthToken().isEmpty()) {
            load();
            return;
        }
        auto signedIn = std::make_shared<QMetaObject::Connection>();
        *signedIn = QObject::connect(&AuthBridgeEvents::instance(), &AuthBridgeEvents::tokenChanged, window,
                                     [signedIn, load] {
                                         // A token cleared is no sign-in.
                                         if (AuthBridge::getAuthToken().isEmpty())
                                             return;
                                         QObject::disconnect(*signedIn);
                                         load();
                                     });
    });
}

} // namespace tovana
