/*
 * Checks how answer text is cleaned, cut into words and display sentences, separated from its
 * thinking part and judged as cut off or complete. Most tests are tables of a text and its
 * expected result; the rest compare two ways of getting the same answer. The word scanners are
 * held against regular expressions on random texts, and the streaming splitter against a split of
 * the whole text after each piece. The caches are tested through shared list storage and entry
 * counts. Random input comes from seeded generators.
 */
#include "voice/chat_text_rendering_service.h"
#include "voice/narration_timing.h"
#include "voice/sentence_stream.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace tovana;
using namespace Qt::StringLiterals;

namespace {

// Gives numbered words, both ends included, so a test can read from a piece where it was cut:
// words(41, 43) is "w41 w42 w43".
QString words(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << u"w%1"_s.arg(i);
    return out.join(u' ');
}

// Fifteen words; two of them never merge (15 + 15 > 25).
QString longSentence(const QString &subject)
{
    return u"%1 said that the whole plan for the week looked good to every one of us."_s.arg(subject);
}

// Nineteen words ending in a full stop, exactly length characters long.
QString sentenceOfLength(int length)
{
    // The fixed part takes 4 + 85 + 1 = 90 characters and holds 18 words. A run of x and the full
    // stop make up the nineteenth: 8 of them for a length of 99, 9 for 100. The length must be
    // above 91, or no x is left to form that word.
    QString s = u"Word"_s + u" word"_s.repeated(17) + u" "_s;
    return s + QString(length - s.size() - 1, u'x') + u"."_s;
}

using SpanFinder = std::function<QList<TextSpan>(QStringView)>;

// What a regex finds, as spans: the reference the scanners must agree with.
QList<TextSpan> regexSpans(const QRegularExpression &pattern, const QString &text)
{
    // Spans hold a start and an end just past the last character, which is the form the scanners
    // return, so the two lists can be compared directly.
    QList<TextSpan> spans;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // An empty match covers no word and would be a span the scanners have no counterpart for.
        if (m.capturedLength() > 0)
            spans.append({m.capturedStart(), m.capturedEnd()});
    }
    return spans;
}

} // namespace

// Lets a std::function be stored in a test table column and fetched again. The macro specialises a
// Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SpanFinder)

