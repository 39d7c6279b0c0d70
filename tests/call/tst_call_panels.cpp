// The call screen's panels: the chat history's scroll rule, and the floating
// reactions in virtual time.
#include "call_panels.h"

#include "manual_clock.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;

class TestCallPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each reaction lives 2 s; two reactions overlap and leave in turn; one
    // due after the screen is gone changes nothing.
    void floatingReactions()
    {
        ManualClockGuard clock;
        FloatingReactionsModel model(*clock);
        // The tester listens to the model's signals and fails the test when an insertion or
        // removal breaks the item model rules.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(FloatingReactionsModel::reactionSet(), (QStringList{"❤️", "😍", "😂", "👍", "🎉", "🔥", "😮", "💯"}));

        const auto firstAt = clock->nowMs();
        model.sendReaction("🔥");
        QCOMPARE(model.rowCount(), 1);
        const auto first = model.index(0);
        QCOMPARE(first.data(FloatingReactionsModel::EmojiRole).toString(), QStringLiteral("🔥"));
        // The id is the clock's reading at the moment of sending, written as text, and the
        // timestamp role holds the same moment.
        QCOMPARE(first.data(FloatingReactionsModel::ReactionIdRole).toString(), QString::number(firstAt));
        QCOMPARE(first.data(FloatingReactionsModel::TimestampRole).toDateTime().toMSecsSinceEpoch(), firstAt);

        clock->advance(1500);
        model.sendReaction("💯");
        QCOMPARE(model.rowCount(), 2);
        // The first reaction was sent 2,000 ms ago now and leaves. The second, sent at 1,500, is
        // due at 3,500, which the next advance reaches.
        clock->advance(500);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0).data(FloatingReactionsModel::EmojiRole).toString(), QStringLiteral("💯"));
        clock->advance(1500);
        QCOMPARE(model.rowCount(), 0);

        {
            // The inner scope destroys the model while its removal is still pending.
            FloatingReactionsModel gone(*clock);
            gone.sendReaction("❤️");
        }
        clock->advance(2000); // the removal of a destroyed model never runs
        QCOMPARE(clock->activeTimerCount(), 0);
    }

    void floatParameters_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QList<int>>("expected"); // horizontal, vertical, amplitude, delay, duration
        // The expected numbers fit remainders of the reading added to a lowest value. For 1000:
        // -15 + 1000 mod 30 = -5, and 2500 + 1000 mod 700 = 2800. The vertical offset, amplitude
        // and delay follow the reading shifted right by 8, 16 and 24 bits: 1000 shifted by 8 is 3,
        // so -30 + 3 = -27.
        QTest::newRow("t = 0") << qint64(0) << QList<int>{-15, -30, 15, 0, 2500};
        QTest::newRow("t = 1000") << qint64(1000) << QList<int>{-5, -27, 15, 0, 2800};
        QTest::newRow("t = 2^24 + 2^16") << qint64((1 << 24) + (1 << 16)) << QList<int>{-13, 2, 32, 1, 2552};
        // In C++ the remainder of a negative number is negative or zero, which would fall below
        // the lowest values. The row expects the top of each range instead, such as -15 + 29 = 14.
        QTest::newRow("negative reading stays in range") << qint64(-1) << QList<int>{14, 29, 34, 149, 3199};
    }

    void floatParameters()
    {
        QFETCH(qint64, micros);
        QFETCH(QList<int>, expected);
        const auto p = FloatingReactionsModel::floatParameters(micros);
        QCOMPARE(
            (QList<int>{p.startHorizontalOffset, p.startVerticalOffset, p.swayAmplitude, p.startDelayMs, p.durationMs}),
            expected);
    }
};

QTEST_GUILESS_MAIN(TestCallPanels)
#include "tst_call_panels.moc"
