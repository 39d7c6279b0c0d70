/*
 * Checks how spoken text is paired with playback times and which voice and settings a language
 * gets. NarrationTiming is the centre: it takes alignments from outside or makes them up from
 * text, then hands them out as one ChunkBoundary through its onBoundary callback. The callback has
 * to be installed before emitBoundaryForSingleChunk, and it runs inside that call, because the
 * tests read the captured boundary straight afterwards. The normalizer and the voice tables are
 * static lookups with no state shared between the tests.
 */
#include "voice/multilingual_tts_config.h"
#include "voice/narration_timing.h"
#include "voice/text_normalizer.h"

#include <QTest>

#include <numeric>

using namespace tovana;
using namespace Qt::StringLiterals;

namespace {

// Character i starts at i * 80 ms and lasts 80 ms, so "ab" gives a at 0 and b at 80. The distinct
// start times keep repeated letters apart, which boundaryWords relies on when it searches for a
// character.
QList<CharAlignment> timed(const QString &chars)
{
    QList<CharAlignment> out;
    for (qsizetype i = 0; i < chars.size(); ++i)
        out.append({QString(chars[i]), int(i) * 80, 80});
    return out;
}

QList<int> identity(int n)
{
    QList<int> out(n);
    std::iota(out.begin(), out.end(), 0);
    return out;
}

using WordEdges = QList<QPair<int, int>>; // first and last alignment index of each word

} // namespace

