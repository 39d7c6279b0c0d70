#pragma once

#include "transcription_segment.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

class VoiceFrameSource;

// Continuous capture for the in-call coach: finds stretches of speech by the
// energy of the raw 16 kHz signal, sends each stretch as a WAV file to the
// speech-to-text service as soon as a pause ends it, hands every answer on
// as a segment, and assembles the segments into one text when capture stops.
class WhisperTranscriptionService : public QObject
{
    Q_OBJECT
public:
    ~WhisperTranscriptionService() override;

    static WhisperTranscriptionService &instance();
    // Replaces the shared instance with a fresh one (tests).
    static void resetForTesting();

    QCoro::Task<> startDirectCapture();
    QCoro::Task<QString> stopRecording();
    QCoro::Task<QString> stopDirectCapture();
    QCoro::Task<> forceStop();

    [[nodiscard]] bool isCapturing() const { return _isCapturing; }
    [[nodiscard]] bool isSpeaking() const { return _isSpeaking; }
    [[nodiscard]] bool isRequestInFlight() const { return _requestInFlight; }
    [[nodiscard]] bool vadInitialized() const { return _vadInitialized; }
    [[nodiscard]] qsizetype bufferedSamples() const { return _speechBuffer.size(); }
    [[nodiscard]] const QList<TranscriptionSegment> &segments() const { return _segments; }

    // 16-bit mono PCM at 16 kHz in a RIFF/WAVE container.
    [[nodiscard]] static QByteArray createWavFromPcm(const QList<int> &samples);
    // The segments' texts in time order, repeats and overlaps removed.
    [[nodiscard]] static QString assembleTranscription(QList<TranscriptionSegment> segments);

    static constexpr int kSampleRate = 16000;
    static constexpr int kFrameSamples = 480;
    static constexpr double kSpeechThreshold = 500.0;
    static constexpr int kEnergyWindow = 30;
    static constexpr int kQuietFramesToEnd = 80;
    static constexpr int kMinSamples = 8000;
    static constexpr int kMaxSamples = 480000;
    static constexpr qint64 kRequestHeaderLimitMs = 15000;

Q_SIGNALS:
    void requestSettled();
    // Each stretch's answer as it arrives.
    void transcriptionSegment(const TranscriptionSegment &segment);
    // The assembled text once capture has stopped.
    void finalTranscription(const QString &text);

private:
    WhisperTranscriptionService();

    void initializeVAD();
    void processAudioFrame(const QList<qint16> &frame);
    void triggerDirectTranscription();
    QCoro::Task<> transcribeFromBuffer(QList<int> samples, quint64 generation);
    QCoro::Task<std::optional<QString>> transcribeWavBytes(QByteArray wav);
    void addSegment(const QString &text, qsizetype sampleCount);
    QString assembleCompleteTranscription() const { return assembleTranscription(_segments); }

    bool _isCapturing = false;
    std::unique_ptr<VoiceFrameSource> _frameSource;
    QList<double> _energyHistory;
    bool _isSpeaking = false;
    bool _frameSourceRunning = false;
    QList<TranscriptionSegment> _segments;
    int _segmentCounter = 0;
    qint64 _captureStartTimeMs = 0;
    bool _vadInitialized = false;
    QList<int> _speechBuffer;
    bool _requestInFlight = false;
    int _requestsPending = 0;
    int _quietFrameCount = 0;
    bool _isDirectMode = false;
    // Bumped by every start and forceStop so that an answer of an abandoned
    // capture adds nothing to a later one.
    quint64 _generation = 0;
};

} // namespace tovana
