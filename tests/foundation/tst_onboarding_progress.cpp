/*
 * Tests how NavigationService and OnboardingProgressRefreshService load onboarding progress,
 * recent sessions and user statistics, and what they leave in local storage. A typical test sets
 * up an AccountFixture, seeds storage or scripts a backend reply, runs one load through a
 * TaskProbe and then compares the result with the cached entries. An empty request record after a
 * load proves that the answer came from the cache. The failure tests check what is still returned
 * and which cache entries stay unwritten.
 */
#include "account_fixture.h"
#include "log_capture.h"

#include "routes_chat_account.h"
#include "routes_users.h"

#include "foundation/navigation_service.h"

#include <QJsonArray>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace tovana::standin;
using namespace Qt::StringLiterals;

namespace {

// Wraps a literal body in a reply so that a test can choose any status, with the body sent exactly
// as written.
Response raw(int status, const QByteArray &body)
{
    return Response::text(body, status, "application/json");
}

template<typename T>
T finished(TaskProbe<T> &probe)
{
    if (!probe.wait())
        qFatal("load did not finish");
    return probe.result();
}

// The marker keeps a missing key apart from one that holds an empty string, and makes a failed
// comparison easy to read.
QString cached(const QString &key)
{
    return StorageService::instance().getString(key).value_or(u"<absent>"_s);
}

// A missing key or broken JSON gives an empty object, so the comparison that follows fails on its
// values without a separate check.
QJsonObject cachedJson(const QString &key)
{
    return QJsonDocument::fromJson(cached(key).toUtf8()).object();
}

// A session without an id becomes an empty string and is not skipped, so the list keeps its length
// and such an entry shows up in the comparison.
QStringList ids(const QList<SessionsData> &sessions)
{
    QStringList out;
    for (const auto &s : sessions)
        out.append(s.sessionId.value_or(QString()));
    return out;
}

} // namespace

