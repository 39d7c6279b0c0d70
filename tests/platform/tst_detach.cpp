/*
 * Checks that detach() reports a failed background task as one warning under the category it was
 * given, and stays silent on success. A message handler collects warnings into a shared list while
 * failAfter() supplies tasks that end after a virtual wait, and the tests compare the list once
 * the clock has moved and settled.
 */
#include "manual_clock.h"

#include "platform/detach.h"

#include <QLoggingCategory>
#include <QTest>

#include <stdexcept>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOwner, "tovana.test.owner")

namespace {

QStringList logged;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Other message types are dropped here, so the lists compared below hold warnings alone.
    if (type == QtWarningMsg)
        logged.append(QString::fromUtf8(context.category) + u": "_s + text);
}

// Collects warnings for as long as it lives.
struct WarningCapture
{
    WarningCapture()
        : previous(qInstallMessageHandler(capture))
    {
        // The list outlives a single test, so it is emptied here or one row's warning would show
        // up in the next.
        logged.clear();
    }
    ~WarningCapture() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

QCoro::Task<int> failAfter(qint64 ms, bool fail)
{
    co_await Clock::instance().sleep(ms);
    if (fail)
        throw std::runtime_error("backend unreachable");
    co_return 1;
}

} // namespace

class TestDetach : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failureIsLoggedUnderTheOwnersCategory_data()
    {
        QTest::addColumn<qint64>("delayMs");
        // Failing at once (before detach returns) and after a suspension.
        QTest::newRow("synchronous") << qint64(0);
        QTest::newRow("after a wait") << qint64(1000);
    }
    void failureIsLoggedUnderTheOwnersCategory()
    {
        QFETCH(qint64, delayMs);
        ManualClockGuard clock;
        WarningCapture warnings;
        if (delayMs == 0) {
            detach(
                []() -> QCoro::Task<> {
                    throw std::runtime_error("backend unreachable");
                    // Never reached, but it makes the lambda a coroutine: the exception is then
                    // kept in the task instead of leaving the call before detach() has anything to
                    // watch.
                    co_return;
                }(),
                lcOwner());
        } else {
            detach(failAfter(delayMs, true), lcOwner());
            // Nothing may be logged while the task is still suspended.
            QVERIFY(logged.isEmpty());
            clock->advance(delayMs);
        }
        ManualClock::settle();
        QCOMPARE(logged, QStringList{u"tovana.test.owner: A background task failed: backend unreachable"_s});
    }

    void successLogsNothing()
    {
        ManualClockGuard clock;
        WarningCapture warnings;
        detach(failAfter(500, false), lcOwner());
        clock->advance(500);
        ManualClock::settle();
        QVERIFY(logged.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDetach)
#include "tst_detach.moc"
