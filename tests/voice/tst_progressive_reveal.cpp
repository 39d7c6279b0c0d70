/*
 * Checks how many sentences of a message are visible over time, and who is told about it, by
 * driving the reveal manager on a hand-moved clock. A fixture connects a plain listener, a
 * visibility listener and a haptic handler to counters. The tests register sentences, start timers
 * or reveal everything, then compare the counts the manager reports with what the callbacks
 * recorded. Messages are told apart by number, and a message has to be registered before it has
 * anything to show.
 */
#include "manual_clock.h"
#include "voice/progressive_text_reveal_manager.h"

#include <QTest>

#include <stdexcept>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

using Visibility = std::tuple<int, int, int>;

// The three callbacks capture this, so a Fixture has to stay where it was built; the tests hold it
// as a local and never copy or move it.
struct Fixture
{
    // Declared before the manager because members are built in this order and destroyed in
    // reverse: the clock is in place before the manager exists and outlives it.
    ManualClockGuard clock;
    ProgressiveTextRevealManager manager;
    int changes = 0;
    int taps = 0;
    QList<Visibility> shown;

    Fixture()
    {
        manager.addListener([this] { ++changes; });
        // m is the message, n the new visible count and p the count before it, so going from two
        // to three sentences of message 7 is recorded as {7, 3, 2}.
        manager.addVisibilityListener([this](int m, int n, int p) { shown.append({m, n, p}); });
        manager.setHapticHandler([this] { ++taps; });
    }
};

// Each entry ends in a full stop, so revealing all of them leaves no unfinished tail to hold back.
const QStringList four{u"One."_s, u"Two."_s, u"Three."_s, u"Four."_s};

} // namespace

