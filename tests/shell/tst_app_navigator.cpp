// The navigator's route results: a page pushed for a result hears the value
// it was closed with, and nothing else, however it left the stack.
#include "task_probe.h"

#include "shell/app_navigator.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

class TestAppNavigator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routeResults_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("popped with a value") << u"popWithResult"_s << QVariant(u"open_chat"_s);
        QTest::newRow("popped plainly") << u"pop"_s << QVariant();
        QTest::newRow("back button of the view") << u"reportDepth"_s << QVariant();
        QTest::newRow("replaced") << u"replace"_s << QVariant();
        QTest::newRow("stack cleared") << u"pushAndRemoveUntil"_s << QVariant();
        QTest::newRow("to the first page") << u"popUntilFirst"_s << QVariant();
    }
    void routeResults()
    {
        QFETCH(QString, closing);
        QFETCH(QVariant, expected);
        AppNavigator navigator(nullptr);
        navigator.attach(u"Home"_s);
        navigator.push(u"Inbox"_s);
        TaskProbe<QVariant> contacts(navigator.pushForResult(u"Contacts"_s, {{u"contacts"_s, 3}}));
        QCOMPARE(navigator.pageNames(), (QStringList{u"Home"_s, u"Inbox"_s, u"Contacts"_s}));

        // A page pushed above it and closed again is not its answer.
        navigator.push(u"Profile"_s);
        navigator.popWithResult(u"not mine"_s);
        QTest::qWait(10);
        QVERIFY(!contacts.done());

        if (closing == u"popWithResult"_s)
            navigator.popWithResult(expected);
        else if (closing == u"pop"_s)
            navigator.pop();
        else if (closing == u"reportDepth"_s)
            navigator.reportDepth(2);
        else if (closing == u"replace"_s)
            navigator.replace(u"Other"_s);
        else if (closing == u"pushAndRemoveUntil"_s)
            navigator.pushAndRemoveUntil(u"SignIn"_s);
        else
            navigator.popUntilFirst();
        QVERIFY(contacts.wait());
        QCOMPARE(contacts.result(), expected);
    }

    // A route closed by its id goes from wherever it lies: the pages above
    // it stay, the view is told which page to drop, a waiter hears nothing.
    void closeByIdentity()
    {
        AppNavigator navigator(nullptr);
        navigator.attach(u"Home"_s);
        TaskProbe<QVariant> ring(navigator.pushForResult(u"Ring"_s));
        const auto ringId = navigator.topRouteId();
        navigator.push(u"Profile"_s);
        QSignalSpy removed(&navigator, &AppNavigator::removeRequested);
        QSignalSpy popped(&navigator, &AppNavigator::popRequested);

        QVERIFY(navigator.close(ringId));
        QCOMPARE(navigator.pageNames(), (QStringList{u"Home"_s, u"Profile"_s}));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.constFirst().at(0).toInt(), 1);
        QTRY_VERIFY(ring.done());
        QVERIFY(!ring.result().isValid());
        // Gone already, the first route and an unknown id: nothing.
        QVERIFY(!navigator.close(ringId));
        QVERIFY(!navigator.close(navigator.routes().constFirst().id));
        QVERIFY(!navigator.close(9999));
        // The top one is popped as the view pops it.
        QVERIFY(navigator.close(navigator.topRouteId()));
        QCOMPARE(navigator.pageNames(), QStringList{u"Home"_s});
        QCOMPARE(popped.size(), 1);
        QCOMPARE(removed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAppNavigator)
#include "tst_app_navigator.moc"
