/*
 * Checks when the sentences of an answer appear, whether paced by a fixed timer, by the playback
 * position of its narration, or all at once at the end. Each test starts a reveal on a hand-moved
 * clock and may then hand over character timings and playback positions, comparing the visible
 * count at chosen moments. The helpers build answers and matching timings from the same text, so
 * expected start times follow from character positions. Pending timers are checked too, since a
 * reveal that has finished must leave none running.
 */
#include "manual_clock.h"
#include "voice/sentence_reveal_controller.h"

#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Checkpoints = QList<QPair<qint64, int>>; // elapsed ms, sentences shown

// Seventeen words each, so neighbours never merge into one display sentence.
QString sentence(int k)
{
    return u"Speaker %1 said that the whole plan for the week looked good to every one of us."_s.arg(k);
}

// The sentences are joined by one space. With a one-digit number each is 79 characters long, so
// they start at characters 0, 80, 160 and so on.
QString answer(int count)
{
    QStringList out;
    for (int k = 1; k <= count; ++k)
        out << sentence(k);
    return out.join(u' ');
}

// 10 ms per character.
QList<CharAlignment> alignmentsFor(const QString &text)
{
    QList<CharAlignment> out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out.append({QString(text[i]), int(i * 10), 10});
    return out;
}

// Looks each sentence up in the text and turns its position into time at the pace used above: for
// five sentences 0, 800, 1600, 2400 and 3200 ms.
QList<int> startTimes(const QString &text, int count)
{
    QList<int> out;
    for (int k = 1; k <= count; ++k)
        out << int(text.indexOf(sentence(k)) * 10);
    return out;
}

struct Fixture
{
    // Comes first so that the clock is in place before the controller is built and is still there
    // when it is destroyed.
    ManualClockGuard clock;
    int changes = 0;
    SentenceRevealController reveal;
    // Has to follow reveal, whose address it takes while the members are being initialised. The
    // counter it raises is declared earlier still, so it is ready before a signal can arrive.
    QMetaObject::Connection counting = QObject::connect(&reveal, &SentenceRevealController::changed, &reveal,
                                                        [this] { ++changes; });

    // Lets a table give times since the start instead of steps: going to 1200 from 1199 advances
    // the clock by 1 ms. The caller's now must begin at zero, and the times must not go backwards.
    void advanceTo(qint64 elapsed, qint64 &now)
    {
        clock->advance(elapsed - now);
        now = elapsed;
    }
};

} // namespace

