#pragma once

#include "voice_frame_source.h"

namespace tovana {

// Frames that a test pushes by hand.
class FakeVoiceFrameSource final : public VoiceFrameSource
{
    Q_OBJECT
public:
    using VoiceFrameSource::VoiceFrameSource;

    QCoro::Task<> start(int frameSamples, int sampleRate) override;
    QCoro::Task<> stop() override;
    [[nodiscard]] bool isRunning() const override { return _running; }

    // Delivers one frame (only while running, as a device would).
    void push(const QList<qint16> &samples);
    // Delivers `count` frames of the configured size, every sample `value`.
    void pushFrames(int count, qint16 value);

    bool startFails = false;
    int frameSamples = 0;
    int sampleRate = 0;
    int startCalls = 0;
    int stopCalls = 0;

private:
    bool _running = false;
};

} // namespace tovana
