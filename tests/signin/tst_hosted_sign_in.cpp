/*
 * Plays the Google sign-in through the hosted page from the button to the page the person lands
 * on, with identity service and backend replaced by the fixture's. googleSession() prepares a
 * sign-in that works, a test then changes or removes one part of it, and signIn() runs the
 * controller to its end. The results are read from stored values, backend requests, events, toasts
 * and the navigator's top page. A failure in the page itself has nothing to undo, while one after
 * it must put the previous person's session back.
 */
#include "tst_unified_auth_screen_fixture.h"

#include "signin/unified_auth_screen_controller.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {
const auto kSub = u"google-user-1"_s;
const auto kEmail = u"ann@example.com"_s;
// Shown for both kinds of failure. They differ in the toast type: Info when the page itself fails,
// Error when a step after it does.
const auto kFailed = u"Sign in failed. Please try again."_s;
} // namespace

// init() and cleanup() give every test and every data row a new fixture, so stored values and
// toasts start afresh. The helpers are private methods and not slots, which keeps Qt Test from
// running them as tests.
class TestHostedSignIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInScreenFixture> f;

    // Runs "Continue with Google" to its end.
    void signIn(UnifiedAuthScreenController &controller)
    {
        TaskProbe<void> run(controller.handleSocialSignIn(u"google"_s));
        QVERIFY(f->settle(run));
        QVERIFY(run.done());
        // Checked for every outcome, so a failed or abandoned sign-in must clear the busy state
        // too.
        QVERIFY(!controller.busy());
    }

    // Sets up all that a sign-in needs: a page that succeeds, tokens, attributes and a verified
    // phone. `names` replaces only the name attributes; sub and email are always there. Call it
    // before signIn(), and take parts away afterwards to make a later step fail.
    void googleSession(const QList<std::pair<QString, QString>> &names = {{u"given_name"_s, u"Ann"_s},
                                                                          {u"family_name"_s, u"Lee"_s}})
    {
        f->hostedPageSignsIn();
        f->sessionFor(kSub, kEmail);
        QList<std::pair<QString, QString>> attributes{{u"sub"_s, kSub}, {u"email"_s, kEmail}};
        attributes.append(names);
        f->setAttributes(attributes);
        f->phoneVerified(kSub);
    }

