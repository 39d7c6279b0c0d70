#pragma once

#include "audio_recorder.h"

#include <QPointer>

namespace tovana {

// A scriptable recorder: on stop it writes a file of the scripted size, so
// silence checks and transcription run on real files without a microphone.
class FakeAudioRecorder final : public AudioRecorder
{
    Q_OBJECT
public:
    using AudioRecorder::AudioRecorder;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(RecordConfig config, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    [[nodiscard]] bool isRecording() const override { return _recording; }
    void release() override;
    [[nodiscard]] bool isReleased() const override { return _released; }

    // Script.
    bool permission = true;
    bool startFails = false;
    qint64 startDelayMs = 0; // on the clock
    bool stopFails = false;
    bool writesNoFile = false;
    qint64 fileSize = 20000; // bytes written at stop

    // What happened.
    RecordConfig lastConfig;
    QString lastPath;
    int startCalls = 0;
    int stopCalls = 0;

    void emitLevel(double decibels) { Q_EMIT levelSampled(decibels); }

private:
    bool _recording = false;
    bool _released = false;
};

} // namespace tovana
