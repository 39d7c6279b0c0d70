/*
 * Tests how past video rooms become history rows and how the detail page of a row reports back.
 * The first tests need no backend: short text specs become rooms, go through collapsing or
 * formatting, and are compared as text. The later ones build a `PastSessionFixture` and follow one
 * order: seed or break the backend, hand the controller its services, open it, pump virtual time
 * until loading ends, then read the rows. Rows are read only after that wait, because loading is
 * asynchronous.
 */
#include "local_zone_guard.h"
#include "pastsessions/match_history_controller.h"
#include "pastsessions/match_history_item.h"
#include "pastsessions/session_detail_controller.h"

#include "call/video_chat_api.h"
#include "foundation/age_text.h"
#include "platform/key_value_store.h"

#include "past_session_fixture.h"
#include "routes_video_matchmaking.h"

#include <QScopeGuard>
#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// The id that the specs use for the person whose history it is; collapsing has to leave it out
// when it looks for the partner.
const QString kMe = u"me"_s;
// A fixed local noon that the specs and the age texts count back from, so the results don't depend
// on when the tests run.
const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0));

// "id type start-minutes-ago seconds-long others" with "-" for no end and
// a start suffix "c" for a room dated only by its creation.
VideoRoom room(const QString &spec)
{
    // Fields are split at single spaces and empty parts are kept, so a doubled space would shift
    // the later fields. The first four fields must be present, since `at()` does no more than
    // assert its range. Example: "r1 ONE_ON_ONE 100 60 me a" starts at 10:20, ends at 10:21 and
    // has the participants `me` and `a`.
    const auto parts = spec.split(u' ');
    VideoRoom r;
    r.roomId = parts.at(0);
    r.roomType = parts.at(1);
    auto startText = parts.at(2);
    const bool createdOnly = startText.endsWith(u'c');
    if (createdOnly)
        startText.chop(1);
    // The suffix has to be gone by now: `toLongLong()` returns 0 for "20c", which would put the
    // room at noon itself.
    const auto start = kNow.addSecs(-startText.toLongLong() * 60);
    // A started room is created ten minutes before its start, so the two times differ and a mix-up
    // of them can show. A "c" room has its creation time at the given minute and `startedAt` stays
    // unset.
    r.createdAt = createdOnly ? start : start.addSecs(-600);
    if (!createdOnly)
        r.startedAt = start;
    // The length is counted from `start` in both forms. "20c 45" is created at 11:40:00 and ends
    // at 11:40:45, although it has no start time.
    if (parts.at(3) != u"-"_s)
        r.endedAt = start.addSecs(parts.at(3).toLongLong());
    QList<VideoParticipant> people;
    for (const auto &id : parts.mid(4)) {
        if (id == u"none"_s)
            break;
        VideoParticipant p;
        p.userId = id;
        p.username = id.toUpper();
        people.append(p);
    }
    // "none" leaves `participants` as the new room had it, while a spec that names nobody would
    // assign an empty list. The word counts wherever it stands among the ids, so ids written
    // beside it are dropped too.
    if (!parts.mid(4).contains(u"none"_s))
        r.participants = people;
    return r;
}

// "single|group partner count seconds latest-room" per item.
QStringList summary(const QList<MatchHistoryItem> &items)
{
    // One line per item, in the order given, so comparing the lists checks the sorting as well as
    // the contents. The two-string `arg` call fills %1 and %2 together, then each later call fills
    // the lowest marker left; reordering the calls would swap the numbers.
    QStringList out;
    for (const auto &item : items) {
        out.append(u"%1 %2 %3 %4 %5"_s.arg(item.isGroup ? u"group"_s : u"single"_s, item.partner.userId)
                       .arg(item.matchCount)
                       .arg(item.totalDurationSeconds)
                       .arg(item.latestRoom.roomId));
    }
    return out;
}

} // namespace

