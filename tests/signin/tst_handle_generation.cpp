/*
 * Runs the automatic creation of a handle against the test backend and checks the requests sent,
 * the events recorded and the one preference it keeps. An attempt first compares the stored time
 * of the last attempt with now, then reads the user record, then looks for an existing handle and
 * for names, and only then posts the request. Success removes the stored time, while a failure or
 * a skip after the read leaves it, so what one attempt leaves behind decides how the next one
 * goes. HandleFixture supplies a signed-in person with names and no handle, and a clock the tests
 * move by hand.
 */
#include "task_probe.h"
#include "tst_post_auth_gate_fixture.h"

#include "signin/handle_auto_generator.h"
#include "signin/post_auth_gate.h"

#include <QDateTime>
#include <QJsonObject>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Holds the time of the last attempt as local time text. When it is absent, the next attempt runs
// at once.
const QString kKey = u"handle_autogen_last_attempt_at"_s;

// Starts from the case that succeeds: signed in, both names present, no handle. Tests change the
// person or script an answer before the attempt. The clock guard is a member, so it is in place
// before the constructor body signs in.
struct HandleFixture : GateFixture
{
    HandleFixture()
    {
        signIn();
        person().handle.clear();
        person().firstName = u"Ada"_s;
        person().lastName = u"Lovelace"_s;
    }
    // A reference to the backend's own record, not a copy: what a test assigns here is what the
    // next read of the user returns.
    standin::UsersArea::Person &person() { return *users().find(backend->demo().userId); }
    void attempt()
    {
        TaskProbe<void> run(HandleAutoGenerator::attempt(backend->demo().userId, backend->demoToken()));
        QVERIFY(run.wait(10000));
    }
    [[nodiscard]] int count(const QString &event) const { return int(shell.events(event).size()); }
    [[nodiscard]] int userReads() { return int(backend.http().requestsTo(u"/getUserInfo"_s).size()); }
    [[nodiscard]] int generates() { return int(backend.http().requestsTo(u"/handle/auto-generate"_s).size()); }
    [[nodiscard]] QString localTimeText(qint64 ms) const
    {
        // Must match the stored form to the millisecond, since one test compares the texts
        // directly. The text has no zone offset, so it has meaning only as local time.
        return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    }

    ManualClockGuard clock;
};

} // namespace

