/*
 * Follows a username change from the typed text to the stored result: input filter, local
 * classification, delayed availability check, confirmation, and the lock after a change. Two kinds
 * of time are in play. The fixture's clock moves only when a test advances it and drives the check
 * delay, while real waiting lets requests travel to the simulated backend and back. A confirmation
 * therefore needs a typed name, an advanced clock and a finished check before it.
 */
#include "account_profile_fixture.h"

#include "account/handle_change_service.h"
#include "account/username_change_controller.h"
#include "account/username_rules.h"
#include "foundation/preferences.h"
#include "routes_users.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using Status = UsernameChangeController::Status;

namespace {

// The screen keeps a pointer to the fixture's services, so the fixture has to be declared first in
// a test and thereby destroyed last.
std::unique_ptr<UsernameChangeController> makeScreen(AccountProfileFixture &f, const QString &current = u"demo"_s)
{
    auto screen = std::make_unique<UsernameChangeController>();
    screen->setServices(&f.services.root());
    screen->setCurrentHandle(current);
    return screen;
}

// Types a name, lets the 500 ms pass and waits for the check's answer.
void typeAndCheck(AccountProfileFixture &f, UsernameChangeController &screen, const QString &name)
{
    screen.edit(name);
    // The delay runs on the fixture's clock, so without this step the check would never be sent.
    f.clock->advance(UsernameChangeController::kCheckDelayMs);
    // Any outcome ends the wait: available, taken or error. Callers compare the status they expect
    // themselves.
    QVERIFY(f.until([&] { return screen.status() != Status::Checking; }));
}

} // namespace

