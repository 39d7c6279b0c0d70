#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

class AudioRecorder;
class ClockTimer;

// The shared push-to-talk recorder and transcriber: records one spoken
// message at a time into an AAC file, rejects recordings too quiet to hold
// speech, sends the file to the speech-to-text service, cleans the answer
// and reports through signals; each screen that listens connects with
// itself as the context, so listeners never replace one another.
class VoiceRecordingService : public QObject
{
    Q_OBJECT
public:
    ~VoiceRecordingService() override;

    static VoiceRecordingService &instance();
    // Replaces the shared instance with a fresh one (tests).
    static void resetForTesting();

    QCoro::Task<> initialize();
    // One recorder serves every field that records; `requester` is the one
    // that asked, and its transcription and errors are reported for it alone.
    QCoro::Task<> startRecording(const QObject *requester);
    QCoro::Task<> stopRecording();
    void updateCustomPrompt(const QString &prompt);
    void dispose();

    [[nodiscard]] static QString formatDuration(int seconds);

    [[nodiscard]] bool isRecording() const { return _isRecording; }
    [[nodiscard]] bool isProcessing() const { return _isProcessing; }
    [[nodiscard]] QString customPrompt() const { return _customPrompt; }
    [[nodiscard]] QString modelName() const { return _modelName; }
    // Who the current or last recording is for (null once it has gone).
    [[nodiscard]] const QObject *requester() const { return _requester; }
    // A speech-to-text key was found by the last initialisation.
    [[nodiscard]] bool hasApiKey() const { return _apiKey && !_apiKey->isEmpty(); }
    int elapsedSeconds = 0;

    // The artefact check and character repair applied to every transcription;
    // an artefact reports its error and gives the empty text.
    QString cleanTranscription(const QString &text, const QObject *requester = nullptr);

    // The recorder in use, created again after a release.
    AudioRecorder &recorder();

    static constexpr qint64 kStartLimitMs = 10000;
    static constexpr qint64 kTranscriptionHeaderLimitMs = 25000;
    static constexpr double kBytesPerSecondOfSpeech = 9500.0;
    static constexpr double kSilenceRatio = 0.3;

Q_SIGNALS:
    // Once a second while recording, with the seconds recorded so far.
    void durationUpdated(int seconds);
    // The words of a recording, for the field that asked for it.
    void transcriptionCompleted(const QString &text, const QObject *requester);
    // A text for the person: a failed start, a rejected or failed
    // transcription, for the field whose recording it was.
    void errorOccurred(const QString &message, const QObject *requester);
    void recordingStateChanged();
    void processingStateChanged();

private:
    VoiceRecordingService();

    QCoro::Task<bool> loadApiKey();
    QCoro::Task<> transcribeAudio(QString path, QPointer<const QObject> requester);
    QCoro::Task<> startRecorder(QString path);
    void subscribeToLevels();
    void cancelLevelSubscription();
    void stopDurationTimer();
    void reportError(const QString &message, const QObject *requester);

    std::unique_ptr<AudioRecorder> _recorder;
    QPointer<ClockTimer> _durationTimer;
    bool _isRecording = false;
    QMetaObject::Connection _amplitudeSubscription;
    int _levelSamples = 0;
    int _quietLevelSamples = 0;
    std::optional<QString> _apiKey;
    QString _modelName;
    bool _isProcessing = false;
    QString _customPrompt;
    QPointer<const QObject> _requester;
};

} // namespace tovana
