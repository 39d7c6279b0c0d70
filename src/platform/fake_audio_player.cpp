/*
 * Works out playback from the clock instead of sounding anything: while playing, the position is a
 * stored offset plus the clock time since the last start or seek; otherwise it is the offset
 * alone. When the duration is known, a single timer on the clock ends playback as Completed.
 * Loading, pausing, stopping and seeking delete a pending timer, so that an outdated end does not
 * fire.
 */
#include "fake_audio_player.h"

#include "clock.h"

#include <stdexcept>

namespace tovana {

QCoro::Task<std::optional<qint64>> FakeAudioPlayer::setAudioSource(std::shared_ptr<StreamAudioSource> source)
{
    const QByteArray bytes = source ? source->readAll() : QByteArray();
    loaded.append(bytes);
    sources.append(source);
    if (_completion)
        delete _completion.data();
    _offsetMs = 0;
    if (rejects(bytes)) {
        _duration.reset();
        setState(false, ProcessingState::Idle);
        throw std::runtime_error("Source error: audio could not be decoded");
    }
    _duration = durationFor(bytes);
    setState(false, ProcessingState::Ready);
    co_return std::optional<qint64>(_duration);
}

QCoro::Task<> FakeAudioPlayer::play()
{
    ++playCalls;
    if (playFails)
        throw std::runtime_error("Playback error: no output device");
    // A second play changes only the call count; a new start time would lose the time already
    // played.
    if (_playing)
        co_return;
    _startedAtMs = Clock::instance().nowMs();
    setState(true, _processing == ProcessingState::Completed ? ProcessingState::Ready : _processing);
    startPositionUpdates();
    scheduleCompletion();
    co_return;
}

QCoro::Task<> FakeAudioPlayer::pause()
{
    ++pauseCalls;
    if (_playing) {
        // Read while still marked as playing: offset 1000, started at 5000, now 5400 gives 1400.
        // After setState it would give the old 1000.
        _offsetMs = positionMs();
        if (_completion)
            delete _completion.data();
        stopPositionUpdates();
        setState(false, _processing);
    }
    co_return;
}

QCoro::Task<> FakeAudioPlayer::stop()
{
    ++stopCalls;
    if (_completion)
        delete _completion.data();
    stopPositionUpdates();
    _offsetMs = 0;
    setState(false, ProcessingState::Idle);
    co_return;
}

void FakeAudioPlayer::seek(qint64 positionMs)
{
    seeks.append(positionMs);
    qint64 position = std::max<qint64>(0, positionMs);
    if (_duration)
        position = std::min(position, *_duration);
    if (_completion)
        delete _completion.data();
    // Set before scheduling, which works out the remaining time from it.
    _offsetMs = position;
    _startedAtMs = Clock::instance().nowMs();
    if (_playing)
        scheduleCompletion();
    Q_EMIT positionChanged(position);
}

QCoro::Task<> FakeAudioPlayer::release()
{
    released = true;
    co_await stop();
}

qint64 FakeAudioPlayer::positionMs() const
{
    if (!_playing)
        return _offsetMs;
    qint64 position = _offsetMs + (Clock::instance().nowMs() - _startedAtMs);
    if (_duration)
        position = std::min(position, *_duration);
    return position;
}

void FakeAudioPlayer::enterState(ProcessingState state)
{
    setState(_playing, state);
}

void FakeAudioPlayer::setState(bool playing, ProcessingState processing)
{
    _playing = playing;
    _processing = processing;
    Q_EMIT stateChanged(State{playing, processing});
}

void FakeAudioPlayer::scheduleCompletion()
{
    if (!_duration)
        return;
    // At least 1 ms, so that a start at the very end still completes through the timer: duration
    // 3000 with offset 3000 gives 1, with offset 1200 gives 1800.
    const qint64 rest = std::max<qint64>(1, *_duration - _offsetMs);
    _completion = Clock::instance().singleShot(rest, this, [this] {
        _offsetMs = _duration.value_or(0);
        stopPositionUpdates();
        setState(false, ProcessingState::Completed);
    });
}

} // namespace tovana
