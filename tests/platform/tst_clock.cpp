/*
 * Checks sleeps and timers on Clock::instance(). The first three tests hold a ManualClockGuard, so
 * time stands still until advance() moves it and exact due times can be checked; the last has no
 * guard and waits in real time.
 */
#include "manual_clock.h"
#include "task_probe.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

class TestClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sleepResumesOnlyWhenVirtualTimeReachesIt()
    {
        ManualClockGuard clock;
        const auto start = clock->nowMs();
        TaskProbe<void> probe(Clock::instance().sleep(45'000));
        // One millisecond short of the 45,000 asked for, so the sleep must still be pending; the
        // next advance(1) lands exactly on the due time, which counts as reached.
        clock->advance(44'999);
        QVERIFY(!probe.done());
        clock->advance(1);
        QVERIFY(probe.done());
        QCOMPARE(clock->nowMs(), start + 45'000);
    }

    void timersFireInDueOrderAndRepeat()
    {
        ManualClockGuard clock;
        QStringList fired;
        QObject context;
        Clock::instance().singleShot(2000, &context, [&] { fired << u"b"_s; });
        Clock::instance().singleShot(1000, &context, [&] { fired << u"a"_s; });
        auto *periodic = Clock::instance().createTimer(&context);
        periodic->setSingleShot(false);
        QObject::connect(periodic, &ClockTimer::timeout, &context, [&] { fired << u"p"_s; });
        periodic->start(1500);

        // One advance crosses four due times: a at 1000, p at 1500, b at 2000 and p again at
        // exactly 3000. Creation order, b before a, plays no part.
        clock->advance(3000);
        QCOMPARE(fired, (QStringList{u"a"_s, u"p"_s, u"b"_s, u"p"_s}));
        QVERIFY(periodic->isActive());
        periodic->stop();
        clock->advance(10'000);
        QCOMPARE(fired.size(), 4);
    }

    void destroyedContextCancelsSingleShot()
    {
        ManualClockGuard clock;
        bool fired = false;
        {
            // The inner scope destroys the context before the 100 ms are up.
            QObject context;
            Clock::instance().singleShot(100, &context, [&] { fired = true; });
        }
        clock->advance(1000);
        QVERIFY(!fired);
    }

    void systemClockTimerFires()
    {
        auto *timer = Clock::instance().createTimer(this);
        QSignalSpy spy(timer, &ClockTimer::timeout);
        timer->start(10);
        QVERIFY(spy.wait(2000));
        // A new timer is single-shot unless told otherwise, so it is inactive after its one
        // timeout.
        QVERIFY(!timer->isActive());
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
