/*
 * Declares an audio input source that counts as running for as long as it holds a QAudioSource,
 * and keeps bytes short of a full frame in _pending between reads.
 */
#pragma once

#include "voice_frame_source.h"

#include <QByteArray>
#include <QPointer>

class QAudioSource;
class QIODevice;

namespace tovana {

// Frames from the default audio input through QAudioSource in push mode.
class QtVoiceFrameSource final : public VoiceFrameSource
{
    Q_OBJECT
public:
    using VoiceFrameSource::VoiceFrameSource;
    ~QtVoiceFrameSource() override;

    QCoro::Task<> start(int frameSamples, int sampleRate) override;
    QCoro::Task<> stop() override;
    [[nodiscard]] bool isRunning() const override { return _source != nullptr; }

private:
    void readAvailable();
    void shutDown();

    QAudioSource *_source = nullptr;
    QPointer<QIODevice> _device;
    QByteArray _pending;
    // In samples, not bytes; start() overwrites it.
    int _frameSamples = 480;
};

} // namespace tovana
