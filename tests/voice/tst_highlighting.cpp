/*
 * Pins down how the highlighting manager turns speech chunks into published highlighting state.
 * Each test builds a Fixture, feeds chunk boundaries with per-character timings or changes the
 * reveal manager, then checks both the getters and the signals the spy caught. Signal counts
 * matter as much as values here, because they show which calls must publish and which must stay
 * silent.
 */
#include "voice/chat_text_highlighting_manager.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace Qt::StringLiterals;

namespace {

// Gives each UTF-16 unit 50 ms, back to back: "Go" from 30 starts its characters at 30 and 80.
QList<CharAlignment> spoken(const QString &text, int startMs = 0)
{
    QList<CharAlignment> out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out.append({QString(text[i]), startMs + int(i) * 50, 50});
    return out;
}

TextHighlightingState published(const QSignalSpy &spy, qsizetype i)
{
    return spy.at(i).at(0).value<TextHighlightingState>();
}

// Declaration order matters: highlighting holds a pointer to reveal and spy listens to
// highlighting, so each is built after, and destroyed before, what it depends on.
struct Fixture
{
    ProgressiveTextRevealManager reveal;
    ChatTextHighlightingManager highlighting{&reveal};
    QSignalSpy spy{&highlighting, &ChatTextHighlightingManager::stateChanged};

    Fixture() { highlighting.initialize(); }
};

// Field order follows stateText below: message, word and character index, highlighting active,
// reveal active, progress. An index of -1 means none.
const TextHighlightingState idle{-1, -1, -1, false, false, 0.0};
const TextHighlightingState firstWord{-1, 0, 0, true, false, 0.0};

} // namespace