class TestSpeechTiming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every replacement is one character for one, which is why the expected map is the plain
    // identity: the curly quote at index 0 becomes a straight quote at index 0, and even the long
    // dash becomes a single hyphen.
    void normalizeWithMapKeepsPositions()
    {
        const QString text =
            u"\u201CHi\u201D \u2013 it\u2019s 5\u2212 3\u00A0am\u2009ok\u2010go\u2014\u2018x\u2019\u202F\u200A"_s;
        const auto result = TextNormalizer::normalizeWithMap(text);
        // The two closing spaces stand for U+202F and U+200A. Trimming or merging them would
        // shorten the text and leave the map longer than its result.
        QCOMPARE(result.normalizedText, u"\"Hi\" - it's 5- 3 am ok-go-'x'  "_s);
        QCOMPARE(result.normToOrigMap, identity(int(text.size())));
    }

    void dummyTimingCyclesDurations()
    {
        NarrationTiming timing;
        timing.createDummyAlignments(u"Hello"_s);
        // Durations cycle through 100, 120 and 140 ms, and each start is the sum of the durations
        // before it: 0, 100, 220, 360, 460. The fourth character wraps round to 100, and the last
        // one ends at 460 + 120 = 580.
        const QList<CharAlignment> expected{
            {u"H"_s, 0, 100}, {u"e"_s, 100, 120}, {u"l"_s, 220, 140}, {u"l"_s, 360, 100}, {u"o"_s, 460, 120}};
        QCOMPARE(timing.alignments(), expected);
        QCOMPARE(timing.alignments().last().endTimeMs(), 580);

        // Real timing is never replaced by made-up timing.
        timing.setAlignments(timed(u"ab"_s));
        timing.createDummyAlignments(u"Hello"_s);
        QCOMPARE(timing.alignments(), timed(u"ab"_s));
    }

    // The emitted text has ten characters, and the map must have one entry per alignment. With 12
    // alignments the last index, 9, is repeated for the two extra ones; with 8 the map is cut
    // short.
    void boundaryMapFitsTheAlignments_data()
    {
        QTest::addColumn<int>("alignmentCount");
        QTest::addColumn<QList<int>>("map");
        QTest::newRow("more alignments") << 12 << identity(10) + QList<int>{9, 9};
        QTest::newRow("fewer alignments") << 8 << identity(8);
        QTest::newRow("same count") << 10 << identity(10);
    }

    void boundaryMapFitsTheAlignments()
    {
        QFETCH(int, alignmentCount);
        QFETCH(QList<int>, map);
        NarrationTiming timing;
        // Only the number of alignments matters here; their letters deliberately differ from the
        // text passed to the emit call.
        timing.setAlignments(timed(QString(alignmentCount, u'a')));
        std::optional<ChunkBoundary> seen;
        timing.onBoundary = [&](const ChunkBoundary &b) { seen = b; };
        timing.emitBoundaryForSingleChunk(u"abcdefghij"_s);
        QVERIFY(seen);
        QCOMPARE(seen->normToOrigMap, map);
        QCOMPARE(seen->charOffset, 0);
        QCOMPARE(seen->alignments, timing.alignments());
    }

    void boundaryWords_data()
    {
        QTest::addColumn<QString>("spokenChars");
        QTest::addColumn<WordEdges>("wordEdges");
        // Apostrophes and hyphens inside a word hold it together, while the comma, space and slash
        // split. "24/7" therefore yields two words, 25 to 26 and 28 to 28, with the slash at 27 in
        // neither.
        QTest::newRow("contractions, hyphens, digits")
            << u"It's well-known, co-op's 24/7"_s << WordEdges{{0, 3}, {5, 14}, {17, 23}, {25, 26}, {28, 28}};
        // The letter at index 2 belongs to no word, so what remains is "na" at 0 to 1 and "ve" at
        // 3 to 4.
        QTest::newRow("letters beyond ASCII split a word") << u"na\u00EFve"_s << WordEdges{{0, 1}, {3, 4}};
        QTest::newRow("punctuation only") << u"... !? \u2014"_s << WordEdges{};
    }

    void boundaryWords()
    {
        QFETCH(QString, spokenChars);
        QFETCH(WordEdges, wordEdges);
        NarrationTiming timing;
        const auto chars = timed(spokenChars);
        timing.setAlignments(chars);
        std::optional<ChunkBoundary> seen;
        timing.onBoundary = [&](const ChunkBoundary &b) { seen = b; };
        timing.emitBoundaryForSingleChunk(spokenChars);
        QVERIFY(seen);
        // Text without words leaves the optional unset instead of holding an empty list, so the
        // test has to return before the dereference below.
        if (wordEdges.isEmpty()) {
            QVERIFY(!seen->wordAlignments);
            return;
        }
        QVERIFY(seen->wordAlignments);
        WordEdges edges;
        // Words carry their edge characters, not indexes, so the positions are recovered by
        // searching the input for an equal alignment.
        for (const auto &word : *seen->wordAlignments)
            edges.append({int(chars.indexOf(word.firstChar)), int(chars.indexOf(word.lastChar))});
        QCOMPARE(edges, wordEdges);
    }

    void noTimingNoBoundary()
    {
        NarrationTiming timing;
        bool called = false;
        timing.onBoundary = [&](const ChunkBoundary &) { called = true; };
        // Text alone is not enough to produce a boundary; without alignments the callback stays
        // silent.
        timing.emitBoundaryForSingleChunk(u"Hello"_s);
        QVERIFY(!called);
    }

    void voices_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("voice");
        QTest::newRow("en female") << u"en"_s << u"female"_s << u"cgSgspJ2msm6clMCkdW9"_s;
        QTest::newRow("de male") << u"de"_s << u"male"_s << u"ErXwobaYiN019PkySvjV"_s;
        QTest::newRow("ar female") << u"ar"_s << u"female"_s << u"cjSmYUMPqoBrVivTshWp"_s;
        QTest::newRow("pt male") << u"pt"_s << u"male"_s << u"Yko7PKHZNXotIFUBG7I9"_s;
        // The last two rows cover the fallbacks: an unknown language or an unknown gender still
        // yields a voice id instead of an empty string.
        QTest::newRow("unknown language, male") << u"xx"_s << u"male"_s << u"nPczCjzI2devNBz1zQrb"_s;
        QTest::newRow("fr, unknown gender") << u"fr"_s << u"robot"_s << u"cjVigY5qzO86Huf0OWal"_s;
    }

    void voices()
    {
        QFETCH(QString, language);
        QFETCH(QString, gender);
        QFETCH(QString, voice);
        QCOMPARE(MultilingualTTSConfig::getVoiceForLanguage(language, gender), voice);
    }

    void languageParams_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("stability");
        QTest::addColumn<double>("similarity");
        QTest::newRow("en") << u"en"_s << 0.5 << 0.75;
        QTest::newRow("ja") << u"ja"_s << 0.65 << 0.85;
        QTest::newRow("de") << u"de"_s << 0.5 << 0.7;
        QTest::newRow("unknown is English") << u"xx"_s << 0.5 << 0.75;
    }

    void languageParams()
    {
        QFETCH(QString, language);
        QFETCH(double, stability);
        QFETCH(double, similarity);
        const QVariantMap params = MultilingualTTSConfig::getLanguageParams(language);
        QCOMPARE(params.value(u"model_id"_s).toString(), u"eleven_turbo_v2_5"_s);
        QCOMPARE(params.value(u"stability"_s).toDouble(), stability);
        QCOMPARE(params.value(u"similarity_boost"_s).toDouble(), similarity);
        // The size check closes the map: a fourth setting would fail the test even with the three
        // known values intact.
        QCOMPARE(params.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestSpeechTiming)
#include "tst_speech_timing.moc"