class TestSentenceReveal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void blankOrUnknownIsIgnored()
    {
        Fixture f;
        f.reveal.startReveal(0, u"  \n "_s, false);
        QCOMPARE(f.changes, 0);
        QVERIFY(!f.reveal.isRevealActive(0));
        QVERIFY(!f.reveal.getSentences(0));
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 0);
        QVERIFY(!f.reveal.hasPendingTimers());

        // Timing, positions and revealAll with nothing to act on change nothing.
        f.reveal.setAlignments(alignmentsFor(answer(2)), answer(2));
        f.reveal.updatePlaybackPosition(10s);
        f.reveal.revealAll(3);
        QVERIFY(!f.reveal.alignmentsReceived());
        QCOMPARE(f.changes, 0);
    }

    void oneSentenceWithNarrationFallsBackAndStops()
    {
        Fixture f;
        f.reveal.startReveal(0, sentence(1), true);
        QVERIFY(f.reveal.isRevealActive(0));
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 1);
        QCOMPARE(f.changes, 1);

        // Timing for a single sentence is not needed and is ignored.
        f.reveal.setAlignments(alignmentsFor(sentence(1)), QString());
        QVERIFY(!f.reveal.alignmentsReceived());

        // At 3 s the wait for timing ends and the fallback takes over, so a timer is still pending
        // although the only sentence is already visible.
        f.clock->advance(3000);
        QVERIFY(f.reveal.hasPendingTimers());
        f.clock->advance(1200); // first fallback tick: nothing left, cap goes too
        QVERIFY(!f.reveal.hasPendingTimers());
        QCOMPARE(f.clock->activeTimerCount(), 0);
        QCOMPARE(f.changes, 1);
    }

    void pacingWithoutTiming_data()
    {
        QTest::addColumn<bool>("narration");
        QTest::addColumn<Checkpoints>("checkpoints");
        QTest::addColumn<qint64>("quietAt");
        // Without narration the ticks begin at once and come every 1200 ms. The fifth sentence
        // shows at 4800 ms, and the tick at 6000 ms finds nothing more and stops.
        QTest::newRow("no narration") << false
                                      << Checkpoints{{0, 1}, {1199, 1}, {1200, 2}, {2400, 3}, {3600, 4}, {4800, 5}}
                                      << qint64(6000);
        // The same ticks begin after a wait of 3000 ms, so the first is due at 4200 ms, the fifth
        // sentence shows at 7800 ms and quiet comes at 9000 ms.
        QTest::newRow("narration without timing")
            << true << Checkpoints{{0, 1}, {2999, 1}, {4199, 1}, {4200, 2}, {5400, 3}, {7800, 5}} << qint64(9000);
    }

    void pacingWithoutTiming()
    {
        QFETCH(bool, narration);
        QFETCH(Checkpoints, checkpoints);
        QFETCH(qint64, quietAt);
        Fixture f;
        qint64 now = 0;
        f.reveal.startReveal(4, answer(5), narration);
        for (const auto &[at, count] : checkpoints) {
            f.advanceTo(at, now);
            QCOMPARE(f.reveal.getVisibleSentenceCount(4), count);
        }
        QVERIFY(f.reveal.hasPendingTimers());
        f.advanceTo(quietAt, now);
        QVERIFY(!f.reveal.hasPendingTimers());
        // One change for the start and one for each of the four sentences that followed.
        QCOMPARE(f.changes, 5);
    }

    void timingPacesByPlaybackPosition()
    {
        Fixture f;
        const QString text = answer(5);
        const QList<int> times = startTimes(text, 5);
        f.reveal.startReveal(0, text, true);
        // Still inside the 3 s wait, so the timing arrives before the fallback has begun.
        f.clock->advance(1000);
        f.reveal.setAlignments(alignmentsFor(text), QString());
        QVERIFY(f.reveal.alignmentsReceived());
        QCOMPARE(*f.reveal.sentenceStartTimesMs(), times);

        f.clock->advance(6000); // the wait was cancelled: no fallback
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 1);

        // One microsecond before the second sentence starts, 799,999 µs against 800 ms. A position
        // rounded to the nearest millisecond would show it too early.
        f.reveal.updatePlaybackPosition(std::chrono::microseconds(qint64(times[1]) * 1000 - 1));
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 1);
        f.reveal.updatePlaybackPosition(std::chrono::milliseconds(times[1]));
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 2);
        // Lands 5 ms into the fourth sentence without a stop in the third, so both have to appear
        // in one step.
        f.reveal.updatePlaybackPosition(std::chrono::milliseconds(times[3] + 5));
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 4);
        // Playback that jumps back must not hide what has been shown.
        f.reveal.updatePlaybackPosition(0ms);
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 4);

        // The steps add up to 1000 + 6000 + 8000 ms. At 15 s the cap shows the last sentence
        // although no position has reached it.
        f.clock->advance(8000); // 15 s after the start
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 5);
        QVERIFY(!f.reveal.hasPendingTimers());
    }

    void lateTimingStopsTheFallback()
    {
        Fixture f;
        const QString text = answer(5);
        const QList<int> times = startTimes(text, 5);
        f.reveal.startReveal(0, text, false);
        f.clock->advance(1200);
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 2);

        f.reveal.setAlignments(alignmentsFor(text), text);
        // Time enough for four more ticks, so an unchanged count shows that the fallback has
        // stopped.
        f.clock->advance(5000);
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 2);
        // By position alone just one sentence would be due; the second, shown by the fallback,
        // stays.
        f.reveal.updatePlaybackPosition(0ms);
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 2);
        f.reveal.updatePlaybackPosition(std::chrono::milliseconds(times[3]));
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 4);
    }

    void emptyTimingIsIgnored()
    {
        Fixture f;
        f.reveal.startReveal(0, answer(3), true);
        f.clock->advance(1000);
        f.reveal.setAlignments({}, answer(3));
        QVERIFY(!f.reveal.alignmentsReceived());
        // Without start times there is nothing to compare this position with, so it has no effect
        // and the wait runs on.
        f.reveal.updatePlaybackPosition(10s);
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 1);
        f.clock->advance(3200); // fallback from 3 s, first tick at 4.2 s
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 2);
    }

    void endOfPlaybackRevealsEverything()
    {
        Fixture f;
        f.reveal.startReveal(2, answer(4), true);
        f.reveal.revealAll(2);
        QCOMPARE(f.reveal.getVisibleSentenceCount(2), 4);
        QVERIFY(!f.reveal.hasPendingTimers());
        // The start is one change and the jump from one to four sentences is the other.
        QCOMPARE(f.changes, 2);
    }

    void timingPlacesSentencesChangedByNormalisation()
    {
        Fixture f;
        // The display sentence has straight quotes where this text has curly ones, so a literal
        // search for it here would fail. The start times must still refer to positions in the text
        // as it was narrated.
        const QString text =
            u"Speaker 1 said \u201Cthe whole plan for the week\u201D looked good to every one of us. "_s + sentence(2)
            + u" "_s + sentence(3);
        f.reveal.startReveal(0, text, true);
        f.reveal.setAlignments(alignmentsFor(text), QString());
        const QList<int> expected{0, int(text.indexOf(sentence(2)) * 10), int(text.indexOf(sentence(3)) * 10)};
        QCOMPARE(*f.reveal.sentenceStartTimesMs(), expected);
    }

    void newRevealFinishesThePartShownAnswer()
    {
        Fixture f;
        f.reveal.startReveal(0, answer(5), false);
        f.clock->advance(1200);
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 2);

        // Starting message 1 first shows the rest of message 0, from two sentences to five, since
        // its own pacing ends here.
        f.reveal.startReveal(1, answer(3), true);
        QCOMPARE(f.reveal.getVisibleSentenceCount(0), 5);
        QCOMPARE(f.reveal.getVisibleSentenceCount(1), 1);
        QCOMPARE(f.reveal.activeMessageId().value_or(0), quint64(1));

        f.reveal.revealAll(1);
        QCOMPARE(f.reveal.getVisibleSentenceCount(1), 3);
        // Covers both messages: neither the old fallback nor the new wait may be left over.
        QVERIFY(!f.reveal.hasPendingTimers());
    }
};

// Needs no GUI: the tests use signals and the manual clock, nothing on screen.
QTEST_GUILESS_MAIN(TestSentenceReveal)
#include "tst_sentence_reveal.moc"
