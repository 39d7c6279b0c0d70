/*
 * Passes on frames only between start, which notes the requested size and rate, and stop; frames
 * pushed at other times are dropped.
 */
#include "fake_voice_frame_source.h"

#include <stdexcept>

namespace tovana {

QCoro::Task<> FakeVoiceFrameSource::start(int samples, int rate)
{
    ++startCalls;
    // A failed start leaves the size, rate and running flag as they were.
    if (startFails)
        throw std::runtime_error("audio input busy");
    frameSamples = samples;
    sampleRate = rate;
    _running = true;
    co_return;
}

QCoro::Task<> FakeVoiceFrameSource::stop()
{
    ++stopCalls;
    _running = false;
    co_return;
}

void FakeVoiceFrameSource::push(const QList<qint16> &samples)
{
    if (_running)
        Q_EMIT frameReady(samples);
}

void FakeVoiceFrameSource::pushFrames(int count, qint16 value)
{
    // A size of zero or less falls back to 480 samples.
    const QList<qint16> frame(frameSamples > 0 ? frameSamples : 480, value);
    for (int i = 0; i < count; ++i)
        push(frame);
}

} // namespace tovana
