/*
 * Creates the socket once, hands it to the services, then ties its connection to the sign-in
 * events before looking for a token that already exists.
 */
#include "messaging_startup.h"

#include "foundation/app_services.h"
#include "foundation/auth_bridge.h"
#include "friends/friend_request_service.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMessagingStartup, "tovana.app.messaging")

namespace tovana {

void startMessagingSocket(AppServices &services)
{
    // A second pass would wire the events to another socket.
    if (services.messagingSocket())
        return;
    auto socket = std::make_shared<ChimeMessagingService>(services.clock(), DMService::instance());
    // Taken before the move empties the shared pointer. As the context object it also ends both
    // connections when the socket is destroyed.
    auto *raw = socket.get();
    services.setMessagingSocket(std::move(socket));
    auto &events = AuthBridgeEvents::instance();
    QObject::connect(&events, &AuthBridgeEvents::tokenChanged, raw,
                     [raw](const QString &token) { detach(raw->connect(token), lcMessagingStartup()); });
    QObject::connect(&events, &AuthBridgeEvents::cleared, raw, [raw, &services] {
        raw->disconnect();
        FriendRequestService::of(services).forgetPendingRequests();
    });
    // The signal reports later changes only, so an existing token is used here.
    const auto token = AuthBridge::getAuthToken();
    if (!token.isEmpty())
        detach(raw->connect(token), lcMessagingStartup());
}

} // namespace tovana
