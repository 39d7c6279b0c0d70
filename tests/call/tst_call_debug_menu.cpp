// The developer sheet's edits of a practice call: the participant list and
// layout, the connection and the flags it changes on the controller.
#include "call_debug_menu.h"

#include "call_screen_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

// Each test drives the menu by action name through run() and then reads the result from the
// roster, the controller or the menu's own signal, so the strings here must match the menu's
// action names.
class TestCallDebugMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows sit at the edges of the range: adding at 8 and removing at 2 must leave the count
    // alone and ask for no layout, which the empty last column stands for.
    void participantsAndLayout_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("layout"); // empty: no layout asked for
        QTest::newRow("add to two") << 2 << u"addParticipant"_s << 3 << u"grid"_s;
        QTest::newRow("add to eight") << 8 << u"addParticipant"_s << 8 << QString();
        QTest::newRow("remove from three") << 3 << u"removeParticipant"_s << 2 << u"pip"_s;
        QTest::newRow("remove from two") << 2 << u"removeParticipant"_s << 2 << QString();
        QTest::newRow("pip from one") << 1 << u"layoutPip"_s << 2 << u"pip"_s;
        QTest::newRow("pip from five") << 5 << u"layoutPip"_s << 2 << u"pip"_s;
        QTest::newRow("split") << 2 << u"layoutSplit"_s << 2 << u"split"_s;
    }
    void participantsAndLayout()
    {
        QFETCH(int, count);
        QFETCH(QString, action);
        QFETCH(int, after);
        QFETCH(QString, layout);
        CallScreenFixture f(false);
        const auto &sample = CallRoster::sampleParticipants();
        // A single entry is the third sample person, not the first. The names check for layoutPip
        // can then tell a list rebuilt from the first two samples from one that merely kept its
        // entry and added to it.
        f.roster.replace(count == 1 ? sample.mid(2, 1) : sample.mid(0, count));
        CallDebugMenu menu(f.controller.get(), &f.roster);
        QSignalSpy layouts(&menu, &CallDebugMenu::layoutRequested);
        menu.run(action);
        QCOMPARE(f.roster.count(), after);
        // With no request the left side is an empty string, which matches the rows that expect
        // none.
        QCOMPARE(layouts.isEmpty() ? QString() : layouts.last().at(0).toString(), layout);
        // With one entry the first two sample people; with more, the first two kept.
        if (action == u"layoutPip"_s)
            QCOMPARE(f.roster.names(), (QStringList{sample[0].name, sample[1].name}));
        // The menu only asks for a layout, so the test answers as the view would and reports the
        // mode back. Rows without a request skip this, and their summary shows the initial pip.
        if (!layout.isEmpty())
            menu.setLayoutMode(layout);
        QCOMPARE(menu.summary(),
                 u"Current: %1 participants, %2 layout"_s.arg(after).arg(layout.isEmpty() ? u"pip"_s : layout));
    }

    // The steps share one controller and build on each other. Restore comes first on a connected
    // call, where it must emit nothing, so the single signal counted later belongs to the restore
    // that follows the disconnect.
    void connectionAndFlags()
    {
        CallScreenFixture f(false);
        CallDebugMenu menu(f.controller.get(), &f.roster);
        QSignalSpy restored(f.controller.get(), &VideoRoomController::connectionRestored);
        menu.run(u"restore"_s);
        QCOMPARE(restored.count(), 0);
        menu.run(u"disconnect"_s);
        QVERIFY(f.controller->isReconnecting());
        menu.run(u"restore"_s);
        QVERIFY(!f.controller->isReconnecting());
        QCOMPARE(restored.count(), 1);

        menu.run(u"qualityPoor"_s);
        QCOMPARE(f.controller->connectionQuality(), VideoRoomController::ConnectionQuality::poor);
        menu.run(u"timer30s"_s);
        QCOMPARE(f.controller->callDurationSeconds(), 30);
        // Read before the action, so the check holds whichever state the fixture starts in.
        const bool mic = f.controller->isMicEnabled();
        menu.run(u"toggleMyMic"_s);
        QCOMPARE(f.controller->isMicEnabled(), !mic);
        const bool partnerMic = f.roster.participants().first().isMicOn;
        menu.run(u"togglePartnerMic"_s);
        QCOMPARE(f.roster.participants().first().isMicOn, !partnerMic);
        // Calls are untimed: the times-up entry changes nothing.
        QSignalSpy any(f.controller.get(), &VideoRoomController::changed);
        menu.run(u"timesUp"_s);
        QCOMPARE(any.count(), 0);
    }
};

QTEST_MAIN(TestCallDebugMenu)
#include "tst_call_debug_menu.moc"
