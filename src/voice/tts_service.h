#pragma once

#include "char_alignment.h"
#include "narration_timing.h"
#include "platform/audio_player.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovana {

class ClockTimer;
struct ApiRequest;
struct HttpResponse;

// Reads a finished answer aloud: the whole text goes to the text-to-speech
// service, which answers audio with per-character timing; the audio plays
// from memory and the timing goes to the owner as a boundary event. One
// instance per chat screen; at most one sounds in the whole process.
class TTSService : public QObject
{
    Q_OBJECT
public:
    explicit TTSService(QObject *parent = nullptr);
    ~TTSService() override;

    // The one player of this instance; the chat screen drives it directly
    // (pause, stop, play, volume).
    std::unique_ptr<AudioPlayer> player;

    // Callers start it without awaiting; failures end up in the log only.
    QCoro::Task<> speak(QString text);
    QCoro::Task<> forceStop();
    void resetRequestingState();
    static QCoro::Task<> stopAnyActiveTTS();
    QCoro::Task<> dispose();

    void handleAppLifecycleChange(bool isInForeground);
    QCoro::Task<> clearQueue();
    void clearPersistedState();

    [[nodiscard]] const QList<CharAlignment> &alignments() const { return _timing.alignments(); }
    [[nodiscard]] const std::optional<QString> &currentText() const { return _currentText; }
    [[nodiscard]] const std::optional<QByteArray> &currentAudioBytes() const { return _currentAudioBytes; }
    [[nodiscard]] bool isRequesting() const { return _isRequesting; }
    [[nodiscard]] bool pausedByLifecycle() const { return _pausedByLifecycle; }
    [[nodiscard]] bool hasQueue() const { return _queue.has_value(); }
    [[nodiscard]] bool isSaveTimerActive() const;
    [[nodiscard]] QString voiceId() const;

    [[nodiscard]] static TTSService *activeInstance();
    // Forgets the class-wide request time and registration (tests).
    static void resetClassStateForTesting();

    static constexpr int kMaxAttempts = 3;
    static constexpr qint64 kRequestGapMs = 2000;
    static constexpr qint64 kRequestTimeoutMs = 15000;
    static constexpr qint64 kStateSaveIntervalMs = 5000;

Q_SIGNALS:
    // An answer was to be spoken, but no text-to-speech key is set up.
    void keyMissing();
    // Playback reached the next chunk of the narrated text.
    void narrationBoundary(const ChunkBoundary &boundary);
    void playerStateChanged(const AudioPlayer::State &state);
    // The player's position, in milliseconds.
    void timeUpdated(qint64 positionMs);

private:
    // Why a status-200 answer could not be played on one of its paths.
    QCoro::Task<> handleResponse(QString text, HttpResponse response);
    // One try of the speech request: a 200 answer is set up for playing and
    // returned; any failure raises for the retry loop. An empty answer
    // (status 0) means the service went away meanwhile.
    QCoro::Task<HttpResponse> _requestAttempt(QPointer<TTSService> self, QString text, ApiRequest request, int number);
    QCoro::Task<> setSourceBytes(QByteArray bytes);
    QCoro::Task<> startPlaybackIfIdle(const QString &logLine);
    void calibrate(std::optional<qint64> durationMs);
    void onPlayerState(const AudioPlayer::State &state);

    QCoro::Task<> configureAudioSession();
    QCoro::Task<> initializeQueue();
    QCoro::Task<> delayedPlayerInitialization();
    void startPlaybackStatePeriodicSave();
    void savePlaybackState();

    QString _language;
    NarrationTiming _timing;
    std::optional<QString> _currentText;
    std::optional<QByteArray> _currentAudioBytes;
    bool _pausedByLifecycle = false;
    bool _isRequesting = false;
    QPointer<ClockTimer> _stateSaveTimer;
    // The playlist: created empty once the audio session is set up, dropped
    // by the first forceStop; its presence decides the clean-up at the end
    // of playback.
    std::optional<QList<std::shared_ptr<StreamAudioSource>>> _queue;
    bool _disposed = false;
};

} // namespace tovana
