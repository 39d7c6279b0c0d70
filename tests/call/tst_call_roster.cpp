// The call screen's participant list: the sample people of a practice call,
// and a real call's list from the meeting's attendees, over a scripted
// meeting and over the stand-in's relay with its scripted partner.
#include "call_screen_fixture.h"

#include "platform/relay_meeting_platform.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

class TestCallRoster : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sampleRosterSize_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("size");
        QTest::newRow("one") << 1 << 2;
        QTest::newRow("two") << 2 << 2;
        QTest::newRow("five") << 5 << 5;
        QTest::newRow("twelve") << 12 << 8;
    }
    void sampleRosterSize()
    {
        QFETCH(int, count);
        QFETCH(int, size);
        CallRoster roster;
        roster.useSample(count);
        QCOMPARE(roster.count(), size);
        QVERIFY(roster.participants().at(1).isLocal);
    }

    void sampleFlags()
    {
        const auto &sample = CallRoster::sampleParticipants();
        QCOMPARE(sample.size(), 8);
        QList<bool> mic, video;
        for (const auto &p : sample) {
            mic << p.isMicOn;
            video << p.isVideoOn;
        }
        QCOMPARE(mic, (QList<bool>{true, true, true, false, true, true, false, true}));
        QCOMPARE(video, (QList<bool>{true, true, true, true, false, true, true, true}));
    }

    void attendeesMakeTheListWithThePartnerFirstAndThePersonSecond()
    {
        CallRoster roster;
        roster.setPartner(u"u-b"_s, u"Sam"_s);
        roster.setLocalName(u"Jo"_s);
        QList<MeetingAttendee> attendees;
        auto local = remoteAttendee(u"me"_s, u"u-me"_s);
        auto b = remoteAttendee(u"b"_s, u"u-b"_s);
        b.muted = false;
        b.videoOn = true;
        auto c = remoteAttendee(u"c"_s, u"u-c"_s);
        attendees << local << b << c;
        roster.updateFromAttendees(attendees, u"me"_s);
        QCOMPARE(roster.names(), (QStringList{u"Sam"_s, u"Jo"_s, u"Guest"_s}));
        QCOMPARE(roster.remoteUserIds(), (QStringList{u"u-b"_s, u"u-c"_s}));
        QVERIFY(roster.participants().at(0).isMicOn);
        QVERIFY(roster.participants().at(0).isVideoOn);
        QVERIFY(!roster.participants().at(2).isMicOn);
        QVERIFY(roster.participants().at(1).isLocal);
        // A group room's details name the others later.
        QSignalSpy changed(&roster, &CallRoster::changed);
        roster.setNames({{u"u-c"_s, u"Ruth"_s}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(roster.names().at(2), u"Ruth"_s);
        // Alone in the meeting, the person is the only entry.
        roster.updateFromAttendees({local}, u"me"_s);
        QCOMPARE(roster.names(), QStringList{u"Jo"_s});
    }

    // A real call never shows the sample people; the scripted partner of
    // the stand-in's relay arrives under the partner's name, and the end
    // hands both over to the results screen.
    void aCallOverTheRelayWithTheScriptedPartner()
    {
        CallEndingOptions options;
        options.partnerName = u"Sam"_s;
        CallScreenFixture f(true, options, std::make_shared<RelayMeetingPlatform>(true));
        const auto partnerId = f.backend->second().userId;
        options.matchedUserId = partnerId;
        f.roster.setPartner(partnerId, u"Sam"_s);
        f.join();
        f.followAttendees();
        auto &relay = f.backend->area<standin::VideoRoomsArea>()->meetingRelay();
        const auto *meeting = f.backend->area<standin::VideoRoomsArea>()->room(f.roomId);
        auto *peer = relay.addScriptedPeer(meeting->meetingId, partnerId);
        peer->join();
        QVERIFY(pumpUntil(*f.clock, [&] { return f.roster.count() == 2; }));
        QCOMPARE(f.roster.names(), (QStringList{u"Sam"_s, u"You"_s}));

        const auto me = f.platform->localAttendeeId();
        QVERIFY(relay.rosterIds(meeting->meetingId).contains(me));
        f.runToEnd(f.ending->endCall());
        QVERIFY(pumpUntil(*f.clock, [&] {
            return std::any_of(peer->receivedPayloads.cbegin(), peer->receivedPayloads.cend(),
                               [](const QString &p) { return p.contains(u"\"endCall\""_s); });
        }));
        QCOMPARE(f.navigator.topPage(), u"VideoCallResultsScreen"_s);
        const auto participants = f.topArguments().value(u"participants"_s).toStringList();
        QVERIFY(participants.contains(partnerId));
        QVERIFY(pumpUntil(*f.clock, [&] { return !relay.rosterIds(meeting->meetingId).contains(me); }));
    }
};

QTEST_MAIN(TestCallRoster)
#include "tst_call_roster.moc"
