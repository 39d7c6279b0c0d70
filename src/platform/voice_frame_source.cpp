/*
 * An installed factory decides alone, even if it returns null; without one, a machine with no
 * audio input yields nullptr and any other gets the Qt source.
 */
#include "voice_frame_source.h"

#include "qt_voice_frame_source.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace tovana {

namespace {
std::function<std::unique_ptr<VoiceFrameSource>()> &frameSourceFactory()
{
    // Built on first use, so callers need not care about static initialisation order.
    static std::function<std::unique_ptr<VoiceFrameSource>()> factory;
    return factory;
}
} // namespace

std::unique_ptr<VoiceFrameSource> VoiceFrameSource::platformSource()
{
    if (const auto &factory = frameSourceFactory())
        return factory();
    if (QMediaDevices::audioInputs().isEmpty())
        return nullptr;
    return std::make_unique<QtVoiceFrameSource>();
}

void VoiceFrameSource::setFactory(std::function<std::unique_ptr<VoiceFrameSource>()> factory)
{
    frameSourceFactory() = std::move(factory);
}

} // namespace tovana
