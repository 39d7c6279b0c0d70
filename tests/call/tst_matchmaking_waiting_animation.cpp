/*
 * Checks the numbers behind the waiting animation without painting anything. The particle, curve
 * and glow functions get a time as an argument and are compared at chosen points, so they need no
 * clock. The conveyor keeps state and moves by itself, so its test drives it through a manual
 * clock and reads phase and entries between the steps.
 */
#include "call/waiting_animation.h"

#include "manual_clock.h"

#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace tovana::WaitingAnimation;

class TestMatchmakingWaitingAnimation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void particleRisesAndFades_data()
    {
        QTest::addColumn<qreal>("t");
        QTest::addColumn<qreal>("y");
        QTest::addColumn<qreal>("alpha");
        // speed 0.5, opacity 0.4, phase 0, over a 100-high area
        QTest::newRow("bottom, invisible") << 0.0 << 100.0 << 0.0;
        QTest::newRow("fading in") << 0.05 << 97.5 << 0.2;
        QTest::newRow("middle, full") << 0.5 << 75.0 << 0.4;
        QTest::newRow("fading out") << 0.9 << 55.0 << 0.2;
        QTest::newRow("wrapped") << 1.05 << 97.5 << 0.2;
    }
    void particleRisesAndFades()
    {
        QFETCH(qreal, t);
        QFETCH(qreal, y);
        QFETCH(qreal, alpha);
        const Particle p{0.5, 8, 0.5, 0.4, 0};
        // Height drops by speed times t of the area: at t 0.05 that is 100 - 0.05 * 0.5 * 100 =
        // 97.5. Time wraps at 1, so 1.05 must give the same height and alpha as 0.05.
        const auto f = particleAt(p, t, QSizeF(200, 100));
        QVERIFY(qAbs(f.centre.y() - y) < 1e-6);
        // The tolerance is absolute because one row expects alpha 0, where a relative comparison
        // leaves no room for rounding.
        QVERIFY(qAbs(f.alpha - alpha) < 1e-6);
        QVERIFY(qAbs(f.centre.x() - 100) <= 30 + 1e-6);
        QVERIFY(!f.pink);
    }

    void generatedParticlesStayInRange()
    {
        // A fixed seed makes the engine repeat its sequence, so a particle out of range shows up
        // again on the next run.
        std::mt19937 random(7);
        const auto particles = generateParticles(random);
        QCOMPARE(particles.size(), 15);
        for (const auto &p : particles) {
            QVERIFY(p.x >= 0 && p.x < 1);
            QVERIFY(p.size >= 4 && p.size < 12);
            QVERIFY(p.speed >= 0.3 && p.speed < 1);
            QVERIFY(p.opacity >= 0.1 && p.opacity < 0.4);
        }
    }

    void curves()
    {
        QCOMPARE(rippleDiameter(rippleSpread(0, 0)), 130.0);
        // Ripple 1 runs 0.33 ahead: 0.9 + 0.33 = 1.23, which wraps to 0.23. The narrow tolerance
        // tells this from an offset of one third.
        QVERIFY(qAbs(rippleSpread(0.9, 1) - 0.23) < 1e-9);
        QCOMPARE(shimmerDot(0, 0).diameter, 5.0);
        QCOMPARE(shimmerDot(0.5, 0).diameter, 10.0);
        QCOMPARE(shimmerDot(0.75, 0).diameter, 7.5);
        QCOMPARE(photoReveal(0).blurSigma, 20.0);
        QCOMPARE(photoReveal(0.98).blurSigma, 0.0); // 0.5 or less is shown sharp
        // Blur falls evenly from 20: about 2 is left at 0.9, while 0.98 leaves 0.4 and is cut to
        // 0.
        QVERIFY(photoReveal(0.9).blurSigma > 1.9);
        QCOMPARE(photoReveal(1).glowOpacity, 0.6);
        QCOMPARE(matchScale(0.6), 1.0);
        QCOMPARE(matchOpacity(0), 0.0);
        QCOMPARE(matchOpacity(0.3), 1.0);
        QCOMPARE(pulseScale(1), 1.15);
        const auto glows = animatedGlows(0, true);
        QCOMPARE(glows.size(), 3);
        QVERIFY(qAbs(glows[0].opacity - 0.3 * 0.56) < 1e-9);
        QVERIFY(qAbs(animatedGlows(1, false)[2].opacity - 0.14 * 0.32) < 1e-9);
    }

    void conveyorCycle_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("cycleMs");
        QTest::newRow("three") << 3 << 7600;
        QTest::newRow("two") << 2 << 7100;
    }
    void conveyorCycle()
    {
        QFETCH(int, count);
        QFETCH(int, cycleMs);
        // Declared before the conveyor, so the manual clock is there when the conveyor is built
        // and still there when it is destroyed.
        ManualClockGuard clock;
        AvatarConveyor conveyor(count);
        QCOMPARE(conveyor.totalWidth(), 14.0 * count + 8);
        QCOMPARE(conveyor.entries().size(), count);
        clock->advance(4000);
        QCOMPARE(conveyor.phase(), 1);
        QCOMPARE(conveyor.entries().last().left, 0.0);
        QCOMPARE(conveyor.entries().first().scale, 0.0);
        clock->advance(800);
        QCOMPARE(conveyor.entries().size(), 1);
        clock->advance(1800);
        QCOMPARE(conveyor.entries().size(), 2);
        QCOMPARE(conveyor.entries().last().left, 14.0);
        // 6600 ms have passed, so this stops 1 ms before the cycle ends; the next single
        // millisecond shows the exact edge between phases 3 and 0.
        clock->advance(cycleMs - 6600 - 1);
        QCOMPARE(conveyor.phase(), 3);
        clock->advance(1);
        QCOMPARE(conveyor.phase(), 0);
        QCOMPARE(conveyor.entries().size(), count);
        // Ids go on counting across cycles: with three avatars the first set ends at id 2, one
        // entry stays and two new ones follow, so the last is 4.
        QCOMPARE(conveyor.entries().last().id, 2 * count - 2);

        // Paused, the schedule holds; resumed, it goes on.
        conveyor.setPaused(true);
        clock->advance(10'000);
        QCOMPARE(conveyor.phase(), 0);
        conveyor.setPaused(false);
        clock->advance(4000);
        QCOMPARE(conveyor.phase(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMatchmakingWaitingAnimation)
#include "tst_matchmaking_waiting_animation.moc"
