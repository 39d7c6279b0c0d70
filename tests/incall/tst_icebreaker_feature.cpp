// The shared icebreaker deck between two ends of a call: what each step
// sends, how a received state is applied, its echo and stale guards, the
// panel's drag limits and page dots, and the panel itself.
#include "chime_in_call_messenger.h"
#include "chime_service.h"
#include "icebreaker_feature.h"

#include "manual_clock.h"
#include "qml_load_helper.h"
#include "task_probe.h"

#include "platform/connectivity.h"
#include "platform/scripted_meeting_platform.h"

#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Card i has the id "q" plus i, and categories alternate from Growth at 0 to Fun at 1, so an index
// can be read straight from an id.
QList<IcebreakerQuestion> deck(int n)
{
    QList<IcebreakerQuestion> list;
    for (int i = 0; i < n; ++i)
        list.append({u"q"_s + QString::number(i), i % 2 ? u"Fun"_s : u"Growth"_s, u"Question?"_s});
    return list;
}

// One end of the call: a meeting, its messenger and a deck of 50 cards.
struct End
{
    // Members are built in declaration order: the platform and connectivity before the service
    // that takes them, the service before the messenger that points to it.
    explicit End(ManualClock &clock)
        : service(platform, connectivity, clock)
        , feature(clock, nullptr)
    {
        ChimeCredentials c;
        c.meeting.meetingId = u"meeting-1"_s;
        c.attendee.attendeeId = u"a-1"_s;
        c.attendee.externalUserId = u"me"_s;
        c.attendee.joinToken = u"t"_s;
        // A failing QVERIFY returns from the function it stands in. Inside the lambda that leaves
        // just the lambda, so the failure is recorded while the rest of the constructor still
        // runs.
        [&] { QVERIFY(awaitInVirtualTime(clock, service.joinRoom(c, u"room-1"_s))); }();
        // Dropped so that sent() lists the deck's own steps and nothing that joining the room may
        // have put there.
        platform.sentPayloads.clear();
        feature.setMessenger(&messenger);
        feature.setQuestions(deck(50));
        service.addMessageListener(&feature);
    }
    // The destructor body runs before the members are destroyed, so the listener is taken off
    // while both service and feature still exist.
    ~End() { service.removeMessageListener(&feature); }

    // Drains the outgoing payloads into short words such as "open 6" or "closed 3". It settles
    // first so that queued sends have arrived, and clears afterwards, so a second call reports
    // just what was sent since the first.
    QStringList sent()
    {
        ManualClock::settle();
        QStringList out;
        for (const QString &p : std::as_const(platform.sentPayloads)) {
            const QJsonObject o = QJsonDocument::fromJson(p.toUtf8()).object();
            const QJsonObject d = o.value(u"data"_s).toObject();
            out << (d.value(u"isVisible"_s).toBool() ? u"open "_s : u"closed "_s)
                       + QString::number(d.value(u"questionIndex"_s).toInt());
        }
        platform.sentPayloads.clear();
        return out;
    }
    // Plays the far end: the state is wrapped in the icebreaker envelope and pushed in under
    // attendee a-2, which differs from this end's own a-1.
    void receive(const QJsonObject &data)
    {
        const QJsonObject envelope{{u"type"_s, u"icebreaker"_s}, {u"data"_s, data}, {u"timestamp"_s, 0}};
        platform.pushMessage({u"a-2"_s, u"partner"_s, QString::fromUtf8(QJsonDocument(envelope).toJson())});
        ManualClock::settle();
    }

    ScriptedMeetingPlatform platform;
    FakeConnectivity connectivity;
    ChimeService service;
    ChimeInCallMessenger messenger{&service};
    IcebreakerFeature feature;
};

// Takes raw JSON values and not bool and int, so that a test can send the wrong type on purpose.
QJsonObject state(const QJsonValue &visible, const QJsonValue &index)
{
    return {{u"isVisible"_s, visible}, {u"questionIndex"_s, index}};
}

} // namespace

