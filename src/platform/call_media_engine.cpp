#include "call_media_engine.h"

#include <QLoggingCategory>

namespace tovana {

// Built without GStreamer's WebRTC: meetings carry no audio or video.
std::unique_ptr<CallMediaEngine> createCallMediaEngine(bool)
{
    static bool said = false;
    if (!said) {
        said = true;
        qInfo("calls run without audio and video: built without GStreamer WebRTC");
    }
    return nullptr;
}

void loadCallMedia()
{
}

} // namespace tovana
