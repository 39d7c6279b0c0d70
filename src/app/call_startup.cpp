#include "call_startup.h"

#include "conversations/call_service.h"
#include "foundation/app_services.h"
#include "messages/chime_messaging_service.h"
#include "platform/incoming_call_source.h"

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
    QObject::connect(socket, &ChimeMessagingService::callEventReceived, panel,
                     [panel](const QString &kind, const QVariantMap &call) {
                         const auto callId = call.value(u"call_id"_s).toString();
                         if (kind == u"incoming"_s) {
                             panel->present(IncomingCallSource::body(callId, call.value(u"caller_name"_s).toString(),
                                                                     call.value(u"caller_avatar"_s).toString(),
                                                                     call.value(u"call_type"_s).toString()));
                         } else {
                             panel->end(callId);
                         }
                     });
}

} // namespace tovana
