/*
 * Checks when decoration may run: the quiet span after which the monitor goes idle, the window
 * state that overrides any input, and the caret flash time that depends on both. Time comes from a
 * ManualClockGuard, so half a minute passes by a call to advance() instead of by waiting. The
 * monitor is one shared instance, which is why it is reset around the tests and why the clock is
 * put in place before the monitor is used. Input arrives through reportInput() or a watched
 * QWindow, and results are read from getters, a signal spy, a bound QML loop and the application's
 * style hints.
 */
#include "manual_clock.h"
#include "qml_load_helper.h"

#include "design/activity_monitor.h"
#include "design/cursor_blink.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

class TestActivity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs init() and cleanup() around each data row as well, so idleness or window flags
    // left by one row do not reach the next.
    void init() { ActivityMonitor::resetForTesting(); }
    void cleanup() { ActivityMonitor::resetForTesting(); }

    // Times are absolute milliseconds after a first input at 0. Each row names the last busy
    // moment and the first idle one, a millisecond apart, which pins the limit from both sides: a
    // last input at 45'000 gives 74'999 and 75'000.
    void idleAfterQuietSpan_data()
    {
        QTest::addColumn<QList<qint64>>("inputsAt");
        QTest::addColumn<qint64>("lastBusyAt");
        QTest::addColumn<qint64>("idleAt");

        QTest::newRow("no input after the first") << QList<qint64>{} << qint64(29'999) << qint64(30'000);
        QTest::newRow("one input postpones") << QList<qint64>{20'000} << qint64(49'999) << qint64(50'000);
        QTest::newRow("many inputs, the last counts")
            << QList<qint64>{1'000, 2'000, 29'999, 45'000} << qint64(74'999) << qint64(75'000);
    }
    void idleAfterQuietSpan()
    {
        QFETCH(QList<qint64>, inputsAt);
        QFETCH(qint64, lastBusyAt);
        QFETCH(qint64, idleAt);
        ManualClockGuard clock;
        auto &monitor = ActivityMonitor::instance();
        QSignalSpy running(&monitor, &ActivityMonitor::decorationsRunningChanged);

        monitor.reportInput();
        qint64 at = 0;
        for (const auto input : inputsAt) {
            // advance() takes a step while the table holds absolute times: inputs at 1'000 and
            // 2'000 become two steps of 1'000.
            clock->advance(input - at);
            at = input;
            monitor.reportInput();
        }
        clock->advance(lastBusyAt - at);
        QVERIFY(!monitor.isIdle());
        QVERIFY(monitor.decorationsRunning());
        // Input that arrives while decorations already run must stay silent, or bindings would be
        // re-evaluated for nothing.
        QCOMPARE(running.count(), 0);

        clock->advance(idleAt - lastBusyAt);
        QVERIFY(monitor.isIdle());
        QVERIFY(!monitor.decorationsRunning());
        QCOMPARE(running.count(), 1);

        // The next input wakes everything at once, and the span starts again.
        clock->advance(600'000);
        monitor.reportInput();
        QVERIFY(!monitor.isIdle());
        QVERIFY(monitor.decorationsRunning());
        QCOMPARE(running.count(), 2);
        // A second full span shows that waking restarts the countdown and does not merely clear
        // the idle state once.
        clock->advance(ActivityMonitor::idleAfterMs);
        QVERIFY(monitor.isIdle());
    }

    // Inactive, minimised or hidden: nothing decorative runs, whatever the input.
    void windowStateStopsDecorations_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("running");
        QTest::newRow("active and shown") << true << true << true;
        QTest::newRow("inactive") << false << true << false;
        QTest::newRow("minimised or hidden") << true << false << false;
        QTest::newRow("both") << false << false << false;
    }
    void windowStateStopsDecorations()
    {
        QFETCH(bool, active);
        QFETCH(bool, shown);
        QFETCH(bool, running);
        ManualClockGuard clock;
        auto &monitor = ActivityMonitor::instance();
        monitor.reportInput();
        monitor.setWindowActive(active);
        monitor.setWindowShown(shown);
        // Input is reported again after the flags are set, so a row with a false flag proves that
        // fresh input cannot override the window.
        monitor.reportInput();
        QCOMPARE(monitor.decorationsRunning(), running);

        // The clock has not moved since the last input, so restoring both flags is enough and no
        // new input is needed.
        monitor.setWindowActive(true);
        monitor.setWindowShown(true);
        QVERIFY(monitor.decorationsRunning());
    }

    // The app feeds the monitor from its window: input events count, other
    // events (repaints, timers) do not, and a minimised window stops the loops.
    void fedByTheWindow()
    {
        ManualClockGuard clock;
        auto &monitor = ActivityMonitor::instance();
        QWindow window;
        window.resize(200, 200);
        window.show();
        // The window must be on screen before it is watched, as its shown state is checked
        // straight afterwards.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        monitor.watch(&window);
        QVERIFY(monitor.isWindowShown());

        clock->advance(20'000);
        QEvent update(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window, &update);
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        // Now 40'000 after the start but 20'000 after the mouse move, so the monitor is still busy
        // only because the move counted.
        clock->advance(20'000);
        QVERIFY(!monitor.isIdle());
        clock->advance(10'000);
        QVERIFY(monitor.isIdle());

        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QCoreApplication::sendEvent(&window, &key);
        QVERIFY(!monitor.isIdle());

        window.showMinimized();
        // Minimising goes through the window system and arrives as a later event, hence the retry.
        QTRY_VERIFY(!monitor.isWindowShown());
        QVERIFY(!monitor.decorationsRunning());
        window.showNormal();
        QTRY_VERIFY(monitor.isWindowShown());
    }

    // What the views bind to: a loop whose `running` follows the monitor stops
    // when the window goes quiet and plays again on the next input.
    void loopsInViewsFollowTheMonitor()
    {
        ManualClockGuard clock;
        QmlLoadHelper helper;
        QQmlComponent component(helper.engine());
        component.setData(R"(
import QtQuick
import Tovana.Design
Item {
    property real turn: 0
    readonly property bool loopRunning: loop.running
    NumberAnimation on turn {
        id: loop
        from: 0; to: 1; duration: 1000
        loops: Animation.Infinite
        running: ActivityMonitor.decorationsRunning
    }
}
)",
                          QUrl(u"qrc:/tovana-test/Loop.qml"_s));
        // Declared after the helper and therefore destroyed before the engine that created it.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));

        auto &monitor = ActivityMonitor::instance();
        monitor.reportInput();
        QVERIFY(root->property("loopRunning").toBool());
        clock->advance(ActivityMonitor::idleAfterMs);
        QVERIFY(!root->property("loopRunning").toBool());
        monitor.reportInput();
        QVERIFY(root->property("loopRunning").toBool());
        // Input was reported just before, so the loop stops here because of the window state and
        // not because of time.
        monitor.setWindowActive(false);
        QVERIFY(!root->property("loopRunning").toBool());
        QVERIFY(helper.warnings().isEmpty());
    }

    // The answer is the desktop's own period or 0, which Qt takes as a caret that does not blink.
    // The span is exclusive at its end: one millisecond less still blinks.
    void caretFlashTime_data()
    {
        QTest::addColumn<int>("desktop");
        QTest::addColumn<bool>("active");
        QTest::addColumn<qint64>("quietMs");
        QTest::addColumn<int>("flash");
        QTest::newRow("typing") << 1000 << true << qint64(0) << 1000;
        QTest::newRow("just inside the span") << 1000 << true << kCaretBlinkSpanMs - 1 << 1000;
        QTest::newRow("left alone") << 1000 << true << kCaretBlinkSpanMs << 0;
        QTest::newRow("another window has the keys") << 1000 << false << qint64(0) << 0;
        QTest::newRow("the desktop never blinks") << 0 << true << qint64(0) << 0;
    }
    void caretFlashTime()
    {
        QFETCH(int, desktop);
        QFETCH(bool, active);
        QFETCH(qint64, quietMs);
        QFETCH(int, flash);
        QCOMPARE(tovana::caretFlashTime(desktop, active, quietMs), flash);
    }

    // The style hints every text field follows: steady once the person has
    // left the window alone, blinking again at the next key, and the
    // desktop's period given back at the end.
    void caretStopsBlinkingWhenLeftAlone()
    {
        ManualClockGuard clock;
        auto *hints = QGuiApplication::styleHints();
        const int desktop = 1000;
        hints->setCursorFlashTime(desktop);
        auto &monitor = ActivityMonitor::instance();
        {
            // The block ends the blink object's life before the last check, which is what shows
            // the period being given back.
            CursorBlink blink(monitor, *clock);
            QCOMPARE(hints->cursorFlashTime(), desktop);
            clock->advance(kCaretBlinkSpanMs / 2);
            monitor.reportInput();
            // One and a half spans less 10 ms since the start, yet only a span less 10 ms since
            // the input, so the caret still blinks.
            clock->advance(kCaretBlinkSpanMs - 10);
            QCOMPARE(hints->cursorFlashTime(), desktop);
            clock->advance(10);
            QCOMPARE(hints->cursorFlashTime(), 0);
            monitor.reportInput();
            QCOMPARE(hints->cursorFlashTime(), desktop);
            monitor.setWindowActive(false);
            QCOMPARE(hints->cursorFlashTime(), 0);
            monitor.setWindowActive(true);
            monitor.reportInput();
            QCOMPARE(hints->cursorFlashTime(), desktop);
            clock->advance(kCaretBlinkSpanMs);
            QCOMPARE(hints->cursorFlashTime(), 0);
        }
        QCOMPARE(hints->cursorFlashTime(), desktop);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated .moc must be included after it.
QTEST_MAIN(TestActivity)
#include "tst_activity.moc"