class TestOnboardingProgress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void progressFromTheBackendIsCached()
    {
        AccountFixture f;
        NavigationService service;
        TaskProbe<std::optional<OnboardingProgress>> probe(service.loadOnboardingProgress());
        QCOMPARE(finished(probe), std::optional(OnboardingProgress{2, 18}));
        QCOMPARE(cachedJson(u"cached_intake"_s), (QJsonObject{{u"completed"_s, 2}, {u"total"_s, 18}}));

        // The next load is answered from the cache.
        f.backend.http().clearRequests();
        TaskProbe<std::optional<OnboardingProgress>> again(service.loadOnboardingProgress());
        QCOMPARE(finished(again), std::optional(OnboardingProgress{2, 18}));
        QVERIFY(f.backend.http().requests().isEmpty());
    }

    void progressFromTheCache_data()
    {
        QTest::addColumn<QString>("cache");
        QTest::addColumn<bool>("intakeDone");
        QTest::addColumn<int>("completed"); // -1: none
        QTest::addColumn<int>("total");
        QTest::newRow("total defaults to 18") << u"{\"completed\": 4}"_s << false << 4 << 18;
        QTest::newRow("both given") << u"{\"completed\": 5, \"total\": 9}"_s << false << 5 << 9;
        // The finished flag outweighs the cached count: there is no progress to show even though 4
        // is stored. The total of 0 is a filler that is not compared.
        QTest::newRow("intake finished") << u"{\"completed\": 4}"_s << true << -1 << 0;
        // Unreadable cache content gives no progress, and the load does not turn to the backend
        // for a replacement.
        QTest::newRow("not json") << u"{completed"_s << false << -1 << 0;
    }

    void progressFromTheCache()
    {
        QFETCH(QString, cache);
        QFETCH(bool, intakeDone);
        QFETCH(int, completed);
        QFETCH(int, total);
        AccountFixture f;
        StorageService::instance().setString(u"cached_intake"_s, cache);
        Preferences::instance().saveInTakeStatus(intakeDone);
        NavigationService service;
        TaskProbe<std::optional<OnboardingProgress>> probe(service.loadOnboardingProgress());
        const auto progress = finished(probe);
        if (completed < 0)
            QVERIFY(!progress);
        else
            QCOMPARE(progress, std::optional(OnboardingProgress{completed, total}));
        QVERIFY(f.backend.http().requests().isEmpty());
        QCOMPARE(cached(u"cached_intake"_s), cache); // a load never rewrites a cache it did not read from the backend
    }

    void progressDefaultsWhenTheReplyHasNoProgress()
    {
        AccountFixture f;
        f.backend.http().script("GET", u"/getIntake"_s, raw(200, R"({"message":"none","status":"ok"})"));
        NavigationService service;
        TaskProbe<std::optional<OnboardingProgress>> probe(service.loadOnboardingProgress());
        // A successful reply without a progress part means 0 of 18, which is different from having
        // no progress at all.
        QCOMPARE(finished(probe), std::optional(OnboardingProgress{0, 18}));
    }

    void refreshWhileTheBackendIsDownLeavesNoCache()
    {
        AccountFixture f;
        LogCapture logs;
        // An old value is put in place to show that a refresh discards it, even when the backend
        // has nothing to put in its stead.
        StorageService::instance().setString(u"cached_intake"_s, u"{\"completed\": 4}"_s);
        // This reply serves just the first refresh; the second one further down gets the backend's
        // regular answer.
        f.backend.http().script("GET", u"/getIntake"_s, raw(503, R"({"message":"down"})"));
        TaskProbe<void> probe(OnboardingProgressRefreshService::instance().refreshProgress());
        QVERIFY(probe.wait());
        QCOMPARE(cached(u"cached_intake"_s), u"<absent>"_s);
        QVERIFY(logs.anyContains(u"API error loading intake progress: ApiException: down"_s));
        QVERIFY(logs.anyContains(u"OnboardingProgressRefreshService: No progress data available"_s));

        // Back up: the next load asks the backend again and caches its answer.
        TaskProbe<void> later(OnboardingProgressRefreshService::instance().refreshProgress());
        QVERIFY(later.wait());
        QCOMPARE(cachedJson(u"cached_intake"_s).value(u"completed"_s).toInt(), 2);
        QVERIFY(logs.anyContains(u"OnboardingProgressRefreshService: Progress updated - 2/18 questions completed"_s));
    }

    void recentSessionsNewestFirst()
    {
        AccountFixture f;
        NavigationService service;
        TaskProbe<QList<SessionsData>> probe(service.loadRecentSessions());
        QCOMPARE(ids(finished(probe)), (QStringList{u"demo-session-5"_s, u"demo-session-4"_s, u"demo-session-3"_s}));
        // All 5 sessions are cached although 3 are returned, so the cut to three applies to the
        // result and not to what is stored.
        QCOMPARE(cachedJson(u"cached_sessions"_s).value(u"sessions"_s).toArray().size(), 5);

        // Answered from the cache the next time.
        f.backend.http().clearRequests();
        TaskProbe<QList<SessionsData>> again(service.loadRecentSessions());
        QCOMPARE(ids(finished(again)), (QStringList{u"demo-session-5"_s, u"demo-session-4"_s, u"demo-session-3"_s}));
        QVERIFY(f.backend.http().requests().isEmpty());
    }

    void recentSessionsEdgeCases_data()
    {
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QStringList>("expected");
        // Stored oldest first with timestamps 1 and 2, so the result is turned round to b, a. With
        // fewer than three sessions, those there are get returned.
        QTest::newRow("fewer than three")
            << u"{\"sessions\":[{\"session_id\":\"a\",\"timestamp\":1},{\"session_id\":\"b\",\"timestamp\":2}]}"_s
            << QStringList{u"b"_s, u"a"_s};
        // A history listed newest first keeps its order.
        QTest::newRow("newest first")
            << u"{\"sessions\":[{\"session_id\":\"c\",\"timestamp\":3},{\"session_id\":\"b\",\"timestamp\":2},{\"session_id\":\"a\",\"timestamp\":1},{\"session_id\":\"z\",\"timestamp\":0}]}"_s
            << QStringList{u"c"_s, u"b"_s, u"a"_s};
        QTest::newRow("empty list") << u"{\"sessions\":[]}"_s << QStringList{};
        QTest::newRow("not json") << u"[oops"_s << QStringList{};
    }

    void recentSessionsEdgeCases()
    {
        QFETCH(QString, cache);
        QFETCH(QStringList, expected);
        AccountFixture f;
        StorageService::instance().setString(u"cached_sessions"_s, cache);
        NavigationService service;
        TaskProbe<QList<SessionsData>> probe(service.loadRecentSessions());
        QCOMPARE(ids(finished(probe)), expected);
        // Holds for the broken and the empty cache too: once an entry exists, the load does not
        // ask the backend.
        QVERIFY(f.backend.http().requests().isEmpty());
    }

    void recentSessionsFailureGivesAnEmptyList()
    {
        AccountFixture f;
        f.backend.http().script("GET", u"/getPastSessions"_s, raw(500, R"({"message":"db"})"));
        NavigationService service;
        TaskProbe<QList<SessionsData>> probe(service.loadRecentSessions());
        // The failure reaches the caller as an empty list. Nothing is cached, which keeps a failed
        // load from being mistaken for an empty history later.
        QVERIFY(finished(probe).isEmpty());
        QCOMPARE(cached(u"cached_sessions"_s), u"<absent>"_s);
    }

    void userStatsRefreshEveryCache()
    {
        AccountFixture f;
        NavigationService service;
        TaskProbe<std::optional<UserStats>> probe(service.loadUserStats());
        const auto stats = finished(probe);
        QVERIFY(stats);
        QCOMPARE(stats->displayName, u"Demo User"_s);
        QCOMPARE(cached(u"userName"_s), u"Demo User"_s);
        QCOMPARE(cached(u"userHandle"_s), u"demo"_s);
        QCOMPARE(cachedJson(u"cached_user_data"_s).value(u"email"_s).toString(), f.backend->demo().email);
        QCOMPARE(cachedJson(u"cached_sessions"_s).value(u"sessions"_s).toArray().size(), 5);
        // The streak entry uses camel-case keys, unlike the session_id and timestamp of the
        // sessions entry, so the two cannot share a naming rule.
        QCOMPARE(cachedJson(u"cached_streaks"_s), (QJsonObject{{u"currentStreak"_s, 3}, {u"allTimeHighStreak"_s, 7}}));
    }

    void userStatsStopAtTheFirstFailure()
    {
        AccountFixture f;
        // Changes the backend's own record before the load, so the user reply arrives without a
        // last name while the request itself succeeds.
        f.backend->area<UsersArea>()->find(f.userId)->lastName.clear();
        f.backend.http().script("GET", u"/getPastSessions"_s, raw(500, R"({"message":"db"})"));
        StorageService::instance().setString(u"userName"_s, u"Old Name"_s);
        NavigationService service;
        TaskProbe<std::optional<UserStats>> probe(service.loadUserStats());
        // Without a full name in the reply the stored one stays on display, and a result is still
        // returned although the sessions request fails.
        QCOMPARE(finished(probe)->displayName, u"Old Name"_s);
        QCOMPARE(cached(u"cached_user_data"_s), u"<absent>"_s); // no last name: record not cached
        // The handle is still updated from the reply even though the record as a whole was not
        // cached.
        QCOMPARE(cached(u"userHandle"_s), u"demo"_s);
        // Sessions are asked for before streaks, so the 500 on sessions means that the streak
        // request is not sent.
        QVERIFY(f.backend.http().requestsTo(u"/getCurrentStreak"_s).isEmpty());
        QCOMPARE(cached(u"cached_streaks"_s), u"<absent>"_s);
    }

    void cachedUserStatsName_data()
    {
        QTest::addColumn<QString>("userName");   // "~" = absent
        QTest::addColumn<QString>("cachedUser"); // "~" = absent
        QTest::addColumn<QString>("prefsName");  // "~" = absent
        QTest::addColumn<QString>("expected");
        // The cached record gives "Ann Lee" and wins over both the stored "Old" and the preference
        // "P".
        QTest::newRow("record wins") << u"Old"_s << u"{\"first_name\":\"Ann\",\"last_name\":\"Lee\"}"_s << u"P"_s
                                     << u"Ann Lee"_s;
        // The literal text "null null" is treated as no real name and gives way to the name from
        // the preferences.
        QTest::newRow("null null replaced") << u"null null"_s << u"~"_s << u"Pat Kim"_s << u"Pat Kim"_s;
        // An empty preference is no replacement, so the old text stays as it is.
        QTest::newRow("null null kept without a name") << u"null null"_s << u"~"_s << u""_s << u"null null"_s;
        QTest::newRow("nothing stored") << u"~"_s << u"~"_s << u"~"_s << u""_s;
    }

    void cachedUserStatsName()
    {
        QFETCH(QString, userName);
        QFETCH(QString, cachedUser);
        QFETCH(QString, prefsName);
        QFETCH(QString, expected);
        AccountFixture f;
        // "~" leaves the key unwritten, which is not the same as storing an empty string, as the
        // third row does for the preference.
        if (userName != u"~"_s)
            StorageService::instance().setString(u"userName"_s, userName);
        if (cachedUser != u"~"_s)
            StorageService::instance().setString(u"cached_user_data"_s, cachedUser);
        if (prefsName != u"~"_s)
            Preferences::instance().saveName(prefsName);
        NavigationService service;
        TaskProbe<std::optional<UserStats>> probe(service.loadCachedUserStats());
        QCOMPARE(finished(probe)->displayName, expected);
        // The name that was settled on must also be what userName holds afterwards. In the row
        // with nothing stored, value_or() accepts an absent key as well as an empty one.
        QCOMPARE(StorageService::instance().getString(u"userName"_s).value_or(QString()), expected);
        QVERIFY(f.backend.http().requests().isEmpty());
    }

    void hasRatedApp()
    {
        AccountFixture f;
        NavigationService service;
        TaskProbe<bool> probe(service.hasRatedApp());
        // Nothing in this test records a rating beforehand, so this pins down the answer for an
        // account in its starting state.
        QCOMPARE(finished(probe), false);
    }
};

QTEST_GUILESS_MAIN(TestOnboardingProgress)
#include "tst_onboarding_progress.moc"
