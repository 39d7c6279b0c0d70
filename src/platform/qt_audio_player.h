#pragma once

#include "audio_player.h"

#include <QBuffer>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace tovana {

// The player on Qt Multimedia: the source's bytes go through a QBuffer to
// QMediaPlayer, and positions are polled on the clock while playing.
class QtAudioPlayer final : public AudioPlayer
{
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    QCoro::Task<std::optional<qint64>> setAudioSource(std::shared_ptr<StreamAudioSource> source) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;
    void seek(qint64 positionMs) override;
    void setVolume(double volume) override;
    QCoro::Task<> release() override;

    [[nodiscard]] bool playing() const override;
    [[nodiscard]] ProcessingState processingState() const override;
    [[nodiscard]] qint64 positionMs() const override;
    [[nodiscard]] std::optional<qint64> durationMs() const override;
    [[nodiscard]] double volume() const override;

Q_SIGNALS:
    void wake();

private:
    // Waits until done() holds, a change of the back end's state wakes us,
    // or limitMs passes on the clock. Returns whether done() held.
    QCoro::Task<bool> waitUntil(std::function<bool()> done, qint64 limitMs);
    void publishState();

    QMediaPlayer *_player = nullptr;
    QAudioOutput *_output = nullptr;
    std::unique_ptr<QBuffer> _buffer;
    QString _error;
    // States published so far; a deferred publish gives way to a newer one.
    quint64 _published = 0;
};

} // namespace tovana
