#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <random>

namespace tovana {

class Clock;
class ClockTimer;

// The waiting screen's decorations as numbers: the painters and views only
// draw what these say, so each curve is checked without a window.
namespace WaitingAnimation {

struct Particle
{
    qreal x = 0;         // 0..1 of the width
    qreal size = 4;      // diameter
    qreal speed = 0.3;   // part of the height risen per cycle
    qreal opacity = 0.1; // peak
    qreal phase = 0;     // 0..1
};

struct ParticleFrame
{
    QPointF centre;
    qreal alpha = 0;
    bool pink = false;
};

// 15 particles from the draws of the given generator.
[[nodiscard]] QList<Particle> generateParticles(std::mt19937 &random, int count = 15);
// Where one particle is at float progress t over an area of the given size.
[[nodiscard]] ParticleFrame particleAt(const Particle &particle, qreal t, QSizeF area);

struct Glow
{
    QPointF centre;   // alignment units, -1..1
    qreal radius = 1; // part of the shorter side
    qreal opacity = 0;
    int colour = 0;  // 0 accent, 1 light accent, 2 deep accent; blended colours use the one of the larger share
    qreal blend = 0; // share of the second colour for the first two glows
};
// The three drifting glows at gradient progress g.
[[nodiscard]] QList<Glow> animatedGlows(qreal g, bool dark);

// A ripple ring's spread, 0..1, for ripple progress r and ring i.
[[nodiscard]] qreal rippleSpread(qreal r, int ring);
// The ring's diameter for that spread.
[[nodiscard]] inline qreal rippleDiameter(qreal spread)
{
    return 130 + 90 * spread;
}

struct Dot
{
    qreal diameter = 5;
    qreal opacity = 0.75;
};
[[nodiscard]] Dot shimmerDot(qreal s, int index);

struct Reveal
{
    qreal blurSigma = 0; // 0: sharp
    qreal veil = 0;
    qreal glowOpacity = 0.3;
    qreal glowBlur = 20;
};
[[nodiscard]] Reveal photoReveal(qreal v);

// The party preview's entrance over the 800 ms of its run.
[[nodiscard]] qreal matchScale(qreal progress);
[[nodiscard]] qreal matchOpacity(qreal progress);
// The orb core's scale at pulse progress p (0..1, played back and forth).
[[nodiscard]] qreal pulseScale(qreal p);

} // namespace WaitingAnimation

// The little row of avatars beside a statistic that shuffles along: all but
// the last shrink away, the last slides to the front, and new ones pop in
// one by one. Its schedule runs on the Clock.
class AvatarConveyor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList entries READ entriesVariant NOTIFY entriesChanged)
    Q_PROPERTY(qreal totalWidth READ totalWidth CONSTANT)
public:
    struct Entry
    {
        int id = 0;
        qreal left = 0;
        qreal scale = 1;
    };

    explicit AvatarConveyor(int count, Clock *clock = nullptr, QObject *parent = nullptr);

    [[nodiscard]] const QList<Entry> &entries() const { return _entries; }
    [[nodiscard]] QVariantList entriesVariant() const;
    [[nodiscard]] qreal totalWidth() const { return 14.0 * _count + 8; }
    [[nodiscard]] int phase() const { return _phase; }
    // Holds the schedule where it is (the window is idle or hidden).
    void setPaused(bool paused);

Q_SIGNALS:
    void entriesChanged();

private:
    void _runPhase(int phase);
    void _fillNext(int slot);
    void _after(qint64 ms, std::function<void()> step);

    int _count;
    Clock *_clock;
    QList<Entry> _entries;
    int _nextId = 0;
    int _phase = 0;
    QPointer<ClockTimer> _pending;
    qint64 _pendingMs = 0;
};

} // namespace tovana
