/*
 * Draws the logo's motion one cycle at a time. start() sets up the first cycle; after that, each
 * complete() books the finished turn, decides whether to reverse and draws the next length, curve
 * and thickness. The choices hang on _cycleCount and the previous results, and they share one
 * random source, so the order and number of draws decide what a given seed produces.
 */
#include "logo_cycles.h"

#include <cmath>

namespace tovana {

LogoRandom::LogoRandom(quint32 seed)
    : _engine(seed)
{
}

double LogoRandom::nextDouble()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(_engine);
}

int LogoRandom::nextInt(int max)
{
    // The upper bound is inclusive, hence the minus one; a max of zero or less is treated as 1 and
    // gives 0.
    return std::uniform_int_distribution<int>(0, std::max(1, max) - 1)(_engine);
}

LogoCycles::LogoCycles(std::unique_ptr<LogoRandom> random)
    : _random(std::move(random))
{
}

void LogoCycles::start()
{
    _direction = _random->nextBool() ? 1.0 : -1.0;
    // The count is still 0 here, and 0 % 8 == 0, so the first cycle takes the eighth-cycle
    // branches: 3236 ms and a cubic or quartic curve.
    _currentDurationMs = randomDuration();
    _curve = randomCurve();
}

void LogoCycles::complete()
{
    _cycleCount += 1;
    // Adds the finished cycle's direction, so it must come before a reversal flips the sign.
    _baseTurns += _direction;

    const bool reverse = decideReversal();
    if (reverse)
        _direction = -_direction;
    // Stored only now because decideReversal() reads the value of the cycle before.
    _lastWasReversal = reverse;

    int duration = randomDuration();
    if (reverse) {
        static constexpr Curve gentle[] = {Curve::EaseInOutSine, Curve::EaseInOutQuad, Curve::EaseInOutCubic};
        _curve = gentle[_random->nextInt(3)];
        // Only the running length is stretched: 3236 ms becomes 3721, while _lastDurationMs keeps
        // 3236.
        duration = int(std::lround(duration * reversalStretch));
    } else {
        _curve = randomCurve();
    }

    _currentDurationMs = duration;

    _previousWidthFactor = _widthFactor;
    _widthFactor = ellipseWidthFactor();
}

bool LogoCycles::decideReversal()
{
    if (_cycleCount % 8 == 0)
        return true;
    double chance = 0.45;
    // Fifth cycles are tested before third ones, so cycle 15 gets 0.75 and not 0.25.
    if (_cycleCount % 5 == 0)
        chance = 0.75;
    else if (_cycleCount % 3 == 0)
        chance = 0.25;
    else if (_lastWasReversal)
        chance = 0.3;
    return _random->nextDouble() < chance;
}

int LogoCycles::randomDuration()
{
    // Both draws happen even on the fixed beats, which keeps their number the same there. A
    // contrast follows a length under 2800 ms with a long one and a length over 4000 ms with a
    // short one; in between it has no effect.
    const bool contrast = _random->nextDouble() < 0.15;
    const int n = _random->nextInt(100);
    int ms = 0;
    if (_cycleCount % 8 == 0)
        ms = int(std::lround(2000 * goldenRatio));
    else if (_cycleCount % 5 == 0)
        ms = int(std::lround(1800 * goldenRatio));
    else if (contrast && _lastDurationMs < 2800)
        ms = 3200 + _random->nextInt(1000);
    else if (contrast && _lastDurationMs > 4000)
        ms = 2500 + _random->nextInt(800);
    else if (n < 50)
        ms = 2800 + _random->nextInt(1000);
    else if (n < 80)
        ms = 3500 + _random->nextInt(1000);
    else
        ms = 2200 + _random->nextInt(800);
    _lastDurationMs = ms;
    return ms;
}

Curve LogoCycles::randomCurve()
{
    if (_cycleCount % 8 == 0)
        return _random->nextBool() ? Curve::EaseInOutCubic : Curve::EaseInOutQuart;
    if (_cycleCount % 5 == 0)
        return Curve::EaseInOutSine;
    const int n = _random->nextInt(100);
    if (n < 50) {
        static constexpr Curve smooth[] = {Curve::EaseInOutSine, Curve::EaseInOutCubic, Curve::EaseInOutQuad,
                                           Curve::LegacyStandard};
        return smooth[_random->nextInt(4)];
    }
    if (n < 75) {
        static constexpr Curve oneSided[] = {Curve::EaseInQuad, Curve::EaseOutQuad, Curve::EaseInSine,
                                             Curve::EaseOutSine};
        return oneSided[_random->nextInt(4)];
    }
    if (n < 90)
        return _random->nextBool() ? Curve::EaseInOutCirc : Curve::EaseInOutSine;
    return Curve::EaseInOutQuart;
}

double LogoCycles::ellipseWidthFactor()
{
    const int n = _random->nextInt(100);
    if (_cycleCount % 8 == 0)
        return 0.9 + 0.15 * _random->nextDouble();
    if (_cycleCount % 5 == 0)
        return 0.96;
    if (n >= 90)
        return 1.01 + 0.04 * _random->nextDouble();
    if (n >= 70)
        return 0.95 + 0.04 * _random->nextDouble();
    return 0.99 + 0.02 * _random->nextDouble();
}

} // namespace tovana
