#pragma once

#include "messages/dm_records.h"

#include <QLoggingCategory>
#include <QString>

#include <optional>

namespace tovana {

class AppServices;
class ChimeMessagingService;
class DMService;

Q_DECLARE_LOGGING_CATEGORY(lcDmConversation)

// What the parts of one open conversation share: the services, the screen's
// arguments and what became known since (the person, the channel). The
// controller owns it and hands it to each part by reference.
struct DmConversationContext
{
    DmConversationContext(AppServices &services, DMService &dm, ChimeMessagingService *socket)
        : services(services)
        , dm(dm)
        , socket(socket)
    {
    }

    AppServices &services;
    DMService &dm;
    ChimeMessagingService *socket = nullptr; // none in a root without one

    QString channelId;
    // Absent: the conversation has no channel yet (never live until it has).
    std::optional<QString> channelArn;
    QString contactName;
    QString contactAvatar;
    bool isOnline = false;
    bool isGroup = false;
    int memberCount = 0;
    QString otherUserId;

    // The signed-in person; the local conversation's own sender otherwise.
    QString myUserId;
    // The channel as the backend lists it, or as the arguments describe it.
    DMChannel channel;
    // Sample data instead of the backend (developer switch).
    bool local = false;
    // False once the screen closed: late answers change nothing.
    bool open = true;

    [[nodiscard]] bool live() const { return !local && channelArn.has_value(); }
};

} // namespace tovana
