#include "clips/clip_share_sender.h"
#include "local_zone_guard.h"
#include "pastsessions/clips_tab_controller.h"
#include "pastsessions/conversation_tab_controller.h"
#include "pastsessions/match_history_item.h"
#include "pastsessions/session_detail_controller.h"

#include "call/video_chat_api.h"
#include "call/video_session_service.h"
#include "platform/desktop_background.h"

#include "past_session_fixture.h"
#include "qml_load_helper.h"

#include "contrast_probe.h"
#include "design/tovana_theme.h"
#include "routes_direct_messages.h"
#include "routes_safety.h"

#include <QJsonDocument>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// The seeded room with its participants as the history reads it.
VideoRoom seededRoom(PastSessionFixture &f, const QString &roomId)
{
    // An id that matches no room gives back a default-built VideoRoom, and a failed history read
    // counts as an empty list. A mistyped id therefore shows up later, in the caller's checks, and
    // not here.
    VideoRoom found;
    for (const auto &item : MatchHistoryItem::collapse(
             f.run(VideoChatApi().getVideoHistory(f.backend->demoToken())).value_or(QList<VideoRoom>{}), f.demo())) {
        for (const auto &room : item.rooms) {
            if (room.roomId == roomId)
                found = room;
        }
    }
    return found;
}

// Matches the id against an item's latestRoom alone, while seededRoom looks through the rooms of
// an item. The id of an older room in a collapsed item yields an empty item here.
MatchHistoryItem seededItem(PastSessionFixture &f, const QString &roomId)
{
    for (const auto &item : MatchHistoryItem::collapse(
             f.run(VideoChatApi().getVideoHistory(f.backend->demoToken())).value_or(QList<VideoRoom>{}), f.demo())) {
        if (item.latestRoom.roomId == roomId)
            return item;
    }
    return {};
}

} // namespace

