/*
 * Computes the waiting screen's decorative motion and runs the schedule of the avatar row. The
 * namespace functions turn a progress value into positions, sizes and opacities and keep nothing
 * between calls; generateParticles advances the generator it is given. The conveyor does keep
 * state: a step edits the entry list, signals the change and books the next step through _after,
 * so one pending timer carries the cycle through phases 0, 1, 2, 3 and back to 0.
 */
#include "waiting_animation.h"

#include "platform/clock.h"

#include <QEasingCurve>
#include <QVariantMap>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace tovana {

namespace WaitingAnimation {

QList<Particle> generateParticles(std::mt19937 &random, int count)
{
    std::uniform_real_distribution<qreal> u(0.0, 1.0);
    QList<Particle> out;
    for (int i = 0; i < count; ++i) {
        Particle p;
        p.x = u(random);
        p.size = 4 + 8 * u(random);
        p.speed = 0.3 + 0.7 * u(random);
        p.opacity = 0.1 + 0.3 * u(random);
        p.phase = u(random);
        out.append(p);
    }
    return out;
}

ParticleFrame particleAt(const Particle &p, qreal t, QSizeF area)
{
    // The phase shifts a particle within the cycle: t 0.7 with phase 0.5 gives q 0.2. When q wraps
    // to 0 the particle jumps back to the bottom, unseen because the fades below bring alpha to 0
    // at both ends.
    const qreal q = std::fmod(t + p.phase, 1.0);
    const qreal sway = std::sin(2 * std::numbers::pi * q + 10 * p.phase);
    ParticleFrame f;
    f.centre = QPointF(p.x * area.width() + 30 * sway, (1 - p.speed * q) * area.height());
    f.alpha = p.opacity;
    if (q < 0.1)
        f.alpha *= q / 0.1;
    else if (q > 0.8)
        f.alpha *= (1 - q) / 0.2;
    f.pink = p.phase > 0.5;
    return f;
}

QList<Glow> animatedGlows(qreal g, bool dark)
{
    const qreal k = dark ? 0.56 : 0.32;
    return {
        {QPointF(0.6 + 0.3 * g, -0.5 - 0.15 * g), 0.9 + 0.2 * g, (0.3 + 0.1 * g) * k, g < 0.5 ? 0 : 1, g},
        {QPointF(-0.6 - 0.2 * g, 0.7 + 0.1 * g), 1.0 + 0.3 * g, (0.22 + 0.06 * g) * k, g < 0.5 ? 2 : 0, g},
        {QPointF(0, -0.1), 0.6 + 0.15 * g, (0.08 + 0.06 * g) * k, 1, 0},
    };
}

qreal rippleSpread(qreal r, int ring)
{
    return std::fmod(r + 0.33 * ring, 1.0);
}

Dot shimmerDot(qreal s, int index)
{
    // Folds the progress into a rise and a fall: s 0.8 for dot 0 becomes 0.2, a diameter of 7. The
    // diameter thus stays within 5 to 10 and the opacity within 0.75 to 1.
    qreal m = std::fmod(s + 0.33 * index, 1.0);
    if (m >= 0.5)
        m = 1 - m;
    return {10 * (m + 0.5), 0.5 + 0.5 * (m + 0.5)};
}

Reveal photoReveal(qreal v)
{
    v = std::clamp(v, 0.0, 1.0);
    const qreal b = 20 * (1 - v);
    Reveal r;
    // Blur and veil drop to 0 together once b is down to 0.5, at about v 0.975.
    r.blurSigma = b > 0.5 ? b : 0;
    r.veil = b > 0.5 ? 0.1 * (1 - v) : 0;
    r.glowOpacity = 0.3 + 0.3 * v;
    r.glowBlur = 20 + 20 * v;
    return r;
}

qreal matchScale(qreal progress)
{
    if (progress >= 0.6)
        return 1;
    // The elastic curve overshoots before it settles, so the scale can pass 1 for a moment.
    return QEasingCurve(QEasingCurve::OutElastic).valueForProgress(std::max(0.0, progress) / 0.6);
}

qreal matchOpacity(qreal progress)
{
    if (progress >= 0.3)
        return 1;
    return QEasingCurve(QEasingCurve::InQuad).valueForProgress(std::max(0.0, progress) / 0.3);
}

qreal pulseScale(qreal p)
{
    return 1.0 + 0.15 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(std::clamp(p, 0.0, 1.0));
}

} // namespace WaitingAnimation

AvatarConveyor::AvatarConveyor(int count, Clock *clock, QObject *parent)
    : QObject(parent)
    , _count(count)
    , _clock(clock ? clock : &Clock::instance())
{
    for (int i = 0; i < count; ++i)
        _entries.append({_nextId++, 14.0 * i, 1});
    _runPhase(0);
}

QVariantList AvatarConveyor::entriesVariant() const
{
    QVariantList out;
    for (const auto &e : _entries)
        out.append(QVariantMap{{u"entryId"_s, e.id}, {u"left"_s, e.left}, {u"scale"_s, e.scale}});
    return out;
}

void AvatarConveyor::setPaused(bool paused)
{
    if (paused) {
        // Resuming starts the step's full length again, not the rest of it: a 4000 ms step held
        // after 3000 ms waits another 4000.
        if (_pending)
            _pending->stop();
    } else if (_pending && !_pending->isActive()) {
        _pending->start(_pendingMs);
    }
}

void AvatarConveyor::_after(qint64 ms, std::function<void()> step)
{
    // The old timer may be the one whose callback is running now, hence deleteLater.
    if (_pending)
        _pending->deleteLater();
    _pendingMs = ms;
    _pending = _clock->singleShot(ms, this, std::move(step));
}

void AvatarConveyor::_runPhase(int phase)
{
    _phase = phase;
    switch (phase) {
    case 0:
        _after(4000, [this] { _runPhase(1); });
        break;
    case 1:
        // Shrunk entries stay in the list until phase 2, so the view has 800 ms to animate them.
        for (int i = 0; i < _entries.size(); ++i) {
            if (i + 1 < _entries.size())
                _entries[i].scale = 0;
            else
                _entries[i].left = 0;
        }
        Q_EMIT entriesChanged();
        _after(800, [this] { _runPhase(2); });
        break;
    case 2:
        if (_entries.size() > 1) {
            _entries.erase(_entries.begin(), _entries.end() - 1);
            Q_EMIT entriesChanged();
        }
        _after(1800, [this] { _runPhase(3); });
        break;
    default:
        _fillNext(1);
        break;
    }
}

void AvatarConveyor::_fillNext(int slot)
{
    // With a count of 3, slots 1 and 2 are filled and slot 3 restarts the cycle.
    if (slot >= _count) {
        _runPhase(0);
        return;
    }
    _phase = 3;
    // Added small, then grown: the view animates the change in.
    _entries.append({_nextId++, 14.0 * slot, 0});
    Q_EMIT entriesChanged();
    _entries.last().scale = 1;
    Q_EMIT entriesChanged();
    _after(500, [this, slot] { _fillNext(slot + 1); });
}

} // namespace tovana
