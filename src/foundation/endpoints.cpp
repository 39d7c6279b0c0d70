/*
 * Maps the AI-chat calls to their paths, with the streaming path chosen by the version
 * ApiEndpointManager reports at the time of the call.
 */
#include "endpoints.h"

#include "api_endpoint_manager.h"

using namespace Qt::StringLiterals;

namespace tovana {

QString Endpoints::sendMessageStreaming()
{
    return sendMessageStreamingFor(ApiEndpointManager::instance().currentVersion());
}

QString Endpoints::sendMessageStreamingFor(const QString &version)
{
    // The match is exact and case-sensitive: "V3" gets the unversioned path.
    if (version == u"v3"_s)
        return u"/talkToTovana/stream/v3"_s;
    if (version == u"v2"_s)
        return u"/talkToTovana/stream/v2"_s;
    return u"/talkToTovana/stream"_s;
}

QString Endpoints::getConversationThread()
{
    return u"/getConversationThread"_s;
}

QString Endpoints::setMessageSaved()
{
    return u"/setMessageSaved"_s;
}

} // namespace tovana
