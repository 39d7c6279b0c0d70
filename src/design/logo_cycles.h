#pragma once

#include "easing_curves.h"

#include <QtGlobal>

#include <memory>
#include <random>

namespace tovana {

// The random source of the brand logo. Seeded, so a test can pin every
// choice; a test may also subclass it to script the draws.
class LogoRandom
{
public:
    explicit LogoRandom(quint32 seed);
    virtual ~LogoRandom() = default;

    // Uniform in [0, 1).
    virtual double nextDouble();
    // Uniform integer in [0, max).
    virtual int nextInt(int max);
    [[nodiscard]] bool nextBool() { return nextInt(2) == 1; }

private:
    std::mt19937 _engine;
};

// The turning cycles of the brand logo: each cycle's length, speed curve,
// sense of turning and oval thickness, drawn at random with a few fixed beats
// (every eighth and fifth cycle) so the motion feels alive but composed.
class LogoCycles
{
public:
    static constexpr double goldenRatio = 1.6180339887;
    static constexpr double reversalStretch = 1.15;

    explicit LogoCycles(std::unique_ptr<LogoRandom> random);

    // The first cycle: a random sense, then a length and a curve.
    void start();
    // A cycle finished: count it, add its turn, decide on a reversal and
    // choose the next cycle's length, curve and thickness.
    void complete();

    [[nodiscard]] double direction() const { return _direction; }
    [[nodiscard]] Curve curve() const { return _curve; }
    [[nodiscard]] int cycleCount() const { return _cycleCount; }
    // The length of the cycle running now; a reversing cycle is stretched.
    [[nodiscard]] int currentDurationMs() const { return _currentDurationMs; }
    // The last length drawn, before any stretch; it steers the next draw.
    [[nodiscard]] int lastDurationMs() const { return _lastDurationMs; }
    [[nodiscard]] bool lastWasReversal() const { return _lastWasReversal; }
    [[nodiscard]] double previousWidthFactor() const { return _previousWidthFactor; }
    [[nodiscard]] double widthFactor() const { return _widthFactor; }
    [[nodiscard]] double baseTurns() const { return _baseTurns; }
    // The thickness factor part-way through the current cycle (eased 0 to 1).
    [[nodiscard]] double widthFactorAt(double eased) const
    {
        return _previousWidthFactor + (_widthFactor - _previousWidthFactor) * eased;
    }

    // Exposed for tests; each one draws from the random source.
    int randomDuration();
    Curve randomCurve();
    double ellipseWidthFactor();

private:
    [[nodiscard]] bool decideReversal();

    std::unique_ptr<LogoRandom> _random;
    double _direction = 1.0;
    Curve _curve = Curve::EaseInOutCubic;
    int _cycleCount = 0;
    int _lastDurationMs = 3000;
    int _currentDurationMs = 3000;
    bool _lastWasReversal = false;
    double _previousWidthFactor = 1.0;
    double _widthFactor = 1.0;
    double _baseTurns = 0.0;
};

} // namespace tovana
