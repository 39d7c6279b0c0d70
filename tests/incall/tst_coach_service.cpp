// The in-call coach against the stand-in, listening through a fake capture:
// when it asks for a tip, what it sends, the listening events, and stopping.
#include "tovana_coach_service.h"

#include "manual_clock.h"
#include "qml_load_helper.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/preferences.h"
#include "routes_in_call.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Records calls in place of real audio. The tests play the part of the speech recogniser by
// emitting segmentTranscribed themselves.
class FakeCapture final : public CoachCapture
{
public:
    QCoro::Task<> start() override
    {
        // Counted before the possible failure, so an attempt that throws counts too. As this is a
        // coroutine, the exception reaches whoever awaits the task, not the plain caller.
        ++starts;
        if (failsToStart)
            throw std::runtime_error("no microphone");
        co_return;
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        // Needed although there is nothing to return: it is what makes the function a coroutine
        // that yields a finished task.
        co_return;
    }
    QCoro::Task<> forceStop() override
    {
        ++forceStops;
        co_return;
    }
    bool hearsMicrophone() const override { return hasMicrophone; }
    int starts = 0;
    bool hasMicrophone = true;
    int stops = 0;
    int forceStops = 0;
    bool failsToStart = false;
};

// The coach under test with all it depends on. The order of the members matters: the coach holds
// on to the services and the capture, and the spies connect to the coach, so each comes after what
// it uses.
struct Coach
{
    TestServices services;
    TestBackend backend;
    FakeCapture capture;
    TovanaCoachService coach{services.root(), capture};
    QSignalSpy tips{&coach, &TovanaCoachService::tipReceived};
    QSignalSpy errors{&coach, &TovanaCoachService::errorOccurred};

    explicit Coach(bool signedIn = true)
    {
        // The token is saved before a test can start the coach. Without one the coach still
        // listens but sends nothing, which is what passing false is for.
        if (signedIn) {
            TaskProbe<void> token(services.root().preferences().saveUserToken(backend->demoToken()));
            [&] { QVERIFY(token.wait()); }();
        }
    }
    standin::InCallArea &area() { return *backend->area<standin::InCallArea>(); }
    // False means either that the task did not finish or that the coach reported it could not
    // listen.
    bool start(const QString &room = u"room-1"_s)
    {
        TaskProbe<bool> probe(coach.startListening(room));
        return probe.wait() && probe.result();
    }
    void stop()
    {
        TaskProbe<void> probe(coach.stopListening());
        [&] { QVERIFY(probe.wait()); }();
    }
    void tick(qint64 ms)
    {
        services.clock().advance(ms);
        QTest::qWait(50); // the request runs over a real socket
    }
};

} // namespace

