#include "fake_identity_client.h"
#include "foundation/api_requests.h"
#include "foundation/app_services.h"
#include "foundation/canonical_memories_api.h"
#include "foundation/json_read.h"
#include "foundation/memory_graph_api.h"
#include "foundation/navigation_requests.h"
#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "manual_clock.h"
#include "roads_fixture.h"
#include "routes_past_sessions.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// A signed-in person against the stand-in, in virtual time.
struct PastSessionsFixture
{
    // The body runs after the members below are built, so the spies already listen during the
    // setup. The refreshed token is made with another offset than the ordinary one, which lets
    // tokenRule tell by comparison whether a renewal took place. With signedIn false no user id is
    // saved either, and noTokenPerRequest depends on that.
    explicit PastSessionsFixture(bool signedIn = true)
    {
        if (signedIn) {
            run(services.root().preferences().saveUserId(backend->demo().userId));
            identity->signedIn = true;
            identity->idToken = backend->demoToken();
            identity->refreshedIdToken = backend->demoToken(7200);
        }
    }

    // Takes over the task and drives it with the services' own clock, so waits inside a request
    // follow that clock. Calls that are expected to throw use TaskProbe instead, because its
    // errorText can be compared.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return awaitInVirtualTime(services.clock(), std::move(task));
    }
    // This is not a plain read: getToken prefers the token of a signed-in identity session and
    // stores it. No token at all becomes an empty string.
    QString stored() { return run(services.root().preferences().getToken()).value_or(QString()); }
    // State behind the backend's routes. Tests set its status fields before a request to force an
    // answer, and read its recorded lists afterwards to see what arrived.
    standin::PastSessionsArea &area() { return *backend->area<standin::PastSessionsArea>(); }
    // Texts in the order they were raised, so comparing the whole list checks the number of toasts
    // as well as their wording.
    QStringList toasts() const
    {
        QStringList texts;
        for (const auto &call : toastSpy)
            texts.append(call.at(0).toString());
        return texts;
    }

    // Order matters here: members are built from top to bottom and destroyed in reverse. The
    // requests and the toast spy hold on to objects of services.root(), so services has to come
    // before them and outlive them.
    TestServices services;
    TestBackend backend;
    ConnectivityGuard network;
    FakeIdentityGuard identity;
    ApiRequests requests{services.root()};
    QSignalSpy toastSpy{&services.root().toastHub(), &ToastHub::toastRequested};
    QSignalSpy signIn{&NavigationRequests::instance(), &NavigationRequests::signInRequested};
};

