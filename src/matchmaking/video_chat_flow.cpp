#include "video_chat_flow.h"

#include <QDebug>

namespace tovana {

namespace {
bool gActive = false;
}

void setVideoChatFlowActive(bool active)
{
    qDebug().noquote() << "VideoChatFlow: Setting flag to " << active;
    gActive = active;
}

bool isVideoChatFlowActive()
{
    return gActive;
}

} // namespace tovana