class TestHandleGeneration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void generatesFromTheNamesAndClearsTheThrottle()
    {
        HandleFixture f;
        f.attempt();
        QCOMPARE(f.count(u"handle_autogen_started"_s), 1);
        QCOMPARE(f.count(u"handle_autogen_succeeded"_s), 1);
        QVERIFY(!f.stored(kKey));
        const auto request = f.backend.http().requestsTo(u"/handle/auto-generate"_s).constFirst();
        QCOMPARE(request.jsonBody(), (QJsonObject{{u"first_name"_s, u"Ada"_s}, {u"last_name"_s, u"Lovelace"_s}}));
        QVERIFY(QString::fromUtf8(request.header("Authorization")).startsWith(u"Bearer "_s));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Right after a success the next call runs at once and stops at "exists".
        f.attempt();
        // The second read shows that the throttle was lifted by the success. The attempt then
        // finds the handle and ends before posting, so `generates` stays at 1.
        QCOMPARE(f.userReads(), 2);
        QCOMPARE(f.count(u"handle_autogen_skipped_exists"_s), 1);
        QCOMPARE(f.generates(), 1);
    }

    void throttlesAttemptsFiveMinutesApart()
    {
        HandleFixture f;
        // Only the first post gets this 500; the later attempt in this test reaches the backend's
        // normal answer.
        f.backend.http().script("POST", u"/handle/auto-generate"_s, standin::Response::error(500, u"down"_s));
        f.attempt();
        QCOMPARE(f.shell.events(u"handle_autogen_failed"_s).constLast().value(u"reason"_s).toString(),
                 u"auto_generate_500"_s);
        QCOMPARE(f.stored(kKey), f.localTimeText(f.clock->nowMs()));

        f.clock->advance(10'000);
        f.attempt();
        QCOMPARE(f.count(u"handle_autogen_skipped_throttled"_s), 1);
        // Still the one read from the first attempt: a throttled attempt ends before it sends any
        // request.
        QCOMPARE(f.userReads(), 1);

        // 10 s and 291 s make 301 s since the failure, just past the limit of 300 s. It also shows
        // that the throttled attempt did not renew the stored time: counted from that attempt only
        // 291 s have gone by, and this one would be refused too.
        f.clock->advance(291'000);
        f.attempt();
        QCOMPARE(f.userReads(), 2);
        QCOMPARE(f.count(u"handle_autogen_succeeded"_s), 1);
    }

    // The limit is exclusive: 299 s is still too early and exactly 300 s is enough. A stored time
    // 60 s in the future gives a negative age, which is below the limit and so throttles as well.
    void storedTimeDecides_data()
    {
        QTest::addColumn<qint64>("offsetMs"); // stored time relative to now
        QTest::addColumn<bool>("throttled");
        QTest::newRow("just now") << qint64(-1'000) << true;
        QTest::newRow("299 s ago") << qint64(-299'000) << true;
        QTest::newRow("300 s ago") << qint64(-300'000) << false;
        QTest::newRow("clock set back") << qint64(60'000) << true;
    }
    void storedTimeDecides()
    {
        QFETCH(qint64, offsetMs);
        QFETCH(bool, throttled);
        HandleFixture f;
        Preferences::instance().setString(kKey, f.localTimeText(f.clock->nowMs() + offsetMs));
        f.attempt();
        QCOMPARE(f.count(u"handle_autogen_skipped_throttled"_s), throttled ? 1 : 0);
        QCOMPARE(f.userReads(), throttled ? 0 : 1);
    }

    void recordDecidesWhatHappens_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("keyKept");
        QTest::newRow("has a handle") << u"ada"_s << u"Ada"_s << QString() << u"handle_autogen_skipped_exists"_s
                                      << true;
        QTest::newRow("empty handle counts as none")
            << QString() << u"Ada"_s << QString() << u"handle_autogen_succeeded"_s << false;
        QTest::newRow("no names") << QString() << QString() << QString() << u"handle_autogen_skipped_no_name"_s << true;
        // One name of the two is enough; only a person with neither is skipped.
        QTest::newRow("only a last name")
            << QString() << QString() << u"Lovelace"_s << u"handle_autogen_succeeded"_s << false;
    }
    void recordDecidesWhatHappens()
    {
        QFETCH(QString, handle);
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(QString, event);
        QFETCH(bool, keyKept);
        HandleFixture f;
        f.person().handle = handle;
        f.person().firstName = firstName;
        f.person().lastName = lastName;
        f.attempt();
        QCOMPARE(f.count(event), 1);
        QCOMPARE(f.stored(kKey).has_value(), keyKept);
        if (event == u"handle_autogen_succeeded"_s) {
            const auto body = f.backend.http().requestsTo(u"/handle/auto-generate"_s).constFirst().jsonBody();
            // A missing field also reads as an empty string here, so a blank name may be sent
            // empty or left out of the body.
            QCOMPARE(body.value(u"first_name"_s).toString(), firstName);
            QCOMPARE(body.value(u"last_name"_s).toString(), lastName);
        } else {
            QCOMPARE(f.generates(), 0);
        }
    }

    void failuresBecomeOneEvent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("user record 404") << u"/getUserInfo"_s << 404 << QByteArray("{}") << u"get_user_info_404"_s;
        // An empty `reason` means the wording is left open: the test then only asks that some
        // reason is given.
        QTest::newRow("user record not json") << u"/getUserInfo"_s << 200 << QByteArray("<html>") << QString();
    }
    void failuresBecomeOneEvent()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        HandleFixture f;
        f.backend.http().script("GET", path, standin::Response::text(body, status, "application/json"));
        f.attempt();
        const auto failed = f.shell.events(u"handle_autogen_failed"_s);
        QCOMPARE(failed.size(), 1);
        if (!reason.isEmpty())
            QCOMPARE(failed.constFirst().value(u"reason"_s).toString(), reason);
        QVERIFY(!failed.constFirst().value(u"reason"_s).toString().isEmpty());
        // A failure keeps the time, so a broken backend is not asked again on every call.
        QVERIFY(f.stored(kKey));
    }

    void noAnswerWithinTenSecondsFails()
    {
        HandleFixture f;
        standin::Response hang;
        hang.hang = true;
        f.backend.http().script("GET", u"/getUserInfo"_s, hang);
        // Started without the fixture's attempt(), which would wait for the end before the clock
        // could be moved.
        TaskProbe<void> run(HandleAutoGenerator::attempt(f.backend->demo().userId, f.backend->demoToken()));
        // The request must be out before the clock jumps, or the time would pass before the wait
        // for an answer had begun.
        QTRY_COMPARE(f.userReads(), 1);
        f.clock->advance(HandleAutoGenerator::kRequestTimeoutMs);
        QVERIFY(run.wait(5000));
        const auto failed = f.shell.events(u"handle_autogen_failed"_s);
        QCOMPARE(failed.size(), 1);
        const auto reason = failed.constFirst().value(u"reason"_s).toString();
        QVERIFY(!reason.isEmpty());
        // The reason goes into an analytics event, so its length is held to 100 characters.
        QVERIFY(reason.size() <= 100);
    }

    void retryNeedsBothCredentials()
    {
        HandleFixture f;
        TaskProbe<void> clear(Preferences::instance().clearAll());
        QVERIFY(clear.wait());
        TaskProbe<void> retry(PostAuthGate::retryHandleAutoGenIfNeeded());
        QVERIFY(retry.wait());
        // Gives work that the retry may have left queued a chance to run; otherwise a count of 0
        // would prove nothing.
        pumpIdle();
        QCOMPARE(f.userReads(), 0);

        f.signIn();
        TaskProbe<void> again(PostAuthGate::retryHandleAutoGenIfNeeded());
        QVERIFY(again.wait());
        // The end of the retry is not taken as the end of the generation, so the event is waited
        // for.
        QTRY_COMPARE(f.count(u"handle_autogen_succeeded"_s), 1);
    }
};

QTEST_GUILESS_MAIN(TestHandleGeneration)
#include "tst_handle_generation.moc"