// Malformed text or a document that is not an object gives an empty object rather than an error,
// so a typo in a test's JSON shows up as missing keys.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test runs each private slot as a test, and one with a _data twin once per row. The fixtures
// are local to the slots, so forced statuses and recorded toasts do not carry over from one row to
// the next.
class TestPastSessionRequests : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The token rule: a valid token is sent as it is; an expired or empty one
    // is renewed and stored; none to be had sends the person to sign-in.
    void tokenRule_data()
    {
        QTest::addColumn<QString>("given"); // "valid", "expired", "empty"
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("renewed");
        QTest::newRow("valid token used as is") << u"valid"_s << true << false;
        QTest::newRow("expired token renewed") << u"expired"_s << true << true;
        QTest::newRow("empty token renewed") << u"empty"_s << true << true;
        // The renewed column has no effect in this row, because the test returns before comparing
        // it.
        QTest::newRow("signed out: sign-in") << u"empty"_s << false << false;
    }
    void tokenRule()
    {
        QFETCH(QString, given);
        QFETCH(bool, signedIn);
        QFETCH(bool, renewed);
        PastSessionsFixture f;
        // The fixture was built signed in, so the user id stays saved even in the signed-out row.
        // Only the session flag and the token a renewal would deliver are taken away, which leaves
        // the request no way to get a token.
        f.identity->signedIn = signedIn;
        if (!signedIn)
            f.identity->refreshedIdToken.clear();
        // The negative offset yields a token that has already expired; the default one is still
        // valid.
        const QString token = given == u"valid"_s     ? f.backend->demoToken()
                              : given == u"expired"_s ? f.backend->demoToken(-60)
                                                      : QString();
        const auto history = f.run(f.requests.getChatHistory(u"demo-session-1"_s, token));
        // Signed out, the request reports "false" instead of throwing. It asks for sign-in exactly
        // once and shows exactly one toast, so a second attempt that signalled again would fail
        // here.
        if (!signedIn) {
            QCOMPARE(history.status, u"false"_s);
            QCOMPARE(f.signIn.size(), 1);
            QCOMPARE(f.toasts(), QStringList{ApiRequests::kSessionExpired});
            return;
        }
        QCOMPARE(history.status, u"true"_s);
        QVERIFY(!history.page.value(u"messages"_s).toArray().isEmpty());
        // Comparing with the column tests both directions: a renewal must force a fetch, and a
        // valid token must not cause one.
        QCOMPARE(f.identity->forcedFetchCount > 0, renewed);
        // Works both ways too: after a renewal the stored token equals the refreshed one, and in
        // the valid row it must differ from it.
        QCOMPARE(f.stored() == f.identity->refreshedIdToken, renewed);
        QCOMPARE(f.signIn.size(), 0);
    }

    // Offline: nothing is sent, each request gives its empty result and the toast.
    void offlineGivesEmptyResults()
    {
        PastSessionsFixture f;
        // The person is signed in and the token is valid, so the network is the only reason left
        // for the empty results.
        f.network->setOnline(false);
        const QString token = f.backend->demoToken();
        const auto history = f.run(f.requests.getChatHistory(u"demo-session-1"_s, token));
        // The offline status is empty, which callers can tell from the "false" of a refused or
        // signed-out request.
        QCOMPARE(history.status, QString());
        QCOMPARE(history.message, QString());
        const auto overview = f.run(f.requests.getSessionOverviewWithScore(u"demo-session-1"_s, token));
        QCOMPARE(overview.message, QString());
        QVERIFY(overview.sessionSummary.isEmpty());
        QVERIFY(!f.run(f.requests.getTovanaScore(token)));
        QVERIFY(!f.run(f.requests.refreshSessionOverview(u"demo-session-1"_s, token)));
        // Four requests, four toasts: the overview with score counts once, so its score part must
        // not add a toast of its own.
        QCOMPARE(f.toasts(), QStringList(4, ApiRequests::kNoInternet));
        // The refresh is the one request here that changes something on the backend, and no
        // session was regenerated.
        QVERIFY(f.area().regenerated.isEmpty());
    }

    // Without a token the overview answers "Token Expired" silently, the
    // score nothing, the refresh false with the toast.
    void noTokenPerRequest()
    {
        // No user id is saved and no token is given, which is the starting point for the order
        // checked below.
        PastSessionsFixture f(false);
        QCOMPARE(f.run(f.requests.getSessionOverview(u"s"_s, QString())).message, u"Token Expired"_s);
        QVERIFY(!f.run(f.requests.getTovanaScore(QString())));
        QVERIFY(f.toasts().isEmpty());
        // Silent refers to toasts only: the overview and the score each asked for sign-in, which
        // makes two.
        QCOMPARE(f.signIn.size(), 2);
        // The refresh asks for a user id before the token.
        QVERIFY(!f.run(f.requests.refreshSessionOverview(u"s"_s, QString())));
        // Still two: without a user id the refresh returned false before it reached the token
        // step, so no third sign-in request was raised.
        QCOMPARE(f.signIn.size(), 2);
        // Any saved id gets the refresh past its first check. It then stops at the missing token,
        // and this time the session toast appears.
        f.run(f.services.root().preferences().saveUserId(u"someone"_s));
        QVERIFY(!f.run(f.requests.refreshSessionOverview(u"s"_s, QString())));
        QCOMPARE(f.toasts(), QStringList{ApiRequests::kSessionExpired});
    }

    void failureTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The socket's own text, "refused", is replaced by a general sentence. The http and format
        // messages are passed on unchanged, and any other exception is prefixed.
        QTest::newRow("socket") << 0 << u"Something went wrong please try again later."_s;
        QTest::newRow("http") << 1 << u"bad framing"_s;
        QTest::newRow("format") << 2 << u"not json"_s;
        QTest::newRow("other") << 3 << u"An unknown error occurred: boom"_s;
    }
    void failureTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // The exceptions are built without being thrown, since failureText takes a pointer to one.
        // This tests the mapping without sending a request.
        std::exception_ptr failure;
        switch (kind) {
        case 0:
            failure = std::make_exception_ptr(SocketException(u"refused"_s));
            break;
        case 1:
            failure = std::make_exception_ptr(HttpException(u"bad framing"_s));
            break;
        case 2:
            failure = std::make_exception_ptr(FormatException(u"not json"_s));
            break;
        default:
            failure = std::make_exception_ptr(std::runtime_error("boom"));
        }
        QCOMPARE(ApiRequests::failureText(failure), text);
    }

    // A refused read carries the body's "error"; a 401 is not special.
    void refusedReadsCarryTheErrorText()
    {
        PastSessionsFixture f;
        // The token is valid, so the 401 comes from the forced status alone. It must neither renew
        // the token nor open sign-in; the person just sees the text from the body.
        f.area().overviewStatus = 401;
        const auto overview = f.run(f.requests.getSessionOverview(u"demo-session-1"_s, f.backend->demoToken()));
        QCOMPARE(overview.message, u"Overview unavailable"_s);
        QCOMPARE(f.signIn.size(), 0);
        // A crafted id is refused before anything is sent.
        const auto history = f.run(f.requests.getChatHistory(u"../my-score"_s, f.backend->demoToken()));
        // A refused id gives the "false" status, not the empty status of an offline request.
        QCOMPARE(history.status, u"false"_s);
    }

    void overviewParsing_data()
    {
        QTest::addColumn<QByteArray>("json");
        // An invalid QVariant stands for a duration that must be absent, which keeps it apart from
        // a real duration of 0.
        QTest::addColumn<QVariant>("duration");
        QTest::addColumn<QList<double>>("moods");
        QTest::addColumn<QStringList>("summary");
        QTest::addColumn<QString>("takeaways");
        // Minutes are converted to seconds: 2.5 * 60 = 150.
        QTest::newRow("minutes") << QByteArray(R"({"duration_minutes": 2.5})") << QVariant(150.0) << QList<double>{}
                                 << QStringList{} << QString();
        // A null counts like a missing key, so the duration has no value rather than 0.
        QTest::newRow("neither duration") << QByteArray(R"({"session_duration": null})") << QVariant()
                                          << QList<double>{} << QStringList{} << QString();
        QTest::newRow("one mood") << QByteArray(R"({"sentiment_score": 0.4})") << QVariant() << QList<double>{0.4}
                                  << QStringList{} << QString();
        // The list is chosen because its key is present, not because it has entries: an empty list
        // stays empty and the single score 0.4 is ignored.
        QTest::newRow("empty list wins") << QByteArray(R"({"sentiment_scores": [], "sentiment_score": 0.4})")
                                         << QVariant() << QList<double>{} << QStringList{} << QString();
        // Unlike an empty list, a null summary lets the fallback in: "brief" fills the summary and
        // "outcome" the takeaways.
        QTest::newRow("brief and outcome") << QByteArray(R"({"session_summary": null, "brief": ["a"], "outcome": "b"})")
                                           << QVariant() << QList<double>{} << QStringList{u"a"_s} << u"b"_s;
        // With both spellings present the primary keys win, so "z" and "o" are dropped. The whole
        // number 1 is accepted as a double.
        QTest::newRow("primary keys") << QByteArray(R"({"session_duration": 61, "sentiment_scores": [1, -0.5],
            "session_summary": ["x", "y"], "brief": ["z"], "takeaways": "t", "outcome": "o"})")
                                      << QVariant(61.0) << QList<double>{1, -0.5} << QStringList{u"x"_s, u"y"_s}
                                      << u"t"_s;
    }
    void overviewParsing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, duration);
        QFETCH(QList<double>, moods);
        QFETCH(QStringList, summary);
        QFETCH(QString, takeaways);
        const auto overview = SessionOverViewModel::fromJson(QJsonDocument::fromJson(json).object());
        // Presence is compared first, so the value is only dereferenced when there is one.
        QCOMPARE(overview.sessionDuration.has_value(), duration.isValid());
        if (duration.isValid())
            QCOMPARE(*overview.sessionDuration, duration.toDouble());
        QCOMPARE(overview.sentimentScores, moods);
        QCOMPARE(overview.sessionSummary, summary);
        QCOMPARE(overview.takeaways, takeaways);
    }

    void overviewRoundTripAndTypeErrors()
    {
        const auto overview = SessionOverViewModel::fromJson(parse(
            R"({"session_duration": 30, "total_messages": 4, "message": "m", "tovana_score": {"current_score": 70, "trend": "up"}})"));
        const auto json = overview.toJson();
        QVERIFY(!json.contains(u"message"_s));
        // The input had four keys, yet nine are written: fields that were not set still get a key.
        // The notice in "message" is the one input key that is left out.
        QCOMPARE(json.keys().size(), 9);
        QCOMPARE(json.value(u"tovana_score"_s).toObject().value(u"current_score"_s).toDouble(), 70.0);
        // The comparison is between JSON and JSON, as the message is already lost in the first
        // conversion and the two models would differ.
        QCOMPARE(SessionOverViewModel::fromJson(json).toJson(), json);
        // A missing or null key is tolerated, but a value of the wrong type throws: here a number
        // in place of text, then text in place of a list.
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, SessionOverViewModel::fromJson(parse(R"({"takeaways": 3})")));
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, SessionOverViewModel::fromJson(parse(R"({"session_summary": "x"})")));
    }

    // A clean read gets the score attached; a read with a notice does not.
    void scoreAttachedOnlyToCleanReads()
    {
        PastSessionsFixture f;
        const QString token = f.backend->demoToken();
        auto overview = f.run(f.requests.getSessionOverviewWithScore(u"demo-session-1"_s, token));
        QVERIFY(overview.tovanaScore);
        QCOMPARE(overview.tovanaScore->trend, u"improving"_s);
        QCOMPARE(overview.sentimentScores.size(), 8);

        // This overview is answered normally but carries a message. The message alone must be
        // enough to leave the score out, even though the score request worked just before.
        f.area().overviews.insert(u"s-notice"_s, parse(R"({"message": "Still processing"})"));
        overview = f.run(f.requests.getSessionOverviewWithScore(u"s-notice"_s, token));
        QCOMPARE(overview.message, u"Still processing"_s);
        QVERIFY(!overview.tovanaScore);
    }

    // The refresh table: true when a step took it or, failing both, the read answers.
    void refreshTable_data()
    {
        QTest::addColumn<int>("summary");
        QTest::addColumn<int>("analytics");
        QTest::addColumn<int>("read");
        QTest::addColumn<bool>("result");
        // The later steps are set to fail, so the true can only come from the first step.
        QTest::newRow("summary 202") << 202 << 500 << 500 << true;
        QTest::newRow("summary 500, analytics 202") << 500 << 202 << 500 << true;
        // A read of 0 forces no failure. The result is then true although no step accepted the
        // refresh, and nothing is regenerated.
        QTest::newRow("both fail, read 200") << 500 << 500 << 0 << true;
        QTest::newRow("all fail") << 500 << 503 << 500 << false;
    }
    void refreshTable()
    {
        QFETCH(int, summary);
        QFETCH(int, analytics);
        QFETCH(int, read);
        QFETCH(bool, result);
        PastSessionsFixture f;
        f.area().summaryStatus = summary;
        f.area().analyticsStatus = analytics;
        f.area().overviewStatus = read;
        QCOMPARE(f.run(f.requests.refreshSessionOverview(u"demo-session-2"_s, f.backend->demoToken())), result);
        // Regeneration follows the two steps, not the result: in the row with only a good read the
        // result is true while this stays false.
        QCOMPARE(f.area().regenerated.contains(u"demo-session-2"_s), summary == 202 || analytics == 202);
    }

    // Memories: defaults of missing keys, counts without "counts", the ages.
    void memoriesParsing()
    {
        const auto page = CanonicalMemoriesResponse::fromJson(parse(
            R"({"memories": [{"canonical_key": "k", "summary_text": "t"}, {"section": "open_loops", "status": "possible"}]})"));
        // Without "counts" the total falls back to the length of the list, 2. The per-status
        // counts are not tallied: active stays 0 although the first memory defaults to active.
        QCOMPARE(page.counts.total, 2);
        QCOMPARE(page.counts.active, 0);
        QCOMPARE(page.memories[0].section, u"about_you"_s);
        QCOMPARE(page.memories[0].status, u"active"_s);
        QCOMPARE(page.memories[0].canonicalVersion, 1);
        QCOMPARE(page.memories[1].status, u"possible"_s);
        QVERIFY(!page.isEmpty());
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, MemoryItem::fromJson(parse(R"({"summary_text": 1})")));
        // An empty reply still yields a usable result, because the verdict that was sent fills the
        // missing feedback.
        QCOMPARE(FeedbackResult::fromJson({}, u"hide"_s).feedback, u"hide"_s);
    }

    void relativeTime_data()
    {
        QTest::addColumn<qint64>("daysAgo");
        QTest::addColumn<QString>("text");
        // A time still ahead, as a device clock running behind could produce, reads as today and
        // not as a negative age.
        QTest::newRow("future") << qint64(-3) << u"today"_s;
        QTest::newRow("hours") << qint64(0) << u"today"_s;
        QTest::newRow("1 day") << qint64(1) << u"1d ago"_s;
        QTest::newRow("6 days") << qint64(6) << u"6d ago"_s;
        // Units are rounded down: 13 days are one full week, 45 days one full month, 400 days one
        // full year.
        QTest::newRow("13 days") << qint64(13) << u"1w ago"_s;
        QTest::newRow("45 days") << qint64(45) << u"1mo ago"_s;
        QTest::newRow("400 days") << qint64(400) << u"1y ago"_s;
    }
    void relativeTime()
    {
        QFETCH(qint64, daysAgo);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::fromString(u"2026-03-05T12:00:00Z"_s, Qt::ISODate);
        // The extra minute puts the age just past the day mark, so the row for 1 day is 24 hours
        // and 1 minute old and counts as one whole day.
        const QString seen = now.addDays(-daysAgo).addSecs(-60).toString(Qt::ISODate);
        QCOMPARE(MemoryItem::relativeTime(seen, now), text);
        // Text that is not a date, or no text, gives an empty label instead of a wrong age.
        QCOMPARE(MemoryItem::relativeTime(u"yesterday"_s, now), QString());
        QCOMPARE(MemoryItem::relativeTime(QString(), now), QString());
    }

    // Verdicts and the graph against the stand-in, with their failures.
    void memoriesAgainstTheStandIn()
    {
        PastSessionsFixture f;
        CanonicalMemoriesApi memories(f.services.root());
        const auto page = f.run(memories.getMemories());
        QVERIFY(page.counts.possible > 0);
        const QString key = page.memories.first().canonicalKey;
        const auto verdict = f.run(memories.sendFeedback(key, u"reject"_s));
        QVERIFY(verdict.success);
        // The recorded body shows that the request itself adds the user id; the caller passes only
        // key and verdict.
        QCOMPARE(f.area().feedback.constLast().value(u"canonical_key"_s).toString(), key);
        QCOMPARE(f.area().feedback.constLast().value(u"user_id"_s).toString(), f.backend->demo().userId);
        // The probe holds the running task while pumpUntil moves the clock on, so the error can be
        // read as text instead of ending the test.
        TaskProbe<FeedbackResult> refused(memories.sendFeedback(key, u"maybe"_s));
        QVERIFY(pumpUntil(f.services.clock(), [&] { return refused.done(); }));
        QCOMPARE(refused.errorText(), u"Failed to send feedback: 400"_s);

        MemoryGraphApi graph(f.services.root());
        QVERIFY(f.run(graph.getMemoryGraph()).size() >= 50);
        // For the graph a 503 has a text of its own, without the status number that the feedback
        // error carries.
        f.area().graphStatus = 503;
        TaskProbe<QJsonArray> unavailable(graph.getMemoryGraph());
        QVERIFY(pumpUntil(f.services.clock(), [&] { return unavailable.done(); }));
        QCOMPARE(unavailable.errorText(), u"Memory graph service unavailable"_s);

        // A failed extraction leaves only a log line.
        f.identity->signedIn = false;
        f.identity->idToken.clear();
        // This returns normally although nobody is signed in, whereas getMemories in the same
        // state fails with an error. The empty list of extractions at the end shows that no
        // extraction arrived.
        f.run(memories.triggerExtraction());
        TaskProbe<CanonicalMemoriesResponse> signedOut(memories.getMemories());
        QVERIFY(pumpUntil(f.services.clock(), [&] { return signedOut.done(); }));
        QCOMPARE(signedOut.errorText(), u"User not authenticated"_s);
        QVERIFY(f.area().extractions.isEmpty());
    }
};

// Starts the tests under a core application, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPastSessionRequests)
#include "tst_past_session_requests.moc"
