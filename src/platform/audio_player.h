#pragma once

#include "stream_audio_source.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovana {

class ClockTimer;

// Plays audio held in memory. Loading, starting and stopping are asynchronous
// because the media back end is; failures raise std::exception.
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    enum class ProcessingState { Idle, Loading, Buffering, Ready, Completed };
    Q_ENUM(ProcessingState)

    struct State
    {
        bool playing = false;
        ProcessingState processingState = ProcessingState::Idle;
    };

    using QObject::QObject;
    ~AudioPlayer() override;

    // Loads the source (replacing the previous one) and answers its duration
    // when the back end knows it.
    virtual QCoro::Task<std::optional<qint64>> setAudioSource(std::shared_ptr<StreamAudioSource> source) = 0;
    // Returns once playback is under way; at once when already playing.
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> stop() = 0;
    // Moves the loaded audio to that position (clamped to its length).
    virtual void seek(qint64 positionMs) = 0;
    virtual void setVolume(double volume) = 0;
    // Frees the back end; the player is unusable afterwards.
    virtual QCoro::Task<> release() = 0;

    [[nodiscard]] virtual bool playing() const = 0;
    [[nodiscard]] virtual ProcessingState processingState() const = 0;
    [[nodiscard]] virtual qint64 positionMs() const = 0;
    [[nodiscard]] virtual std::optional<qint64> durationMs() const = 0;
    [[nodiscard]] virtual double volume() const = 0;
    [[nodiscard]] State state() const { return {playing(), processingState()}; }

    // Interval of position updates for audio of that length: one 800th of
    // it, between 16 and 200 ms.
    [[nodiscard]] static qint64 positionInterval(std::optional<qint64> durationMs);

    // A player of the platform's media back end, or what a test installed.
    static std::unique_ptr<AudioPlayer> create();
    // nullptr restores the media back end's player.
    static void setFactory(std::function<std::unique_ptr<AudioPlayer>()> factory);

Q_SIGNALS:
    void stateChanged(tovana::AudioPlayer::State state);
    void positionChanged(qint64 positionMs);

protected:
    // The back end has no position notification of its own: playing players
    // are polled on the clock and report every position they reach.
    void startPositionUpdates();
    void stopPositionUpdates();

private:
    QPointer<ClockTimer> _positionTimer;
};

} // namespace tovana

Q_DECLARE_METATYPE(tovana::AudioPlayer::State)
