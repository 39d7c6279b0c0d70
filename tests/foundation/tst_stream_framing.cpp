/*
 * Checks how a byte stream is cut into text lines and how a silence timeout is counted. Each table
 * row gives a break rule, a length cap, the pieces in arrival order, and the lines and fault to
 * expect; one test body runs a row through a fresh framer, feeding until a fault or the end and
 * asking for the unfinished line only after a clean run. The timer test moves a manual clock, so
 * no real time has to pass.
 */
#include "manual_clock.h"

#include "foundation/silence_timer.h"
#include "foundation/sse_line_framer.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

using Breaks = SseLineFramer::LineBreaks;
using Fault = SseLineFramer::Fault;
// The macro specialises a Qt template, so it has to stand at global scope; it lets the type serve
// as a column of the test table.
Q_DECLARE_METATYPE(SseLineFramer::LineBreaks)
Q_DECLARE_METATYPE(SseLineFramer::Fault)

class TestStreamFraming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Feeds the pieces in order as the network would hand them over; the
    // body's end is read only when no piece was refused.
    void lines_data()
    {
        QTest::addColumn<Breaks>("breaks");
        QTest::addColumn<qsizetype>("cap");
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Fault>("fault");

        const qsizetype big = SseLineFramer::kMaxLineLength;
        QTest::newRow("LF lines, empty ones kept")
            << Breaks::Any << big << QByteArrayList{"event: phase\ndata: {}\n\ndata: x"}
            << QStringList{u"event: phase"_s, u"data: {}"_s, QString(), u"data: x"_s} << Fault::None;
        QTest::newRow("CR, LF and CRLF each end one line")
            << Breaks::Any << big << QByteArrayList{"a\rb\nc\r\nd\r\n"} << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}
            << Fault::None;
        // The LF that opens the second piece belongs to the CR before it; counted alone it would
        // add an empty line between a and b. An empty piece parts the second pair, so the pending
        // CR must outlast a feed of no bytes.
        QTest::newRow("CRLF split across pieces ends one line")
            << Breaks::Any << big << QByteArrayList{"a\r", "\nb\r", "", "\nc"} << QStringList{u"a"_s, u"b"_s, u"c"_s}
            << Fault::None;
        QTest::newRow("a CR piece then a line that is not LF")
            << Breaks::Any << big << QByteArrayList{"a\r", "b\n"} << QStringList{u"a"_s, u"b"_s} << Fault::None;
        QTest::newRow("LF only: CR stays in the line") << Breaks::LineFeedOnly << big << QByteArrayList{"a\r\nb\rc\n"}
                                                       << QStringList{u"a\r"_s, u"b\rc"_s} << Fault::None;
        QTest::newRow("LF only: a lone CR ends nothing")
            << Breaks::LineFeedOnly << big << QByteArrayList{"data: a\rdata: b"} << QStringList{u"data: a\rdata: b"_s}
            << Fault::None;
        QTest::newRow("a line split across pieces is put back together")
            << Breaks::LineFeedOnly << big << QByteArrayList{"da", "ta: hel", "lo\nda", "ta: x\n"}
            << QStringList{u"data: hello"_s, u"data: x"_s} << Fault::None;
        // é is the bytes C3 A9 and both cuts fall between them, so decoding each piece by itself
        // would fail.
        QTest::newRow("a character split across pieces")
            << Breaks::Any << big << QByteArrayList{"data: \xc3", "\xa9t\xc3", "\xa9\n"} << QStringList{u"data: été"_s}
            << Fault::None;
        QTest::newRow("no lines in an empty body")
            << Breaks::Any << big << QByteArrayList{"", ""} << QStringList{} << Fault::None;

        // The second line reaches exactly 2 + 2 = 4 bytes without a break, so the count must start
        // again after the first line.
        QTest::newRow("a line at the cap passes") << Breaks::Any << qsizetype(4) << QByteArrayList{"abcd\nab", "cd"}
                                                  << QStringList{u"abcd"_s, u"abcd"_s} << Fault::None;
        QTest::newRow("a line past the cap ends after the lines before it")
            << Breaks::LineFeedOnly << qsizetype(4) << QByteArrayList{"ok\nabcde\nlost\n"} << QStringList{u"ok"_s}
            << Fault::LineTooLong;
        // 2 + 2 + 1 = 5 passes the cap of 4, though no single piece does.
        QTest::newRow("the cap counts a line across pieces")
            << Breaks::Any << qsizetype(4) << QByteArrayList{"ab", "cd", "e", "\n"} << QStringList{}
            << Fault::LineTooLong;
        // The test takes faults only from feed, so the cap must apply to a rest whose line break
        // has not come yet.
        QTest::newRow("an unfinished line past the cap")
            << Breaks::LineFeedOnly << qsizetype(4) << QByteArrayList{"a\nbcdef"} << QStringList{u"a"_s}
            << Fault::LineTooLong;
        // However the network splits the body, the lines before the bad byte come through.
        QTest::newRow("invalid UTF-8 ends after the lines before it")
            << Breaks::Any << big << QByteArrayList{"a\n", "b\nc\xff\nlost\n"} << QStringList{u"a"_s, u"b"_s}
            << Fault::InvalidUtf8;
        // C3 opens a two-byte character and "(" cannot continue it, so the fault shows only once
        // the third piece is in.
        QTest::newRow("invalid UTF-8 in the piece of a line begun before")
            << Breaks::LineFeedOnly << big << QByteArrayList{"da", "ta: x\nda\xc3", "(\n"} << QStringList{u"data: x"_s}
            << Fault::InvalidUtf8;
    }
    void lines()
    {
        QFETCH(Breaks, breaks);
        QFETCH(qsizetype, cap);
        QFETCH(QByteArrayList, pieces);
        QFETCH(QStringList, lines);
        QFETCH(Fault, fault);

        SseLineFramer framer(breaks, cap);
        QStringList seen;
        Fault refused = Fault::None;
        for (const auto &piece : std::as_const(pieces)) {
            const auto framed = framer.feed(piece);
            // Lines are taken before the fault is looked at, because a refusing feed still hands
            // back the lines ahead of the bad one.
            seen += framed.lines;
            refused = framed.fault;
            if (refused != Fault::None)
                break;
        }
        if (refused == Fault::None) {
            if (const auto last = framer.finish())
                seen.append(*last);
            // The first call used up the rest, so a second one must give nothing.
            QVERIFY(!framer.finish());
        }
        QCOMPARE(seen, lines);
        QCOMPARE(refused, fault);
    }

    void silenceCountsFromTheLastSignOfLife()
    {
        ManualClockGuard clock;
        QObject owner;
        auto *timer = new SilenceTimer(45'000, &owner);
        QSignalSpy silent(timer, &SilenceTimer::silent);
        timer->restart();
        clock->advance(44'999);
        // This moves the deadline from 45,000 to 44,999 + 45,000 = 89,999 ms; the next advance
        // ends at 89,998, one short of it.
        timer->restart();
        clock->advance(44'999);
        QCOMPARE(silent.count(), 0);
        clock->advance(1);
        QCOMPARE(silent.count(), 1);
        clock->advance(90'000);
        QCOMPARE(silent.count(), 1); // once, not every 45 seconds

        // Stopping must cancel a countdown under way, so the count stays at 1 even after twice the
        // interval.
        timer->restart();
        timer->stop();
        clock->advance(90'000);
        QCOMPARE(silent.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStreamFraming)
#include "tst_stream_framing.moc"