class TestCoachService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aTipNeedsEnoughTranscript_data()
    {
        // The limit is included: 100 characters are enough for a request and 99 are not.
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("requests");
        QTest::newRow("99 characters") << 99 << 0;
        QTest::newRow("100 characters") << 100 << 1;
    }
    void aTipNeedsEnoughTranscript()
    {
        QFETCH(int, length);
        Coach c;
        QVERIFY(c.start());
        Q_EMIT c.capture.segmentTranscribed(QString(length, u'a'));
        // The first check for a tip comes at 15 seconds, so at 14 999 ms even the long transcript
        // has asked for nothing; the next tick completes the time.
        c.tick(14'999);
        QCOMPARE(c.area().tipRequests.size(), 0);
        c.tick(1);
        QFETCH(int, requests);
        // A request still on its way has to be in before the count, or the row expecting 0 could
        // pass too early.
        pumpIdle();
        QVERIFY(waitForAnswers());
        QCOMPARE(int(c.area().tipRequests.size()), requests);
    }

    void tipsAreSpacedAndCarryTheWholeTranscript()
    {
        Coach c;
        QVERIFY(c.start(u"room-7"_s));
        // Neither part reaches 100 characters alone, but 60 + 1 + 60 = 121 does. The empty segment
        // between them must not add a second blank.
        Q_EMIT c.capture.segmentTranscribed(QString(60, u'a'));
        Q_EMIT c.capture.segmentTranscribed(QString());
        Q_EMIT c.capture.segmentTranscribed(QString(60, u'b'));
        c.tick(15'000);
        QTRY_COMPARE(c.tips.size(), 1);
        QCOMPARE(c.coach.tipType(), u"suggestion"_s);
        const QJsonObject sent = c.area().tipRequests.constFirst();
        QCOMPARE(sent.value(u"transcript"_s).toString(), QString(60, u'a') + u' ' + QString(60, u'b'));
        QCOMPARE(sent.value(u"session_id"_s).toString(), u"room-7"_s);
        // The keys go out in their fixed order, not sorted.
        QCOMPARE(c.backend.http().requestsTo(u"/coach/getTip"_s).constFirst().body,
                 "{\"transcript\":\"" + QByteArray(60, 'a') + ' ' + QByteArray(60, 'b')
                     + "\",\"session_id\":\"room-7\"}");
        // The check at 30 seconds is held back by the spacing and the one at 45 lets a request
        // through, so two in all; a third would mean that the spacing is not kept. No new words
        // are needed for the second request.
        c.tick(15'000); // 15 s after the last request: too soon
        c.tick(15'000); // 30 s
        QTRY_COMPARE(c.area().tipRequests.size(), 2);
    }

    void aTipWithoutTypeReadsAsTipAndNoTipIsNoError()
    {
        Coach c;
        c.area().coachTip = QJsonObject{{u"text"_s, u"Smile."_s}};
        QVERIFY(c.start());
        Q_EMIT c.capture.segmentTranscribed(QString(120, u'x'));
        c.tick(15'000);
        QTRY_COMPARE(c.tips.size(), 1);
        QCOMPARE(c.coach.tipType(), u"tip"_s);
        c.area().coachTip = {};
        c.tick(30'000);
        QTRY_COMPARE(c.area().tipRequests.size(), 2);
        // That something does not happen cannot be polled for, so the answer gets a fixed time to
        // arrive before the counts are checked.
        QTest::qWait(50);
        QCOMPARE(c.tips.size(), 1);
        QCOMPARE(c.errors.size(), 0);
    }

    void listeningEventsAndDuration()
    {
        Coach c;
        QVERIFY(c.start(u"room-3"_s));
        // The second start reports success but leaves the running session alone: the capture is
        // started once, and the stop event below still names room-3.
        QVERIFY(c.start(u"room-other"_s)); // already listening: nothing changes
        QCOMPARE(c.capture.starts, 1);
        // 75.9 seconds are reported as 75: the duration is cut to whole seconds, not rounded.
        c.services.clock().advance(75'900);
        c.stop();
        QTRY_COMPARE(c.area().coachEvents.size(), 2);
        QCOMPARE(c.area().coachEvents.at(0).value(u"event"_s).toString(), u"listening_started"_s);
        const QJsonObject stopped = c.area().coachEvents.at(1);
        QCOMPARE(stopped.value(u"event"_s).toString(), u"listening_stopped"_s);
        QCOMPARE(stopped.value(u"session_id"_s).toString(), u"room-3"_s);
        QCOMPARE(stopped.value(u"duration_seconds"_s).toInt(), 75);
        const auto sent = c.backend.http().requestsTo(u"/coach/event"_s);
        QCOMPARE(sent.size(), 2);
        // The raw bodies are compared because a parsed object no longer shows the order of its
        // keys. The duration is sent with the stop event and not with the start.
        QCOMPARE(sent.at(0).body, QByteArray(R"({"event":"listening_started","session_id":"room-3"})"));
        QCOMPARE(sent.at(1).body,
                 QByteArray(R"({"event":"listening_stopped","session_id":"room-3","duration_seconds":75})"));
        QVERIFY(!c.coach.isListening());
    }

    void withoutATokenNothingIsSent()
    {
        Coach c(false);
        // Being signed out does not keep the coach from listening, and the transcript is long
        // enough for a tip, so the missing token is the sole reason that nothing arrives.
        QVERIFY(c.start());
        Q_EMIT c.capture.segmentTranscribed(QString(150, u'x'));
        c.tick(15'000);
        c.stop();
        QTest::qWait(100);
        QVERIFY(c.area().coachEvents.isEmpty());
        QVERIFY(c.area().tipRequests.isEmpty());
    }

    void aCaptureThatCannotStartFailsCleanly()
    {
        Coach c;
        c.capture.failsToStart = true;
        // Keeps the expected warning out of the output and also fails the test if the warning does
        // not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Failed to start listening"_s));
        QVERIFY(!c.start());
        QVERIFY(!c.coach.isListening());
        QCOMPARE(c.errors.size(), 1);
        // The text of the exception is appended to the message, so the person learns the cause.
        QCOMPARE(c.errors.constFirst().at(0).toString(), u"Failed to start listening: no microphone"_s);
    }

    // A machine without a microphone starts the capture without an error:
    // the coach listens as usual but says that nothing can be heard.
    void withoutAMicrophoneTheCoachSaysWhy()
    {
        Coach c;
        c.capture.hasMicrophone = false;
        QVERIFY(c.start());
        QVERIFY(c.coach.isListening());
        QVERIFY(c.coach.hearsNothing());
        c.stop();
        // The flag belongs to a running session: it is cleared by stopping even though there is
        // still no microphone, and the next start asks the capture again.
        QVERIFY(!c.coach.hearsNothing());
        c.capture.hasMicrophone = true;
        QVERIFY(c.start());
        QVERIFY(!c.coach.hearsNothing());
    }

    void forceStopClearsEvenWhenIdle()
    {
        Coach c;
        QSignalSpy changed(&c.coach, &TovanaCoachService::listeningChanged);
        // Nothing was started, yet the signal goes out once with false and the capture is told to
        // stop as well, so a caller need not check the state first.
        TaskProbe<void> probe(c.coach.forceStop());
        QVERIFY(probe.wait());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.constFirst().at(0).toBool(), false);
        QCOMPARE(c.capture.forceStops, 1);
    }

    void tipCard_data()
    {
        // A tip's own text is shown when there is one. Without it the card falls back to a status
        // line, in which a missing microphone takes the place of the listening text. A kind the
        // card does not know is labelled TIP.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("hearsNothing");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        QTest::newRow("suggestion") << u"suggestion"_s << u"Ask more."_s << true << false << u"SUGGESTION"_s
                                    << u"Ask more."_s;
        QTest::newRow("unknown kind") << u"weird"_s << u"Hi"_s << true << false << u"TIP"_s << u"Hi"_s;
        QTest::newRow("listening") << QString() << QString() << true << false << u"TIP"_s
                                   << u"Listening to your conversation..."_s;
        QTest::newRow("no microphone")
            << QString() << QString() << true << true << u"TIP"_s
            << u"No microphone found, so the coach can't hear your conversation. Connect one and start the coach again."_s;
        QTest::newRow("off") << QString() << QString() << false << false << u"TIP"_s << u"Tap to start Tovana Coach"_s;
    }
    void tipCard()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(bool, listening);
        QFETCH(bool, hearsNothing);
        TestServices services;
        QmlLoadHelper qml;
        // The values are set directly on the card, so its wording is tested without a coach or a
        // backend.
        auto *card = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.InCall"_s, u"AIAssistantOverlay"_s,
                                                             {{u"tipType"_s, type},
                                                              {u"tipText"_s, text},
                                                              {u"isListening"_s, listening},
                                                              {u"hearsNothing"_s, hearsNothing}},
                                                             u"coach_tip"_s));
        // If loading fails there is no card to inspect, so the collected QML warnings are printed
        // as the reason.
        QVERIFY2(card, qPrintable(qml.warnings().join(u'\n')));
        QTEST(itemByName(card, u"kindLabel"_s)->property("text").toString(), "label");
        QTEST(itemByName(card, u"tipText"_s)->property("text").toString(), "shown");
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestCoachService)
#include "tst_coach_service.moc"
