/*
 * Drives the intake wizard from opening to route result against a scripted backend. A test first
 * sets or removes the user's answers in f.intake(), because the wizard reads them on opening, then
 * fills answers and moves with next, back, finish or skipForNow. What happened is read from the
 * route result, recorded requests, preferences, events and snack texts. Closing is asynchronous,
 * so tests wait with f.until before they read these. Requests are cleared just before the action
 * under test, so traffic from opening the wizard is not counted.
 */
#include "intake_wizard_fixture.h"

#include "intake/deferral_service.h"
#include "intake/intake_completion.h"
#include "platform/key_value_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// The top-level keys of a JSON object body in the order they were written.
QStringList keysInOrder(const QByteArray &body)
{
    QStringList keys;
    // Scans the raw text because QJsonObject sorts its keys and would lose the written order. The
    // pattern wants the colon right after the closing quote, so it suits compact, flat bodies.
    static const QRegularExpression key(uR"re("([A-Za-z_]+)":)re"_s);
    auto it = key.globalMatch(QString::fromUtf8(body));
    while (it.hasNext())
        keys.append(it.next().captured(1));
    return keys;
}

// A body that is not a JSON object gives an empty object, so checks for a value fail instead of
// crashing. A check that a key is absent would pass, so pair it with one for a present value.
QJsonObject jsonOf(const standin::Request &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// Keeps PUT and POST requests in sending order and drops the rest. Tests index into the result, as
// in sent.at(1), and a read in between must not shift those positions.
QList<standin::Request> writes(IntakeWizardFixture &f)
{
    QList<standin::Request> out;
    for (const auto &r : f.backend.http().requests()) {
        if (r.method == "PUT" || r.method == "POST")
            out.append(r);
    }
    return out;
}

} // namespace

class TestIntakeWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- Start --------------------------------------------------------------------

    void startsAtTheFirstUnansweredQuestion_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("question");
        QTest::newRow("phase 1, nothing known") << 1 << QJsonObject() << u"dob"_s;
        QTest::newRow("phase 1, date of birth known") << 1 << QJsonObject{{u"dob"_s, u"1990-05-17"_s}} << u"gender"_s;
        // With nothing left to ask, the wizard opens at the first question and not at the photo
        // step.
        QTest::newRow("phase 1, all known starts at the first")
            << 1 << QJsonObject{{u"dob"_s, u"1990-05-17"_s}, {u"gender"_s, u"Female"_s}} << u"dob"_s;
        QTest::newRow("phase 2, background known")
            << 2 << QJsonObject{{u"ethnicity"_s, u"Korean"_s}} << u"faithJourney"_s;
    }
    void startsAtTheFirstUnansweredQuestion()
    {
        QFETCH(int, phase);
        QFETCH(QJsonObject, stored);
        QFETCH(QString, question);
        IntakeWizardFixture f;
        // Has to come before open(), since the start question is chosen from the answers the
        // backend holds at that moment.
        f.intake().answers.insert(f.userId(), stored);
        auto wizard = f.open(phase == 1 ? u"connectGate"_s : u"genderPreferenceGate"_s, phase);
        QCOMPARE(wizard->questionId(), question);
        // Stored answers must also fill the answer fields, otherwise a skipped question would look
        // unanswered and could be sent as empty.
        for (auto it = stored.begin(); it != stored.end(); ++it)
            QCOMPARE(wizard->answerFor(it.key())->text(), it.value().toString());
        QCOMPARE(f.prefs().getBool(IntakeWizardState::hasSeenOnboardingKey(f.userId())), std::optional<bool>(true));
        // Phase 1 counts the photo step as well as its two questions. Phase 2 has five questions
        // and no extra step.
        QCOMPARE(wizard->totalSteps(), phase == 1 ? 3 : 5);
    }

    // Phase 2 runs ethnicity 0, faithJourney 1, vibePreference 2, lifeStage 3, denomination 4.
    // With ethnicity stored it opens at 1; answering vibe ahead of time makes next() go from 1 to
    // 3, and back() returns from 3 to 1. Once 0 to 2 are all answered, back() has nothing
    // unanswered to look for and takes a single step, 3 to 2.
    void nextAndBackPassOverAnsweredQuestions()
    {
        IntakeWizardFixture f;
        f.intake().answers.insert(f.userId(), QJsonObject{{u"ethnicity"_s, u"Korean"_s}});
        auto wizard = f.open(u"genderPreferenceGate"_s, 2);
        QCOMPARE(wizard->currentIndex(), 1); // faith journey
        wizard->answerFor(u"vibePreference"_s)->setText(u"Fun & lighthearted"_s);
        wizard->next();
        QCOMPARE(wizard->questionId(), u"lifeStage"_s); // the answered vibe is passed over
        wizard->back();
        QCOMPARE(wizard->questionId(), u"faithJourney"_s); // nearest earlier unanswered
        wizard->answerFor(u"faithJourney"_s)->setText(u"Growing"_s);
        wizard->next();
        QCOMPARE(wizard->questionId(), u"lifeStage"_s);
        wizard->back();
        QCOMPARE(wizard->questionId(), u"vibePreference"_s); // all earlier answered: one back
        // The event carries the real jump, 1 to 3, not the neighbouring index.
        const auto next = f.events(u"intake_next"_s);
        QCOMPARE(next.first().value(u"from"_s).toInt(), 1);
        QCOMPARE(next.first().value(u"to"_s).toInt(), 3);
    }

    void firstPhaseEndsInThePhotoStepAndBackReturns()
    {
        IntakeWizardFixture f;
        f.intake().answers.remove(f.userId());
        auto wizard = f.open(u"connectGate"_s, 1);
        QCOMPARE(wizard->pageKind(), u"dob"_s);
        // Phase 1 cannot be skipped, whereas saveAndSkip() expects canSkip() to be true in phase
        // 2.
        QVERIFY(!wizard->canSkip());
        wizard->answerFor(u"dob"_s)->setText(u"1990-05-17"_s);
        wizard->next();
        QCOMPARE(wizard->pageKind(), u"radio"_s);
        wizard->chooseOption(u"Female"_s);
        QCOMPARE(wizard->chosenOption(), u"Female"_s); // marked at once
        // Choosing has two stages: the option is marked immediately, but the answer is stored and
        // the wizard moves on only after kChoiceDelayMs.
        QVERIFY(wizard->answerFor(u"gender"_s)->text().isEmpty());
        // Stops one millisecond short of the delay, then adds the last one, so both a shorter and
        // a longer delay would fail. settle() after each step lets work that has fallen due run
        // before the check.
        f.services.clock().advance(IntakeWizardState::kChoiceDelayMs - 1);
        ManualClock::settle();
        QVERIFY(!wizard->showPhotoStep());
        f.services.clock().advance(1);
        ManualClock::settle();
        QCOMPARE(wizard->answerFor(u"gender"_s)->text(), u"Female"_s);
        QVERIFY(wizard->showPhotoStep());
        QCOMPARE(wizard->pageKind(), u"photo"_s);
        // The photo step is not a question and has no index of its own, so the event reports the
        // same number as from and to.
        const auto last = f.events(u"intake_next"_s).last();
        QCOMPARE(last.value(u"from"_s), last.value(u"to"_s));
        wizard->back();
        QCOMPARE(wizard->pageKind(), u"radio"_s);
        QCOMPARE(wizard->chosenOption(), u"Female"_s);
    }

    // At index 0 there is no earlier question, so back() closes the route. The result false
    // matches that of a skip and differs from the true that finish() gives.
    void backAtTheFirstQuestionClosesWithFalse()
    {
        IntakeWizardFixture f;
        f.intake().answers.remove(f.userId());
        auto wizard = f.open(u"connectGate"_s, 1);
        wizard->back();
        QVERIFY(f.until([&] { return f.route->done(); }));
        QCOMPARE(f.route->result(), QVariant(false));
    }

    // --- Completion ---------------------------------------------------------------

    void completionSendsTheAnswersInOrder_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addRow("first phase") << 1;
        QTest::addRow("second phase") << 2;
    }
    void completionSendsTheAnswersInOrder()
    {
        QFETCH(int, phase);
        IntakeWizardFixture f;
        // An empty object leaves the user known to the backend but without any answers.
        f.intake().answers.insert(f.userId(), QJsonObject{});
        auto wizard = f.open(phase == 1 ? u"connectGate"_s : u"genderPreferenceGate"_s, phase);
        const QHash<QString, QString> answers = phase == 1 ? QHash<QString, QString>{{u"dob"_s, u"1990-05-17"_s},
                                                                                     {u"gender"_s, u"Male"_s}}
                                                           : QHash<QString, QString>{
                                                               {u"ethnicity"_s, u"Korean"_s},
                                                               {u"faithJourney"_s, u"New believer"_s},
                                                               {u"vibePreference"_s, u"Deep & reflective"_s},
                                                               {u"lifeStage"_s, u"College student"_s},
                                                               {u"denomination"_s, u"I don't know"_s}};
        // Two blanks are added to every answer, while the later checks use the text without them.
        // This shows that answers are trimmed both in the requests and in the preferences.
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            wizard->answerFor(it.key())->setText(it.value() + u"  "_s);
        f.backend.http().clearRequests();
        wizard->finish();
        QVERIFY(f.until([&] { return f.route->done(); }));
        QCOMPARE(f.route->result(), QVariant(true));

        const auto sent = writes(f);
        // The order is part of the contract: the answers first, then the profile, then the signals
        // in phase 2, and the completion flag last, so onboarding is not marked complete ahead of
        // the answers.
        QStringList expected{u"PUT /updateIntake"_s, u"PUT /updateUserInfo"_s};
        if (phase == 2)
            expected.append(u"POST /profile/onboarding-signals"_s);
        expected.append(u"PUT /updateUserInfo"_s);
        QCOMPARE(IntakeWizardFixture::pathsOf(sent), expected);

        QCOMPARE(keysInOrder(sent.at(0).body), InTakeModelRequest::keys());
        const auto intake = jsonOf(sent.at(0));
        QCOMPARE(intake.value(u"user_id"_s).toString(), f.userId());
        if (phase == 1) {
            QCOMPARE(intake.value(u"dob"_s).toString(), u"1990-05-17"_s);
            QCOMPARE(intake.value(u"gender"_s).toString(), u"Male"_s);
            // QJsonObject gives Undefined for a missing key, and isNull() is false for that. The
            // check therefore proves that the key was sent with an explicit null, while the
            // profile update below leaves an unanswered key out altogether.
            QVERIFY(intake.value(u"ethnicity"_s).isNull());
            QCOMPARE(jsonOf(sent.at(1)).value(u"gender"_s).toString(), u"Male"_s);
            QVERIFY(!jsonOf(sent.at(1)).contains(u"ethnicity"_s));
        } else {
            QVERIFY(intake.value(u"dob"_s).isNull());
            QVERIFY(intake.value(u"gender"_s).isNull());
            QCOMPARE(intake.value(u"ethnicity"_s).toString(), u"Korean"_s);
            QCOMPARE(jsonOf(sent.at(1)).value(u"ethnicity"_s).toString(), u"Korean"_s);
            QCOMPARE(jsonOf(sent.at(2)), (QJsonObject{{u"vibe_preference"_s, u"deep_reflective"_s},
                                                      {u"life_stage"_s, u"college"_s},
                                                      {u"faith_journey"_s, u"new_believer"_s},
                                                      {u"denomination"_s, u"idk"_s}}));
        }
        QVERIFY(jsonOf(sent.last()).value(u"onboarding_completed"_s).toBool());

        const auto id = f.userId();
        // Preferences keep the label as the user chose it, under a key made from question and
        // user, so the identifiers sent to the backend do not replace it.
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            QCOMPARE(f.prefs().getString(IntakeCompletion::answerKey(it.key(), id)), std::optional(it.value()));
        // Comparing with an optional tells a flag written as false from one that was never
        // written.
        QCOMPARE(f.prefs().getBool(IntakeCompletion::pendingSyncKey(id)), std::optional<bool>(false));
        QVERIFY(f.prefs().getString(IntakeCompletion::lastSavedKey(id)).has_value());
        QCOMPARE(f.prefs().getBool(IntakeCompletion::onboardingCompletedKey(id)), std::optional<bool>(true));
        const auto flag = phase == 1 ? IntakeCompletion::phase1CompleteKey(id)
                                     : IntakeCompletion::phase2CompleteKey(id);
        QCOMPARE(f.prefs().getBool(flag), std::optional<bool>(true));
        const auto completed = f.events(u"intake_completed"_s);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.first().value(u"backend_success"_s), QVariant(true));
        QCOMPARE(completed.first().value(u"questions"_s).toInt(), phase == 1 ? 2 : 5);
        // A phase-2 save keeps the first phase's answers the backend holds.
        QVERIFY(f.snackTexts().isEmpty());
    }

    // next() lets the user pass gender unanswered, so finish() is where the requirement is
    // enforced. It must return to the missing question, name it, send nothing and leave the route
    // open.
    void firstPhaseCompletionNeedsBothAnswers()
    {
        IntakeWizardFixture f;
        f.intake().answers.remove(f.userId());
        auto wizard = f.open(u"connectGate"_s, 1);
        wizard->answerFor(u"dob"_s)->setText(u"1990-05-17"_s);
        wizard->next();
        wizard->next(); // past gender without an answer: the photo step
        QVERIFY(wizard->showPhotoStep());
        f.backend.http().clearRequests();
        wizard->finish(); // "Skip for Now"
        // The route is expected to stay open, so there is no closing to wait for; settling gives a
        // wrong request or close the time to show up.
        f.settle();
        QCOMPARE(wizard->questionId(), u"gender"_s);
        QVERIFY(!wizard->showPhotoStep()); // the question is shown again, not the photo step
        QCOMPARE(f.snackTexts(), QStringList{u"Please select your gender to continue."_s});
        QVERIFY(writes(f).isEmpty());
        QVERIFY(!f.route->done());
    }

    void anUnconfirmedSaveIsSentAgainAtTheNextStart()
    {
        IntakeWizardFixture f;
        f.intake().answers.remove(f.userId());
        auto wizard = f.open(u"connectGate"_s, 1);
        wizard->answerFor(u"dob"_s)->setText(u"1990-05-17"_s);
        wizard->answerFor(u"gender"_s)->setText(u"Female"_s);
        // Fails the write that carries the answers, so the completion has to report
        // backend_success false and leave the pending flag set.
        f.backend.http().script("PUT", u"/updateIntake"_s, standin::Response::error(404, u"Not found"_s));
        wizard->finish();
        QVERIFY(f.until([&] { return f.route->done(); }));
        // The gate goes on, but nothing says the answers were saved.
        QCOMPARE(f.route->result(), QVariant(true));
        QCOMPARE(f.events(u"intake_completed"_s).first().value(u"backend_success"_s), QVariant(false));
        QCOMPARE(f.prefs().getBool(IntakeCompletion::pendingSyncKey(f.userId())), std::optional<bool>(true));
        QCOMPARE(f.snackTexts().size(), 1);
        QVERIFY(f.snackTexts().first().contains(u"sent later"_s));
        QVERIFY(!f.intake().answers.value(f.userId()).contains(u"dob"_s));
        // The first wizard is destroyed before the second opens, so the answers sent again must
        // come from the preferences and not from its memory.
        wizard.reset();

        f.backend.http().clearRequests();
        // Opening phase 2 is enough to resend dob and gender, which belong to phase 1. The pending
        // save is not tied to the phase being opened.
        auto again = f.open(u"genderPreferenceGate"_s, 2);
        // A missing flag is read as still pending, so the wait ends only when false has been
        // written.
        QVERIFY(
            f.until([&] { return !f.prefs().getBool(IntakeCompletion::pendingSyncKey(f.userId())).value_or(true); }));
        const auto stored = f.intake().answers.value(f.userId());
        QCOMPARE(stored.value(u"dob"_s).toString(), u"1990-05-17"_s);
        QCOMPARE(stored.value(u"gender"_s).toString(), u"Female"_s);
    }

    // --- Save and skip ------------------------------------------------------------

    void saveAndSkip_data()
    {
        QTest::addColumn<bool>("answerFaith");
        QTest::newRow("nothing answered") << false;
        QTest::newRow("a preference answered") << true;
    }
    void saveAndSkip()
    {
        QFETCH(bool, answerFaith);
        IntakeWizardFixture f;
        f.intake().answers.remove(f.userId());
        auto wizard = f.open(u"genderPreferenceGate"_s, 2);
        QVERIFY(wizard->canSkip());
        if (answerFaith) {
            // The wizard stands at ethnicity, index 0. With faith at 1 answered, next() goes on to
            // vibe at 2, and ethnicity stays unanswered.
            wizard->answerFor(u"faithJourney"_s)->setText(u"Growing"_s);
            wizard->next(); // faith answered, now at vibe
        }
        // Read before skipping, because the deferral is recorded for the question on screen at
        // that moment.
        const auto skipped = wizard->questionId();
        f.backend.http().clearRequests();
        wizard->skipForNow();
        QVERIFY(f.until([&] { return f.route->done(); }));
        QCOMPARE(f.route->result(), QVariant(false));
        const auto sent = writes(f);
        if (!answerFaith) {
            QVERIFY(sent.isEmpty());
            QVERIFY(f.snackTexts().isEmpty());
        } else {
            // A skip saves what was answered but sends no profile update, as would carry ethnicity
            // or the completion flag. The signals body holds just the answered key.
            QCOMPARE(IntakeWizardFixture::pathsOf(sent),
                     (QStringList{u"PUT /updateIntake"_s, u"POST /profile/onboarding-signals"_s}));
            QCOMPARE(jsonOf(sent.at(1)), (QJsonObject{{u"faith_journey"_s, u"growing"_s}}));
            QCOMPARE(f.matching().signalsByUser.value(f.userId()).value(u"faith_journey"_s).toString(), u"growing"_s);
            QCOMPARE(f.snackTexts(), QStringList{u"Progress saved! 1 answers preserved."_s});
        }
        // A new service over the same settings shows that the deferral was stored and not merely
        // held by the wizard.
        QVERIFY(DeferralService(f.services.settings(), f.services.clock()).load().contains(skipped));
        const auto event = f.events(u"intake_skip_with_save"_s);
        QCOMPARE(event.size(), 1);
        QCOMPARE(event.first().value(u"answers_saved"_s).toInt(), answerFaith ? 1 : 0);
    }
};

QTEST_MAIN(TestIntakeWizard)
#include "tst_intake_wizard.moc"