class TestUsernameChange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inputFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // Capitals survive the filter; lower case comes later, from the backend.
        QTest::newRow("allowed") << u"Ada.L_99"_s << u"Ada.L_99"_s;
        QTest::newRow("blanks, hyphens, at") << u"@ada l-ove"_s << u"adalove"_s;
        // Letters outside the plain Latin alphabet are dropped and not replaced: ë and ß vanish,
        // the underscore stays.
        QTest::newRow("non-latin letters") << u"zoë_ß"_s << u"zo_"_s;
        // Too long an input is shortened, not refused: 40 characters go in and the first 30
        // remain.
        QTest::newRow("cut at 30") << QString(40, u'a') << QString(30, u'a');
    }
    void inputFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(username::filterInput(typed), kept);
    }

    // What the line under the field says before any request is made.
    void classification_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("three characters") << u"abc"_s << Status::TooShort << u"At least 4 characters"_s;
        QTest::newRow("the current name") << u"demo"_s << Status::SameAsCurrent << u"Same as current username"_s;
        // The comparison with the current name respects case, so a change of capitals alone goes
        // on to the backend check.
        QTest::newRow("the current name in capitals") << u"DEMO"_s << Status::Checking << u"Checking..."_s;
        QTest::newRow("four characters") << u"abcd"_s << Status::Checking << u"Checking..."_s;
    }
    void classification()
    {
        QFETCH(QString, typed);
        QFETCH(Status, status);
        QFETCH(QString, text);
        AccountProfileFixture f;
        auto screen = makeScreen(f);
        // Setting the current name is not an edit, so the screen starts without a verdict.
        QCOMPARE(screen->status(), Status::Idle);
        screen->edit(typed);
        QCOMPARE(screen->status(), status);
        QCOMPARE(screen->statusText(), text);
        QVERIFY(!screen->canConfirm());
        // Names settled locally must not cause a request. The clock goes far past the 500 ms
        // delay, then 50 ms of real time would let a request arrive if one had been sent.
        if (status != Status::Checking) {
            f.clock->advance(2000);
            QTest::qWait(50);
            QVERIFY(f.backend.http().requestsTo(u"/handle/check"_s).isEmpty());
        }
    }

    void oneCheck500msAfterTheLastChange()
    {
        AccountProfileFixture f;
        auto screen = makeScreen(f);
        // Each edit restarts the delay. 1400 ms pass over the seven edits, yet no pause is longer
        // than 200 ms, so no check falls due.
        for (const auto &text : {u"n"_s, u"ne"_s, u"new"_s, u"new_"_s, u"new_n"_s, u"new_na"_s, u"new_nam"_s}) {
            screen->edit(text);
            f.clock->advance(200);
        }
        QTest::qWait(50);
        QVERIFY(f.backend.http().requestsTo(u"/handle/check"_s).isEmpty());
        // The loop already let 200 ms pass after the last edit, so these 300 complete the 500.
        f.clock->advance(300);
        QVERIFY(f.until([&] { return screen->status() == Status::Available; }));
        const auto checks = f.backend.http().requestsTo(u"/handle/check"_s);
        // A single request carrying the final text: the shorter names typed on the way were never
        // asked about.
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().query.queryItemValue(u"handle"_s), u"new_nam"_s);
        QVERIFY(screen->canConfirm());
    }

    void takenShowsTheBackendsReason()
    {
        AccountProfileFixture f;
        auto screen = makeScreen(f);
        typeAndCheck(f, *screen, u"grace"_s);
        QCOMPARE(screen->status(), Status::Taken);
        QCOMPARE(screen->statusText(), u"This username is already taken"_s);

        // Without a reason in the answer, the screen falls back to its own shorter text.
        f.backend.http().script("GET", u"/handle/check"_s, f.rawJson(200, R"({"available":false})"));
        typeAndCheck(f, *screen, u"graces"_s);
        QCOMPARE(screen->statusText(), u"Already taken"_s);

        // A failed check says nothing about the name, so it must end as an error and not as taken.
        // Confirming stays blocked either way.
        f.backend.http().script("GET", u"/handle/check"_s, f.rawJson(500, R"({"error":"down"})"));
        typeAndCheck(f, *screen, u"gracey"_s);
        QCOMPARE(screen->status(), Status::Error);
        QCOMPARE(screen->statusText(), u"Could not check availability"_s);
        QVERIFY(!screen->canConfirm());
    }

    // An answer for a name that is no longer in the field changes nothing.
    void staleAnswerDropped()
    {
        AccountProfileFixture f;
        auto screen = makeScreen(f);
        screen->edit(u"free_name"_s);
        f.clock->advance(UsernameChangeController::kCheckDelayMs);
        // The check for "free_name" is out; the person types on before it answers.
        QVERIFY(f.requestsReach(u"/handle/check"_s, 1));
        screen->edit(u"grace"_s);
        // Real time passes for the first answer to arrive while the clock stands still, so the
        // check for "grace" is not sent yet. Had the old answer been used, the status would no
        // longer be Checking.
        QTest::qWait(200);
        QCOMPARE(screen->status(), Status::Checking);
        QVERIFY(!screen->canConfirm());
        // Now the check for the name in the field goes out, and its own answer decides.
        f.clock->advance(UsernameChangeController::kCheckDelayMs);
        QVERIFY(f.until([&] { return screen->status() != Status::Checking; }));
        QCOMPARE(screen->status(), Status::Taken);
    }

    void confirm_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Status>("shown");
        QTest::addColumn<QString>("text");
        // For a conflict the backend's text "x" is ignored in favour of the screen's wording.
        QTest::newRow("409") << 409 << QByteArray(R"({"error":"x"})") << Status::Taken
                             << u"This username is already taken"_s;
        // During a cooldown the backend's text is shown if present. The next row covers the
        // fallback.
        QTest::newRow("429 with text") << 429
                                       << QByteArray(R"({"error":"Wait a bit","cooldown_end":"2030-01-01T00:00:00Z"})")
                                       << Status::Error << u"Wait a bit"_s;
        QTest::newRow("429 without text") << 429 << QByteArray(R"({"cooldown_end":"2030-01-01T00:00:00Z"})")
                                          << Status::Error << u"Handle change cooldown active"_s;
        QTest::newRow("400 without text") << 400 << QByteArray("{}") << Status::Error << u"Invalid username format"_s;
        // Server errors get a general text, so "boom" must not reach the screen.
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"boom"})") << Status::Error
                             << u"Something went wrong. Try again."_s;
    }
    void confirm()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Status, shown);
        QFETCH(QString, text);
        AccountProfileFixture f;
        auto screen = makeScreen(f);
        typeAndCheck(f, *screen, u"new_name"_s);
        QVERIFY(screen->canConfirm());
        // Scripted after the availability check and before confirming, so the refusal meets the
        // change itself.
        f.backend.http().script("PATCH", u"/handle/set"_s, f.rawJson(status, body));
        QSignalSpy changed(screen.get(), &UsernameChangeController::changed);
        screen->confirm();
        // Submitting has to be on as soon as confirm() returns. Otherwise the wait below would end
        // at once, before any answer.
        QVERIFY(screen->isSubmitting());
        QVERIFY(f.until([&] { return !screen->isSubmitting(); }));
        QCOMPARE(screen->status(), shown);
        QCOMPARE(screen->statusText(), text);
        // The refused name can't be sent again as it stands.
        QVERIFY(!screen->canConfirm());
        QCOMPARE(changed.size(), 0);
        // A refusal must leave no change date behind, since a stored date is what starts the lock.
        QVERIFY(!f.services.root().preferences().getString(u"last_username_change_date"_s));
    }

    void successStoresHandleAndDate()
    {
        AccountProfileFixture f;
        auto screen = makeScreen(f);
        typeAndCheck(f, *screen, u"New_Name"_s);
        // The clock isn't advanced afterwards, so the stored date can be compared to the
        // millisecond.
        const auto confirmedAt = f.services.clock().now();
        QSignalSpy changed(screen.get(), &UsernameChangeController::changed);
        screen->confirm();
        QVERIFY(changed.wait());
        // The backend keeps names in lower case; its form is the one kept.
        QCOMPARE(changed.first().first().toString(), u"new_name"_s);
        auto &preferences = f.services.root().preferences();
        QCOMPARE(preferences.getString(u"user_handle"_s).value_or(QString()), u"new_name"_s);
        // UTC with milliseconds, as in 2025-03-01T09:30:00.120Z.
        const auto stored = preferences.getString(u"last_username_change_date"_s).value_or(QString());
        QVERIFY2(
            QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"_s).match(stored).hasMatch(),
            qPrintable(stored));
        // The trailing Z is read as UTC, so this compares moments and not just the form of the
        // text.
        QCOMPARE(QDateTime::fromString(stored, Qt::ISODateWithMs), confirmedAt.toUTC());
        // After success the screen stays in its submitting state, unlike after a refusal.
        QVERIFY(screen->isSubmitting());
    }

    // What the screen lets through, the backend takes: dots, 4 and 30 characters.
    void backendTakesWhatTheScreenAccepts_data()
    {
        QTest::addColumn<QString>("name");
        // Four characters is the shortest name that passes the local check, and thirty the longest
        // the filter lets through.
        QTest::newRow("four") << u"abcd"_s;
        QTest::newRow("dots") << u"ada.lovelace"_s;
        QTest::newRow("thirty") << QString(30, u'z');
    }
    void backendTakesWhatTheScreenAccepts()
    {
        QFETCH(QString, name);
        AccountProfileFixture f;
        auto screen = makeScreen(f);
        typeAndCheck(f, *screen, name);
        QCOMPARE(screen->status(), Status::Available);
        QSignalSpy changed(screen.get(), &UsernameChangeController::changed);
        screen->confirm();
        QVERIFY(changed.wait());
        QCOMPARE(changed.first().first().toString(), name);
    }

    // The backend's cooldown is the screen's lock: 14 days after a change.
    void backendCooldownIsTheScreensLock_data()
    {
        QTest::addColumn<qint64>("sinceChangeMs");
        QTest::addColumn<bool>("taken");
        // 14 days are 1'209'600'000 ms. The type is qint64 because a table cell must match its
        // column's type exactly.
        constexpr qint64 kLockMs = qint64(username::kLockDays) * 24 * 3600 * 1000;
        QTest::newRow("a minute before") << kLockMs - 60'000 << false;
        QTest::newRow("on the day") << kLockMs << true;
    }
    void backendCooldownIsTheScreensLock()
    {
        QFETCH(qint64, sinceChangeMs);
        QFETCH(bool, taken);
        AccountProfileFixture f;
        const auto changedAt = f.services.clock().now().toUTC().addMSecs(-sinceChangeMs);
        // The change date is written straight into the backend's record, so no earlier change has
        // to be played through.
        f.backend->area<standin::UsersArea>()->find(f.userId)->handleUpdatedAt = changedAt.toString(Qt::ISODateWithMs);
        // The screen's rule and the backend's answer are held against the same expected value, so
        // a difference between them fails one of the two checks.
        QCOMPARE(username::isEditable(u"demo"_s, changedAt, f.services.clock().now()), taken);
        auto screen = makeScreen(f);
        typeAndCheck(f, *screen, u"second.name"_s);
        QSignalSpy changed(screen.get(), &UsernameChangeController::changed);
        screen->confirm();
        // Either sign ends the wait, and both are needed: success keeps the screen submitting,
        // while a refusal never emits changed.
        QVERIFY(f.until([&] { return !changed.isEmpty() || !screen->isSubmitting(); }));
        QCOMPARE(!changed.isEmpty(), taken);
    }

    // The screen closed while the change was on its way: it still counts.
    void lateSuccessAfterTheScreenClosed()
    {
        AccountProfileFixture f;
        auto screen = makeScreen(f);
        typeAndCheck(f, *screen, u"later_name"_s);
        // The service is watched because the screen, with its own signal, is gone before the
        // answer comes.
        QSignalSpy told(&HandleChangeService::of(f.services.root()), &HandleChangeService::handleChanged);
        screen->confirm();
        // No event loop runs between confirming and closing, so the answer can't have been handled
        // yet.
        screen.reset();
        QVERIFY(told.wait());
        auto &preferences = f.services.root().preferences();
        QCOMPARE(preferences.getString(u"user_handle"_s).value_or(QString()), u"later_name"_s);
        QVERIFY(preferences.getString(u"last_username_change_date"_s).has_value());
        // The backend's record is checked too, so the preferences can't claim a change that never
        // happened.
        QCOMPARE(f.backend->area<standin::UsersArea>()->find(f.userId)->handle, u"later_name"_s);
    }

    void lock_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<qint64>("changedDaysAgo"); // -1000: never
        QTest::addColumn<bool>("editable");
        QTest::addColumn<qint64>("daysLeft");
        // Without a username editing is allowed although 14 - 2 = 12 days are left: the day count
        // ignores the name.
        QTest::newRow("no username") << QString() << qint64(2) << true << qint64(12);
        QTest::newRow("no change date") << u"demo"_s << qint64(-1000) << true << qint64(0);
        // The last locked day: 14 - 13 leaves 1. At 14 days the lock is open.
        QTest::newRow("13 days") << u"demo"_s << qint64(13) << false << qint64(1);
        QTest::newRow("14 days") << u"demo"_s << qint64(14) << true << qint64(0);
        // A date three days ahead lengthens the lock to 14 + 3 = 17 days.
        QTest::newRow("in the future") << u"demo"_s << qint64(-3) << false << qint64(17);
    }
    void lock()
    {
        QFETCH(QString, handle);
        QFETCH(qint64, changedDaysAgo);
        QFETCH(bool, editable);
        QFETCH(qint64, daysLeft);
        // A fixed moment keeps the rows independent of the day the tests run.
        const auto now = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
        std::optional<QDateTime> changed;
        // -1000 leaves the date unset, which is how "never changed" reaches the rules.
        if (changedDaysAgo != -1000)
            changed = now.addDays(-changedDaysAgo);
        QCOMPARE(username::isEditable(handle, changed, now), editable);
        QCOMPARE(username::daysUntilEditable(changed, now), daysLeft);
        // One day takes the singular; the next line covers the plural.
        QCOMPARE(username::lockText(1), u"Username can be changed in 1 day"_s);
        QCOMPARE(username::lockText(2), u"Username can be changed in 2 days"_s);
    }
};

// These tests use controllers and rules without any page, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestUsernameChange)
#include "tst_username_change.moc"
