#pragma once

#include "audio_player.h"

#include <QByteArrayList>
#include <QPointer>

#include <functional>

namespace tovana {

// A scriptable player for machines without audio: it "plays" on the clock,
// so positions and the end of playback follow virtual time in tests.
class FakeAudioPlayer final : public AudioPlayer
{
    Q_OBJECT
public:
    using AudioPlayer::AudioPlayer;

    QCoro::Task<std::optional<qint64>> setAudioSource(std::shared_ptr<StreamAudioSource> source) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;
    void seek(qint64 positionMs) override;
    void setVolume(double volume) override { _volume = volume; }
    QCoro::Task<> release() override;

    [[nodiscard]] bool playing() const override { return _playing; }
    [[nodiscard]] ProcessingState processingState() const override { return _processing; }
    [[nodiscard]] qint64 positionMs() const override;
    [[nodiscard]] std::optional<qint64> durationMs() const override { return _duration; }
    [[nodiscard]] double volume() const override { return _volume; }

    // Script: the duration reported for loaded audio (none: unknown), which
    // bytes fail to load, and whether starting fails.
    std::function<std::optional<qint64>(const QByteArray &)> durationFor = [](const QByteArray &) {
        return std::optional<qint64>{};
    };
    std::function<bool(const QByteArray &)> rejects = [](const QByteArray &) { return false; };
    bool playFails = false;

    // What happened, for assertions.
    QByteArrayList loaded;
    QList<std::shared_ptr<StreamAudioSource>> sources;
    int playCalls = 0;
    int pauseCalls = 0;
    int stopCalls = 0;
    QList<qint64> seeks;
    bool released = false;

    // Moves the player to a processing state (buffering, ...) as a back end would.
    void enterState(ProcessingState state);

private:
    void setState(bool playing, ProcessingState processing);
    void scheduleCompletion();

    bool _playing = false;
    ProcessingState _processing = ProcessingState::Idle;
    std::optional<qint64> _duration;
    double _volume = 1.0;
    qint64 _offsetMs = 0;    // position when playback last started
    qint64 _startedAtMs = 0; // clock time when playback last started
    QPointer<QObject> _completion;
};

} // namespace tovana
