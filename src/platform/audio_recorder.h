#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovana {

// How a recording is encoded. Gain control, echo cancellation and noise
// suppression are requests: a back end without them records without them.
struct RecordConfig
{
    enum class Encoder { AacLc };
    Encoder encoder = Encoder::AacLc;
    int bitRate = 128000;
    int sampleRate = 44100;
    int numChannels = 1;
    bool autoGain = true;
    bool echoCancel = true;
    bool noiseSuppress = true;
};

// Records the microphone into a compressed file (AAC in MPEG-4) and reports
// the input level in decibels relative to full scale while recording.
class AudioRecorder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<bool> hasPermission() = 0;
    // Raises std::exception when recording cannot start.
    virtual QCoro::Task<> start(RecordConfig config, QString path) = 0;
    // The recorded file's path; none when nothing was written.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    [[nodiscard]] virtual bool isRecording() const = 0;
    // Frees the back end; a released recorder records no more.
    virtual void release() = 0;
    [[nodiscard]] virtual bool isReleased() const = 0;

    // Level samples are emitted this often while recording.
    void setLevelInterval(qint64 ms) { _levelIntervalMs = ms; }
    [[nodiscard]] qint64 levelInterval() const { return _levelIntervalMs; }

    static std::unique_ptr<AudioRecorder> create();
    // nullptr restores the media back end's recorder.
    static void setFactory(std::function<std::unique_ptr<AudioRecorder>()> factory);

Q_SIGNALS:
    void levelSampled(double decibels);

private:
    qint64 _levelIntervalMs = 100;
};

} // namespace tovana