class TestProgressiveReveal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void autoRevealShowsOneMoreEveryInterval()
    {
        Fixture f;
        f.manager.initializeSentences(7, four);
        QCOMPARE(f.manager.getVisibleSentenceCount(7), 1);
        QVERIFY(f.manager.hasUsedProgressiveReveal(7));
        f.manager.startAutoReveal(7);

        // One millisecond short of the 1500 ms interval, which pins the limit from both sides
        // together with the next step.
        f.clock->advance(1499);
        QCOMPARE(f.manager.getVisibleSentenceCount(7), 1);
        f.clock->advance(1);
        QCOMPARE(f.manager.getVisibleSentenceCount(7), 2);
        // Covers two ticks in one go, at 3.0 s and 4.5 s, so the count rises from two to four.
        f.clock->advance(3000);
        QCOMPARE(f.manager.getVisibleSentenceCount(7), 4);
        // All four are visible at 4.5 s, yet the timer still runs: it is the next tick that finds
        // nothing left.
        QVERIFY(f.manager.isAutoRevealRunning(7));
        f.clock->advance(1500); // 6.0 s: nothing left, the timer stops
        QVERIFY(!f.manager.isAutoRevealRunning(7));
        QCOMPARE(f.clock->activeTimerCount(), 0);

        // Three ticks revealed something, hence three taps. The first sentence appears at
        // registration without a tap but does count as a change, which makes four; the last, empty
        // tick adds to neither.
        QCOMPARE(f.taps, 3);
        QCOMPARE(f.changes, 4);
        QCOMPARE(f.shown, (QList<Visibility>{{7, 1, 0}, {7, 2, 1}, {7, 3, 2}, {7, 4, 3}}));
    }

    void registering()
    {
        Fixture f;
        f.manager.initializeSentences(1, {});
        // An empty list is still a registration and so one change, but the count stays at zero and
        // the visibility listener has nothing to hear.
        QCOMPARE(f.manager.getVisibleSentenceCount(1), 0);
        QCOMPARE(f.changes, 1);
        QVERIFY(f.shown.isEmpty());

        // Registering again sets the count back to one, silently for visibility.
        f.manager.initializeSentences(2, four);
        f.manager.revealAllSentences(2);
        QCOMPARE(f.manager.getVisibleSentenceCount(2), 4);
        // Drops the events of the first registration and of the reveal, so the check below speaks
        // for the second registration alone.
        f.shown.clear();
        f.manager.initializeSentences(2, four);
        QCOMPARE(f.manager.getVisibleSentenceCount(2), 1);
        QVERIFY(f.shown.isEmpty());

        QVERIFY(!f.manager.getSentences(9));
        QCOMPARE(f.manager.getVisibleSentenceCount(9), 0);
        QVERIFY(!f.manager.hasUsedProgressiveReveal(9));
    }

    void updateOnlyWhenExpanded()
    {
        Fixture f;
        f.manager.updateSentencesIfExpanded(3, four.mid(0, 2)); // unregistered: registers
        QCOMPARE(f.manager.getVisibleSentenceCount(3), 1);
        f.manager.revealAllSentences(3);
        QCOMPARE(f.manager.getVisibleSentenceCount(3), 2);

        const int changes = f.changes;
        // Neither list begins with the two stored sentences: one has other words, the other is too
        // short. Both are dropped without a change.
        f.manager.updateSentencesIfExpanded(3, {u"Other."_s, u"List."_s});
        f.manager.updateSentencesIfExpanded(3, {u"Shorter."_s});
        QCOMPARE(f.changes, changes);
        QCOMPARE(*f.manager.getSentences(3), four.mid(0, 2));

        // This list starts with the stored two, so it replaces them. The two new sentences are
        // stored but not shown, and the count stays at two.
        f.manager.updateSentencesIfExpanded(3, four);
        QCOMPARE(*f.manager.getSentences(3), four);
        QCOMPARE(f.manager.getVisibleSentenceCount(3), 2);
        QCOMPARE(f.changes, changes + 1);
    }

    void revealAll_data()
    {
        QTest::addColumn<QStringList>("sentences");
        QTest::addColumn<int>("visible");
        QTest::newRow("complete") << four << 4;
        // The last sentence has no end mark, so the target is one, which is already visible after
        // registration.
        QTest::newRow("unfinished last sentence held back")
            << QStringList{u"First complete sentence is here."_s, u"And then the last one goes on without"_s} << 1;
        QTest::newRow("single unfinished sentence shows")
            << QStringList{u"And then the last one goes on without"_s} << 1;
    }

    void revealAll()
    {
        QFETCH(QStringList, sentences);
        QFETCH(int, visible);
        Fixture f;
        f.manager.initializeSentences(0, sentences);
        f.shown.clear();
        const int changes = f.changes;
        f.manager.revealAllSentences(0);
        QCOMPARE(f.manager.getVisibleSentenceCount(0), visible);
        if (visible > 1) {
            // The whole jump from one to four is a single event and a single change, not one for
            // each sentence.
            QCOMPARE(f.shown, (QList<Visibility>{{0, visible, 1}}));
            QCOMPARE(f.changes, changes + 1);
        } else {
            // Already at the target: nobody hears of it.
            QVERIFY(f.shown.isEmpty());
            QCOMPARE(f.changes, changes);
        }
    }

    void revealAllOfUnknownMessageDoesNothing()
    {
        Fixture f;
        f.manager.revealAllSentences(5);
        f.manager.initializeSentences(6, {});
        f.manager.revealAllSentences(6);
        QCOMPARE(f.manager.getVisibleSentenceCount(5), 0);
        // The one change comes from registering message 6; both reveals, of an unknown and of an
        // empty message, stay silent.
        QCOMPARE(f.changes, 1);
    }

    void failingListenersDoNotStopTheOthers()
    {
        ManualClockGuard clock;
        ProgressiveTextRevealManager manager;
        QList<int> calls;
        // The throwing listeners are added first, so an exception that ended the round would leave
        // calls empty.
        manager.addListener([] { throw std::runtime_error("change broke"); });
        manager.addListener([&] { calls << 1; });
        manager.addVisibilityListener([](int, int, int) { throw std::runtime_error("boom"); });
        manager.addVisibilityListener([&](int, int, int) { calls << 2; });
        manager.setHapticHandler([] { throw std::runtime_error("no motor"); });

        QTest::ignoreMessage(QtWarningMsg, "⚠️ VISIBILITY LISTENER error for msg=4: boom");
        QTest::ignoreMessage(QtWarningMsg, "⚠️ LISTENER error: change broke");
        manager.initializeSentences(4, four);
        // The order 2, 1 shows that visibility listeners run before the plain ones.
        QCOMPARE(calls, (QList<int>{2, 1}));

        // An ignored message is used up by one match, so the tick needs its own set. The haptic
        // failure must not keep the second sentence from appearing.
        QTest::ignoreMessage(QtWarningMsg, "⚠️ HAPTIC: Error triggering sentence reveal feedback: no motor");
        QTest::ignoreMessage(QtWarningMsg, "⚠️ VISIBILITY LISTENER error for msg=4: boom");
        QTest::ignoreMessage(QtWarningMsg, "⚠️ LISTENER error: change broke");
        manager.startAutoReveal(4);
        clock->advance(1500);
        QCOMPARE(manager.getVisibleSentenceCount(4), 2);
        QCOMPARE(calls, (QList<int>{2, 1, 2, 1}));
    }

    void removedListenersAreNotCalled()
    {
        Fixture f;
        int extra = 0;
        const auto id = f.manager.addListener([&] { ++extra; });
        const auto visibilityId = f.manager.addVisibilityListener([&](int, int, int) { ++extra; });
        f.manager.removeListener(id);
        f.manager.removeVisibilityListener(visibilityId);
        f.manager.initializeSentences(0, four);
        QCOMPARE(extra, 0);
        QCOMPARE(f.changes, 1);
    }

    void clearAllAndDispose()
    {
        Fixture f;
        f.manager.initializeSentences(0, four);
        f.manager.initializeSentences(1, four);
        f.manager.startAutoReveal(0);
        f.manager.startAutoReveal(1);
        const int changes = f.changes;

        f.manager.clearAll();
        // Clearing two messages is one change, and both of their timers must go with them.
        QCOMPARE(f.changes, changes + 1);
        QVERIFY(!f.manager.getSentences(0));
        QVERIFY(!f.manager.hasUsedProgressiveReveal(1));
        QCOMPARE(f.clock->activeTimerCount(), 0);

        f.manager.initializeSentences(0, four);
        f.manager.dispose();
        QVERIFY(!f.manager.getSentences(0));
        f.manager.initializeSentences(0, four);
        // One change for clearAll and one for the registration after it; the registration that
        // follows dispose must add none.
        QCOMPARE(f.changes, changes + 2); // the listener went with dispose
    }

    void processWideInstanceCanBeReset()
    {
        auto &first = ProgressiveTextRevealManager::instance();
        QCOMPARE(&ProgressiveTextRevealManager::instance(), &first);
        first.initializeSentences(0, four);
        ProgressiveTextRevealManager::resetInstance();
        QVERIFY(!ProgressiveTextRevealManager::instance().getSentences(0));
        // The instance is shared by the whole process, so it is reset once more to leave no
        // messages behind.
        ProgressiveTextRevealManager::resetInstance();
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output is included after it.
QTEST_GUILESS_MAIN(TestProgressiveReveal)
#include "tst_progressive_reveal.moc"
