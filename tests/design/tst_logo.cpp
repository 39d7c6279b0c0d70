/*
 * Checks the logo's turning cycles, controller, painter and scale functions, and the glow and
 * particle painters drawn near it. The cycle tests feed LogoCycles seeded, scripted or constant
 * random draws and read its state after each complete(). The controller tests move a manual clock
 * to exact milliseconds, so start, pause, tap and spin can be checked at their boundaries without
 * real waiting. The painter tests mostly call static functions for geometry, colours and repaint
 * decisions; a few load QML and look at real paints, pixels or mouse input. Each test builds its
 * own objects, so none depends on another having run.
 */
#include "manual_clock.h"
#include "qml_load_helper.h"
#include "task_probe.h"

#include "design/decorative_painters.h"
#include "design/tovana_logo_controller.h"
#include "design/tovana_logo_painter.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <deque>
#include <numbers>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Hands out the draws a test lists, in order.
class ScriptedRandom final : public LogoRandom
{
public:
    // The two queues are separate, so a script fixes the order among doubles and the order among
    // ints, but not how the two kinds interleave. The base gets seed 0 because both draws are
    // overridden here.
    ScriptedRandom(std::deque<double> doubles, std::deque<int> ints)
        : LogoRandom(0)
        , _doubles(std::move(doubles))
        , _ints(std::move(ints))
    {
    }
    double nextDouble() override { return take(_doubles); }
    // The bound is ignored, so a scripted int must already lie in the range the caller asks for.
    // Passing through double loses nothing, as a double holds any 32-bit int exactly.
    int nextInt(int) override { return int(take(_ints)); }
    // Checked at the end of a test, this catches code that draws fewer values than scripted, while
    // the warning in take() catches code that draws more.
    [[nodiscard]] bool exhausted() const { return _doubles.empty() && _ints.empty(); }

private:
    template<typename T>
    double take(std::deque<T> &queue)
    {
        // front() on an empty deque is undefined, so a dry queue warns and yields 0. The test then
        // runs on with zeros, and its later comparisons are likely to fail near the extra draw.
        if (queue.empty()) {
            qWarning("scripted random source ran dry");
            return 0;
        }
        const auto v = queue.front();
        queue.pop_front();
        return double(v);
    }
    std::deque<double> _doubles;
    std::deque<int> _ints;
};

// The curves allowed on the forced reversal of every eighth cycle. EaseInOutQuart, which the
// opening cycle may use, is not among them.
bool isGentle(Curve c)
{
    return c == Curve::EaseInOutSine || c == Curve::EaseInOutQuad || c == Curve::EaseInOutCubic;
}

} // namespace