// Qt Test runs the private slots one by one and feeds a slot from the _data slot of the same name.
// A test that needs the backend builds its own fixture as a local, so seeded rooms, clips and
// clock time do not leak into the next test. Controllers are declared after the fixture and so are
// destroyed before the services they point to.
class TestSessionTabs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Too short sends nothing; a long room polls and its loading line
    // follows the job until the insight cards come.
    void conversationTab_data()
    {
        // Column names and types must match the QFETCH lines of conversationTab(). The short call
        // returns before cards is compared, so that value matters for the loaded row alone.
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<QString>("finalState");
        QTest::addColumn<bool>("cards");
        QTest::newRow("45 s call") << u"past-room-brief"_s << u"tooShort"_s << false;
        QTest::newRow("ready transcript") << u"past-room-maya"_s << u"loaded"_s << true;
    }
    void conversationTab()
    {
        QFETCH(QString, roomId);
        QFETCH(QString, finalState);
        QFETCH(bool, cards);
        PastSessionFixture f;
        ConversationTabController tab;
        tab.setServices(&f.services.root());
        tab.setVideoRoom(seededRoom(f, roomId));
        // Drops what seededRoom's history read left behind, so the record starts with open().
        f.backend.http().clearRequests();
        tab.open();
        if (finalState == u"tooShort"_s) {
            // A count of zero means something only after queued work has had its chance to run,
            // hence the idle pump before the checks.
            pumpIdle();
            QCOMPARE(tab.state(), finalState);
            QCOMPARE(f.backend.http().requestsTo(u"/video/transcript/"_s + roomId).size(), 0);
            return;
        }
        // Compared before the loop runs again, so open() has to enter loading by itself and not
        // after a first reply.
        QCOMPARE(tab.state(), u"loading"_s);
        // Two waits are needed: the first stops while the transcript is held but still being
        // processed, which is when the loading line can be read. Waiting just for the end of
        // loading would skip past that moment.
        QVERIFY(f.runUntil([&] { return tab.transcript().has_value(); }));
        QCOMPARE(tab.loadingLine(), u"Processing conversation..."_s);
        QVERIFY(tab.progress() >= 0);
        QVERIFY(f.runUntil([&] { return tab.state() != u"loading"_s; }));
        QCOMPARE(tab.state(), finalState);
        QCOMPARE(!tab.insightCards().isEmpty(), cards);
        QCOMPARE(tab.statusText(), u"Completed"_s);
        // 9m 5s stands for 545 seconds: 9 * 60 + 5.
        QCOMPARE(tab.durationText(), u"9m 5s"_s);
        const auto loaded = f.events(u"session_detail_insights_loaded"_s);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().value(u"has_enhanced"_s).toBool(), true);
    }

    // A transcript never ready ends without insights after the poll's limit.
    void conversationTabTimesOut()
    {
        PastSessionFixture f;
        // 3,600,000 ms is one hour. The delay is set before open(), so that the poll's own limit
        // ends the loading and not a finished transcript.
        f.rooms().transcripts[u"past-room-maya"_s].delayMs = 3'600'000;
        ConversationTabController tab;
        tab.setServices(&f.services.root());
        tab.setVideoRoom(seededRoom(f, u"past-room-maya"_s));
        tab.open();
        QVERIFY(f.runLongUntil([&] { return tab.state() != u"loading"_s; }));
        // Giving up ends in the same state as success. The missing cards, the empty summary and
        // the event's values are what tell the two apart.
        QCOMPARE(tab.state(), u"loaded"_s);
        QVERIFY(tab.insightCards().isEmpty());
        QCOMPARE(tab.summary(), QString());
        const auto loaded = f.events(u"session_detail_insights_loaded"_s);
        QCOMPARE(loaded.size(), 1);
        // The status is the text "null". A real null value would convert to an empty string and
        // fail the comparison.
        QCOMPARE(loaded.first().value(u"status"_s).toString(), u"null"_s);
        QCOMPARE(loaded.first().value(u"has_enhanced"_s).toBool(), false);
    }

    // The delay starts at 10 s, grows by 5 s a step and is capped at 30 s: n = 3 gives 10 + 3 * 5
    // = 25, n = 4 gives 30, and n = 5 would give 35 but stays at 30. The poll count and budget
    // checked in the next two tests rest on this series.
    void pollDelays()
    {
        QList<qint64> delays;
        for (int n = 0; n < 7; ++n)
            delays.append(ClipsTabController::pollDelaySeconds(n));
        QCOMPARE(delays, (QList<qint64>{10, 15, 20, 25, 30, 30, 30}));
    }

    // The seeded clip renders 25 s after the first read: the tab polls on
    // the clock until it is ready, then stops.
    void clipsTabPollsUntilReady()
    {
        PastSessionFixture f;
        f.clips().seedSessionClips(f.latestRoom);
        // Declared before the tab, which receives its address, so it is destroyed after the tab.
        DesktopBackground background;
        ClipsTabController tab;
        tab.setServices(&f.services.root());
        tab.setDesktopBackground(&background);
        tab.setVideoRoom(seededRoom(f, f.latestRoom));
        tab.setPartnerUserId(f.second());
        tab.open();
        // Rendering has to be seen first, since it is the state in which polling is expected to
        // run. A wait for ready alone would not show that the tab had polled on the way.
        QVERIFY(f.runUntil([&] { return tab.state() == ClipsTabController::State::rendering; }));
        QVERIFY(tab.isPolling());
        QVERIFY(f.runUntil([&] { return tab.state() == ClipsTabController::State::ready; }));
        QVERIFY(!tab.isPolling());
        // With the delays of pollDelays() the polls fall 10 s and then 10 + 15 = 25 s after the
        // first read, so the second one finds the clip rendered.
        QCOMPARE(tab.pollCount(), 2);
        // Rows are variant maps read by key. Row 0 is the partner's clip and row 1 the demo user's
        // own; the consent and share tests below rely on the same order.
        const auto rows = tab.clipRows();
        QCOMPARE(rows.size(), 2);
        // Mine to share; theirs for me to approve.
        QVERIFY(rows.at(1).toMap().value(u"canShare"_s).toBool());
        QVERIFY(rows.at(1).toMap().value(u"canPlay"_s).toBool());
        QVERIFY(rows.at(0).toMap().value(u"awaitingMyConsent"_s).toBool());
        // A key absent from the map would read as false too, so the canShare check on row 1 is
        // what shows that the name is right.
        QVERIFY(!rows.at(0).toMap().value(u"canShare"_s).toBool());
    }

    // No clips of a long room: polling ends on the 300 s budget with none;
    // a hidden window stops the poll and its return reloads; retry gives a
    // fresh budget.
    void clipsTabBudgetPauseAndRetry()
    {
        PastSessionFixture f;
        DesktopBackground background;
        ClipsTabController tab;
        tab.setServices(&f.services.root());
        tab.setDesktopBackground(&background);
        tab.setVideoRoom(seededRoom(f, u"past-room-maya"_s));
        tab.open();
        QVERIFY(f.runUntil([&] { return tab.state() == ClipsTabController::State::generating; }));
        const auto path = u"/video/clips/room/past-room-maya"_s;
        // One request so far, made by open(). The counts that follow build on it.
        QCOMPARE(f.requestsTo(path), 1);

        background.report(true);
        QVERIFY(!tab.isPolling());
        // 60 s is longer than the longest poll delay of 30 s, so a timer still running behind the
        // hidden window would have fired and raised the count.
        f.services.clock().advance(60'000);
        pumpIdle();
        QCOMPARE(f.requestsTo(path), 1);
        background.report(false);
        // Both conditions are needed: the request can be on record before its reply has set the
        // tab polling again.
        QVERIFY(f.runUntil([&] { return f.requestsTo(path) == 2 && tab.isPolling(); }));

        QVERIFY(f.runLongUntil([&] { return tab.state() == ClipsTabController::State::none; }));
        QVERIFY(!tab.isPolling());
        const int polled = tab.pollCount();
        // Staying under the poll limit shows that the time budget ended the polling. By
        // pollDelays() the first five delays add up to 100 s and six more of 30 s make 280 s, so a
        // twelfth poll would come at 310 s, past the 300 s.
        QVERIFY(polled < ClipsTabController::kMaxPolls);

        tab.retry();
        QVERIFY(f.runUntil([&] { return tab.state() == ClipsTabController::State::generating && tab.isPolling(); }));
        // A count back at zero, together with running polling, shows a restart and not a
        // continuation of the spent budget.
        QCOMPARE(tab.pollCount(), 0);
    }

    // Only the partner named on the clip answers; the answer changes the
    // clip only after the backend took it.
    void consent()
    {
        PastSessionFixture f;
        f.clips().seedSessionClips(f.latestRoom);
        ClipsTabController tab;
        tab.setServices(&f.services.root());
        tab.setVideoRoom(seededRoom(f, f.latestRoom));
        tab.open();
        // The size test comes first because at(0) on an empty list is out of range. No partner id
        // is set in this test: the row's consent flag has to come out right without it.
        QVERIFY(f.runUntil([&] {
            return tab.clipRows().size() == 2 && tab.clipRows().at(0).toMap().value(u"awaitingMyConsent"_s).toBool();
        }));
        const auto asked = tab.clipRows().at(0).toMap().value(u"clipId"_s).toString();
        const auto mine = tab.clipRows().at(1).toMap().value(u"clipId"_s).toString();
        // The spy is connected before the answer is given, so a notice sent straight from
        // approve() would be caught as well.
        QSignalSpy notices(&tab, &ClipsTabController::notice);
        tab.approve(asked);
        QVERIFY(f.runUntil([&] { return notices.size() == 1; }));
        QCOMPARE(notices.first().at(0).toString(), u"Clip approved!"_s);
        // The same clip is checked twice, in the tab's list and in the backend's record, so that a
        // change made on one side alone fails the test.
        QCOMPARE(tab.clipItems().at(0).consentStatus, u"approved"_s);
        QCOMPARE(f.clips().clips[asked].record.value(u"consent_status"_s).toString(), u"approved"_s);

        // Not the creator's to answer for the partner.
        tab.decline(mine);
        QVERIFY(f.runUntil([&] { return notices.size() == 2; }));
        // Just the prefix is compared, which leaves the wording of the error after it free.
        QVERIFY(notices.last().at(0).toString().startsWith(u"Failed: "_s));
        // The tab's own item still reads approved after the refused answer, so the decline left no
        // trace in the list.
        QCOMPARE(tab.clipItems().at(1).consentStatus, u"approved"_s);
    }

    // The request goes into the partner's one-to-one channel with exactly
    // this content.
    void shareRequestContent_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("thumbnail");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        // The text is compared character by character, so key order and number format count.
        // QJsonObject would sort the keys and write 15.0 as 15; content built that way would not
        // match this row.
        QTest::newRow("caption, thumbnail, name")
            << u"We laughed"_s << u"laughter"_s << u"https://cdn/t.jpg"_s << 15.0 << u"Demo"_s
            << uR"(__CLIP_REQUEST__{"clip_id":"c1","caption":"We laughed","thumbnail_url":"https://cdn/t.jpg","duration_s":15.0,"category":"funny","requester_name":"Demo"})"_s;
        // The fallbacks: an empty caption gives way to the highlight reason, a missing thumbnail
        // becomes an empty string and a missing name becomes "Someone". The keys stay in place,
        // and 12.5 is written as it is.
        QTest::newRow("reason, no thumbnail, no name")
            << QString() << u"laughter"_s << QString() << 12.5 << QString()
            << uR"(__CLIP_REQUEST__{"clip_id":"c1","caption":"laughter","thumbnail_url":"","duration_s":12.5,"category":"funny","requester_name":"Someone"})"_s;
    }
    void shareRequestContent()
    {
        QFETCH(QString, caption);
        QFETCH(QString, reason);
        QFETCH(QString, thumbnail);
        QFETCH(double, duration);
        QFETCH(QString, name);
        QFETCH(QString, content);
        ClipItem clip;
        clip.clipId = u"c1"_s;
        clip.captionText = caption;
        clip.highlightReason = reason;
        // An empty column leaves the field unassigned, so the second row covers a clip that has no
        // thumbnail at all. The name is treated alike below, where empty turns into nullopt.
        if (!thumbnail.isEmpty())
            clip.thumbnailUrl = thumbnail;
        clip.durationS = duration;
        clip.category = u"funny"_s;
        QCOMPARE(clipShareRequestContent(clip, name.isEmpty() ? std::nullopt : std::optional<QString>(name)), content);
    }

    // Takes the request through the whole path, from the tab's share() to the message stored in
    // the backend's channel between the two users. The name is saved and the partner id set before
    // sharing, because the message is expected to carry the one and to land in the channel of the
    // other.
    void shareRequestReachesThePartner()
    {
        PastSessionFixture f;
        f.clips().seedSessionClips(f.latestRoom);
        f.services.root().preferences().saveName(u"Demo"_s);
        ClipsTabController tab;
        tab.setServices(&f.services.root());
        tab.setVideoRoom(seededRoom(f, f.latestRoom));
        tab.setPartnerUserId(f.second());
        tab.open();
        QVERIFY(f.runUntil([&] { return tab.state() == ClipsTabController::State::ready; }));
        const auto clipId = tab.clipRows().at(1).toMap().value(u"clipId"_s).toString();
        QSignalSpy notices(&tab, &ClipsTabController::notice);
        tab.share(clipId);
        QVERIFY(f.runUntil([&] { return notices.size() == 1; }));
        QCOMPARE(notices.first().at(0).toString(), u"Clip sharing request sent! Waiting for partner approval."_s);
        auto &dm = *f.backend->area<standin::DirectMessagesArea>();
        const auto &channel = dm.directChannel(f.demo(), f.second());
        const auto last = channel.messages.last().value(u"content"_s).toString();
        // The start ties the message to the clip that was shared and the end to the saved name.
        // What lies between is left to shareRequestContent(), which compares the full text.
        QVERIFY(last.startsWith(u"__CLIP_REQUEST__{\"clip_id\":\""_s + clipId + u"\",\"caption\":\"When you both"_s));
        QVERIFY(last.endsWith(u"\"requester_name\":\"Demo\"}"_s));
    }

    // The detail's refresh: a request received from the partner counts as
    // pending; a failed list keeps the flag passed in.
    void detailRefresh_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("passedFriend");
        QTest::addColumn<QString>("state");
        QTest::newRow("received request") << QString() << false << u"pending"_s;
        // The received request is seeded for this row too, so the expected "friend" also shows
        // that being a friend outranks a pending request.
        QTest::newRow("friends fail, flag kept") << u"/friends"_s << true << u"friend"_s;
        // Here the friend list answers and does not name the partner, so it overrules the passed
        // flag. With the request list failing, the passed isPending of false holds and the result
        // is "none".
        QTest::newRow("pending fail, friend list wins") << u"/friend-requests"_s << true << u"none"_s;
    }
    void detailRefresh()
    {
        QFETCH(QString, failing);
        QFETCH(bool, passedFriend);
        QFETCH(QString, state);
        PastSessionFixture f;
        auto &friends = f.friends();
        // Both dates come from the fixture's clock and not the system's, so the request is fresh
        // and three days from expiry in the time the test runs on.
        const auto now = QDateTime::fromMSecsSinceEpoch(f.services.clock().nowMs(), Qt::UTC);
        friends.requests.append(QJsonObject{{u"request_id"_s, u"req-maya"_s},
                                            {u"from_user_id"_s, u"past-partner-maya"_s},
                                            {u"from_user_name"_s, u"Maya"_s},
                                            {u"to_user_id"_s, f.demo()},
                                            {u"to_user_name"_s, u"Demo"_s},
                                            {u"status"_s, u"pending"_s},
                                            {u"created_at"_s, now.toString(Qt::ISODate)},
                                            {u"expires_at"_s, now.addDays(3).toString(Qt::ISODate)}});
        // Armed before open(), since that is where the refresh sends its requests.
        if (!failing.isEmpty())
            f.failNext("GET", failing);
        SessionDetailController detail;
        detail.setServices(&f.services.root());
        detail.setArguments({{u"item"_s, QVariant::fromValue(seededItem(f, u"past-room-maya"_s))},
                             {u"roomId"_s, u"past-room-maya"_s},
                             {u"isFriend"_s, passedFriend},
                             {u"isPending"_s, false}});
        // Connected after setArguments(), so a signal sent while the arguments are taken in is not
        // counted. The signal serves as the end mark of the refresh: in the row that keeps the
        // flag it is awaited although the outcome equals what was passed in.
        QSignalSpy refreshed(&detail, &SessionDetailController::friendStateChanged);
        detail.open();
        QVERIFY(f.runUntil([&] { return refreshed.size() == 1; }));
        QCOMPARE(detail.friendState(), state);
    }

    // A report names no room: the safety client sends a general report.
    void detailReport()
    {
        PastSessionFixture f;
        SessionDetailController detail;
        detail.setServices(&f.services.root());
        detail.setArguments(
            {{u"item"_s, QVariant::fromValue(seededItem(f, u"past-room-maya"_s))}, {u"roomId"_s, u"past-room-maya"_s}});
        QSignalSpy notices(&detail, &SessionDetailController::notice);
        // run() comes back once the report is finished, so the notice and the request can be
        // compared without another wait.
        f.run(detail.submitReport(ReportType::harassment, u"Rude"_s, nullptr));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).toString(), u"Report submitted. Thank you for keeping our community safe."_s);
        const auto reports = f.backend.http().requestsTo(u"/safety/report"_s);
        QCOMPARE(reports.size(), 1);
        const auto body = reports.first().jsonBody();
        // The reported user was not passed to submitReport(); the id comes from the history item
        // in the arguments.
        QCOMPARE(body.value(u"reported_user_id"_s).toString(), u"past-partner-maya"_s);
        QCOMPARE(body.value(u"room_id"_s).toString(), u"general_report"_s);
        QCOMPARE(f.events(u"session_detail_user_reported"_s).first().value(u"report_type"_s).toString(),
                 u"ReportType.harassment"_s);
    }

    // A ready clip in a wide window: its play mark stands alone (the
    // placeholder camera goes), its picture stays short enough to show the
    // next card, and "Share" keeps its own width.
    void clipCardsInAWideWindow()
    {
        PastSessionFixture f;
        f.clips().seedSessionClips(f.latestRoom);
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.PastSessions"_s, u"SessionDetailScreen"_s,
                         {{u"width"_s, 1920},
                          {u"height"_s, 1080},
                          {u"item"_s, QVariant::fromValue(seededItem(f, f.latestRoom))},
                          {u"roomId"_s, f.latestRoom}},
                         u"session_detail_wide"_s));
        QVERIFY2(page, qPrintable(qml.warnings().join(u'\n')));
        // Index 1 is the clips tab, which holds the cards looked up below. The controller belongs
        // to the screen and is reached through its QML property.
        page->property("controller").value<SessionDetailController *>()->selectTab(1);
        // Several cards can hold items of the same name, some of them hidden, so the first visible
        // one is taken. The null result while there is none lets the lambda double as a wait
        // condition.
        const auto visibleOne = [&](const QString &name) -> QQuickItem * {
            for (auto *item : itemsByName(page, name)) {
                if (item->isVisible())
                    return item;
            }
            return nullptr;
        };
        QVERIFY(f.runUntil([&] { return visibleOne(u"playMark"_s) && visibleOne(u"shareButton"_s); }));
        pumpIdle();
        auto *media = visibleOne(u"playMark"_s)->parentItem();
        // Makes sure that the parent is the picture area before its children and height are
        // judged.
        QCOMPARE(media->objectName(), u"clipMedia"_s);
        for (auto *child : media->childItems()) {
            if (child->objectName() == u"clipPlaceholder"_s)
                QVERIFY(!child->isVisible());
        }
        QVERIFY2(media->height() <= 240, qPrintable(QString::number(media->height())));
        auto *share = visibleOne(u"shareButton"_s);
        // Half the picture's width divides a button sized by its own content from one stretched
        // across the card.
        QVERIFY2(share->width() < media->width() / 2, qPrintable(QString::number(share->width())));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // A history without anyone to list loads when opened and says so in
    // words, also when its only rooms name nobody else.
    void emptyHistorySaysSo_data()
    {
        QTest::addColumn<bool>("aRoomAlone");
        QTest::newRow("a new account") << false;
        QTest::newRow("a room with nobody else") << true;
    }
    void emptyHistorySaysSo()
    {
        QFETCH(bool, aRoomAlone);
        PastSessionFixture f;
        f.rooms().rooms.clear();
        if (aRoomAlone) {
            const auto roomId = f.rooms().createRoom(u"1on1"_s, {f.demo()});
            // Added after the clear, so this is the one room in the backend, with the demo user as
            // its sole participant.
            f.rooms().rooms[roomId].status = u"ENDED"_s;
        }
        // Leaves the screen's own requests on record, so the count of one below means that opening
        // loads the history a single time.
        f.backend.http().clearRequests();
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.PastSessions"_s, u"MatchHistoryScreen"_s,
                                                             {{u"width"_s, 800}, {u"height"_s, 600}},
                                                             u"match_history_empty"_s));
        QVERIFY2(page, qPrintable(qml.warnings().join(u'\n')));
        // Looked up once, right after loading: the item has to be in the tree from the start, with
        // its visibility alone changing later.
        auto *empty = itemByName(page, u"emptyState"_s);
        QVERIFY(f.runUntil([&] { return empty->isVisible(); }));
        QCOMPARE(f.requestsTo(u"/video/history"_s), 1);
        QVERIFY(!itemByName(page, u"matchList"_s)->isVisible());
        QVERIFY(!itemByName(page, u"loading"_s)->isVisible());
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The header's back arrow leaves the detail, as Escape does.
    void backArrowLeaves()
    {
        PastSessionFixture f;
        f.navigator->attach(u"ChatHomeWrapper"_s);
        f.navigator->push(u"MatchHistoryScreen"_s);
        // The wrapper and the two pushed screens make a depth of 3, so one step back leaves the 2
        // compared at the end.
        f.navigator->push(u"SessionDetailScreen"_s);
        QSignalSpy pops(f.navigator.get(), &AppNavigator::popRequested);
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.PastSessions"_s, u"SessionDetailScreen"_s,
                         {{u"width"_s, 800},
                          {u"height"_s, 600},
                          {u"item"_s, QVariant::fromValue(seededItem(f, u"past-room-maya"_s))},
                          {u"roomId"_s, u"past-room-maya"_s}}));
        QVERIFY2(page, qPrintable(qml.warnings().join(u'\n')));
        auto *back = itemByName(page, u"backButton"_s);
        QVERIFY(back && back->isVisible());
        // mouseClick() on a window takes window coordinates, so the button's centre is mapped out
        // of its own coordinates first. The click then goes through normal event delivery and
        // would miss a button covered by another item.
        const auto centre = back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint();
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centre);
        QCOMPARE(pops.size(), 1);
        QCOMPARE(f.navigator->depth(), 2);
    }

    // The history with its rows reads by day and at night, its Refresh too.
    void historyReadsByDayAndAtNight_data()
    {
        QTest::addColumn<int>("hour");
        QTest::newRow("by day") << 12;
        QTest::newRow("at night") << 22;
    }
    void historyReadsByDayAndAtNight()
    {
        QFETCH(int, hour);
        PastSessionFixture f;
        // The palette follows the local hour: put the zone where the
        // fixture's clock reads that hour.
        LocalZoneGuard localZone;
        const int utcHour = QDateTime::fromMSecsSinceEpoch(f.services.clock().nowMs(), Qt::UTC).time().hour();
        // Whole hours to shift east of UTC, folded into -11 to 12. With the clock at 9 UTC, noon
        // gives 3, while 22 gives 13, which folds to -11, and 9 - 11 is 22 on the day before.
        int east = (hour - utcHour + 24) % 24;
        if (east > 12)
            east -= 24;
        // POSIX zone strings count hours west of UTC as positive, so the sign is turned round: 3
        // hours east becomes TVN-3 and 11 hours west TVN+11. The zone is set before the screen
        // loads so that it picks its colours by the shifted hour.
        localZone.set((u"TVN%1%2"_s.arg(east >= 0 ? u"-"_s : u"+"_s).arg(std::abs(east))).toLatin1());
        // Confirms that the new zone took effect; otherwise both rows could end up testing the
        // same palette.
        QCOMPARE(TovanaTheme::isDarkNow(), hour >= 20);
        QmlLoadHelper qml;
        auto *history = qobject_cast<QQuickItem *>(
            qml.loadType(u"Tovana.PastSessions"_s, u"MatchHistoryScreen"_s, {{u"width"_s, 800}, {u"height"_s, 600}}));
        QVERIFY2(history, qPrintable(qml.warnings().join(u'\n')));
        QVERIFY(f.runUntil([&] { return itemByName(history, u"matchList"_s)->isVisible(); }));
        // The button may not exist yet, so it is looked up again on each try and tested for null
        // before its visibility is asked.
        QTRY_VERIFY(itemByName(history, u"refreshButton"_s) && itemByName(history, u"refreshButton"_s)->isVisible());
        // Colours caught halfway through a fade would distort the contrast measured next.
        QVERIFY(waitForAnimationsToSettle(qml.window()));
        const auto low = lowContrastTexts(qml.window());
        QVERIFY2(low.isEmpty(), qPrintable(low.join(u'\n')));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }

    // The detail with both tabs, and the history, load without warnings.
    void screensLoad_data()
    {
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<int>("width");
        QTest::newRow("partner, 800") << u"past-room-maya"_s << 800;
        QTest::newRow("group, 1280") << u"past-room-group"_s << 1280;
    }
    void screensLoad()
    {
        QFETCH(QString, roomId);
        QFETCH(int, width);
        PastSessionFixture f;
        QmlLoadHelper qml;
        auto *page = qobject_cast<QQuickItem *>(qml.loadType(u"Tovana.PastSessions"_s, u"SessionDetailScreen"_s,
                                                             {{u"width"_s, width},
                                                              {u"height"_s, 600},
                                                              {u"item"_s, QVariant::fromValue(seededItem(f, roomId))},
                                                              {u"roomId"_s, roomId}},
                                                             u"session_detail_"_s + roomId));
        QVERIFY2(page, qPrintable(qml.warnings().join(u'\n')));
        auto *detail = page->property("controller").value<SessionDetailController *>();
        QVERIFY(detail);
        QVERIFY(f.runUntil([&] { return itemByName(page, u"sessionInfoCard"_s)->isVisible(); }));
        detail->selectTab(1);
        // This card is created late, so the lookup sits inside the wait and null means not yet.
        // The test seeds no clips, which is why the tab shows the generating card.
        QVERIFY(f.runUntil([&] { return itemByName(page, u"generatingCard"_s) != nullptr; }));
        // Loaded through the same helper as the detail, so the closing check on warnings covers
        // both screens.
        auto *history = qml.loadType(u"Tovana.PastSessions"_s, u"MatchHistoryScreen"_s,
                                     {{u"width"_s, width}, {u"height"_s, 600}}, u"match_history_"_s + roomId);
        QVERIFY(history);
        QVERIFY(
            f.runUntil([&] { return itemByName(qobject_cast<QQuickItem *>(history), u"matchList"_s)->isVisible(); }));
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
    }
};

// Supplies main() with an application object and runs the slots. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSessionTabs)
#include "tst_session_tabs.moc"