private Q_SLOTS:
    void init() { f = std::make_unique<SignInScreenFixture>(); }
    void cleanup() { f.reset(); }

    // A brand-new Google user without an intake record: the provider's name
    // is kept, no backend record is created, and the gate opens the home.
    void newUserWithoutIntakeGoesThroughTheGate()
    {
        // The blanks are deliberate: the ends are trimmed and the inner run shrinks to one space,
        // giving "A B". The empty family name adds nothing, not even a trailing space.
        googleSession({{u"given_name"_s, u"  A  B "_s}, {u"family_name"_s, u""_s}});
        UnifiedAuthScreenController controller;
        QSignalSpy busy(&controller, &UnifiedAuthScreenController::busyChanged);
        signIn(controller);

        QCOMPARE(busy.count(), 2); // set at the start, cleared at the end
        QCOMPARE(f->text(u"user_id"_s), kSub);
        QCOMPARE(f->text(u"user_email"_s), kEmail);
        QCOMPARE(f->storedToken(), f->identity->idToken);
        QCOMPARE(f->text(u"user_name"_s), u"A B"_s);
        QCOMPARE(f->text(u"name_source"_s), u"google"_s);
        QVERIFY(f->text(u"name_updated_at"_s).has_value());
        // Without a backend record only the joined user_name is kept; the separate first and last
        // names stay unset.
        QVERIFY(!f->text(u"first_name"_s));
        QVERIFY(!f->text(u"last_name"_s));
        QVERIFY(f->backend.http().requestsTo(u"/createUserWithTimezone"_s).isEmpty());
        QCOMPARE(f->flag(u"terms_accepted"_s), true);
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
        // A depth of 1 means the home replaced the sign-in page, so there is no way back to it.
        QCOMPARE(AppNavigator::instance().depth(), 1);
        const auto pageCalls = f->identity->calls.filter(u"signInWithWebUI"_s);
        QCOMPARE(pageCalls.size(), 1);
        QCOMPARE(pageCalls.first(), u"signInWithWebUI:Google:private"_s);
        QCOMPARE(f->events(u"social_auth_attempt"_s).size(), 1);
        QCOMPARE(f->events(u"social_auth_attempt"_s).first().properties.value(u"provider"_s), u"google"_s);
        QCOMPARE(f->events(u"social_auth_success"_s).size(), 1);
        QVERIFY(f->toasts.isEmpty());
    }

    // An existing backend user who has done onboarding: the backend's name
    // wins, an empty backend last name passes as absent.
    void existingUserTakesTheBackendName()
    {
        googleSession();
        // The provider says Ann Lee and the backend Annie with no last name. The result is
        // "Annie", not "Annie Lee": the two sources are not mixed.
        f->addBackendUser(kSub, u"Annie"_s, u""_s);
        f->setIntake(kSub, QJsonObject{{u"gender"_s, u"female"_s}});
        UnifiedAuthScreenController controller;
        signIn(controller);

        QCOMPARE(f->text(u"first_name"_s), u"Annie"_s);
        QVERIFY(!f->text(u"last_name"_s));
        QCOMPARE(f->text(u"user_name"_s), u"Annie"_s);
        QCOMPARE(f->flag(u"In_take_status"_s), true);
        // The key ends in the user id, so the mark belongs to this person and not to the device.
        QCOMPARE(f->flag(u"has_seen_onboarding_"_s + kSub), true);
        QVERIFY(f->backend.http().requestsTo(u"/createUserWithTimezone"_s).isEmpty());
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
    }

    // A new social user who has done onboarding gets a backend record; the
    // backend probe failing with server errors counts as new.
    void newUserWithIntakeGetsABackendRecord()
    {
        // Only a full name is given, so it has to be split: the first word becomes the first name
        // and the rest the last name, without the doubled space. That gives "Ann" and "Marie Lee".
        googleSession({{u"name"_s, u"Ann  Marie Lee"_s}});
        f->setIntake(kSub, QJsonObject{{u"dob"_s, u"1990-01-01"_s}});
        f->backend.http().script("GET", u"/getUserInfo"_s, standin::Response::error(503, u"down"_s), 4);
        UnifiedAuthScreenController controller;
        signIn(controller);

        const auto creations = f->backend.http().requestsTo(u"/createUserWithTimezone"_s);
        QCOMPARE(creations.size(), 1);
        QCOMPARE(creations.first().jsonBody().value(u"first_name"_s).toString(), u"Ann"_s);
        QCOMPARE(creations.first().jsonBody().value(u"last_name"_s).toString(), u"Marie Lee"_s);
        QCOMPARE(f->backend->area<standin::UsersArea>()->find(kSub)->firstName, u"Ann"_s);
        QCOMPARE(f->text(u"first_name"_s), u"Ann"_s);
        QCOMPARE(f->text(u"last_name"_s), u"Marie Lee"_s);
        QCOMPARE(f->text(u"user_name"_s), u"Ann Marie Lee"_s);
        // An intake record exists, yet the flag is false here, while the same kind of record gives
        // true for a person the backend already knows.
        QCOMPARE(f->flag(u"In_take_status"_s), false);
        QVERIFY(!f->flag(u"needs_user_record_sync"_s));
        QCOMPARE(AppNavigator::instance().topPage(), u"ChatHomeWrapper"_s);
    }

    // A failure of the hosted page itself: a plain toast, the error reported,
    // nothing stored and no navigation.
    void hostedPageFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("closed by the person") << u"cancelled"_s;
        QTest::newRow("service error") << u"service"_s;
    }
    void hostedPageFailures()
    {
        QFETCH(QString, kind);
        // Both branches leave by an exception, so the controller never gets a result and has to
        // handle the two types itself.
        f->identity->onSignInWithWebUI = [kind](const QString &) -> SignInResult {
            if (kind == u"cancelled"_s)
                throw UserCancelledException(u"The user cancelled the sign-in"_s);
            IdentityServiceException::raise(u"InvalidParameterException"_s, u"bad provider"_s);
        };
        UnifiedAuthScreenController controller;
        signIn(controller);

        QCOMPARE(f->toasts.size(), 1);
        QCOMPARE(f->toasts.first().at(0).toString(), kFailed);
        QCOMPARE(f->toasts.first().at(1).value<ToastHub::Type>(), ToastHub::Type::Info);
        const auto errors = f->events(u"social_auth_error"_s);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().properties.value(u"provider"_s), u"google"_s);
        // The wording differs between the two kinds, so only its presence is required.
        QVERIFY(!errors.first().properties.value(u"error"_s).toString().isEmpty());
        QVERIFY(f->events(u"social_auth_success"_s).isEmpty());
        QVERIFY(!f->text(u"user_id"_s));
        QVERIFY(!f->storedToken());
        QCOMPARE(AppNavigator::instance().topPage(), u"UnifiedAuthScreen"_s);
        // The page never completed, so there is no identity session to end.
        QCOMPARE(f->identity->signOutCount, 0);
    }

    void hostedPageNotSignedInEndsQuietly()
    {
        // A result that is not signed in and not an exception is a third outcome, neither success
        // nor failure: the person just stays on the sign-in page.
        f->identity->onSignInWithWebUI = [](const QString &) { return SignInResult{false, u"DONE"_s}; };
        UnifiedAuthScreenController controller;
        signIn(controller);
        QVERIFY(f->toasts.isEmpty());
        QVERIFY(f->events(u"social_auth_error"_s).isEmpty());
        QCOMPARE(AppNavigator::instance().topPage(), u"UnifiedAuthScreen"_s);
    }

    // After the page, a missing attribute (or token) fails the sign-in: an
    // error toast, an identity sign-out, and the previous person's session
    // back as it was (no new token beside the old user id).
    void failureAfterThePageRollsBack_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("email attribute") << u"email"_s;
        QTest::newRow("sub attribute") << u"sub"_s;
        QTest::newRow("attributes unreadable") << u"attributes"_s;
        QTest::newRow("session tokens") << u"tokens"_s;
    }
    void failureAfterThePageRollsBack()
    {
        QFETCH(QString, missing);
        // The seeded values all differ from the new person's, so anything left over from the
        // failed sign-in would show in the checks below.
        f->storeToken(u"previous-token"_s);
        KeyValueStore::instance().setString(u"user_id"_s, u"previous-user"_s);
        KeyValueStore::instance().setString(u"user_email"_s, u"previous@example.com"_s);
        KeyValueStore::instance().setBool(u"In_take_status"_s, true);
        googleSession();
        // Starts from the complete session and takes out one part per row, so each row fails for a
        // single reason.
        if (missing == u"email"_s || missing == u"sub"_s) {
            f->identity->attributes.removeIf([&](const AuthUserAttribute &a) { return a.key == missing; });
        } else if (missing == u"attributes"_s) {
            f->identity->attributesError = u"no attributes"_s;
        } else {
            f->identity->tokensError = u"NotAuthorizedException"_s;
        }
        UnifiedAuthScreenController controller;
        signIn(controller);

        QCOMPARE(f->toastTexts(), QStringList{kFailed});
        QCOMPARE(f->toasts.first().at(1).value<ToastHub::Type>(), ToastHub::Type::Error);
        // The page had already opened a session with the identity service, so it is ended, and
        // exactly once.
        QCOMPARE(f->identity->signOutCount, 1);
        QCOMPARE(f->storedToken(), u"previous-token"_s);
        QCOMPARE(f->text(u"user_id"_s), u"previous-user"_s);
        QCOMPARE(f->text(u"user_email"_s), u"previous@example.com"_s);
        // A different person signing in resets this flag, so finding it true shows that the
        // rollback covers it along with the token, id and email.
        QCOMPARE(f->flag(u"In_take_status"_s), true);
        QCOMPARE(AppNavigator::instance().topPage(), u"UnifiedAuthScreen"_s);
    }

    // A locked name is never overwritten; the session itself still is.
    void lockedNameIsKept()
    {
        googleSession();
        // The name was locked by this same person on an earlier visit.
        KeyValueStore::instance().setString(u"person_data_owner"_s, kSub);
        // The lock counts together with the owner set above, which has to be the person now
        // signing in.
        KeyValueStore::instance().setBool(u"name_locked_by_user"_s, true);
        KeyValueStore::instance().setString(u"user_name"_s, u"Chosen Name"_s);
        UnifiedAuthScreenController controller;
        signIn(controller);
        QCOMPARE(f->text(u"user_name"_s), u"Chosen Name"_s);
        // The provider's name is passed over completely: its source and time are not written
        // either, so nothing claims that the kept name came from Google.
        QVERIFY(!f->text(u"name_source"_s));
        QVERIFY(!f->text(u"name_updated_at"_s));
        QCOMPARE(f->text(u"user_id"_s), kSub);
        QCOMPARE(f->text(u"user_email"_s), kEmail);
    }

    // Another person's stored user id resets the intake flag; the same
    // person's leaves it.
    void changeOfPersonResetsIntakeStatus_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<bool>("expected");
        QTest::newRow("another person") << u"someone-else"_s << false;
        // No intake record is set up in this test, so a true here can only be the earlier value
        // left alone.
        QTest::newRow("same person") << kSub << true;
    }
    void changeOfPersonResetsIntakeStatus()
    {
        QFETCH(QString, previous);
        QFETCH(bool, expected);
        // The old id has to be stored before the sign-in, which compares it with the new one and
        // then replaces it.
        KeyValueStore::instance().setString(u"user_id"_s, previous);
        KeyValueStore::instance().setBool(u"In_take_status"_s, true);
        googleSession();
        UnifiedAuthScreenController controller;
        signIn(controller);
        QCOMPARE(f->flag(u"In_take_status"_s), expected);
    }
};

QTEST_GUILESS_MAIN(TestHostedSignIn)
#include "tst_hosted_sign_in.moc"
