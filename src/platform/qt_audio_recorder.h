#pragma once

#include "audio_recorder.h"

#include <QPointer>

class QAudioInput;
class QAudioSource;
class QIODevice;
class QMediaCaptureSession;
class QMediaRecorder;

namespace tovana {

class ClockTimer;

// The recorder on Qt Multimedia (GStreamer on Linux): QMediaRecorder writes
// AAC in MPEG-4, and a QAudioSource on the same input runs beside it as the
// level meter.
class QtAudioRecorder final : public AudioRecorder
{
    Q_OBJECT
public:
    explicit QtAudioRecorder(QObject *parent = nullptr);
    ~QtAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(RecordConfig config, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    [[nodiscard]] bool isRecording() const override;
    void release() override;
    [[nodiscard]] bool isReleased() const override { return _released; }

Q_SIGNALS:
    void wake();

private:
    void startLevelMeter();
    void stopLevelMeter();
    void sampleLevel();

    QMediaCaptureSession *_session = nullptr;
    QAudioInput *_input = nullptr;
    QMediaRecorder *_recorder = nullptr;
    QAudioSource *_meter = nullptr;
    QPointer<QIODevice> _meterDevice;
    QPointer<ClockTimer> _meterTimer;
    QString _error;
    bool _released = false;
};

} // namespace tovana
