#include "log_watch.h"
#include "task_probe.h"
#include "tst_unified_auth_screen_fixture.h"

#include "signin/post_sign_in_checks.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
const auto kSub = u"person-7"_s;
const auto kEmail = u"person7@example.com"_s;
} // namespace

class TestPostSignInChecks : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInScreenFixture> f;
    std::unique_ptr<QObject> screen;
    int busyCleared = 0;

    void signedIn()
    {
        f->identity->signedIn = true;
        f->sessionFor(kSub, kEmail);
        f->phoneVerified(kSub);
    }

    void runChecks(PostSignInOptions options = {})
    {
        TaskProbe<void> run(PostSignInChecks::checkAndNavigateUser(
            QPointer<QObject>(screen.get()), [this] { ++busyCleared; }, options));
        QVERIFY(f->settle(run));
        QVERIFY2(run.done() && run.errorText().isEmpty(), qPrintable(run.errorText()));
    }

    static PostSignInOptions social(bool existing, std::optional<QString> first, std::optional<QString> last)
    {
        PostSignInOptions options;
        options.isSocialSignIn = true;
        options.isExistingUser = existing;
        options.firstName = first;
        options.lastName = last;
        options.nameSource = u"google"_s;
        return options;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SignInScreenFixture>();
        screen = std::make_unique<QObject>();
        busyCleared = 0;
    }
    void cleanup()
    {
        screen.reset();
        f.reset();
    }

    void onboardingDetection_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("done");
        const QJsonObject empty{{u"gender"_s, u""_s}, {u"dob"_s, u""_s}, {u"ethnicity"_s, u""_s}};
        QTest::newRow("0 of 0 answered") << 200
                                         << QJsonObject{{u"intake_data"_s, empty},
                                                        {u"progress"_s,
                                                         QJsonObject{{u"completed"_s, 0}, {u"total"_s, 0}}}}
                                         << true;
        QTest::newRow("2 of 5, empty answers")
            << 200
            << QJsonObject{{u"intake_data"_s, empty},
                           {u"progress"_s, QJsonObject{{u"completed"_s, 2}, {u"total"_s, 5}}}}
            << false;
        QTest::newRow("only a date of birth, no progress")
            << 200 << QJsonObject{{u"intake_data"_s, QJsonObject{{u"dob"_s, u"1990-02-03"_s}}}} << true;
        QTest::newRow("only empty texts") << 200 << QJsonObject{{u"intake_data"_s, empty}} << false;
        QTest::newRow("no intake record") << 404 << QJsonObject{{u"error"_s, u"Intake Not Found"_s}} << false;
        QTest::newRow("backend failing") << 400 << QJsonObject{{u"error"_s, u"Bad request"_s}} << false;
    }
    void onboardingDetection()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(bool, done);
        signedIn();
        f->backend.http().script("GET", u"/getIntake"_s, standin::Response::json(body, status));
        TaskProbe<bool> probe(PostSignInChecks::checkIfUserHasSeenOnboarding(nullptr, kSub));
        QVERIFY(f->settle(probe));
        QCOMPARE(probe.result(), done);
        QCOMPARE(f->flag(u"In_take_status"_s).value_or(false), done);
        QCOMPARE(f->flag(u"has_seen_onboarding_"_s + kSub).value_or(false), done);
    }

    void missingCredentialsStayOnSignIn()
    {
        runChecks();
        QCOMPARE(busyCleared, 1);
        QVERIFY(!f->flag(u"terms_accepted"_s));
        QCOMPARE(AppNavigator::instance().topPage(), u"UnifiedAuthScreen"_s);
        QVERIFY(f->backend.http().requests().isEmpty());
    }

    // An e-mail sign-in of someone who has done onboarding brings no name:
    // it takes the backend's (what the person's clip requests are signed
    // with), records the terms and opens the home through the gate.
    void emailSignInOnboardedTakesBackendName()
    {
        signedIn();
        f->setIntake(kSub, QJsonObject{{u"gender"_s, u"male"_s}});
        f->addBackendUser(kSub, u"Sam"_s, u"Reed"_s);
        runChecks();
        QCOMPARE(f->text(u"first_name"_s), u"Sam"_s);
        QCOMPARE(f->text(u"last_name"_s), u"Reed"_s);
        QCOMPARE(f->text(u"user_name"_s), u"Sam Reed"_s);
        QCOMPARE(f->flag(u"terms_accepted"_s), true);
        QVERIFY(!f->text(u"terms_accepted_date"_s).value_or(QString()).isEmpty());
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
        QCOMPARE(AppNavigator::instance().depth(), 1);
        QCOMPARE(busyCleared, 1);
    }

    // Not onboarded: the backend's name is stored, empty parts included,
    // unless the person locked it.
    void emailSignInNotOnboardedTakesBackendName_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("unlocked") << false;
        QTest::newRow("locked") << true;
    }
    void emailSignInNotOnboardedTakesBackendName()
    {
        QFETCH(bool, locked);
        signedIn();
        f->addBackendUser(kSub, u"Sam"_s, u""_s);
        if (locked)
            KeyValueStore::instance().setBool(u"name_locked_by_user"_s, true);
        runChecks();
        if (locked) {
            QVERIFY(!f->text(u"first_name"_s));
            QVERIFY(!f->text(u"last_name"_s));
            QVERIFY(!f->text(u"user_name"_s));
        } else {
            QCOMPARE(f->text(u"first_name"_s), u"Sam"_s);
            QCOMPARE(f->text(u"last_name"_s), u""_s);
            QCOMPARE(f->text(u"user_name"_s), u"Sam"_s);
        }
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
    }

    // An existing social user who has done onboarding keeps the names passed.
    void existingSocialUserStoresNamesAsPassed()
    {
        signedIn();
        f->setIntake(kSub, QJsonObject{{u"gender"_s, u"female"_s}});
        runChecks(social(true, u"Ann"_s, std::nullopt));
        QCOMPARE(f->text(u"first_name"_s), u"Ann"_s);
        QVERIFY(!f->text(u"last_name"_s));
        QCOMPARE(f->text(u"user_name"_s), u"Ann"_s);
        QVERIFY(f->backend.http().requestsTo(u"/createUserWithTimezone"_s).isEmpty());
    }

    // A new social user whose record cannot be created: two attempts 2 s
    // apart, the flag for a later retry, the invite still completed, the
    // names stored and the gate opened.
    void newSocialUserCreationFailsTwice()
    {
        signedIn();
        f->setIntake(kSub, QJsonObject{{u"gender"_s, u"female"_s}});
        KeyValueStore::instance().setString(u"pending_invite_code"_s, u"INV123"_s);
        f->backend.http().script("PATCH", u"/createUserWithTimezone"_s,
                                 standin::Response::error(400, u"cannot create"_s), 2);
        // The retry's wait starts once the app has the first answer, which
        // on a busy machine can be well after the stand-in sent it.
        LogWatch failures(u"Creating the user record failed (attempt 1)"_s);
        TaskProbe<void> run(PostSignInChecks::checkAndNavigateUser(
            QPointer<QObject>(screen.get()), [this] { ++busyCleared; }, social(false, u"  Ann   Marie "_s, u" Lee"_s)));
        const auto creations = [this] { return f->backend.http().requestsTo(u"/createUserWithTimezone"_s).size(); };
        QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, TOVANA_TEST_WAIT_MS);
        QCOMPARE(creations(), 1);
        // The names go as passed, not tidied.
        QCOMPARE(f->backend.http().requestsTo(u"/createUserWithTimezone"_s).first().jsonBody().value(u"first_name"_s),
                 u"  Ann   Marie "_s);
        f->clock->advance(1900);
        pumpIdle();
        QCOMPARE(creations(), 1);
        f->clock->advance(100);
        QTRY_COMPARE_WITH_TIMEOUT(creations(), 2, TOVANA_TEST_WAIT_MS);
        QVERIFY(f->settle(run));
        QCOMPARE(creations(), 2);

        QCOMPARE(f->flag(u"needs_user_record_sync"_s), true);
        QCOMPARE(f->backend.http().requestsTo(u"/invite/complete"_s).size(), 1);
        QCOMPARE(f->text(u"first_name"_s), u"Ann Marie"_s);
        QCOMPARE(f->text(u"last_name"_s), u"Lee"_s);
        QCOMPARE(f->text(u"user_name"_s), u"Ann Marie Lee"_s);
        QCOMPARE(f->text(u"name_source"_s), u"google"_s);
        QVERIFY(f->text(u"name_updated_at"_s).has_value());
        QCOMPARE(f->flag(u"In_take_status"_s), false);
        QCOMPARE(f->flag(u"terms_accepted"_s), true);
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
    }

    // Both names empty: "user_name" is left as it was.
    void emptyNamesLeaveUserName()
    {
        signedIn();
        f->setIntake(kSub, QJsonObject{{u"gender"_s, u"female"_s}});
        KeyValueStore::instance().setString(u"user_name"_s, u"Earlier"_s);
        f->backend.http().script("PATCH", u"/createUserWithTimezone"_s, standin::Response::error(400, u"no"_s), 2);
        runChecks(social(false, std::nullopt, std::nullopt));
        QCOMPARE(f->text(u"user_name"_s), u"Earlier"_s);
        QCOMPARE(f->text(u"first_name"_s), u""_s);
    }

    // A new Google user without an intake record takes the not-onboarded
    // road: no record is created and no name key is written.
    void newSocialUserWithoutIntake()
    {
        signedIn();
        // Were the backend record read on this road, its name would be stored.
        f->addBackendUser(kSub, u"Back"_s, u"End"_s);
        runChecks(social(false, u"Ann"_s, u"Lee"_s));
        QVERIFY(f->backend.http().requestsTo(u"/createUserWithTimezone"_s).isEmpty());
        QVERIFY(!f->text(u"first_name"_s));
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
    }

    // The screen closing while the checks run: the terms are recorded but
    // nothing navigates and the busy flag of the gone screen is left alone.
    void closedScreenDoesNotNavigate()
    {
        signedIn();
        TaskProbe<void> run(
            PostSignInChecks::checkAndNavigateUser(QPointer<QObject>(screen.get()), [this] { ++busyCleared; }));
        screen.reset();
        QVERIFY(f->settle(run));
        QCOMPARE(f->flag(u"terms_accepted"_s), true);
        QCOMPARE(AppNavigator::instance().topPage(), u"UnifiedAuthScreen"_s);
        QCOMPARE(busyCleared, 0);
    }
};

QTEST_GUILESS_MAIN(TestPostSignInChecks)
#include "tst_post_sign_in_checks.moc"