class TestIcebreakerFeature : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every step sends the full state, visibility and page together, so a closing message still
    // names the page it closed on. Reopening starts at page 0 even though the deck was closed on
    // 6.
    void localStepsAreSent()
    {
        ManualClockGuard clock;
        End end(*clock);
        QVERIFY(end.feature.toggleCards());
        end.feature.onPageChanged(6);
        QVERIFY(end.feature.toggleCards());
        QVERIFY(end.feature.toggleCards()); // opens at 0 again
        end.feature.onPageChanged(3);
        end.feature.close();
        QCOMPARE(end.sent(),
                 (QStringList{u"open 0"_s, u"open 6"_s, u"closed 6"_s, u"open 0"_s, u"open 3"_s, u"closed 3"_s}));
    }

    // The pick comes from the clock, which makes it repeatable here: the time ends in 037 and
    // whole hundreds divide by 50, so the remainder is card 37. Shuffling also opens the deck for
    // the other end, as the sent "open 37" shows.
    void shuffleTakesTheClockModuloTheDeck()
    {
        ManualClockGuard clock;
        End end(*clock);
        clock->setNow(1'767'225'600'037);
        QCOMPARE(end.feature.shuffle(), int(1'767'225'600'037 % 50));
        QCOMPARE(end.sent(), QStringList{u"open "_s + QString::number(1'767'225'600'037 % 50)});
        end.feature.setQuestions(deck(1));
        QCOMPARE(end.feature.shuffle(), 0);
        // With no questions there is no valid index: shuffle() answers -1 and toggleCards()
        // refuses to open. This also keeps the modulo from dividing by zero.
        IcebreakerFeature empty(*clock, nullptr);
        QCOMPARE(empty.shuffle(), -1);
        QVERIFY(!empty.toggleCards());
    }

    // Out-of-range whole numbers are clamped to the deck, 99 to 49 and -4 to 0, while a wrong type
    // or a fraction discards the message entirely: in the last two rows the valid half is not
    // applied either.
    void receivedStates_data()
    {
        QTest::addColumn<qint64>("callAgeMs");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("index");
        QTest::newRow("open at 7") << 10'000LL << state(true, 7) << true << 7;
        QTest::newRow("open too early in the call") << 3'000LL << state(true, 7) << false << 0;
        QTest::newRow("index past the deck") << 10'000LL << state(true, 99) << true << 49;
        QTest::newRow("negative index") << 10'000LL << state(true, -4) << true << 0;
        QTest::newRow("visible not a boolean") << 10'000LL << state(u"yes"_s, 7) << false << 0;
        QTest::newRow("index not whole") << 10'000LL << state(true, 2.5) << false << 0;
    }
    void receivedStates()
    {
        QFETCH(qint64, callAgeMs);
        QFETCH(QJsonObject, data);
        ManualClockGuard clock;
        End end(*clock);
        // Age decides whether an opening is accepted: 3 seconds is too soon, 10 is enough.
        clock->advance(callAgeMs);
        end.receive(data);
        QTEST(end.feature.isVisible(), "visible");
        QTEST(end.feature.currentIndex(), "index");
        // Applying a received state must send nothing, or the two ends would keep answering each
        // other.
        QCOMPARE(end.sent(), QStringList());
    }

    // The early-call guard holds back openings but not closings. No time is advanced here, yet the
    // close takes effect and its index 4 is taken over too.
    void aReceivedCloseEarlyInTheCallIsApplied()
    {
        ManualClockGuard clock;
        End end(*clock);
        end.feature.toggleCards();
        // Called for its side effect: it settles and discards the "open 0" of the local toggle
        // before the remote state comes in.
        end.sent();
        end.receive(state(false, 4));
        QVERIFY(!end.feature.isVisible());
        QCOMPARE(end.feature.currentIndex(), 4);
    }

    // Showing a received page makes the pager report a page change that looks like a user's swipe.
    // Such reports stay silent until 100 ms have gone by: page 7 at 99 ms sends nothing, page 8 at
    // 100 ms is sent.
    void thePagerJumpAfterAReceivedStateIsNotEchoed()
    {
        ManualClockGuard clock;
        End end(*clock);
        clock->advance(10'000);
        end.receive(state(true, 7));
        end.feature.onPageChanged(7); // the pager's own report of the jump
        end.feature.resetSyncFlag();
        clock->advance(99);
        end.feature.onPageChanged(7);
        QCOMPARE(end.sent(), QStringList());
        clock->advance(1);
        end.feature.onPageChanged(8);
        QCOMPARE(end.sent(), QStringList{u"open 8"_s});
    }

    // Passes one end's actual payloads to the other unchanged, so the written and the read format
    // are checked against each other. Both ends share a clock, and 6 seconds is already late
    // enough for an opening to be accepted.
    void twoEndsMeetOnOnePage()
    {
        ManualClockGuard clock;
        End alice(*clock);
        End bob(*clock);
        clock->advance(6000);
        alice.feature.toggleCards();
        alice.feature.onPageChanged(12);
        ManualClock::settle();
        for (const QString &p : std::as_const(alice.platform.sentPayloads))
            bob.platform.pushMessage({u"a-2"_s, u"alice"_s, p});
        ManualClock::settle();
        QVERIFY(bob.feature.isVisible());
        QCOMPARE(bob.feature.currentIndex(), 12);
    }

    // Movements are added to the offset after clamping, not to the raw sum. The first drag stops
    // at (100, -80); then 100 - 50 gives 50, and -80 + 1000 stops at 300. Had the excess of the
    // first drag been kept, x would still sit at its limit.
    void dragStaysWithinItsBounds()
    {
        ManualClockGuard clock;
        IcebreakerFeature feature(*clock, nullptr);
        feature.onDragUpdate(500, -1000);
        QCOMPARE(feature.dragOffset(), QPointF(100, -80));
        feature.onDragUpdate(-50, 1000);
        QCOMPARE(feature.dragOffset(), QPointF(50, 300));
    }

    // At most five dots are shown, with the current page in the middle where there is room: the
    // start is page - 2, held between 0 and count - 5. Page 10 starts at 8, page 48 would start at
    // 46 but is held at 45, and a deck of 3 shows all its dots from 0.
    void pageDots_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("dots");
        QTest::newRow("first page") << 50 << 0 << 0 << 5;
        QTest::newRow("second page") << 50 << 1 << 0 << 5;
        QTest::newRow("middle") << 50 << 10 << 8 << 5;
        QTest::newRow("next to last") << 50 << 48 << 45 << 5;
        QTest::newRow("last") << 50 << 49 << 45 << 5;
        QTest::newRow("small deck") << 3 << 2 << 0 << 3;
    }
    void pageDots()
    {
        QFETCH(int, count);
        QFETCH(int, page);
        ManualClockGuard clock;
        IcebreakerFeature feature(*clock, nullptr);
        feature.setQuestions(deck(count));
        feature.onPageChanged(page);
        QTEST(feature.dotStart(), "start");
        QTEST(feature.dotCount(), "dots");
    }

    void categoryColours()
    {
        QCOMPARE(IcebreakerFeature::categoryColour(u"Fun"_s), QColor(0xFF, 0x98, 0x00));
        QCOMPARE(IcebreakerFeature::categoryColour(u"Growth"_s), QColor(0xB8, 0x20, 0x5B));
    }

    // The feature is declared before the QML helper, so it is destroyed after it and outlives the
    // panel that holds a pointer to it.
    void overlayLoadsAndFollowsTheDeck()
    {
        ManualClockGuard clock;
        IcebreakerFeature feature(*clock, nullptr);
        feature.setQuestions(deck(10));
        feature.toggleCards();
        QmlLoadHelper qml;
        auto *panel = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.InCall"_s, u"IcebreakerOverlay"_s,
                                                              {{u"feature"_s, QVariant::fromValue(&feature)}},
                                                              u"icebreaker_overlay"_s));
        QVERIFY2(panel, qPrintable(qml.warnings().join(u'\n')));
        // Ten cards still give five dots, the same cap as in dotCount().
        QCOMPARE(itemsByName(panel, u"pageDot"_s).size(), 5);
        // The QML function is called by name, and its argument goes as a QVariant, the type QML
        // uses for untyped parameters. The index may follow later, so the next line waits for it.
        QMetaObject::invokeMethod(panel, "goTo", Q_ARG(QVariant, 3));
        QTRY_COMPARE(feature.currentIndex(), 3);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestIcebreakerFeature)
#include "tst_icebreaker_feature.moc"