class TestSentences : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("spaces") << u"   \n  "_s << QStringList{};
        // One word and three words: both are short and together far below 25, so they share one
        // display sentence.
        QTest::newRow("short sentences merge") << u"Hi. How are you?"_s << QStringList{u"Hi. How are you?"_s};
        QTest::newRow("etc is no end") << u"Tea, coffee, etc. Then cake."_s
                                       << QStringList{u"Tea, coffee, etc. Then cake."_s};
        QTest::newRow("open apostrophe quote holds ends")
            << u"He said 'Stop. Now.' Then left."_s << QStringList{u"He said 'Stop. Now.' Then left."_s};
        // Each ends in a full stop and together they pass 25 words, so nothing merges them.
        QTest::newRow("two long sentences") << longSentence(u"Anna"_s) + u" "_s + longSentence(u"Ben"_s)
                                            << QStringList{longSentence(u"Anna"_s), longSentence(u"Ben"_s)};
        // The stop after "Dr" must not end a sentence. The two real sentences have 14 and 13
        // words, 27 together, which keeps them from being merged again and hiding a wrong cut.
        QTest::newRow("abbreviation inside long sentence")
            << u"Dr. Smith explained the whole plan to the team in the morning meeting today. "
               u"Everyone agreed that the next step should be taken early next week together."_s
            << QStringList{u"Dr. Smith explained the whole plan to the team in the morning meeting today."_s,
                           u"Everyone agreed that the next step should be taken early next week together."_s};
        // The line starts do separate these three pieces, but with so few words they are merged
        // again and the line feeds turn into spaces.
        QTest::newRow("list lines kept apart then merged")
            << u"Steps:\n- one\n- two"_s << QStringList{u"Steps: - one - two"_s};
        // The items have no end mark, so the start of the next list line is what ends them, while
        // the stop after the number does not. The first two pieces have 14 and 15 words, too many
        // to merge.
        QTest::newRow("numbered list items are sentences")
            << u"Here is the plan for the week ahead of us all, step by step:\n"
               u"1. Wake up early every single morning and drink a full glass of water first\n"
               u"2. Walk outside for twenty minutes before you open any messages or email"_s
            << QStringList{u"Here is the plan for the week ahead of us all, step by step:"_s,
                           u"1. Wake up early every single morning and drink a full glass of water first"_s,
                           u"2. Walk outside for twenty minutes before you open any messages or email"_s};
        // The lone line feed joins the continuation, and the blank line is only
        // a space by then, so the item runs on to the end.
        QTest::newRow("list item runs on over its continuation")
            << u"Here is the plan for the week ahead of us all, step by step:\n"
               u"- Wake up early every single morning and drink\ncold water first thing\n\n"
               u"Then walk outside for twenty minutes before you open any messages today."_s
            << QStringList{u"Here is the plan for the week ahead of us all, step by step:"_s,
                           u"- Wake up early every single morning and drink cold water first thing "
                           u"Then walk outside for twenty minutes before you open any messages today."_s};
        QTest::newRow("fragment joins a last sentence under 100 chars")
            << u"We all sat in the sun and ate a lot of figs and had a good long talk today. "
               u"Then six more words come after"_s
            << QStringList{u"We all sat in the sun and ate a lot of figs and had a good long talk today. "
                           u"Then six more words come after"_s};
        // Nineteen words each; with the six-word fragment they stay apart
        // (25 words, neither short), so only the 100-character rule decides.
        QTest::newRow("fragment after a 99-char sentence joins it")
            << sentenceOfLength(99) + u" Then six more words come after"_s
            << QStringList{sentenceOfLength(99) + u" Then six more words come after"_s};
        QTest::newRow("fragment after a 100-char sentence stands alone")
            << sentenceOfLength(100) + u" Then six more words come after"_s
            << QStringList{sentenceOfLength(100), u"Then six more words come after"_s};
        // The pieces have 4 and 22 words, 26 together, one more than a merged sentence may hold.
        QTest::newRow("short and long neighbours over 25 words stay apart")
            << u"Short one here now. Then "_s + words(1, 21) + u"."_s
            << QStringList{u"Short one here now."_s, u"Then "_s + words(1, 21) + u"."_s};
        // One word fewer: 4 + 21 = 25 is still allowed, so the limit itself belongs to the merging
        // side.
        QTest::newRow("short and long neighbours up to 25 words merge")
            << u"Short one here now. Then "_s + words(1, 20) + u"."_s
            << QStringList{u"Short one here now. Then "_s + words(1, 20) + u"."_s};
        // The result begins at the first word, so the mark in front of it is lost, while the
        // closing one after the full stop is kept.
        QTest::newRow("long quoted sentence loses its opening quote")
            << u"\""_s + words(1, 30) + u".\""_s << QStringList{words(1, 30) + u".\""_s};
        // The en dash becomes an em dash and takes the space after it along; the space before it
        // stays. The ellipsis character turns into three dots.
        QTest::newRow("typographic marks are straightened") << u"She said \u201Cwait\u2026\u201D \u2013 then left."_s
                                                            << QStringList{u"She said \"wait...\" \u2014then left."_s};
        QTest::newRow("blank line between prose paragraphs is a space")
            << u"First paragraph here.\n\nsecond one continues."_s
            << QStringList{u"First paragraph here. second one continues."_s};
    }

    void parseSentences()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // A new service for each row, so no row can be answered from what another one left in the
        // cache.
        ChatTextRenderingService service;
        QCOMPARE(service.parseSentences(text), expected);
    }

    void longSentencesAreCutIntoWindows_data()
    {
        QTest::addColumn<int>("wordCount");
        QTest::addColumn<QList<int>>("windows");
        // Windows of 40 words are cut off the front while too much remains. After the first window
        // 60 words are left in the row for 100 and stay whole, but 62 are left in the row for 102,
        // so these are cut again into 40 and 22.
        QTest::newRow("25 stays") << 25 << QList<int>{25};
        QTest::newRow("55 stays whole") << 55 << QList<int>{55};
        QTest::newRow("62") << 62 << QList<int>{40, 22};
        QTest::newRow("70") << 70 << QList<int>{40, 30};
        QTest::newRow("100") << 100 << QList<int>{40, 60};
        QTest::newRow("102") << 102 << QList<int>{40, 40, 22};
    }

    void longSentencesAreCutIntoWindows()
    {
        QFETCH(int, wordCount);
        QFETCH(QList<int>, windows);
        ChatTextRenderingService service;
        const QStringList sentences = service.parseSentences(words(1, wordCount) + u"."_s);
        QList<int> counts;
        // Number of the word the next piece must begin with.
        int first = 1;
        for (const QString &s : sentences) {
            const int n = ChatTextRenderingService::countWords(s);
            // Each piece has to be an unbroken run of the numbered words, with the full stop on
            // the last one alone. For 62 words that is w1 to w40, then w41 to w62 with the stop,
            // so a lost, doubled or moved word fails here.
            QCOMPARE(s, words(first, first + n - 1) + (first + n - 1 == wordCount ? u"."_s : QString()));
            counts << n;
            first += n;
        }
        // Also catches pieces missing at the end, which the loop would not notice.
        QCOMPARE(counts, windows);
    }

    void normalizeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The pair of carriage return and line feed counts as one line end and gives one space,
        // just like the lone carriage return.
        QTest::newRow("crlf and lone cr") << u"a\r\nb\rc"_s << u"a b c"_s;
        QTest::newRow("many blank lines") << u"a\n\n\n\nb"_s << u"a b"_s;
        QTest::newRow("line feed before list line stays") << u"Intro\n- one"_s << u"Intro\n- one"_s;
        QTest::newRow("line feed before numbered line stays") << u"Intro\n12) one"_s << u"Intro\n12) one"_s;
        // The marker has to follow the line feed directly. Indented, the line is taken as prose
        // and the whole gap shrinks to one space.
        QTest::newRow("indented list line joins") << u"Intro\n  - one"_s << u"Intro - one"_s;
        QTest::newRow("line feed before prose joins") << u"one\ntwo"_s << u"one two"_s;
        // The non-breaking hyphen before z becomes an em dash as well. Each dash removes white
        // space after it, never the space before it.
        QTest::newRow("dash swallows following space") << u"x \u2013 y \u2011z"_s << u"x \u2014y \u2014z"_s;
        // Between two digits even a blank line is left as it is, unlike the one between letters
        // above, so a splitter may still meet line feeds in cleaned text.
        QTest::newRow("digits keep their whitespace") << u"1\n\n2"_s << u"1\n\n2"_s;
        // The low opening quote is straightened too, and single and double marks stay distinct.
        QTest::newRow("quotes and ellipsis")
            << u"It\u2019s \u2018so\u2019 \u201Eok\u201D\u2026"_s << u"It's 'so' \"ok\"..."_s;
    }

    void normalizeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ChatTextRenderingService::normalizeText(text), expected);
    }

    void splitIntoWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Apostrophes, hyphens and dashes hold a word together, while the comma does not. The
        // words are pieces of the text as given: the curly apostrophe and the dash come back
        // unchanged.
        QTest::newRow("joiners") << u"don't-stop now, it\u2019s well\u2014known"_s
                                 << QStringList{u"don't-stop"_s, u"now"_s, u"it\u2019s"_s, u"well\u2014known"_s};
        QTest::newRow("digits") << u"2024 rocks!"_s << QStringList{u"2024"_s, u"rocks"_s};
        QTest::newRow("letters beyond ASCII inside a word") << u"na\u00EFve"_s << QStringList{u"na\u00EFve"_s};
        // Word boundaries are ASCII: a word that begins and ends outside ASCII
        // has no boundary at its edges.
        QTest::newRow("ASCII word boundaries") << u"\u00E9t\u00E9"_s << QStringList{u"t"_s};
        // Joiners need a letter, digit or apostrophe before them, so a dash on its own is no word.
        QTest::newRow("punctuation only") << u"... \u2014 !"_s << QStringList{};
        // The apostrophe is a word character and a joiner at once; a word
        // followed by many of them once took exponential time.
        QTest::newRow("word followed by many apostrophes")
            << u"It"_s + QString(60, u'\'') + u" ok"_s << QStringList{u"It"_s, u"ok"_s};
        QTest::newRow("curly apostrophes") << u"no"_s + QString(60, QChar(0x2019)) + u"."_s << QStringList{u"no"_s};
    }

    void splitIntoWords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(ChatTextRenderingService::splitIntoWords(text), expected);
    }

    // The scanners find exactly what the patterns they replaced found
    // (\b W+ (J W*)* \b with ASCII boundaries), checked on many short texts
    // drawn from the characters that matter: boundaries, joiners, letters
    // beyond ASCII, a surrogate pair and the underscore.
    void scannersAgreeWithTheirPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<SpanFinder>("scanner");
        QTest::addColumn<QString>("alphabet");
        // Both scanners are static methods, so they can be called with just the text and share one
        // column type.
        QTest::newRow("answer words")
            << uR"(\b[\p{L}\p{N}\x{2019}']+(?:[\x{2019}'\-\x{2010}-\x{2015}\x{2212}][\p{L}\p{N}\x{2019}']*)*\b)"_s
            << SpanFinder(&ChatTextRenderingService::wordSpans)
            << u"aZ7_'\u2019-\u2010\u2014\u2212\u00E9\u00B2 .\U0001D400"_s;
        // This pattern knows no curly apostrophe, no long dashes and no letters beyond ASCII, so
        // here those characters end a word and the alphabet includes some of them to prove it.
        QTest::newRow("spoken words") << uR"(\b[A-Za-z0-9']+(?:['-][A-Za-z0-9]*)*\b)"_s
                                      << SpanFinder(&NarrationTiming::wordSpans) << u"aZ7_'-\u2019\u00E9 .,"_s;
    }
    void scannersAgreeWithTheirPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(SpanFinder, scanner);
        QFETCH(QString, alphabet);
        const QRegularExpression reference(pattern);
        // A pattern with a mistake in it would match nothing and make the scanner look wrong, so
        // this is checked first.
        QVERIFY(reference.isValid());
        // Split into whole code points, so the letter outside the basic plane is drawn as one
        // choice and its surrogate pair is never torn apart.
        const QList<uint> letters = alphabet.toUcs4();
        // The fixed seed gives the same texts on each run, so a mismatch can be repeated.
        QRandomGenerator random(18);
        for (int round = 0; round < 20000; ++round) {
            QString text;
            // From 0 to 12 characters, so the empty text comes up as well. Short texts make it
            // likely that the special characters meet at the edges.
            const int length = int(random.bounded(13));
            for (int i = 0; i < length; ++i) {
                const char32_t c = letters[random.bounded(letters.size())];
                text += QString::fromUcs4(&c, 1);
            }
            const auto expected = regexSpans(reference, text);
            const auto found = scanner(text);
            if (found != expected) {
                // Ends the test at the first mismatch and names the text, which a plain comparison
                // of two span lists would not show.
                QFAIL(qPrintable(
                    u"\"%1\": %2 spans found, %3 expected"_s.arg(text).arg(found.size()).arg(expected.size())));
            }
        }
    }

    // A streamed answer has, after every piece, exactly the sentences of its
    // whole text so far: fixed answers of each shape the splitter knows, and
    // many answers put together from its tricky pieces, cut at random.
    void streamedSentencesMatchTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        // Mixes abbreviations, a stop inside quotes and a dash between words, each a place where a
        // piece may end before it is clear whether the sentence does.
        QTest::newRow("prose") << u"That sounds hard. Mr. Lee said it well: \u201Cone step at a time.\u201D What "
                                  u"part feels heaviest? It's okay\u2014most people do, e.g. when starting. Fine!"_s;
        QTest::newRow("list") << u"Try these:\n- take a walk\n- write three wins\n\n1. Breathe in\n2. Hold. Then "
                                 u"out.\nDone."_s;
        // A piece may end between a carriage return and its line feed; with pieces of one
        // character that is certain. The stream must not take the two halves for two line ends.
        QTest::newRow("paragraphs and line ends") << u"First part here.\r\n\r\nSecond part 2\n\n3 more. Last one."_s;
        QTest::newRow("items with whole sentences")
            << u"Try these:\n- Take a long and slow walk in the green park near your home early today. Then write "
               u"down the three small things that went well for you this week.\n- Call someone you trust and tell "
               u"them how you feel right now. Afterwards rest for a while in a quiet and calm room.\nDone."_s;
        // The blank lines here are followed by digits, and after "Step 1" there is one on both
        // sides, so white space that is normally folded into a space can survive.
        QTest::newRow("paragraphs kept by digits")
            << u"Step 1\n\n2 cups of flour go in first. Then add the water slowly and stir it.\n\n3 eggs follow. "
               u"Mix it all well before it goes into the oven for an hour."_s;
        // No end mark in 130 words, so the text grows past the point where windows of 40 words are
        // cut off while it is still arriving.
        QTest::newRow("long run without an end") << words(1, 130);
        QTest::newRow("apostrophes") << (u"It"_s + QString(17, u'\'') + u" is. "_s).repeated(12);
        QTest::newRow("quotes across ends") << u"He said \"Stop. Now.\" Then he left. 'Go. Run.' She ran."_s;

        // The seed is fixed so that the 200 rows are the same on each run.
        QRandomGenerator random(4);
        // Line feeds, list markers, quotes and end marks are separate pieces, so chance can join
        // them into cases nobody listed, such as a line feed followed by "- " or an abbreviation
        // after an open quote.
        const QStringList pieces{u"Hello"_s,  u" world"_s, u". "_s,   u"! "_s, u"? "_s,         u"Mr. "_s, u"\""_s,
                                 u"'"_s,      u"\n"_s,     u"\n\n"_s, u"- "_s, u"1. "_s,        u"  "_s,   u"\u2014"_s,
                                 u"\u2026"_s, u"e.g. "_s,  u"A"_s,    u"x"_s,  u" and so on"_s, u"Then"_s, u"7"_s};
        for (int row = 0; row < 200; ++row) {
            QString text;
            // Between 5 and 44 pieces in a row.
            const int count = 5 + int(random.bounded(40));
            for (int i = 0; i < count; ++i)
                text += pieces[random.bounded(pieces.size())];
            QTest::addRow("random %d", row) << text;
        }
    }
    void streamedSentencesMatchTheWholeText()
    {
        QFETCH(QString, text);
        // Seeded from the text, so the cuts belong to the row and do not depend on which rows ran
        // before it.
        QRandomGenerator random(uint(qHash(text)));
        // The largest piece in characters. With 1 the text arrives character by character; 4 and
        // 11 give pieces of mixed length that can cross an end mark and what follows it.
        for (const int most : {1, 4, 11}) {
            ChatTextRenderingService whole;
            SentenceStream stream;
            for (qsizetype at = 0; at < text.size();) {
                // bounded leaves out its upper limit, so the size runs from 1 to most, and the
                // rest of the text caps the last piece. It is never zero, so the loop always moves
                // on.
                const qsizetype size = std::min<qsizetype>(1 + random.bounded(most), text.size() - at);
                stream.append(QStringView(text).sliced(at, size));
                at += size;
                // Compares at each stage and not just at the end: a sentence that looked finished
                // may still merge with what comes next, and the stream then has to take it back
                // exactly as a fresh split would.
                QCOMPARE(stream.sentences(), whole.parseSentences(stream.text()));
            }
        }
    }

    // Only the unfinished sentence is split again when a piece arrives: the
    // settled part of a long prose answer reaches to its last sentence.
    void streamKeepsOnlyTheLastSentenceOpen_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::newRow("prose") << longSentence(u"Anna"_s) + u" "_s;
        // Each copy is 47 characters, mostly apostrophes that may belong to a word or follow it,
        // so the scanner must settle them without holding the text open.
        QTest::newRow("apostrophes") << u"It"_s + QString(40, u'\'') + u" is. "_s;
    }
    void streamKeepsOnlyTheLastSentenceOpen()
    {
        QFETCH(QString, sentence);
        const QString text = sentence.repeated(300);
        SentenceStream stream;
        for (qsizetype at = 0; at < text.size(); at += 5) {
            stream.append(QStringView(text).sliced(at, std::min<qsizetype>(5, text.size() - at)));
            // Asks after each piece, as a live answer would. Even the first five characters must
            // give something to show.
            QVERIFY(!stream.sentences().isEmpty());
        }
        // Two sentences may stay open, since the last settled one could still merge with its
        // neighbour. For the prose row that is 150 of 22,500 characters; a stream that split
        // everything again would leave far more open.
        QVERIFY2(stream.text().size() - stream.settledLength() <= 2 * sentence.size(),
                 qPrintable(u"%1 of %2 characters still open"_s.arg(stream.text().size() - stream.settledLength())
                                .arg(stream.text().size())));
    }

    void sentenceCacheIsKeyedByTextAndBounded()
    {
        const QString a = longSentence(u"Anna"_s) + u" "_s + longSentence(u"Ben"_s);
        const QString b = longSentence(u"Cleo"_s) + u" "_s + longSentence(u"Dan"_s);
        // The limit counts characters. Each text has 148, so the limit is 295: either fits alone,
        // but both would need 296.
        ChatTextRenderingService service(a.size() + b.size() - 1);

        const QStringList first = service.parseSentences(a);
        // Equal lists would prove nothing here. Shared storage shows that the second call returned
        // the stored list and did not split again.
        QVERIFY(service.parseSentences(a).isSharedWith(first));
        QCOMPARE(service.parseSentences(b).first(), longSentence(u"Cleo"_s));
        QCOMPARE(service.cachedSentenceTexts(), 1); // a made room for b

        const QStringList again = service.parseSentences(a);
        // The text was pushed out by b, so it is split anew into a list with its own storage.
        // Holding first keeps the old storage alive, so the new list cannot land in the same place
        // by chance.
        QVERIFY(!again.isSharedWith(first));
        QCOMPARE(again, first);

        // A text larger than the whole limit is split as usual but not stored.
        ChatTextRenderingService tiny(10);
        QCOMPARE(tiny.parseSentences(a).size(), 2);
        QCOMPARE(tiny.cachedSentenceTexts(), 0);
    }

    void parseThinkingContent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("thinking");
        QTest::newRow("thinking then answer")
            << u"<thinking>plan</thinking> Hello there."_s << u"Hello there."_s << u"plan"_s;
        QTest::newRow("response block") << u"<response>Hi.</response>"_s << u"Hi."_s << QString();
        // Both parts are cleaned like other text: the line feed inside the thinking becomes a
        // space, and the white space around the answer goes.
        QTest::newRow("blocks over several lines")
            << u"<thinking>line one\nline two</thinking>\n<response>\n Answer here. \n</response>"_s
            << u"Answer here."_s << u"line one line two"_s;
        // Text without tags is all answer, and it is still trimmed and has its quotes
        // straightened.
        QTest::newRow("no tags") << u"plain \u201Ctext\u201D "_s << u"plain \"text\""_s << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
        // The thinking is taken from the first block; a later one with other content stays in the
        // answer, tags included.
        QTest::newRow("second different block stays")
            << u"<thinking>a</thinking>Hi <thinking>b</thinking>"_s << u"Hi <thinking>b</thinking>"_s << u"a"_s;
        // A copy equal to the block taken out disappears with it, and the thinking is still
        // reported once.
        QTest::newRow("repeated identical block goes")
            << u"<thinking>a</thinking>X<thinking>a</thinking>"_s << u"X"_s << u"a"_s;
    }

    void parseThinkingContent()
    {
        QFETCH(QString, text);
        QFETCH(QString, response);
        QFETCH(QString, thinking);
        const auto parts = ChatTextRenderingService::instance().parseThinkingContent(text);
        QCOMPARE(parts.response, response);
        QCOMPARE(parts.thinking, thinking);
        // The full text is the input as it came, with tags and original marks, whatever was
        // cleaned in the other two.
        QCOMPARE(parts.full, text);
    }

    void looksTruncated_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("white space") << u"  \n "_s << false;
        // The single ellipsis character counts as a proper end, so a trailing pause is not taken
        // for a cut.
        QTest::newRow("ellipsis char") << u"Wait\u2026"_s << false;
        // A closing mark may follow the full stop. The bracket has no opening partner here, and
        // that alone does not make the text cut off.
        QTest::newRow("closing paren after end") << u"He left.)"_s << false;
        QTest::newRow("closing curly quote after end") << u"She said \u201Cyes.\u201D  "_s << false;
        QTest::newRow("open parenthesis") << u"The steps are (first"_s << true;
        QTest::newRow("open bracket") << u"See [note"_s << true;
        // Straight double quotes look the same at both ends, so an odd number of them means that
        // one is still open.
        QTest::newRow("three double quotes") << u"He said \"yes\" and \"no"_s << true;
        // An apostrophe after a space opens a quote, while one between letters, as in the next
        // row, belongs to its word.
        QTest::newRow("opening apostrophe") << u"She said 'hi"_s << true;
        QTest::newRow("apostrophe inside word") << u"It's done"_s << false;
        QTest::newRow("hyphen") << u"We could try a well-"_s << true;
        QTest::newRow("em dash") << u"And then\u2014"_s << true;
        // The only end mark is the stop after "Done", with 85 characters behind it, so the tail of
        // the text shows no end.
        QTest::newRow("long without end in tail") << u"Done. "_s + u"and this goes on "_s.repeated(5) << true;
        // Eight words follow the last full stop, enough to count as a sentence broken off; the two
        // words of the next row are taken as a complete short reply.
        QTest::newRow("fragment of six words") << u"First part. Then a fragment that goes on and on"_s << true;
        QTest::newRow("short fragment") << u"Sure thing"_s << false;
    }

    void looksTruncated()
    {
        QFETCH(QString, text);
        QFETCH(bool, truncated);
        ChatTextRenderingService service;
        QCOMPARE(service.looksTruncated(text), truncated);
        // The second call can be answered from the cache and must give the same verdict as the
        // first.
        QCOMPARE(service.looksTruncated(text), truncated);
    }

    void truncationVerdictIsCachedOncePerText()
    {
        ChatTextRenderingService service;
        QVERIFY(service.looksTruncated(u"The steps are (first"_s));
        // Differs from the text before it in trailing spaces alone and must share its entry, which
        // is why three calls leave two entries.
        QVERIFY(service.looksTruncated(u"The steps are (first   "_s));
        QVERIFY(!service.looksTruncated(u"It's done"_s));
        QCOMPARE(service.cachedTruncationTexts(), 2);
        // An empty text gets its answer without being stored, so the count stays at two.
        QVERIFY(!service.looksTruncated(u""_s));
        QCOMPARE(service.cachedTruncationTexts(), 2);
    }
};

// Runs without a GUI, since text goes in and lists come out.
QTEST_GUILESS_MAIN(TestSentences)
#include "tst_sentences.moc"
