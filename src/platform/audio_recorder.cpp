/*
 * Creates recorders through a replaceable process-wide factory, falling back to the Qt one.
 */
#include "audio_recorder.h"

#include "qt_audio_recorder.h"

namespace tovana {

namespace {
std::function<std::unique_ptr<AudioRecorder>()> &recorderFactory()
{
    static std::function<std::unique_ptr<AudioRecorder>()> factory;
    return factory;
}
} // namespace

std::unique_ptr<AudioRecorder> AudioRecorder::create()
{
    // An empty std::function tests false, so a factory never set and one reset with nullptr both
    // lead to QtAudioRecorder.
    if (const auto &factory = recorderFactory())
        return factory();
    return std::make_unique<QtAudioRecorder>();
}

void AudioRecorder::setFactory(std::function<std::unique_ptr<AudioRecorder>()> factory)
{
    recorderFactory() = std::move(factory);
}

} // namespace tovana