class TestHighlighting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstBoundaryMarksWordZeroAndLaterOnesKeepIt()
    {
        Fixture f;
        QCOMPARE(f.highlighting.state(), idle);

        f.highlighting.handleChunkBoundary(spoken(u"Hello there"_s), 0, {});
        QCOMPARE(f.spy.size(), 1);
        QCOMPARE(published(f.spy, 0), firstWord);
        QCOMPARE(f.highlighting.wordIndexBase(), 0);

        // The second chunk moves the word base from 0 to 1, yet the published state is unchanged,
        // so no signal may follow.
        f.highlighting.handleChunkBoundary(spoken(u"again"_s), 11, {});
        QCOMPARE(f.spy.size(), 1);
        QCOMPARE(f.highlighting.state(), firstWord);
        QCOMPARE(f.highlighting.wordIndexBase(), 1);
    }

    void characterHighWaterMarkOnlyGrows()
    {
        Fixture f;
        // One character at offset 900 gives 900 + 1 - 1 = 899 as the last index. The next chunk
        // would give 500, which is lower, so the mark stays while charOffset follows the new
        // chunk.
        f.highlighting.handleChunkBoundary(spoken(u"a"_s), 900, {});
        QCOMPARE(f.highlighting.lastAbsoluteOrigChar(), 899);
        f.highlighting.handleChunkBoundary(spoken(u"b"_s), 500, {});
        QCOMPARE(f.highlighting.lastAbsoluteOrigChar(), 899);
        QCOMPARE(f.highlighting.charOffset(), 500);
        // A negative offset is clamped to 0.
        f.highlighting.handleChunkBoundary(spoken(u"c"_s), -4, {});
        QCOMPARE(f.highlighting.charOffset(), 0);
    }

    void switchingHighlightingOffResets()
    {
        Fixture f;
        f.highlighting.handleChunkBoundary(spoken(u"Hi"_s), 0, {});
        f.spy.clear();

        f.highlighting.setHighlightingEnabled(false);
        QCOMPARE(f.spy.size(), 1);
        QCOMPARE(published(f.spy, 0), idle);
        // Repeating the current setting publishes nothing.
        f.highlighting.setHighlightingEnabled(false);
        QCOMPARE(f.spy.size(), 1);

        // The switch is still off here: a new boundary is expected to mark word zero all the same.
        f.highlighting.handleChunkBoundary(spoken(u"Hi"_s), 0, {});
        QCOMPARE(f.highlighting.state(), firstWord);
    }

    void switchingProgressiveRevealOffClearsTheRevealManager()
    {
        Fixture f;
        f.reveal.initializeSentences(0, {u"One."_s, u"Two."_s});
        f.spy.clear();
        f.highlighting.setProgressiveRevealEnabled(false);
        QVERIFY(!f.reveal.getSentences(0));
        // Only the last signal is checked, since clearing the reveal manager may publish more than
        // once on the way.
        QVERIFY(!f.spy.isEmpty());
        QVERIFY(!published(f.spy, f.spy.size() - 1).isProgressiveRevealActive());
        const auto count = f.spy.size();
        f.highlighting.setProgressiveRevealEnabled(false);
        QCOMPARE(f.spy.size(), count);
    }

    void revealChangesRepublishUntilDisposed()
    {
        Fixture f;
        f.highlighting.handleChunkBoundary(spoken(u"Hi"_s), 0, {});
        f.spy.clear();
        f.reveal.initializeSentences(3, {u"One."_s});
        // The state equals the one already published, but a reveal change must still send it, so
        // this path cannot skip equal values.
        QCOMPARE(f.spy.size(), 1);
        QCOMPARE(published(f.spy, 0), firstWord);

        // Afterwards neither source publishes: the reveal change and the new chunk both leave the
        // count at 1.
        f.highlighting.dispose();
        f.reveal.initializeSentences(4, {u"Two."_s});
        f.highlighting.handleChunkBoundary(spoken(u"Hi"_s), 0, {});
        QCOMPARE(f.spy.size(), 1);
    }

    void speechOnsetSkipsPauses_data()
    {
        QTest::addColumn<QList<CharAlignment>>("alignments");
        QTest::addColumn<int>("onset");
        // The space, comma and em dash starting at 0, 40 and 80 count as pauses, so the onset is
        // the start of "H", 120.
        QTest::newRow("leading spaces and commas")
            << QList<CharAlignment>{{u" "_s, 0, 40}, {u","_s, 40, 40}, {u"\u2014"_s, 80, 40}, {u"H"_s, 120, 40}} << 120;
        QTest::newRow("first character") << spoken(u"Go"_s, 30) << 30;
        // With no spoken character the onset falls back to 0, not to the first pause's start of
        // 10.
        QTest::newRow("only pauses") << QList<CharAlignment>{{u"."_s, 10, 40}, {u" "_s, 50, 40}} << 0;
        QTest::newRow("empty") << QList<CharAlignment>{} << 0;
    }

    void speechOnsetSkipsPauses()
    {
        QFETCH(QList<CharAlignment>, alignments);
        QFETCH(int, onset);
        Fixture f;
        f.highlighting.handleChunkBoundary(alignments, 0, {});
        QCOMPARE(f.highlighting.speechOnsetMs(), onset);
    }

    void wordsAreBuiltFromCharactersWhenNoneAreGiven()
    {
        Fixture f;
        // Indexes are C 0, a 1, f 2, é 3, space 4, o 5, k 6. The é falls in no word, and "ok" runs
        // from 250 to 350 ms.
        const auto chars = spoken(u"Caf\u00E9 ok"_s);
        f.highlighting.handleChunkBoundary(chars, 0, {});
        const auto words = f.highlighting.wordAlignments();
        QCOMPARE(words.size(), 2);
        QCOMPARE(words[0].firstChar, chars[0]);
        QCOMPARE(words[0].lastChar, chars[2]); // ASCII word boundaries: the word is "Caf"
        QCOMPARE(words[1].startTimeMs(), chars[5].startTimeMs);
        QCOMPARE(words[1].endTimeMs(), chars[6].endTimeMs());

        // Word alignments supplied with the chunk are used as they are, even though this one
        // covers just the first character.
        const QList<WordAlignment> given{{chars[0], chars[0]}};
        f.highlighting.handleChunkBoundary(ChunkBoundary{chars, 0, {}, given});
        QCOMPARE(f.highlighting.wordAlignments(), given);
    }

    void stateText()
    {
        QCOMPARE(firstWord.toString(),
                 u"TextHighlightingState(activeMessageIndex: -1, currentWordIndex: 0, currentCharIndex: 0, "
                 u"isHighlightingActive: true, isProgressiveRevealActive: false, highlightingProgress: 0.0%)"_s);
    }
};

// No test here needs a window, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestHighlighting)
#include "tst_highlighting.moc"
