/*
 * Keeps the video-chat flag and its owner's token: a takeover issues a fresh token and raises the
 * flag, clearing resets the owner to 0, and the signal goes out only when the flag really changes.
 */
#include "video_chat_flow.h"

#include "platform/service_parts.h"

#include <QLoggingCategory>

namespace tovana {

Q_LOGGING_CATEGORY(lcVideoChatFlow, "tovana.matchmaking.flow")

VideoChatFlow &VideoChatFlow::instance()
{
    return ServiceParts::current().get<VideoChatFlow>(
        [] { return std::unique_ptr<VideoChatFlow>(new VideoChatFlow()); });
}

quint64 VideoChatFlow::takeOver()
{
    // Tokens count up from 1, which leaves 0 to mean that nobody owns the flow.
    _owner = _nextToken++;
    setActive(true);
    return _owner;
}

void VideoChatFlow::setActive(bool active)
{
    if (!active)
        _owner = 0;
    if (_active == active)
        return;
    _active = active;
    Q_EMIT activeChanged(active);
}

void VideoChatFlow::resetForTesting()
{
    instance().setActive(false);
}

void setVideoChatFlowActive(bool active)
{
    qCDebug(lcVideoChatFlow) << "VideoChatFlow: Setting flag to" << (active ? "true" : "false");
    VideoChatFlow::instance().setActive(active);
}

} // namespace tovana
