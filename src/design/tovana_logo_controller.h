#pragma once

#include "logo_cycles.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class ClockTimer;

// The press squeeze (1.0 down to 0.92, ease-out) for a press value 0..1.
[[nodiscard]] double logoPressScale(double pressValue);
// The tap bounce for a tap value 0..1: up to 1.08 with ease-out in the first
// half, back to 1.0 with an elastic settle in the second.
[[nodiscard]] double logoTapScale(double tapValue);

// Drives the brand logo: the turning cycles, the steady fast spin, and the
// press and tap scales. TovanaLogoWidget.qml feeds its values to the painter.
// All timing comes from the Clock, so tests can step through cycles.
class TovanaLogoController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool animate READ animate WRITE setAnimate NOTIFY animateChanged)
    Q_PROPERTY(bool fastSpin READ fastSpin WRITE setFastSpin NOTIFY fastSpinChanged)
    // Freezes the logo where it stands (nobody is looking); it goes on from
    // there when unpaused.
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY frameChanged)
    Q_PROPERTY(qreal direction READ direction NOTIFY frameChanged)
    Q_PROPERTY(qreal widthFactor READ widthFactor NOTIFY frameChanged)
    Q_PROPERTY(qreal rotation READ rotation NOTIFY frameChanged)
    Q_PROPERTY(bool painterFastSpin READ painterFastSpin NOTIFY frameChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY frameChanged)
    // The frame as scene-graph transforms: the ovals' turn in degrees, their
    // height and the inner disc's radius relative to the still logo's.
    Q_PROPERTY(qreal angle READ angle NOTIFY frameChanged)
    Q_PROPERTY(qreal ovalScale READ ovalScale NOTIFY frameChanged)
    Q_PROPERTY(qreal innerScale READ innerScale NOTIFY frameChanged)
    Q_PROPERTY(int cycleCount READ cycleCount NOTIFY cycleChanged)
    Q_PROPERTY(int cycleDurationMs READ cycleDurationMs NOTIFY cycleChanged)
public:
    static constexpr qint64 fastSpinMs = 800;
    static constexpr qint64 pressMs = 100;
    static constexpr qint64 tapMs = 350;
    static constexpr qint64 frameMs = 16;

    explicit TovanaLogoController(QObject *parent = nullptr);
    // A fixed seed pins every random choice.
    TovanaLogoController(quint32 seed, QObject *parent);
    TovanaLogoController(std::unique_ptr<LogoRandom> random, QObject *parent);
    ~TovanaLogoController() override;

    void classBegin() override {}
    void componentComplete() override;
    // For use outside QML: the same as the end of QML construction.
    void begin() { componentComplete(); }

    [[nodiscard]] bool animate() const { return _animate; }
    void setAnimate(bool animate);
    [[nodiscard]] bool fastSpin() const { return _fastSpin; }
    void setFastSpin(bool fastSpin);
    [[nodiscard]] bool paused() const { return _paused; }
    void setPaused(bool paused);

    [[nodiscard]] qreal progress() const { return _progress; }
    [[nodiscard]] qreal direction() const { return _painterDirection; }
    [[nodiscard]] qreal widthFactor() const { return _widthFactor; }
    [[nodiscard]] qreal rotation() const { return _rotation; }
    [[nodiscard]] bool painterFastSpin() const { return _painterFastSpin; }
    [[nodiscard]] qreal scale() const { return _scale; }
    [[nodiscard]] qreal angle() const { return _angle; }
    [[nodiscard]] qreal ovalScale() const { return _ovalScale; }
    [[nodiscard]] qreal innerScale() const { return _innerScale; }
    [[nodiscard]] int cycleCount() const { return _cycles.cycleCount(); }
    [[nodiscard]] int cycleDurationMs() const { return _cycles.currentDurationMs(); }
    [[nodiscard]] const LogoCycles &cycles() const { return _cycles; }
    [[nodiscard]] bool fastSpinRunning() const { return _spin.running; }

    // Brings every value up to the clock's now; the frame timer calls it.
    Q_INVOKABLE void tick();

    Q_INVOKABLE void tapDown();
    Q_INVOKABLE void tapUp();
    Q_INVOKABLE void tapCancel();

Q_SIGNALS:
    void animateChanged();
    void fastSpinChanged();
    void pausedChanged();
    void frameChanged();
    void cycleChanged();
    void tapped();

private:
    // A value running linearly from `from` to `to` over `durationMs`.
    struct Ramp
    {
        double from = 0;
        double to = 0;
        qint64 startMs = 0;
        qint64 durationMs = 0;
        bool running = false;
        double value = 0;

        void run(double target, qint64 fullMs, qint64 nowMs);
        void update(qint64 nowMs);
    };

    void startCycleClock(qint64 nowMs);
    // Runs the cycle on from the value it was stopped at.
    void resumeCycleClock(qint64 nowMs);
    [[nodiscard]] bool cycleShouldRun() const { return _animate && !_paused; }
    void stopCycleClock(qint64 nowMs);
    void onCycleEnd();
    void updateFrameTimer();
    [[nodiscard]] double cycleValue(qint64 nowMs) const;

    LogoCycles _cycles;
    bool _complete = false;
    bool _animate = true;
    bool _fastSpin = false;
    bool _paused = false;

    bool _cycleRunning = false;
    qint64 _cycleStartMs = 0;
    double _cyclePausedValue = 0;
    ClockTimer *_cycleTimer = nullptr;

    struct
    {
        bool running = false;
        qint64 startMs = 0;
        double value = 0;
    } _spin;

    Ramp _press;
    Ramp _tap;
    ClockTimer *_frameTimer = nullptr;

    qreal _progress = 0.5;
    qreal _painterDirection = 1;
    qreal _widthFactor = 1;
    qreal _rotation = 0;
    bool _painterFastSpin = false;
    qreal _scale = 1;
    qreal _angle = 0;
    qreal _ovalScale = 1;
    qreal _innerScale = 1;
};

} // namespace tovana
