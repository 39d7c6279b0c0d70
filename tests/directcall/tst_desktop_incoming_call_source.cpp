/*
 * Drives the desktop's incoming-call panel on a manual clock and checks the events it emits. Each
 * test presents one or more calls, lets them end or collide, and reads the signal spy back as a
 * list of "kind id" strings, so one comparison covers both the order and the number of events.
 * Time passes through advance() calls, which lets the ring time-out be tested to the millisecond.
 */
#include "directcall/call_service.h"
#include "directcall/desktop_incoming_call_source.h"

#include "manual_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

class TestIncomingCallSource : public QObject
{
    Q_OBJECT

    static QStringList kinds(const QSignalSpy &spy)
    {
        QStringList list;
        for (const auto &event : spy)
            list.append(event.at(0).toString() + u' ' + event.at(1).toMap().value(u"id"_s).toString());
        return list;
    }

private slots:
    // How a ringing call ends on the desktop's panel, each reported once.
    void ringingEnds_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("kind");
        QTest::newRow("accept") << u"accept"_s << IncomingCallSource::kAccept;
        QTest::newRow("decline") << u"decline"_s << IncomingCallSource::kDecline;
        QTest::newRow("ended by the backend") << u"end"_s << IncomingCallSource::kEnded;
        QTest::newRow("nobody answers") << u"wait"_s << IncomingCallSource::kTimeout;
    }
    void ringingEnds()
    {
        QFETCH(QString, action);
        QFETCH(QString, kind);
        ManualClockGuard clock;
        DesktopIncomingCallSource panel(*clock);
        QSignalSpy events(&panel, &IncomingCallSource::callEvent);

        panel.present(IncomingCallSource::body(u"c-1"_s, u"Jamie Rivers"_s, QString(), u"audio"_s));
        QVERIFY(panel.ringing());
        QCOMPARE(panel.callerName(), u"Jamie Rivers"_s);
        QVERIFY(panel.isAudio());
        // Another call's end is not this one's.
        panel.end(u"c-2"_s);
        // One millisecond short of the limit the call must still ring, so the single extra
        // millisecond of the "wait" row lands exactly on the time-out.
        clock->advance(CallService::kRingTimeoutMs - 1);
        QVERIFY(panel.ringing());

        if (action == u"accept"_s)
            panel.accept();
        else if (action == u"decline"_s)
            panel.decline();
        else if (action == u"end"_s)
            panel.end(u"c-1"_s);
        else
            clock->advance(1);
        QVERIFY(!panel.ringing());
        // Nothing after the end: no second answer, no late time-out.
        panel.accept();
        panel.decline();
        // A full ring period passes after the end; a timer still running would add a time-out
        // event and break the comparison below.
        clock->advance(CallService::kRingTimeoutMs);
        QCOMPARE(kinds(events), (QStringList{u"incoming c-1"_s, kind + u" c-1"_s}));
        // The closing event carries the caller's name as well as the id.
        QCOMPARE(events.constLast().at(1).toMap().value(u"callerName"_s), QVariant(u"Jamie Rivers"_s));
    }

    // One call rings at a time: a second is missed, the same one ignored.
    void secondCallWhileRinging()
    {
        ManualClockGuard clock;
        DesktopIncomingCallSource panel(*clock);
        QSignalSpy events(&panel, &IncomingCallSource::callEvent);
        panel.present(IncomingCallSource::body(u"c-1"_s, u"Jamie"_s, QString(), u"video"_s));
        panel.present(IncomingCallSource::body(u"c-1"_s, u"Jamie"_s, QString(), u"video"_s));
        panel.present(IncomingCallSource::body(u"c-2"_s, u"Sam"_s, QString(), u"video"_s));
        panel.present(IncomingCallSource::body(QString(), u"Nobody"_s, QString(), u"video"_s));
        // Four calls to present() give two events: the repeated c-1 and the call without an id
        // leave no trace, and c-2 is reported as missed without replacing c-1.
        QCOMPARE(kinds(events), (QStringList{u"incoming c-1"_s, u"missed c-2"_s}));
        QCOMPARE(panel.callId(), u"c-1"_s);
    }
};

QTEST_GUILESS_MAIN(TestIncomingCallSource)
#include "tst_desktop_incoming_call_source.moc"