// Qt Test runs a slot ending in `_data` first, then the slot of the same name once per row it
// added. Tests that need the backend build their own fixture, so no seeded or scripted state
// passes between rows. The fixture is declared before the controllers and so outlives them, which
// matters because they are given a plain pointer to its services.
class TestMatchHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void collapse_data()
    {
        QTest::addColumn<QStringList>("rooms");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QStringList>("items");
        // 60 + 30 + 10 gives 100 seconds, and r2 is the latest at ten minutes ago although it is
        // neither first nor last in the input. RANDOM counts as one-to-one, and the partner is
        // found on either side of `me`.
        QTest::newRow("one partner three times: summed, latest start")
            << QStringList{u"r1 ONE_ON_ONE 100 60 me a"_s, u"r2 ONE_ON_ONE 10 30 a me"_s, u"r3 RANDOM 50 10 me a"_s}
            << kMe << QStringList{u"single a 3 100 r2"_s};
        // Both rooms start at 11:50, so only a strictly later start may replace the room already
        // held: r1 stays while the seconds add up to 5 + 7 = 12.
        QTest::newRow("equal starts keep the first in history")
            << QStringList{u"r1 ONE_ON_ONE 10 5 me a"_s, u"r2 ONE_ON_ONE 10 7 me a"_s} << kMe
            << QStringList{u"single a 2 12 r1"_s};
        // Starts of 5, 20 and 40 minutes ago give the order g1, r1, g2, which differs from the
        // input. A group's partner field holds its first other person, here b and d.
        QTest::newRow("groups apart, newest first")
            << QStringList{u"r1 ONE_ON_ONE 20 60 me a"_s, u"g1 GROUP 5 100 me b c"_s, u"g2 PARTY 40 9 me d e"_s} << kMe
            << QStringList{u"group b 1 100 g1"_s, u"single a 1 60 r1"_s, u"group d 1 9 g2"_s};
        QTest::newRow("one-to-one with two others shows the first")
            << QStringList{u"r1 ONE_ON_ONE 5 60 me a b"_s} << kMe << QStringList{u"single a 1 60 r1"_s};
        // The number of others decides, not the room type alone: the GROUP room with only `a`
        // merges with r2 into 60 + 30 = 90 seconds, and g1 is the later of the two.
        QTest::newRow("group of one other is one-to-one")
            << QStringList{u"g1 GROUP 5 60 me a"_s, u"r2 ONE_ON_ONE 9 30 me a"_s} << kMe
            << QStringList{u"single a 2 90 g1"_s};
        // Covers both ways of having nobody else: a list that holds only `me`, and a participant
        // list that was not set.
        QTest::newRow("rooms without others give nothing")
            << QStringList{u"r1 ONE_ON_ONE 5 60 me"_s, u"r2 GROUP 5 60 none"_s} << kMe << QStringList{};
        // The room without an end still counts as a meeting but adds 0 seconds, hence 2 and 45. r2
        // has only its creation time, 20 minutes ago, and that beats r1's start 30 minutes ago.
        QTest::newRow("no end adds nothing; no start dates by creation")
            << QStringList{u"r1 ONE_ON_ONE 30 - me a"_s, u"r2 ONE_ON_ONE 20c 45 me a"_s} << kMe
            << QStringList{u"single a 2 45 r2"_s};
        // Without a user id nobody is filtered out, so `me`, the first participant, is taken as
        // the partner.
        QTest::newRow("unknown person: everyone counts")
            << QStringList{u"r1 ONE_ON_ONE 5 60 me a"_s} << QString() << QStringList{u"single me 1 60 r1"_s};
    }
    void collapse()
    {
        QFETCH(QStringList, rooms);
        QFETCH(QString, userId);
        QFETCH(QStringList, items);
        QList<VideoRoom> list;
        for (const auto &spec : rooms)
            list.append(room(spec));
        QCOMPARE(summary(MatchHistoryItem::collapse(list, userId)), items);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << u"duration"_s << qint64(59) << u"59s"_s;
        QTest::newRow("60 s") << u"duration"_s << qint64(60) << u"1m 0s"_s;
        // Minutes are not carried into hours: 4505 = 75 * 60 + 5.
        QTest::newRow("1h 15m 5s") << u"duration"_s << qint64(4505) << u"75m 5s"_s;
        QTest::newRow("30 s ago") << u"age"_s << qint64(30) << u"Just now"_s;
        // The negative age puts the moment five minutes after `kNow`, as a clock that runs behind
        // the backend's would see it.
        QTest::newRow("in the future") << u"age"_s << qint64(-300) << u"Just now"_s;
        QTest::newRow("59 min") << u"age"_s << qint64(59 * 60) << u"59m ago"_s;
        // Units are cut off, not rounded: one minute short of a day is still 23h, and 20 days are
        // 2 whole weeks with 6 days left over.
        QTest::newRow("23 h 59 min") << u"age"_s << qint64(23 * 3600 + 59 * 60) << u"23h ago"_s;
        QTest::newRow("6 d 23 h") << u"age"_s << qint64(6 * 86400 + 23 * 3600) << u"6d ago"_s;
        QTest::newRow("7 d") << u"age"_s << qint64(7 * 86400) << u"1w ago"_s;
        QTest::newRow("20 d") << u"age"_s << qint64(20 * 86400) << u"2w ago"_s;
    }
    void texts()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        if (kind == u"duration"_s) {
            MatchHistoryItem item;
            item.totalDurationSeconds = seconds;
            QCOMPARE(item.durationString(), text);
        } else {
            QCOMPARE(ageText(kNow.addSecs(-seconds), kNow), text);
        }
    }

    // The detail's date is the day where the person is, as its times are:
    // a room's start in UTC can fall on another day there.
    void detailDateIsTheLocalDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("date");
        // Auckland is 13 hours ahead on this date, so 20:00 UTC on March 1 is 09:00 on March 2.
        // Los Angeles, in the next row, is 8 hours behind, so 05:00 UTC on March 2 is 21:00 on
        // March 1.
        QTest::newRow("ahead of UTC") << QByteArray("Pacific/Auckland")
                                      << QDateTime(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC) << u"Mar 2"_s;
        QTest::newRow("behind UTC") << QByteArray("America/Los_Angeles")
                                    << QDateTime(QDate(2026, 3, 2), QTime(5, 0), Qt::UTC) << u"Mar 1"_s;
        QTest::newRow("same day") << QByteArray("UTC") << QDateTime(QDate(2026, 3, 2), QTime(5, 0), Qt::UTC)
                                  << u"Mar 2"_s;
    }
    void detailDateIsTheLocalDay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, start);
        QFETCH(QString, date);
        LocalZoneGuard localZone;
        // The zone has to be set before `formatDate` runs, because the expected day depends on the
        // local zone at that moment.
        localZone.set(zone);
        QCOMPARE(SessionDetailController::formatDate(start), date);
    }

    // The seeded rooms as rows: the repeated partner once with "2x", the
    // friend badge, the short call's "Add Friend", and the group's names,
    // avatars and count.
    void historyRows()
    {
        PastSessionFixture f;
        // The friendship has to exist before `open()`, since the badge is checked after this one
        // load.
        f.friends().makeFriends(f.demo(), f.second());
        MatchHistoryController history;
        history.setServices(&f.services.root());
        history.open();
        QVERIFY(f.runUntil([&] { return !history.isLoading() && !history.rows().isEmpty(); }));
        const auto rows = history.rows();
        QCOMPARE(rows.size(), 4);
        const auto jamie = rows.at(0).toMap();
        QCOMPARE(jamie.value(u"title"_s).toString(), u"Jamie"_s);
        QCOMPARE(jamie.value(u"countChip"_s).toString(), u"2x"_s);
        QCOMPARE(jamie.value(u"durationText"_s).toString(), u"10m 42s"_s);
        QCOMPARE(jamie.value(u"ageText"_s).toString(), u"5h ago"_s);
        QCOMPARE(jamie.value(u"badge"_s).toString(), u"Friends"_s);
        QCOMPARE(rows.at(1).toMap().value(u"title"_s).toString(), u"Maya"_s);
        QCOMPARE(rows.at(1).toMap().value(u"badge"_s).toString(), u"Add Friend"_s);
        const auto group = rows.at(3).toMap();
        QCOMPARE(group.value(u"kind"_s).toString(), u"group"_s);
        QCOMPARE(group.value(u"title"_s).toString(), u"Group Chat"_s);
        // Names and avatars are cut at different lengths but cover the same five others: three
        // names "+2", and four avatars with a `moreCount` of 1. The chip shows 6, a head count,
        // where a single partner's chip shows the number of meetings.
        QCOMPARE(group.value(u"namesLine"_s).toString(), u"Noah, Ava, Liam +2"_s);
        QCOMPARE(group.value(u"avatars"_s).toList().size(), 4);
        QCOMPARE(group.value(u"moreCount"_s).toInt(), 1);
        QCOMPARE(group.value(u"countChip"_s).toString(), u"6"_s);
        QCOMPARE(group.value(u"badge"_s).toString(), u"View Group"_s);
        // The backend counts the four calls of two minutes or more among
        // them as intros, as the profile shows them.
        QCOMPARE(f.run(VideoChatApi().getSuccessfulConnectionCount(f.backend->demoToken())), std::optional<qint64>(4));
    }

    // A list that fails on a reload keeps what the last load brought: the
    // sets, and the rooms shown (a failed read is no empty history).
    void failedListsKeepTheirSets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("blocked") << u"/getBlockedUserIDs"_s;
        QTest::newRow("friends") << u"/friends"_s;
        QTest::newRow("pending") << u"/friend-requests"_s;
        QTest::newRow("history") << u"/video/history"_s;
    }
    void failedListsKeepTheirSets()
    {
        QFETCH(QString, path);
        PastSessionFixture f;
        f.friends().makeFriends(f.demo(), f.second());
        f.friends().seedRequestFromSam();
        MatchHistoryController history;
        history.setServices(&f.services.root());
        history.open();
        QVERIFY(f.runUntil([&] { return !history.isLoading() && !history.rows().isEmpty(); }));
        // Marks the block in the controller only, with nothing set up for it in the backend. The
        // id can therefore outlast a reload only if the failed read leaves the set alone.
        history.markBlocked(u"past-partner-omar"_s);
        const auto friends = history.friendIds();
        const auto pending = history.pendingIds();
        QVERIFY(friends.contains(f.second()));
        QVERIFY(!pending.isEmpty());

        // The video client tries once; the others follow their schedule.
        f.failNext("GET", path, path == u"/video/history"_s ? 1 : 4);
        history.reload();
        // Loading must already be on when `reload()` returns. The rows are still filled from the
        // first load, so the next wait has only this flag to go by and would otherwise end before
        // the reload began.
        QVERIFY(history.isLoading());
        QVERIFY(f.runUntil([&] { return !history.isLoading(); }));
        QCOMPARE(history.friendIds(), friends);
        QCOMPARE(history.pendingIds(), pending);
        // Checked for the failed blocked list only. In the other rows that read succeeds, and its
        // answer may replace the set that holds the local mark.
        QVERIFY(history.blockedIds().contains(u"past-partner-omar"_s) || path != u"/getBlockedUserIDs"_s);
        QCOMPARE(history.rows().size(), 4);
        // Only the rooms make the page: a set that failed is no failure shown.
        QCOMPARE(history.loadFailed(), path == u"/video/history"_s);
    }

    // With the backend down the page says so within a few seconds, not after
    // every read's retries, and asks nothing more; a retry once it is back
    // lists the rooms.
    void aBackendThatIsDownFailsAtOnceWithARetry()
    {
        PastSessionFixture f;
        f.backend->setDown(true);
        MatchHistoryController history;
        history.setServices(&f.services.root());
        // This is the fixture's virtual clock, which `runUntil` moves forward, so the limit of
        // 3000 below is in virtual milliseconds and not in time the test takes.
        const auto started = f.services.clock().nowMs();
        history.open();
        QVERIFY(f.runUntil([&] { return !history.isLoading(); }));
        QVERIFY2(f.services.clock().nowMs() - started < 3000,
                 qPrintable(QString::number(f.services.clock().nowMs() - started)));
        QVERIFY(history.loadFailed());
        QVERIFY(history.isEmpty());

        f.backend->setDown(false);
        history.reload();
        QVERIFY(f.runUntil([&] { return !history.isLoading() && !history.isEmpty(); }));
        QVERIFY(!history.loadFailed());
        QCOMPARE(history.rows().size(), 4);
    }

    // A call with the scripted partner is his meeting in the history, though
    // he takes part without joining as an attendee.
    void aCallWithTheScriptedPartnerIsListed()
    {
        PastSessionFixture f;
        const QString sam = standin::VideoMatchmakingArea::kScriptedPartnerId;
        // Both people are named when the room is created, but only the demo person joins below.
        // The partner's name in the row can thus come only from the room's own record of him.
        const auto roomId = f.rooms().createRoom(u"1on1"_s, {f.demo(), sam});
        VideoChatApi api;
        QVERIFY(f.run(api.joinRoom(roomId, f.backend->demoToken())));
        // Moves the clock by 150 seconds, the same length that `endSession` reports below.
        f.services.clock().advance(150'000);
        QVERIFY(f.run(api.leaveRoom(roomId, f.backend->demoToken())));
        QVERIFY(f.run(api.endSession(150, roomId, f.backend->demoToken())));

        MatchHistoryController history;
        history.setServices(&f.services.root());
        history.open();
        QVERIFY(f.runUntil([&] { return !history.isLoading() && !history.rows().isEmpty(); }));
        const auto first = history.rows().first().toMap();
        QCOMPARE(first.value(u"title"_s).toString(), u"Sam"_s);
        // The matching room id shows that the top row comes from this call and not from a seeded
        // room.
        QCOMPARE(history.items().first().latestRoom.roomId, roomId);
    }

    // A call that both people left before it ended (as "Exit to Home"
    // does) is still the partner's meeting in the history of each of them.
    void aCallBothLeftIsListed_data()
    {
        QTest::addColumn<bool>("partnerStays");
        QTest::newRow("both left") << false;
        QTest::newRow("the partner still in it") << true;
    }
    void aCallBothLeftIsListed()
    {
        QFETCH(bool, partnerStays);
        PastSessionFixture f;
        const auto roomId = f.rooms().createRoom(u"1on1"_s, {f.demo(), f.second()});
        VideoChatApi api;
        QVERIFY(f.run(api.joinRoom(roomId, f.backend->demoToken())));
        QVERIFY(f.run(api.joinRoom(roomId, f.backend->secondToken())));
        f.services.clock().advance(150'000);
        QVERIFY(f.run(api.leaveRoom(roomId, f.backend->demoToken())));
        if (!partnerStays)
            QVERIFY(f.run(api.leaveRoom(roomId, f.backend->secondToken())));
        QVERIFY(f.run(api.endSession(150, roomId, f.backend->demoToken())));

        MatchHistoryController history;
        history.setServices(&f.services.root());
        history.open();
        QVERIFY(f.runUntil([&] { return !history.isLoading() && !history.rows().isEmpty(); }));
        const auto first = history.rows().first().toMap();
        QCOMPARE(first.value(u"title"_s).toString(), u"Jamie"_s);
        // The two seeded meetings with Jamie plus this one. The new call has to join the existing
        // row and also become its latest room.
        QCOMPARE(first.value(u"countChip"_s).toString(), u"3x"_s);
        QCOMPARE(history.items().first().latestRoom.roomId, roomId);
    }

    // A test account sees the four sample rooms, also when the history
    // fails, and a reload does not repeat them.
    void sampleRoomsForTestAccounts()
    {
        PastSessionFixture f;
        // The listed address and the saved one differ in upper and lower case, so this also checks
        // that the match ignores case.
        f.services.settings().setStringList(QString::fromLatin1(MatchHistoryController::kTestAccountsKey),
                                            {u"Demo@Tovana.dev"_s});
        f.services.root().preferences().saveEmail(u"demo@tovana.dev"_s);
        // One failure is enough for the single attempt of the first load, and it is used up by
        // then, so the reload below gets the real history.
        f.failNext("GET", u"/video/history"_s, 1);
        MatchHistoryController history;
        history.setServices(&f.services.root());
        history.open();
        QVERIFY(f.runUntil([&] { return !history.isLoading() && !history.isEmpty(); }));
        QCOMPARE(history.rows().size(), 4);
        QCOMPARE(history.rows().first().toMap().value(u"title"_s).toString(), u"Sofia"_s);
        history.reload();
        // The samples already fill the page, so waiting for rows would prove nothing here; the end
        // of loading is the signal. Four seeded rows and four samples then make 8.
        QVERIFY(f.runUntil([&] { return !history.isLoading(); }));
        // The seeded rooms and the samples, each once.
        QCOMPARE(history.rows().size(), 8);
    }

    // Opening a row hands the detail the item and the flags; the detail's
    // request and block come back in order as pending, then blocked.
    void detailReportsToTheHistory()
    {
        PastSessionFixture f;
        MatchHistoryController history;
        history.setServices(&f.services.root());
        history.open();
        QVERIFY(f.runUntil([&] { return !history.isLoading() && !history.rows().isEmpty(); }));
        // The row's index in the newest-first order. It stays valid through the test because
        // neither the request nor the block moves the row.
        const int maya = 1;
        history.openRow(maya);
        QCOMPARE(f.pushes.size(), 1);
        QCOMPARE(f.pushes.first().at(0).toString(), u"SessionDetailScreen"_s);
        const auto arguments = f.pushes.first().at(1).toMap();
        QCOMPARE(arguments.value(u"roomId"_s).toString(), u"past-room-maya"_s);
        QCOMPARE(f.events(u"match_history_tap_session_detail"_s).size(), 1);

        SessionDetailController detail;
        detail.setServices(&f.services.root());
        // The detail is given only the pushed arguments and the services, never the history
        // itself, so the updates checked below have to travel through those.
        detail.setArguments(arguments);
        detail.open();
        QCOMPARE(detail.friendState(), u"none"_s);
        // Created after the load, so it counts only the changes that the detail causes: one for
        // the request and one for the block, 2 in all.
        QSignalSpy rows(&history, &MatchHistoryController::rowsChanged);
        detail.sendFriendRequest();
        QVERIFY(detail.busy());
        QVERIFY(f.runUntil([&] { return !detail.busy(); }));
        QCOMPARE(detail.friendState(), u"pending"_s);
        QCOMPARE(history.rows().at(maya).toMap().value(u"badge"_s).toString(), u"Pending"_s);

        QSignalSpy closing(&detail, &SessionDetailController::closeRequested);
        detail.blockPartner();
        QVERIFY(f.runUntil([&] { return closing.size() == 1; }));
        // The block outranks the pending request: the row stays in the list, but its name is
        // replaced and its badge emptied.
        QCOMPARE(history.rows().at(maya).toMap().value(u"title"_s).toString(), u"Blocked User"_s);
        QCOMPARE(history.rows().at(maya).toMap().value(u"badge"_s).toString(), QString());
        QCOMPARE(rows.size(), 2);
        // A blocked row opens nothing.
        history.openRow(maya);
        QCOMPARE(f.pushes.size(), 1);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated moc code must be included here,
// after the class definition it refers to.
QTEST_MAIN(TestMatchHistory)
#include "tst_match_history.moc"
