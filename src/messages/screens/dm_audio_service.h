#pragma once

#include "platform/audio_player.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tovana {

class AppServices;
class AudioRecorder;
class ClockTimer;
class DMService;

// A finished recording: the file, the whole seconds counted and the 30
// waveform values.
struct DmRecording
{
    QString filePath;
    int durationSeconds = 0;
    QList<double> waveform;
};

// The voice notes of direct messages, one per root: recording through the
// recorder (a level every 100 ms, a counted second), the upload of a note
// and its transcript, and the one player every voice bubble shares.
//
// Recordings go into a private folder of this process (mode 0700) under
// random names; the caller deletes a recording once its message is
// accepted (`discard`), a cancel deletes it at once. A note is fetched
// over https only (loopback in a developer build), at most 10 MB, and
// played from memory: the media back end never opens an address.
//
// The player: a tap on the playing note pauses it, on the paused note
// resumes it, on a note that ended (within 100 ms of its end) plays it
// again, on another note stops this one and plays that. A seek on a note
// that is not loaded moves no playback: it becomes that note's start point.
class DmAudioService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One per root: DmAudioService::of")
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(int recordingSeconds READ recordingSeconds NOTIFY recordingChanged)
    Q_PROPERTY(double amplitude READ amplitude NOTIFY amplitudeChanged)
    Q_PROPERTY(QString currentUrl READ currentUrl NOTIFY playbackChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playbackChanged)
    Q_PROPERTY(bool loadingNote READ loadingNote NOTIFY playbackChanged)
    Q_PROPERTY(double positionMs READ positionMsAsReal NOTIFY positionChanged)
    Q_PROPERTY(double durationMs READ durationMsAsReal NOTIFY playbackChanged)
public:
    static constexpr qint64 kLevelIntervalMs = 100;
    static constexpr qint64 kMaxNoteBytes = 10 * 1024 * 1024;
    static constexpr qint64 kFetchLimitMs = 30000;

    ~DmAudioService() override;

    // The root's service, made on first use.
    static DmAudioService &of(AppServices &services);

    [[nodiscard]] bool recording() const { return _recording; }
    [[nodiscard]] int recordingSeconds() const { return _seconds; }
    [[nodiscard]] double amplitude() const { return _amplitude; }
    [[nodiscard]] QString currentUrl() const { return _currentUrl; }
    [[nodiscard]] bool playing() const;
    [[nodiscard]] bool loadingNote() const { return _loading; }
    [[nodiscard]] qint64 positionMs() const;
    [[nodiscard]] std::optional<qint64> durationMs() const;
    [[nodiscard]] QString recordingFolder() const { return _folder.path(); }

    // False when a recording runs, the microphone is refused or missing, or
    // the recorder did not start.
    QCoro::Task<bool> startRecording();
    // None when nothing recorded or the recorder wrote nothing.
    QCoro::Task<std::optional<DmRecording>> stopRecording();
    // Ends a running recording and deletes its file.
    QCoro::Task<> cancelRecording();
    // The "__AUDIO__" content of the note, uploaded and transcribed; none
    // when the upload failed (the file stays for another try). A failed
    // transcription gives an empty transcript.
    QCoro::Task<std::optional<QString>> uploadAndTranscribe(QString channelId, DmRecording recording);
    // Deletes a recording's file (its message was accepted, or it is dropped).
    static void discard(const DmRecording &recording);

    // The view's taps: play, pause, resume, replay or switch (see above).
    Q_INVOKABLE void play(const QString &url);
    Q_INVOKABLE void seek(const QString &url, double positionMs);
    Q_INVOKABLE bool isPlaying(const QString &url) const;
    // Where a note that is not loaded starts (its last seek), in ms.
    Q_INVOKABLE double startPointOf(const QString &url) const { return double(_startPoints.value(url, 0)); }

    QCoro::Task<> playNote(QString url);

    // For tests: the manager notes are fetched through.
    void setNetworkManager(QNetworkAccessManager *manager) { _network = manager; }

Q_SIGNALS:
    void recordingChanged();
    void amplitudeChanged();
    void playbackChanged();
    void positionChanged();
    void startPointsChanged();

private:
    explicit DmAudioService(AppServices &services);
    AudioRecorder &_recorderMade();
    AudioPlayer &_playerMade();
    void _endRecording();
    void _onLevel(double decibels);
    QCoro::Task<std::optional<QByteArray>> _fetch(QUrl url);
    [[nodiscard]] double positionMsAsReal() const { return double(positionMs()); }
    [[nodiscard]] double durationMsAsReal() const { return double(durationMs().value_or(0)); }

    AppServices &_services;
    DMService &_dm;
    std::unique_ptr<AudioRecorder> _recorder;
    std::unique_ptr<AudioPlayer> _player;
    QTemporaryDir _folder;
    QPointer<QNetworkAccessManager> _network;
    QPointer<ClockTimer> _secondTimer;
    bool _recording = false;
    bool _starting = false;
    int _seconds = 0;
    double _amplitude = 0;
    QList<double> _samples;
    QString _currentUrl;
    bool _loading = false;
    QHash<QString, qint64> _startPoints;
};

} // namespace tovana
