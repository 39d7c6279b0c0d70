#include "manual_clock.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "app/chat_past_sessions_provider.h"
#include "chat/session_management_service.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/analytics_sink.h"
#include "routes_chat_account.h"
#include "shell/app_navigator.h"
#include "shell/sessions_drawer_controller.h"

#include "foundation/toast_hub.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {
// Receives the drawer's hand-over.
class Host : public QObject
{
    Q_OBJECT
public:
    // Each hand-over is kept as "id|title", so one comparison checks both.
    QStringList selected;
    int newChats = 0;
    Q_INVOKABLE void onSessionSelected(const QString &id, const QString &title) { selected << id + u"|"_s + title; }
    Q_INVOKABLE void onNewChat() { ++newChats; }
};

struct DrawerFixture
{
    DrawerFixture()
        : sink(services.analyticsSink())
    {
        services.startAnalytics();
        // Drops what an earlier test left in this shared service; the destructor does the same for
        // the next one.
        SessionManagementService::resetForTesting();
        PastSessionsProvider::setInstance(std::make_shared<ChatPastSessionsProvider>());
        // The drawer lies over the home page, so a closed drawer shows as ChatHomeWrapper on top
        // again.
        AppNavigator::instance().attach(u"ChatHomeWrapper"_s);
        AppNavigator::instance().push(u"SessionsDrawer"_s, {}, u"drawer"_s);
        // The saved id is the key that seed() stores its list under, so the drawer asks for the
        // seeded sessions.
        TaskProbe<void> token(Preferences::instance().saveUserToken(backend->demoToken()));
        token.wait();
        TaskProbe<void> id(Preferences::instance().saveUserId(backend->demo().userId));
        id.wait();
    }
    ~DrawerFixture()
    {
        PastSessionsProvider::setInstance(nullptr);
        SessionManagementService::resetForTesting();
    }
    // n sessions s1..sn, s1 the newest (the backend lists them newest
    // first); titles only where `titled` says.
    void seed(int n, bool titled = true)
    {
        QJsonArray list;
        for (int i = 1; i <= n; ++i) {
            // Stamps are in seconds and fall as i grows: s1 gets 1699999999 and s2 gets
            // 1699999998, which keeps s1 the newest.
            QJsonObject session{{u"session_id"_s, u"s%1"_s.arg(i)}, {u"timestamp"_s, 1'700'000'000 - i}};
            if (titled)
                session.insert(u"title"_s, u"Talk %1"_s.arg(i));
            list.append(session);
        }
        // Replaces the user's whole list, so seeding again does not add to it.
        area()->sessions.insert(backend->demo().userId, list);
    }
    standin::ChatAccountArea *area() { return backend->area<standin::ChatAccountArea>(); }
    int eventCount(const QString &key) const { return int(sink->eventsWithKey(key).size()); }
    void load(SessionsDrawerController &drawer)
    {
        TaskProbe<void> first(drawer.loadInitialSessions());
        QVERIFY(first.wait());
    }

    // Must stay the first member: the clock and the sink are both taken from it during
    // construction.
    TestServices services;
    ManualClock *clock = &services.clock();
    TestBackend backend;
    std::shared_ptr<RecordingAnalyticsSink> sink;
};
} // namespace

class TestSessionsDrawer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aFullPageAllowsOneMore_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("hasMore");
        // A page holds 20. With 19 the short page proves the end; with exactly 20 the drawer
        // cannot tell, so it still expects more.
        QTest::newRow("19") << 19 << false;
        QTest::newRow("20") << 20 << true;
        QTest::newRow("21") << 21 << true;
    }
    void aFullPageAllowsOneMore()
    {
        QFETCH(int, count);
        QFETCH(bool, hasMore);
        DrawerFixture f;
        f.seed(count);
        SessionsDrawerController drawer;
        f.load(drawer);
        QCOMPARE(drawer.loadedCount(), std::min(count, 20));
        QCOMPARE(drawer.hasMore(), hasMore);
    }

    // An answer that cannot be read is a failed load with a retry, never the
    // "no chats yet" of an empty list.
    void failedLoadIsNotAnEmptyList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray("application/json") << QByteArray(R"({"error":"boom"})");
        QTest::newRow("html page") << 200 << QByteArray("text/html") << QByteArray("<html><body>Gateway</body></html>");
        // Cut off in the middle of a key, so the body starts like a good answer but does not
        // parse.
        QTest::newRow("truncated json") << 200 << QByteArray("application/json")
                                        << QByteArray("{\"sessions\":[{\"session_id\":\"s1\",\"ti");
        QTest::newRow("no session list") << 200 << QByteArray("application/json") << QByteArray(R"({"count":3})");
    }
    void failedLoadIsNotAnEmptyList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        DrawerFixture f;
        // The three sessions are there for the retry to find once the bad answers are gone.
        f.seed(3);
        // Scripted four times, so that repeated requests meet the bad answer too; clearScripts()
        // below drops those left over.
        f.backend.http().script("GET", u"/getPastSessions"_s, standin::Response::text(body, status, contentType), 4);
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        SessionsDrawerController drawer;
        TaskProbe<void> first(drawer.loadInitialSessions());
        QVERIFY(pumpUntil(*f.clock, [&] { return first.done(); }));
        QVERIFY(drawer.loadFailed());
        QCOMPARE(drawer.loadedCount(), 0);
        QCOMPARE(toasts.last().at(0).toString(), u"Failed to load sessions"_s);

        f.backend.http().clearScripts();
        drawer.retryLoad();
        QVERIFY(pumpUntil(*f.clock, [&] { return !drawer.isLoading(); }));
        QVERIFY(!drawer.loadFailed());
        QCOMPARE(drawer.loadedCount(), 3);
    }

    void anEmptyListIsNoFailure()
    {
        DrawerFixture f;
        // Stores an empty list for the user, which is a readable answer, unlike the "no session
        // list" row above.
        f.seed(0);
        SessionsDrawerController drawer;
        f.load(drawer);
        QCOMPARE(drawer.loadedCount(), 0);
        QVERIFY(!drawer.loadFailed());
    }

    void laterPagesAppendWithoutRepeats()
    {
        DrawerFixture f;
        f.seed(25);
        SessionsDrawerController drawer;
        f.load(drawer);
        drawer.onScroll(100, 1000); // far from the end
        pumpIdle();
        QCOMPARE(f.backend.http().requestsTo(u"/getPastSessions"_s).size(), 1);
        // At 100 of 1000 nothing was asked for; at 800 the next page is due. It brings 5 sessions,
        // fewer than 20, which ends the paging.
        drawer.onScroll(800, 1000);
        QTRY_COMPARE(drawer.loadedCount(), 25);
        QVERIFY(!drawer.hasMore());
        // A set drops repeats, so 25 ids mean that the pages did not overlap.
        QSet<QString> ids;
        for (const auto &s : drawer.sessions())
            ids.insert(*s.sessionId);
        QCOMPARE(ids.size(), 25);
        const auto second = f.backend.http().requestsTo(u"/getPastSessions"_s).constLast();
        QCOMPARE(second.query.queryItemValue(u"offset"_s), u"20"_s);
        // The very end of the list, but hasMore is now false, so the request count stays at 2.
        drawer.onScroll(1000, 1000);
        pumpIdle();
        QCOMPARE(f.backend.http().requestsTo(u"/getPastSessions"_s).size(), 2);
    }

    void searchIsDebouncedAndStopsPaging()
    {
        DrawerFixture f;
        // A full page leaves hasMore true, so when scrolling asks for nothing at the end, the
        // search is the reason and not the end of the list.
        f.seed(20);
        SessionsDrawerController drawer;
        f.load(drawer);
        drawer.setSearchText(u"t"_s);
        f.clock->advance(100);
        drawer.setSearchText(u"ta"_s);
        f.clock->advance(100);
        drawer.setSearchText(u"TALK 1"_s);
        // Each new text restarts the 300 ms wait. By now 499 ms have passed since the first text
        // but only 299 since the last, so nothing has been searched yet.
        f.clock->advance(299);
        QCOMPARE(f.eventCount(u"sessions_search"_s), 0);
        f.clock->advance(1);
        QCOMPARE(f.eventCount(u"sessions_search"_s), 1);
        // "talk 1" and "talk 10" to "talk 19".
        QCOMPARE(drawer.filteredSessions().size(), 11);
        drawer.onScroll(1000, 1000);
        pumpIdle();
        QCOMPARE(f.backend.http().requestsTo(u"/getPastSessions"_s).size(), 1);
    }

    void titlesArriveThroughPolling()
    {
        DrawerFixture f;
        f.seed(2, false);
        SessionsDrawerController drawer;
        drawer.start();
        QTRY_COMPARE(drawer.loadedCount(), 2);
        // A session without a title is shown by its date until a title arrives.
        QVERIFY(drawer.sessionRows().constFirst().toMap().value(u"title"_s).toString().startsWith(u"Session on "_s));
        QCOMPARE(drawer.sessionsWithoutTitles().size(), 2);

        // This is a copy, as is each object taken from it, so the changed session is put back into
        // the list and the list into the area.
        auto list = f.area()->sessions.value(f.backend->demo().userId);
        for (int i = 0; i < list.size(); ++i) {
            auto session = list.at(i).toObject();
            session.insert(u"title"_s, u"Named %1"_s.arg(i));
            list.replace(i, session);
        }
        f.area()->sessions.insert(f.backend->demo().userId, list);
        f.clock->advance(SessionsDrawerController::kTitlePollMs);
        // The event is counted once for the poll, not once for each of the two titles.
        QTRY_COMPARE(f.eventCount(u"session_titles_generated"_s), 1);
        QCOMPARE(drawer.sessionRows().constFirst().toMap().value(u"title"_s).toString(), u"Named 0"_s);
        // With no untitled session left there is nothing to poll for.
        QVERIFY(!drawer.isPollingTitles());
    }

    void choosingASessionClosesFirstAndHandsOverLater()
    {
        DrawerFixture f;
        f.seed(3);
        Host host;
        SessionsDrawerController drawer;
        drawer.setHost(&host);
        drawer.setCurrentSessionId(u"s1"_s);
        f.load(drawer);
        drawer.selectSession(0); // the current one: nothing
        QCOMPARE(AppNavigator::instance().topPage(), u"SessionsDrawer"_s);
        // Row 1 is s2, as the list starts with the newest. The drawer leaves at once, and the host
        // hears of the choice 100 ms later.
        drawer.selectSession(1);
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
        QVERIFY(host.selected.isEmpty());
        f.clock->advance(100);
        QCOMPARE(host.selected, QStringList{u"s2|Talk 2"_s});
    }

    void leftwardDragBeyondEightyCloses()
    {
        DrawerFixture f;
        SessionsDrawerController drawer;
        drawer.dragStarted(300);
        // 300 to 220 is exactly 80, which is not enough. In the second drag 219 makes it 81, and
        // the drawer closes during the move, before any dragEnded().
        drawer.dragUpdated(220);
        drawer.dragEnded();
        QCOMPARE(AppNavigator::instance().topPage(), u"SessionsDrawer"_s);
        drawer.dragStarted(300);
        drawer.dragUpdated(219);
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
    }

    void timestamps_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        // Five past midnight on the first of a month: 11:30 PM is only 35 minutes earlier, yet it
        // must read as yesterday, across the change of month.
        const QDateTime now(QDate(2024, 6, 1), QTime(0, 5));
        QTest::newRow("today") << QDateTime(QDate(2024, 6, 1), QTime(0, 1)) << now << u"Today 12:01 AM"_s;
        QTest::newRow("last day of last month")
            << QDateTime(QDate(2024, 5, 31), QTime(23, 30)) << now << u"Yesterday 11:30 PM"_s;
        QTest::newRow("this year") << QDateTime(QDate(2024, 2, 3), QTime(15, 5)) << now << u"Feb 3, 3:05 PM"_s;
        QTest::newRow("other year") << QDateTime(QDate(2023, 2, 3), QTime(15, 5)) << now << u"Feb 3, 2023"_s;
    }
    void timestamps()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        // The expected texts have English month names and AM/PM, so the machine's own locale must
        // not decide them.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(SessionsDrawerController::formatTimestamp(double(time.toSecsSinceEpoch()), now), text);
        // The same moment in milliseconds must give the same text as in seconds.
        QCOMPARE(SessionsDrawerController::formatTimestamp(double(time.toMSecsSinceEpoch()), now), text);
    }

    void stampsBeyondAnyDateShowNoTime_data()
    {
        QTest::addColumn<double>("stamp");
        QTest::newRow("-1e300") << -1e300;
        QTest::newRow("1e300") << 1e300;
        QTest::newRow("not a number") << qQNaN();
    }
    void stampsBeyondAnyDateShowNoTime()
    {
        QFETCH(double, stamp);
        QCOMPARE(SessionsDrawerController::formatTimestamp(stamp, QDateTime(QDate(2024, 6, 1), QTime(0, 5))),
                 QString());
        // With neither a title nor a usable time, the "Session on" form has no date to show, so a
        // fixed name takes its place.
        SessionsData untitled;
        untitled.timestamp = stamp;
        QCOMPARE(SessionsDrawerController::shownTitle(untitled), u"Untitled Chat"_s);
    }
};

QTEST_GUILESS_MAIN(TestSessionsDrawer)
#include "tst_sessions_drawer.moc"
