#include "audio_call_state.h"

#include "platform/clock.h"

namespace tovana {

AudioCallState::AudioCallState(Clock &clock, QObject *parent)
    : QObject(parent)
    , _tick(clock.createTimer(this))
{
    _tick->setSingleShot(false);
    connect(_tick, &ClockTimer::timeout, this, [this] {
        ++_elapsedSeconds;
        Q_EMIT elapsedChanged();
    });
    _tick->start(1000);
}

AudioCallState::~AudioCallState() = default;

void AudioCallState::toggleSpeaker()
{
    // The desktop plays through whatever output the system has chosen; the
    // choice is kept so the view shows it for the rest of the call.
    _speakerOn = !_speakerOn;
    Q_EMIT speakerChanged();
}

void AudioCallState::stop()
{
    _tick->stop();
}

} // namespace tovana
