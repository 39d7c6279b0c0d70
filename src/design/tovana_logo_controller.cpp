/*
 * Turns clock time into the values that place the logo on screen. Cycles, fast spin, press and tap
 * each keep their own start time and running flag, and tick() samples them all, derives the frame
 * and emits frameChanged. State changes end in a tick(), which also starts or stops the shared
 * frame timer to match what still moves. The animate, fast spin and pause setters only store their
 * flags until componentComplete() has run.
 */
#include "tovana_logo_controller.h"

#include "platform/clock.h"
#include "tovana_logo_painter.h"

#include <QRandomGenerator>

#include <cmath>
#include <numbers>

namespace tovana {

double logoPressScale(double pressValue)
{
    return 1.0 + (0.92 - 1.0) * ease(Curve::EaseOut, pressValue);
}

double logoTapScale(double tapValue)
{
    tapValue = std::clamp(tapValue, 0.0, 1.0);
    // Each half is stretched to its own 0..1: a tap value of 0.25 is halfway up, 0.75 halfway
    // through the settling.
    if (tapValue <= 0.5)
        return 1.0 + (1.08 - 1.0) * ease(Curve::EaseOut, tapValue / 0.5);
    return 1.08 + (1.0 - 1.08) * elasticOut((tapValue - 0.5) / 0.5);
}

void TovanaLogoController::Ramp::run(double target, qint64 fullMs, qint64 nowMs)
{
    from = value;
    to = target;
    startMs = nowMs;
    // A ramp that starts part-way takes only its share of the full length.
    durationMs = qint64(std::llround(std::abs(target - value) * double(fullMs)));
    // A press released at 0.4 returns in 0.4 * 100 = 40 ms. A length of 0 finishes here, so
    // update() never divides by zero.
    running = durationMs > 0;
    if (!running)
        value = target;
}

void TovanaLogoController::Ramp::update(qint64 nowMs)
{
    if (!running)
        return;
    const double t = std::clamp(double(nowMs - startMs) / double(durationMs), 0.0, 1.0);
    value = from + (to - from) * t;
    if (t >= 1.0) {
        value = to;
        running = false;
    }
}

TovanaLogoController::TovanaLogoController(QObject *parent)
    : TovanaLogoController(QRandomGenerator::global()->generate(), parent)
{
}

TovanaLogoController::TovanaLogoController(quint32 seed, QObject *parent)
    : TovanaLogoController(std::make_unique<LogoRandom>(seed), parent)
{
}

TovanaLogoController::TovanaLogoController(std::unique_ptr<LogoRandom> random, QObject *parent)
    : QObject(parent)
    , _cycles(std::move(random))
{
}

TovanaLogoController::~TovanaLogoController() = default;

void TovanaLogoController::componentComplete()
{
    // begin() and QML can both lead here; a second call must not start the cycles again.
    if (_complete)
        return;
    _complete = true;
    _cycles.start();
    if (cycleShouldRun())
        startCycleClock(Clock::instance().nowMs());
    // A logo that starts out with the fast spin on does not spin: the spin
    // follows changes of the flag only.
    tick();
    Q_EMIT cycleChanged();
}

void TovanaLogoController::setAnimate(bool animate)
{
    if (_animate == animate)
        return;
    _animate = animate;
    if (_complete) {
        const auto now = Clock::instance().nowMs();
        if (animate) {
            // Switching on begins the current cycle from its start. While paused, the 0 is kept
            // for setPaused(false) to resume from.
            _cyclePausedValue = 0;
            if (!_paused)
                startCycleClock(now);
        } else {
            stopCycleClock(now);
        }
        tick();
    }
    Q_EMIT animateChanged();
}

void TovanaLogoController::setFastSpin(bool fastSpin)
{
    if (_fastSpin == fastSpin)
        return;
    _fastSpin = fastSpin;
    if (_complete) {
        if (fastSpin) {
            _spin.running = !_paused;
            _spin.startMs = Clock::instance().nowMs() - qint64(std::llround(_spin.value * fastSpinMs));
        } else {
            _spin.running = false;
            _spin.value = 0;
        }
        tick();
    }
    Q_EMIT fastSpinChanged();
}

void TovanaLogoController::setPaused(bool paused)
{
    if (_paused == paused)
        return;
    if (_complete) {
        // Bring every value up to now first, so the frozen frame is the one
        // on screen.
        tick();
        const auto now = Clock::instance().nowMs();
        if (paused) {
            if (_cycleRunning)
                stopCycleClock(now);
            _spin.running = false;
        } else {
            if (_animate)
                resumeCycleClock(now);
            if (_fastSpin) {
                _spin.running = true;
                _spin.startMs = now - qint64(std::llround(_spin.value * fastSpinMs));
            }
        }
    }
    _paused = paused;
    // Samples again with the new running flags so that the frame timer follows them. Press and tap
    // ramps are not paused and keep the timer going until they end.
    if (_complete)
        tick();
    Q_EMIT pausedChanged();
}

void TovanaLogoController::tapDown()
{
    _press.run(1.0, pressMs, Clock::instance().nowMs());
    tick();
}

void TovanaLogoController::tapUp()
{
    const auto now = Clock::instance().nowMs();
    _press.run(0.0, pressMs, now);
    // Without the reset, a second tap would find the value already at 1 and show no bounce, or
    // play only the remaining part of one.
    _tap.value = 0;
    _tap.run(1.0, tapMs, now);
    tick();
    Q_EMIT tapped();
}

// Lets the squeeze go without a bounce and without emitting tapped().
void TovanaLogoController::tapCancel()
{
    _press.run(0.0, pressMs, Clock::instance().nowMs());
    tick();
}

double TovanaLogoController::cycleValue(qint64 nowMs) const
{
    if (!_cycleRunning)
        return _cyclePausedValue;
    // At least 1 ms, to keep the division valid. The clamp below holds the value at 1 if a frame
    // comes after the cycle's end but before its timer.
    const auto duration = std::max(1, _cycles.currentDurationMs());
    return std::clamp(double(nowMs - _cycleStartMs) / double(duration), 0.0, 1.0);
}

void TovanaLogoController::startCycleClock(qint64 nowMs)
{
    _cycleRunning = true;
    _cycleStartMs = nowMs;
    // onCycleEnd() arrives here from the old timer's own timeout, so that timer must outlive the
    // call; deleteLater() sees to it.
    if (_cycleTimer)
        _cycleTimer->deleteLater();
    _cycleTimer = Clock::instance().createTimer(this);
    _cycleTimer->setSingleShot(true);
    connect(_cycleTimer, &ClockTimer::timeout, this, &TovanaLogoController::onCycleEnd);
    _cycleTimer->start(_cycles.currentDurationMs());
}

void TovanaLogoController::resumeCycleClock(qint64 nowMs)
{
    const auto duration = std::max(1, _cycles.currentDurationMs());
    // Moves the start back by the part already done: a 4000 ms cycle stopped at 0.25 gets a start
    // 1000 ms ago. The timer, first armed for the full length, is then restarted for the remaining
    // 3000 ms.
    const auto done = qint64(std::llround(_cyclePausedValue * duration));
    startCycleClock(nowMs - done);
    _cycleTimer->start(std::max<qint64>(0, duration - done));
}

void TovanaLogoController::stopCycleClock(qint64 nowMs)
{
    // Must be read before the flag is cleared, since cycleValue() returns the previously kept
    // value once the cycle is not running.
    _cyclePausedValue = cycleValue(nowMs);
    _cycleRunning = false;
    if (_cycleTimer) {
        _cycleTimer->stop();
        _cycleTimer->deleteLater();
        _cycleTimer = nullptr;
    }
}

void TovanaLogoController::onCycleEnd()
{
    if (!cycleShouldRun())
        return;
    // Comes before the restart, because startCycleClock() arms the timer with the duration that
    // _cycles reports at that moment.
    _cycles.complete();
    startCycleClock(Clock::instance().nowMs());
    tick();
    Q_EMIT cycleChanged();
}

void TovanaLogoController::tick()
{
    const auto now = Clock::instance().nowMs();
    _press.update(now);
    _tap.update(now);
    // Wraps every 800 ms: 1000 ms after the start the value is 200 / 800 = 0.25. When not running,
    // the spin keeps its last value, which is what freezes it during a pause.
    if (_spin.running)
        _spin.value = double((now - _spin.startMs) % fastSpinMs) / double(fastSpinMs);

    if (_animate || _fastSpin) {
        const double eased = ease(_cycles.curve(), cycleValue(now));
        _progress = _fastSpin ? _spin.value : eased;
        _painterDirection = _fastSpin ? 1.0 : _cycles.direction();
        _widthFactor = _cycles.widthFactorAt(eased);
        _rotation = _fastSpin ? _spin.value : _cycles.baseTurns() + eased * _cycles.direction();
        _painterFastSpin = _fastSpin;
    } else {
        // The still pose. The painter's geometry makes this half a turn, so angle is 180,
        // ovalScale 1 and innerScale about 0.989.
        _progress = 0.5;
        _painterDirection = 1.0;
        _widthFactor = 1.0;
        _rotation = 0.0;
        _painterFastSpin = false;
    }
    _scale = logoPressScale(_press.value) * logoTapScale(_tap.value);

    // The painter's own geometry on a 512-unit canvas, read as ratios.
    TovanaLogoPainter::Values values;
    values.progress = _progress;
    values.direction = _painterDirection;
    values.widthFactor = _widthFactor;
    values.rotation = _rotation;
    values.fastSpin = _painterFastSpin;
    const auto g = TovanaLogoPainter::geometry(values, QSizeF(512, 512));
    _angle = std::fmod(g.angle * 180.0 / std::numbers::pi, 360.0);
    // 200 and 44 are the painter's base oval height and inner radius on this canvas; they must
    // change together with geometry().
    _ovalScale = g.ovalHeight / 200.0;
    _innerScale = g.innerRadius / 44.0;
    Q_EMIT frameChanged();
    updateFrameTimer();
}

void TovanaLogoController::updateFrameTimer()
{
    // Checked after the ramps have been updated, so the tick that finishes the last movement also
    // stops the timer.
    const bool moving = _cycleRunning || _spin.running || _press.running || _tap.running;
    if (moving && !_frameTimer) {
        _frameTimer = Clock::instance().createTimer(this);
        _frameTimer->setSingleShot(false);
        connect(_frameTimer, &ClockTimer::timeout, this, &TovanaLogoController::tick);
        _frameTimer->start(frameMs);
    } else if (!moving && _frameTimer) {
        _frameTimer->stop();
        _frameTimer->deleteLater();
        _frameTimer = nullptr;
    }
}

} // namespace tovana