// Qt Test runs the private slots as test functions and pairs each one with the slot of the same
// name ending in _data, calling it once per row. A renamed test must therefore have its _data slot
// renamed too.
class TestLogo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void beatsOfTheCycleHoldForAnySeed_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 42") << 42u;
        QTest::newRow("seed 2024") << 2024u;
    }
    // Walks 80 cycles, ten rounds of the eight-beat and sixteen of the five-beat, and checks only
    // what must hold whatever is drawn. Both beats meet at 40 and 80.
    void beatsOfTheCycleHoldForAnySeed()
    {
        QFETCH(quint32, seed);
        LogoCycles cycles(std::make_unique<LogoRandom>(seed));
        cycles.start();
        // The opening cycle has a fixed length and is not stretched, whatever the seed. Only its
        // sense and its choice between two curves are drawn.
        QCOMPARE(cycles.currentDurationMs(), 3236);
        QVERIFY(cycles.curve() == Curve::EaseInOutCubic || cycles.curve() == Curve::EaseInOutQuart);

        double turns = 0;
        for (int i = 1; i <= 80; ++i) {
            // direction() must be read before complete(), which may flip it. A finished cycle adds
            // the sense it ran in, not the sense of the next, so baseTurns() is the running sum of
            // these values.
            turns += cycles.direction();
            const double before = cycles.direction();
            cycles.complete();
            QCOMPARE(cycles.cycleCount(), i);
            QCOMPARE(cycles.baseTurns(), turns);
            QCOMPARE(cycles.direction() != before, cycles.lastWasReversal());
            // The eighth is tested before the fifth because it wins when both fall together: cycle
            // 40 must reverse at 3721 ms, not take the fifth's 2912 or 3349.
            if (i % 8 == 0) {
                // Every eighth cycle reverses, stretched: round(3236 * 1.15).
                QVERIFY(cycles.lastWasReversal());
                QCOMPARE(cycles.currentDurationMs(), 3721);
                QVERIFY(isGentle(cycles.curve()));
                QVERIFY(cycles.widthFactor() >= 0.9 && cycles.widthFactor() < 1.05);
            } else if (i % 5 == 0) {
                // The fifth beat has a base of 2912 ms, and a reversal stretches it as elsewhere:
                // 2912 * 1.15 = 3348.8, rounded to 3349.
                QCOMPARE(cycles.currentDurationMs(), cycles.lastWasReversal() ? 3349 : 2912);
                QCOMPARE(cycles.widthFactor(), 0.96);
                // The sine curve is pinned only for a fifth that keeps its sense; a reversing one
                // picks its curve in another way, so nothing is claimed about it here.
                if (!cycles.lastWasReversal())
                    QCOMPARE(cycles.curve(), Curve::EaseInOutSine);
            } else {
                // lastDurationMs() keeps the length before the reversal stretch, and
                // currentDurationMs() the length really run. The range applies to the base alone:
                // a reversing 4400 runs for 5060 ms.
                const int base = cycles.lastDurationMs();
                QVERIFY2(base >= 2200 && base < 4500, qPrintable(QString::number(base)));
                QCOMPARE(cycles.currentDurationMs(), cycles.lastWasReversal() ? int(std::lround(base * 1.15)) : base);
            }
        }
    }

    // Pins which draw feeds which decision. Adding, dropping or swapping a draw in LogoCycles
    // shifts the later ones onto wrong decisions, so the script has to change along with it.
    void drawsAreTakenInTheirOrder()
    {
        // start: sense, contrast draw, n, quart-or-cubic.
        // cycle 1 ends: no reversal (0.9), contrast set (0.1) but 3236 is neither short nor long,
        //   n 85 -> 2200 + 100; curve n 60 -> one-sided #1 (ease-out quad); thickness n 95 -> 1.01 + 0.04 * 0.5.
        // cycle 2 ends: reversal (0.2 < 0.45), contrast (0.05) after a short 2300 -> 3200 + 500, stretched;
        //   gentle #2 (ease-in-out cubic); thickness n 75 -> 0.95 + 0.04 * 0.25.
        auto random = std::make_unique<ScriptedRandom>(std::deque<double>{0.5, 0.9, 0.1, 0.5, 0.2, 0.05, 0.25},
                                                       std::deque<int>{1, 10, 1, 85, 100, 60, 1, 95, 20, 500, 2, 75});
        // The raw pointer is taken before the move because LogoCycles then owns the generator. It
        // stays usable for the exhausted() check while cycles is alive.
        auto *script = random.get();
        LogoCycles cycles(std::move(random));

        cycles.start();
        QCOMPARE(cycles.direction(), 1.0);
        QCOMPARE(cycles.currentDurationMs(), 3236);
        QCOMPARE(cycles.curve(), Curve::EaseInOutCubic);

        cycles.complete();
        QVERIFY(!cycles.lastWasReversal());
        QCOMPARE(cycles.currentDurationMs(), 2300);
        QCOMPARE(cycles.curve(), Curve::EaseOutQuad);
        // The width glides from the previous factor to the new one, so both are kept. The opening
        // cycle's 1.0 becomes the start of the second, and that one's 1.03 the start of the third.
        QCOMPARE(cycles.previousWidthFactor(), 1.0);
        QCOMPARE(cycles.widthFactor(), 1.03);

        cycles.complete();
        QVERIFY(cycles.lastWasReversal());
        QCOMPARE(cycles.direction(), -1.0);
        // Both finished cycles ran at +1, giving 2.0. The reversal just drawn applies to the third
        // cycle and has not yet taken anything off the sum.
        QCOMPARE(cycles.baseTurns(), 2.0);
        // The base is 3200 + 500 = 3700, and the stretched length 3700 * 1.15 = 4255. Had the
        // stretched value been stored as the last duration, the next short-or-long contrast test
        // would judge the wrong number.
        QCOMPARE(cycles.lastDurationMs(), 3700);
        QCOMPARE(cycles.currentDurationMs(), 4255);
        QCOMPARE(cycles.curve(), Curve::EaseInOutCubic);
        QCOMPARE(cycles.previousWidthFactor(), 1.03);
        QCOMPARE(cycles.widthFactor(), 0.96);
        // Half-way through the cycle the width is the plain mean of its two ends, here 0.995.
        QCOMPARE(cycles.widthFactorAt(0.5), (1.03 + 0.96) / 2);
        QVERIFY(script->exhausted());
    }

    // The odds are 0.45 for an ordinary cycle, 0.3 right after a reversal, 0.25 on a third, 0.75
    // on a fifth and certain on an eighth. A draw must be strictly below the odds to reverse,
    // which is why rows sit on both sides of a limit.
    void reversalOddsFollowTheBeat_data()
    {
        // Every uniform draw returns `draw`; the pattern marks the reversing cycles 1 to 10.
        QTest::addColumn<double>("draw");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("0.74: under the fifth's 0.75") << 0.74 << u"....R..R.R"_s;
        QTest::newRow("0.75: not under it") << 0.75 << u".......R.."_s;
        QTest::newRow("0.29: under 0.3 after a reversal") << 0.29 << u"RR.RR.RR.R"_s;
        // Cycle 2 follows a reversal, so 0.30 is not under 0.3. Cycle 3 follows none, yet the
        // third's 0.25 replaces the usual 0.45 and it holds as well; cycle 4 is back at 0.45 and
        // reverses.
        QTest::newRow("0.30: not under it") << 0.30 << u"R..RR.RR.R"_s;
        QTest::newRow("0.249: under the third's 0.25") << 0.249 << u"RRRRRRRRRR"_s;
    }
    void reversalOddsFollowTheBeat()
    {
        QFETCH(double, draw);
        QFETCH(QString, pattern);
        class Constant final : public LogoRandom
        {
        public:
            explicit Constant(double v)
                : LogoRandom(0)
                , _v(v)
            {
            }
            double nextDouble() override { return _v; }
            // With 0 for each int, the lengths, curves and widths are fixed too, so the pattern
            // depends on the uniform draw alone.
            int nextInt(int) override { return 0; }

        private:
            double _v;
        };
        LogoCycles cycles(std::make_unique<Constant>(draw));
        cycles.start();
        QString seen;
        for (int i = 1; i <= 10; ++i) {
            cycles.complete();
            seen += cycles.lastWasReversal() ? u'R' : u'.';
        }
        QCOMPARE(seen, pattern);
    }

    void controllerRunsCyclesOnTheClock()
    {
        // Declared before the controller so that it is destroyed after it: the manual clock is
        // still in place while the controller goes away.
        ManualClockGuard clock;
        TovanaLogoController logo(7, nullptr);
        QSignalSpy cycleSpy(&logo, &TovanaLogoController::cycleChanged);
        logo.begin();
        QCOMPARE(logo.cycleDurationMs(), 3236);
        // One millisecond short must leave the cycle open and the next must close it, which pins
        // the length exactly.
        clock->advance(3235);
        QCOMPARE(logo.cycleCount(), 0);
        clock->advance(1);
        QCOMPARE(logo.cycleCount(), 1);
        // Read again after the first cycle, because each cycle draws its own length; reusing 3236
        // would miss the boundary.
        const int second = logo.cycleDurationMs();
        clock->advance(second);
        QCOMPARE(logo.cycleCount(), 2);

        // Half-way through, turning it off freezes it; turning it on restarts the cycle from 0.
        clock->advance(logo.cycleDurationMs() / 2);
        logo.setAnimate(false);
        const double frozen = logo.rotation();
        clock->advance(10'000);
        QCOMPARE(logo.rotation(), frozen);
        QCOMPARE(logo.cycleCount(), 2);
        const int length = logo.cycleDurationMs();
        logo.setAnimate(true);
        // Equal to baseTurns() means that the half turned before the stop is dropped. The cycle
        // then needs its whole length again, and one resumed from the middle would have ended well
        // before length - 1.
        QCOMPARE(logo.rotation(), logo.cycles().baseTurns());
        clock->advance(length - 1);
        QCOMPARE(logo.cycleCount(), 2);
        clock->advance(1);
        QCOMPARE(logo.cycleCount(), 3);
    }

    // Paused (nobody looking), the logo holds its frame and runs no timer;
    // unpaused, it goes on from that frame and ends the cycle on time.
    void pausedLogoHoldsItsFrameAndGoesOn_data()
    {
        QTest::addColumn<bool>("fastSpin");
        QTest::newRow("turning cycles") << false;
        QTest::newRow("fast spin") << true;
    }
    // Unlike switching animation off and on, a pause keeps the elapsed part. The same steps are
    // run for a turning cycle and for the fast spin.
    void pausedLogoHoldsItsFrameAndGoesOn()
    {
        QFETCH(bool, fastSpin);
        ManualClockGuard clock;
        TovanaLogoController logo(7, nullptr);
        logo.begin();
        if (fastSpin) {
            // Ordinary cycles are switched off first so that the rotation comes from the spin
            // alone. The spin is set after begin(), since only a change made then starts it.
            logo.setAnimate(false);
            logo.setFastSpin(true);
        }
        const int length = logo.cycleDurationMs();
        clock->advance(1000);
        logo.setPaused(true);
        const double rotation = logo.rotation();
        const double progress = logo.progress();
        // Guards the comparisons below: a logo that had never moved would also hold its frame.
        QVERIFY(rotation != 0.0);
        QCOMPARE(clock->activeTimerCount(), 0);
        clock->advance(60'000);
        QCOMPARE(logo.rotation(), rotation);
        QCOMPARE(logo.progress(), progress);
        QCOMPARE(logo.cycleCount(), 0);

        logo.setPaused(false);
        QCOMPARE(logo.rotation(), rotation);
        clock->advance(100);
        // tick() is called by hand after moving the clock so that the values read belong to that
        // exact instant and not to the last timer beat.
        logo.tick();
        QVERIFY(logo.rotation() != rotation);
        if (!fastSpin) {
            // 1000 ms ran before the pause and 100 after it, so length - 1100 remain. The 60
            // seconds spent paused must not count.
            clock->advance(length - 1100 - 1);
            QCOMPARE(logo.cycleCount(), 0);
            clock->advance(1);
            QCOMPARE(logo.cycleCount(), 1);
        } else {
            // A spin turn takes 800 ms and only the fraction is shown: 1100 / 800 = 1.375, less
            // the finished turn, is 0.375.
            QCOMPARE(logo.rotation(), 1100.0 / TovanaLogoController::fastSpinMs - 1);
        }
    }

    void aStillLogoRestsAtHalfATurn()
    {
        ManualClockGuard clock;
        TovanaLogoController logo(3, nullptr);
        // Set before begin(), so no cycle ever starts and the values below are the resting ones.
        logo.setAnimate(false);
        logo.begin();
        QCOMPARE(logo.progress(), 0.5);
        QCOMPARE(logo.direction(), 1.0);
        QCOMPARE(logo.widthFactor(), 1.0);
        QCOMPARE(logo.rotation(), 0.0);
        QVERIFY(!logo.painterFastSpin());

        // It still squeezes and bounces.
        QSignalSpy tapped(&logo, &TovanaLogoController::tapped);
        logo.tapDown();
        clock->advance(100);
        logo.tick();
        // The squeeze takes 100 ms and ends at exactly 0.92.
        QCOMPARE(logo.scale(), 0.92);
        logo.tapUp();
        // The signal comes at the release itself, without waiting for the bounce to finish.
        QCOMPARE(tapped.count(), 1);
        // The bounce lasts 350 ms, so 175 is its middle, where logoTapScale(0.5) gives 1.08. The
        // squeeze has gone back to 1 by then and no longer lowers the product.
        clock->advance(175); // press released, bounce at its peak
        logo.tick();
        QVERIFY(std::abs(logo.scale() - 1.08) < 1e-9);
        clock->advance(175);
        logo.tick();
        QVERIFY(std::abs(logo.scale() - 1.0) < 1e-9);
    }

    void cancelledTapReleasesWithoutBounce()
    {
        ManualClockGuard clock;
        TovanaLogoController logo(3, nullptr);
        logo.begin();
        QSignalSpy tapped(&logo, &TovanaLogoController::tapped);
        logo.tapDown();
        // Half of the 100 ms squeeze. Undoing it takes the same 50 ms, so after 25 the logo is
        // still smaller and after 50 it is back at 1.
        clock->advance(50);
        logo.tick();
        QVERIFY(logo.scale() < 1.0);
        logo.tapCancel();
        clock->advance(25);
        logo.tick();
        QVERIFY(logo.scale() < 1.0);
        clock->advance(25); // the squeeze runs back over the share it had made
        logo.tick();
        QCOMPARE(logo.scale(), 1.0);
        // Longer than a whole bounce, so one started by mistake would have had time to run. The
        // signal count confirms that cancelling is not reported as a tap.
        clock->advance(400);
        QCOMPARE(logo.scale(), 1.0);
        QCOMPARE(tapped.count(), 0);
    }

    void fastSpinStartsOnlyOnAChange()
    {
        ManualClockGuard clock;
        TovanaLogoController logo(5, nullptr);
        logo.setAnimate(false);
        // The flag is already on when the logo begins, and that alone must not start the spin; it
        // has to go off and on again afterwards.
        logo.setFastSpin(true);
        logo.begin();
        clock->advance(400);
        QVERIFY(!logo.fastSpinRunning());
        QCOMPARE(logo.rotation(), 0.0);

        logo.setFastSpin(false);
        logo.setFastSpin(true);
        clock->advance(200);
        logo.tick();
        QVERIFY(logo.fastSpinRunning());
        // 200 of 800 ms is a quarter turn. While spinning, rotation and progress carry the same
        // fraction.
        QCOMPARE(logo.rotation(), 0.25);
        QCOMPARE(logo.progress(), 0.25);
        QCOMPARE(logo.direction(), 1.0);
        clock->advance(700); // 900 ms: wrapped into the second turn
        logo.tick();
        // 900 / 800 = 1.125, shown as 0.125.
        QCOMPARE(logo.rotation(), 0.125);
        logo.setFastSpin(false);
        QVERIFY(!logo.fastSpinRunning());
        QCOMPARE(logo.rotation(), 0.0); // still again
    }

    // Pins the pure scale and easing functions that the tap tests above rely on, free of any
    // clock.
    void scales()
    {
        QCOMPARE(logoPressScale(0), 1.0);
        QCOMPARE(logoPressScale(1), 0.92);
        QCOMPARE(logoTapScale(0), 1.0);
        QVERIFY(std::abs(logoTapScale(0.5) - 1.08) < 1e-12);
        QVERIFY(std::abs(logoTapScale(1.0) - 1.0) < 1e-12);
        // The elastic settle overshoots below 1 on the way back.
        double lowest = 2;
        // Samples only the second half, after the peak, and leaves out the end where the scale is
        // back at 1. Starting from 2 makes sure the first sample replaces it.
        for (int i = 51; i < 100; ++i)
            lowest = std::min(lowest, logoTapScale(i / 100.0));
        QVERIFY(lowest < 1.0);
        // A curve symmetric about its middle would give 0.5 here. The slightly higher 0.5169 pins
        // the curve in use, and a textbook cubic put in its place would fail.
        QVERIFY(std::abs(ease(Curve::EaseInOutCubic, 0.5) - 0.5169) < 0.001);
        QVERIFY(ease(Curve::EaseInQuad, 0.25) < 0.25);
        QVERIFY(ease(Curve::EaseOutQuad, 0.25) > 0.25);
    }

    // Steps of up to about 0.0001 are too small to show and are skipped. The negative rotation
    // rows prove that the size of the change counts and not its sign.
    void repaintThreshold_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("delta");
        QTest::addColumn<bool>("repaint");
        QTest::newRow("progress within") << u"progress"_s << 0.0001 << false;
        QTest::newRow("progress beyond") << u"progress"_s << 0.00011 << true;
        QTest::newRow("width within") << u"widthFactor"_s << 0.00009 << false;
        QTest::newRow("width beyond") << u"widthFactor"_s << 0.0002 << true;
        QTest::newRow("rotation within") << u"rotation"_s << -0.0001 << false;
        QTest::newRow("rotation beyond") << u"rotation"_s << -0.001 << true;
        // -2 takes the default direction from 1 to -1. For the rows on spin mode and colours the
        // delta is only a filler, as the test assigns fixed values there.
        QTest::newRow("sense flips") << u"direction"_s << -2.0 << true;
        QTest::newRow("spin mode") << u"fastSpin"_s << 1.0 << true;
        QTest::newRow("accent") << u"accent"_s << 1.0 << true;
        QTest::newRow("primary colour alone") << u"primary"_s << 1.0 << false;
    }
    void repaintThreshold()
    {
        QFETCH(QString, field);
        QFETCH(double, delta);
        QFETCH(bool, repaint);
        // The two value sets start out equal and differ in one field, so the answer can only come
        // from that field. A row with an unknown field name would fall through to the primary
        // colour.
        TovanaLogoPainter::Values old;
        old.progress = 0.3;
        old.widthFactor = 1.0;
        old.rotation = 2.0;
        auto now = old;
        if (field == u"progress"_s)
            now.progress += delta;
        else if (field == u"widthFactor"_s)
            now.widthFactor += delta;
        else if (field == u"rotation"_s)
            now.rotation += delta;
        else if (field == u"direction"_s)
            now.direction += delta;
        else if (field == u"fastSpin"_s)
            now.fastSpin = true;
        else if (field == u"accent"_s)
            now.accentColor = Qt::black;
        else
            now.primaryColor = Qt::red;
        QCOMPARE(TovanaLogoPainter::shouldRepaint(old, now), repaint);
    }

    void painterSkipsFramesThatDidNotMove()
    {
        QmlLoadHelper helper;
        auto *painter = qobject_cast<TovanaLogoPainter *>(
            helper.loadType(u"Tovana.Design"_s, u"TovanaLogoPainter"_s, {{u"width"_s, 128}, {u"height"_s, 128}}));
        QVERIFY(painter);
        // The first paint comes from the event loop some time after loading. The count is taken
        // only once it has happened, or that paint would be mistaken for one caused by the small
        // step.
        QTRY_VERIFY(painter->paintCount() >= 1);
        const int painted = painter->paintCount();
        // Half the repaint threshold. pumpIdle() gives a wrongly requested paint the chance to
        // happen before the count is compared.
        painter->setProgress(painter->progress() + 0.00005);
        pumpIdle();
        QCOMPARE(painter->paintCount(), painted);
        painter->setProgress(painter->progress() + 0.01);
        QTRY_COMPARE(painter->paintCount(), painted + 1);
    }

    void geometryOfAStillFrame()
    {
        TovanaLogoPainter::Values still; // progress 0.5, direction 1, rotation 0
        const auto g = TovanaLogoPainter::geometry(still, QSizeF(512, 512));
        // Sizes are measured on a 512 square, so the unit is 1 here and 0.5 for the 256 square
        // further down.
        QCOMPARE(g.unit, 1.0);
        QCOMPARE(g.centre, QPointF(256, 256));
        // The angle is rotation plus progress times direction, in turns: 0 + 0.5 is half a turn,
        // or pi.
        QVERIFY(std::abs(g.angle - std::numbers::pi) < 1e-12);
        QCOMPARE(g.discRadius, 210.5);
        QCOMPARE(g.ovalWidth, 322.0);
        QVERIFY(std::abs(g.ovalHeight - 200.0) < 1e-9); // sin(pi) and sin(2pi) vanish
        // The inner radius breathes by up to 1.2 percent around 44, at the golden ratio times the
        // angle, so it does not repeat in step with the turning. At pi it is about 43.51.
        QVERIFY(std::abs(g.innerRadius - 44 * (1 + 0.012 * std::sin(1.6180339887 * std::numbers::pi))) < 1e-9);

        // Turning: the rotation already holds the eased value, so one cycle makes two turns.
        TovanaLogoPainter::Values turning;
        turning.rotation = 3.25;
        turning.progress = 0.25;
        turning.direction = 1;
        const auto t = TovanaLogoPainter::geometry(turning, QSizeF(256, 256));
        // 3.25 turns of rotation and 0.25 of progress add up to 3.5.
        QVERIFY(std::abs(t.angle - 3.5 * 2 * std::numbers::pi) < 1e-9);
        QCOMPARE(t.unit, 0.5);
        // In a fast spin progress repeats the rotation's fraction, so adding it would count the
        // same motion twice. The angle is then the rotation alone, 3.25 turns.
        turning.fastSpin = true;
        QVERIFY(std::abs(TovanaLogoPainter::geometry(turning, QSizeF(256, 256)).angle - 3.25 * 2 * std::numbers::pi)
                < 1e-9);
    }

    void particleFadesInAndOut_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("alpha");
        // Half strength comes at 0.05 after the start but at 0.1 before the end, so a dot appears
        // faster than it fades away.
        QTest::newRow("p 0.05: half") << 0.05 << 0.15;
        QTest::newRow("p 0.5: full") << 0.5 << 0.3;
        QTest::newRow("p 0.9: half") << 0.9 << 0.15;
        QTest::newRow("wraps: 1.05 is 0.05") << 1.05 << 0.15;
    }
    void particleFadesInAndOut()
    {
        QFETCH(double, time);
        QFETCH(double, alpha);
        // In order: x as a share of the width, size, speed, opacity and phase. Size is a diameter,
        // hence the radius of 4.
        const ParticlePainter::Particle particle{0.5, 8, 0.6, 0.3, 0.0};
        const auto dot = ParticlePainter::dotAt(particle, time, QSizeF(400, 1000));
        QVERIFY2(std::abs(dot.alpha - alpha) < 1e-9, qPrintable(QString::number(dot.alpha)));
        QCOMPARE(dot.alpha8, int(std::lround(alpha * 255)));
        QCOMPARE(dot.radius, 4.0);
        const double p = std::fmod(time, 1.0);
        // The dot rises from the bottom edge by its speed's share of the height: at p 0.5 it
        // stands at (1 - 0.3) * 1000 = 700. It sways up to 25 either side of x 200 and is back on
        // its line at the end, so the wrap does not jump sideways.
        QVERIFY(std::abs(dot.centre.y() - (1 - 0.6 * p) * 1000) < 1e-9);
        QVERIFY(std::abs(dot.centre.x() - (200 + 25 * std::sin(2 * std::numbers::pi * p))) < 1e-9);
    }

    // The glows and a dot as the window shows them, over a black ground:
    // the glows tint their corners and fade out towards the middle, the dot
    // is bright at its centre with a halo fading around it.
    void decorationsAreDrawn()
    {
        QmlLoadHelper helper;
        QQmlComponent component(helper.engine());
        component.setData("import QtQuick\nimport Tovana.Design\n"
                          "Rectangle { width: 400; height: 300; color: \"black\"\n"
                          "  RadialGlowPainter { anchors.fill: parent; dark: true }\n"
                          "  ParticlePainter { anchors.fill: parent; time: 0.5\n"
                          "    particles: [{x: 0.25, size: 8, speed: 0.5, opacity: 0.5, phase: 0}] } }",
                          QUrl());
        auto *root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(400, 300);
        // This sets only the visual parent. Ownership stays with the test, which is why the root
        // is deleted explicitly further down.
        root->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A few frames of drifting before the one looked at: the dots'
        // nodes are moved, not made again.
        auto *field = root->childItems().at(1);
        for (int i = 0; i < 5; ++i) {
            field->setProperty("time", 0.45 + 0.01 * i);
            QTest::qWait(20);
        }
        field->setProperty("time", 0.5);
        // The grab can be larger than 400 by 300 on a high-density screen, so it is scaled back to
        // let the sample points be used as pixel positions.
        const QImage shot = window.grabWindow().scaled(400, 300).convertToFormat(QImage::Format_RGB32);
        root->deleteLater();

        // Both glows over black, the second over the first, each fading
        // from its colour at the centre to nothing at its radius.
        const auto layers = RadialGlowPainter::layers(true, RadialGlowPainter::Style::Exact, QSizeF(400, 300));
        // Ordinary source-over blending of the red channel, in layer order. At 360,60 the first
        // glow has its full 0.14 strength, 184 * 0.14 or about 26, while the second is some 366
        // away and, with a radius of 360, adds nothing. Without the clamp it would subtract.
        const auto expectedRed = [&](QPointF at) {
            double red = 0;
            for (const auto &layer : layers) {
                const double distance = std::hypot(at.x() - layer.centre.x(), at.y() - layer.centre.y());
                const double strength = layer.color.alphaF() * std::max(0.0, 1 - distance / layer.radius);
                red = layer.color.red() * strength + red * (1 - strength);
            }
            return red;
        };
        // All five points lie well away from the dot at 100,225, whose light would upset a
        // comparison made with the glows alone.
        for (const QPoint at : {QPoint(360, 60), QPoint(300, 140), QPoint(240, 220), QPoint(60, 270), QPoint(5, 5)}) {
            const int seen = qRed(shot.pixel(at));
            QVERIFY2(
                std::abs(seen - expectedRed(at)) <= 2,
                qPrintable(u"at %1,%2: red %3, expected %4"_s.arg(at.x()).arg(at.y()).arg(seen).arg(expectedRed(at))));
        }
        // The dot: x 100, a quarter of the way up. White in the middle, its
        // halo fading to nothing past the halo's reach.
        const auto red = [&](int dx) { return qRed(shot.pixel(100 + dx, 225)) - qRed(shot.pixel(100 + dx, 20)); };
        QVERIFY2(red(0) > 100, qPrintable(QString::number(red(0))));
        // The dot's radius is 4, so 6 pixels out lies in the halo and 16 lies beyond it.
        QVERIFY2(red(6) > 5 && red(6) < red(0), qPrintable(QString::number(red(6))));
        QVERIFY2(std::abs(red(16)) <= 3, qPrintable(QString::number(red(16))));
    }

    void glowsAreImagesOnlyWithoutGeometry_data()
    {
        QTest::addColumn<QSGRendererInterface::GraphicsApi>("api");
        QTest::addColumn<bool>("image");
        QTest::newRow("software scene graph") << QSGRendererInterface::Software << true;
        QTest::newRow("OpenVG") << QSGRendererInterface::OpenVG << true;
        QTest::newRow("OpenGL") << QSGRendererInterface::OpenGL << false;
        QTest::newRow("Vulkan") << QSGRendererInterface::Vulkan << false;
    }
    void glowsAreImagesOnlyWithoutGeometry()
    {
        QFETCH(QSGRendererInterface::GraphicsApi, api);
        QFETCH(bool, image);
        // Decided from the graphics API alone, so all rows can run on a machine that has none of
        // these backends.
        QCOMPARE(RadialGlowPainter::drawnAsImage(api), image);
    }

    void particlePainterRepaintsOnlyOnNewTime()
    {
        ParticlePainter painter;
        QSignalSpy spy(&painter, &ParticlePainter::timeChanged);
        painter.setTime(0.25);
        painter.setTime(0.25);
        // The second call repeats the value and must stay silent. A signal for it would show up as
        // a count of 2.
        QCOMPARE(spy.count(), 1);
    }

    void glowLayers_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<RadialGlowPainter::Style>("style");
        QTest::addColumn<int>("firstAlpha");
        QTest::addColumn<QPointF>("secondCentre");
        QTest::addColumn<double>("secondRadius");
        // 400 by 300: the shorter side is 300.
        QTest::newRow("night exact") << true << RadialGlowPainter::Style::Exact << 36 << QPointF(60, 270) << 360.0;
        QTest::newRow("day rounded") << false << RadialGlowPainter::Style::Rounded << 20 << QPointF(60, 270) << 360.0;
        QTest::newRow("night compact") << true << RadialGlowPainter::Style::Compact << 36 << QPointF(60, 255) << 300.0;
    }
    void glowLayers()
    {
        QFETCH(bool, dark);
        QFETCH(RadialGlowPainter::Style, style);
        QFETCH(int, firstAlpha);
        QFETCH(QPointF, secondCentre);
        QFETCH(double, secondRadius);
        const auto layers = RadialGlowPainter::layers(dark, style, QSizeF(400, 300));
        QCOMPARE(layers.size(), 2);
        QCOMPARE(layers[0].centre, QPointF(360, 60));
        QCOMPARE(layers[0].radius, 300.0);
        // rgb() fills the top byte with full opacity, so it is masked off to compare the colour
        // only.
        QCOMPARE(layers[0].color.rgb() & 0xFFFFFF, 0xB8205BU);
        QCOMPARE(layers[0].color.alpha(), firstAlpha);
        QCOMPARE(layers[1].color.rgb() & 0xFFFFFF, 0x8B1545U);
        QCOMPARE(layers[1].centre, secondCentre);
        QCOMPARE(layers[1].radius, secondRadius);
        // Rounded keeps an alpha of whole 255ths, while the other styles keep the fraction itself.
        // Both 0.14 and 36 / 255 read as 36 in alpha(), but the latter is 0.1412 and would fail
        // the tolerance here.
        if (style == RadialGlowPainter::Style::Rounded)
            QCOMPARE(layers[0].color.alphaF(), 20 / 255.0f);
        else
            QVERIFY(std::abs(layers[0].color.alphaF() - 0.14f) < 1e-4f);
    }

    void widgetLoadsAndTaps()
    {
        QmlLoadHelper helper;
        auto *logo = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Design"_s, u"TovanaLogoWidget"_s, {{u"size"_s, 120}, {u"tappable"_s, true}}));
        QVERIFY2(logo, qPrintable(helper.warnings().join(u'\n')));
        // The signal is declared in QML and has no C++ member to point to, so the string form is
        // needed.
        QSignalSpy tap(logo, SIGNAL(tap()));
        QTest::mouseClick(helper.window(), Qt::LeftButton, {}, QPoint(60, 60));
        QCOMPARE(tap.count(), 1);
        // Dragged off before release: a cancelled tap.
        QTest::mousePress(helper.window(), Qt::LeftButton, {}, QPoint(60, 60));
        // The target lies outside the 120-pixel logo, so the release there must not raise the
        // count above the 1 left by the click.
        QTest::mouseMove(helper.window(), QPoint(300, 250));
        QTest::mouseRelease(helper.window(), Qt::LeftButton, {}, QPoint(300, 250));
        QCOMPARE(tap.count(), 1);
        // Checked last, so that warnings raised while clicking and dragging count as well as those
        // from loading.
        QVERIFY(helper.warnings().isEmpty());
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp; without it
// the class's meta-object code would be missing at link time.
QTEST_MAIN(TestLogo)
#include "tst_logo.moc"
