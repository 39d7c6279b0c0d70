/*
 * Chooses which player create() returns and runs the repeating timer that turns positionMs() into
 * positionChanged signals for subclasses.
 */
#include "audio_player.h"

#include "clock.h"
#include "qt_audio_player.h"

#include <algorithm>

namespace tovana {

namespace {
std::function<std::unique_ptr<AudioPlayer>()> &playerFactory()
{
    static std::function<std::unique_ptr<AudioPlayer>()> factory;
    return factory;
}
} // namespace

AudioPlayer::~AudioPlayer() = default;

qint64 AudioPlayer::positionInterval(std::optional<qint64> durationMs)
{
    const qint64 length = durationMs.value_or(0);
    // One minute gives 60000 / 800 = 75 ms; eight seconds gives 10, raised to 16; five minutes
    // gives 375, cut to 200. An unknown length counts as 0 and gets 16.
    return std::clamp<qint64>(length / 800, 16, 200);
}

std::unique_ptr<AudioPlayer> AudioPlayer::create()
{
    if (const auto &factory = playerFactory())
        return factory();
    return std::make_unique<QtAudioPlayer>();
}

void AudioPlayer::setFactory(std::function<std::unique_ptr<AudioPlayer>()> factory)
{
    playerFactory() = std::move(factory);
}

void AudioPlayer::startPositionUpdates()
{
    // Created and connected on the first start only; later starts reuse it, so each tick emits
    // once.
    if (!_positionTimer) {
        _positionTimer = Clock::instance().createTimer(this);
        _positionTimer->setSingleShot(false);
        connect(_positionTimer, &ClockTimer::timeout, this, [this] { Q_EMIT positionChanged(positionMs()); });
    }
    _positionTimer->start(positionInterval(durationMs()));
}

void AudioPlayer::stopPositionUpdates()
{
    if (_positionTimer)
        _positionTimer->stop();
}

} // namespace tovana
