#include "connect_fixture.h"

#include "intake/intake_answer.h"
#include "intake/intake_wizard_state.h"
#include "matchmaking/age_window.h"
#include "matchmaking/match_languages.h"
#include "matchmaking/match_preferences_sheet.h"
#include "matchmaking/matchmaking_service.h"
#include "routes_intake.h"
#include "routes_video_rooms.h"
#include "shell/app_navigator.h"
#include "shell/chat_home_wrapper_controller.h"

#include "platform/app_lifecycle.h"
#include "platform/desktop_background.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

using Phase = ConnectHomeState::Phase;

namespace {

// Wraps the key id as a double, so handleGlobalKey is tested with a floating-point variant and not
// an integer one. A double holds integers exactly up to 2^53.
QVariant key(quint64 logical)
{
    return QVariant(double(logical));
}

QString demoId(ConnectFixture &f)
{
    return f.backend->demo().userId;
}

// Serves both to script an answer for the join route and to count the requests made to it, so the
// two cannot drift apart.
const QString kJoinPath = u"/video/matchmaking/join"_s;

// A player that never finishes loading nor starts, as on a machine without
// an audio device.
class HangingPlayer final : public AudioPlayer
{
    Q_OBJECT
public:
    // Waits on a signal that nothing emits, so the caller gets neither a duration nor an empty
    // answer. The co_return only gives the coroutine its result type.
    QCoro::Task<std::optional<qint64>> setAudioSource(std::shared_ptr<StreamAudioSource>) override
    {
        co_await qCoro(this, &HangingPlayer::never);
        co_return std::nullopt;
    }
    QCoro::Task<> play() override { co_await qCoro(this, &HangingPlayer::never); }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    void seek(qint64) override {}
    void setVolume(double) override {}
    QCoro::Task<> release() override { co_return; }
    bool playing() const override { return false; }
    // Stays at Loading, in step with playing() being false, so code that polls the state instead
    // of awaiting play() sees no progress either.
    ProcessingState processingState() const override { return ProcessingState::Loading; }
    qint64 positionMs() const override { return 0; }
    std::optional<qint64> durationMs() const override { return std::nullopt; }
    double volume() const override { return 1; }

Q_SIGNALS:
    // Must stay without an emitter: one emission would resume setAudioSource() and play(), and the
    // bounded-wait test would no longer prove anything.
    void never();
};

// An empty object stands for no join yet, because last() on an empty list is not allowed. A
// comparison on one of its fields then fails in the ordinary way instead of crashing the run.
QJsonObject lastJoin(ConnectFixture &f)
{
    return f.queue().joinBodies.isEmpty() ? QJsonObject() : f.queue().joinBodies.last();
}

} // namespace

// Qt Test runs each private slot as a test, and one with a like-named _data slot once for each
// row. Tests that need the screen build a ConnectFixture in their body, so every row starts with a
// new one.
class TestConnectHome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- Start-up -------------------------------------------------------------

    void startsWithDefaultPreferences()
    {
        // Declared before the screen here and in the other tests, so that the screen is destroyed
        // first. It holds pointers to the fixture's services, clock and permissions.
        ConnectFixture f;
        auto screen = f.makeScreen();
        const auto &p = screen->preferences();
        QCOMPARE(p.genderPreference, u"everyone"_s);
        QCOMPARE(p.userGender, QString());
        QCOMPARE(p.ageMin, 18);
        QCOMPARE(p.ageMax, 65);
        QCOMPARE(p.language, u"english"_s);
        QCOMPARE(p.localRadiusMiles, 10.0);
        QVERIFY(!p.localLatitude);
        QVERIFY(!p.localMode);
        QCOMPARE(screen->phase(), Phase::Categories);
        QCOMPARE(screen->wheelIndex(), 0);
        QVERIFY(screen->isCameraReady());

        // A join at the defaults sends the interest and the language of the
        // preferences, and the onboarding signals the person gave.
        const auto r = screen->flow()->joinRequest(u"t"_s, u"make_friends"_s, false);
        // joinRequest() is called directly, so the request is checked without a gate, the camera
        // or the queue taking part.
        QCOMPARE(r.interests, QStringList{u"make_friends"_s});
        QCOMPARE(r.preferredLanguage, std::optional<QString>(u"english"_s));
        QVERIFY(!r.latitude && !r.radiusMiles && !r.genderPreference && !r.userGender && !r.intentionText);
        // The full range of 18 to 65 counts as no age wish, so both bounds stay unset instead of
        // being sent as numbers. Lowering only the maximum to 60 further down makes the untouched
        // minimum of 18 go out as well.
        QVERIFY(!r.preferredAgeMin && !r.preferredAgeMax && !r.matchMode && !r.force);
        QCOMPARE(r.vibePreference, std::optional<QString>(u"deep_talk"_s));
        QVERIFY(!r.faithJourney && !r.city);

        // Ages 18 to 60 send both bounds.
        screen->setAgeMaximum(60);
        const auto aged = screen->flow()->joinRequest(u"t"_s, u"make_friends"_s, false);
        QCOMPARE(aged.preferredAgeMin, std::optional<qint64>(18));
        QCOMPARE(aged.preferredAgeMax, std::optional<qint64>(60));

        // A pin stored without a name is the saved location.
        Preferences::instance().saveLocalPin(QString(), 40.7, -74.0);
        // The pin was written straight into the preferences, behind the screen's back, so the
        // screen has to load again to see it.
        f.run(screen->loadPreferences());
        QCOMPARE(screen->preferences().localPlaceName, std::optional<QString>(u"Saved location"_s));
    }

    // An empty stored or intake value means that nothing is written for it, not that an empty
    // string is stored.
    void ownGenderComesFromTheIntakeAnswer_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("intake");
        QTest::addColumn<QString>("expected");
        QTest::newRow("female") << QString() << u"Female"_s << u"female"_s;
        QTest::newRow("male") << QString() << u"Male"_s << u"male"_s;
        QTest::newRow("any other answer") << QString() << u"Nonbinary"_s << u"other"_s;
        QTest::newRow("no answer") << QString() << QString() << QString();
        QTest::newRow("stored wins") << u"male"_s << u"Female"_s << u"male"_s;
    }
    // Both values are seeded before the screen exists, because they are read during its start-up
    // loads. The second comparison shows that the derived gender is also written back: the answer
    // "Nonbinary" leaves "other" on the screen and in the preferences.
    void ownGenderComesFromTheIntakeAnswer()
    {
        QFETCH(QString, stored);
        QFETCH(QString, intake);
        QFETCH(QString, expected);
        ConnectFixture f;
        if (!stored.isEmpty())
            Preferences::instance().saveUserGender(stored);
        if (!intake.isEmpty())
            Preferences::instance().setString(u"intake_gender_"_s + demoId(f), intake);
        auto screen = f.makeScreen();
        QCOMPARE(screen->userGender(), expected);
        QCOMPARE(Preferences::instance().getUserGender(), expected);
    }

    // --- Keys -----------------------------------------------------------------

    void keysAtTheWheelsEndsAndInTheSecondPhase()
    {
        // The return value tells whether the key was consumed, which is separate from whether it
        // moved anything. The wheel has positions 0 to 2, so three presses of the down arrow are
        // all consumed but ask for only two scrolls.
        ConnectFixture f;
        auto screen = f.makeScreen();
        QSignalSpy scrolls(screen.get(), &ConnectHomeState::scrollWheelRequested);

        QVERIFY(screen->handleGlobalKey(key(LogicalKey::ArrowUp))); // consumed at the top, nothing moves
        QCOMPARE(screen->wheelIndex(), 0);
        QCOMPARE(scrolls.size(), 0);
        QVERIFY(screen->handleGlobalKey(key(LogicalKey::ArrowDown)));
        QVERIFY(screen->handleGlobalKey(key(LogicalKey::ArrowDown)));
        QVERIFY(screen->handleGlobalKey(key(LogicalKey::ArrowDown))); // consumed at the bottom
        QCOMPARE(screen->wheelIndex(), 2);
        QCOMPARE(scrolls.size(), 2);
        QVERIFY(!screen->handleGlobalKey(key(LogicalKey::ArrowLeft))); // the container's tabs keep it

        // A dialog or sheet over the screen keeps every key.
        screen->setCovered(true);
        // The refused Enter must also leave the phase alone: the same key pressed after uncovering
        // is the one that opens the second phase.
        QVERIFY(!screen->handleGlobalKey(key(LogicalKey::Enter)));
        screen->setCovered(false);

        QVERIFY(screen->handleGlobalKey(key(LogicalKey::Enter)));
        QCOMPARE(screen->phase(), Phase::SubOptions);
        QCOMPARE(screen->selectedIntention(), u"bible_study"_s);
        // Once the options are showing, the arrows are no longer consumed, unlike at the wheel's
        // ends, where they are swallowed without effect.
        QVERIFY(!screen->handleGlobalKey(key(LogicalKey::ArrowUp)));
        QVERIFY(!screen->handleGlobalKey(key(LogicalKey::ArrowDown)));
    }

    void enterInTheSecondPhaseStartsASoloSearch_data()
    {
        // The mode follows from the intention under the wheel: index 1 searches one to one, while
        // index 2, bible study, searches as a group.
        QTest::addColumn<int>("wheelIndex");
        QTest::addColumn<QString>("mode");
        QTest::newRow("emotional support: one to one") << 1 << u"1on1"_s;
        QTest::newRow("bible study: group") << 2 << u"group"_s;
    }
    void enterInTheSecondPhaseStartsASoloSearch()
    {
        QFETCH(int, wheelIndex);
        QFETCH(QString, mode);
        ConnectFixture f;
        f.passGates();
        auto screen = f.makeScreen();
        screen->wheelSettled(wheelIndex);
        // The first Enter picks the intention and opens its options, the second starts the search.
        // With every gate passing by itself, no prompt comes before the waiting screen.
        QVERIFY(screen->handleGlobalKey(key(LogicalKey::Enter)));
        QVERIFY(screen->handleGlobalKey(key(LogicalKey::Enter)));
        auto *flow = screen->flow();
        QVERIFY(f.waitForPrompt(flow, u"MatchmakingWaitingScreen"_s));
        // The waiting screen is prompted only after a join went through, so the body is already
        // recorded by now.
        QCOMPARE(lastJoin(f).value(u"match_mode"_s).toString(), mode);

        // While the search runs every key is refused and the wheel cannot change the intention.
        QVERIFY(screen->isBusy());
        QVERIFY(!screen->handleGlobalKey(key(LogicalKey::Enter)));
        screen->selectIntent(u"make_friends"_s);
        // selectIntent() was given another intention and has to be ignored, since the running
        // search was joined with the first one.
        QCOMPARE(screen->selectedIntention(), ConnectHomeState::intentionId(wheelIndex));
        flow->answerPrompt();
    }

    // --- Gates ----------------------------------------------------------------

    void gatesComeInOrderThenTheSearchStarts()
    {
        // passGates() is left out on purpose, so the photo and the guidelines really have to be
        // answered.
        ConnectFixture f;
        auto screen = f.makeScreen();
        auto *flow = screen->flow();
        QSignalSpy prompts(flow, &ConnectMatchFlow::promptChanged);
        screen->selectIntent(u"make_friends"_s);
        flow->startMatchFlow(true, u"1on1"_s);
        QVERIFY(flow->showsProgress());

        // The demo person answered the first phase on the backend: no questionnaire, and it is remembered.
        QVERIFY(f.waitForPrompt(flow, u"ProfilePhotoGate"_s));
        // The answer came from the backend, yet the flag is now in the preferences, under a key
        // that belongs to this person.
        QVERIFY(Preferences::instance().getBool(ConnectMatchFlow::phase1Key(demoId(f))).value_or(false));
        QVERIFY(!VideoChatFlow::instance().isActive());
        flow->answerPrompt(true);
        QVERIFY(f.waitForPrompt(flow, u"CommunityGuidelines"_s));
        QVERIFY(!flow->showsProgress());
        // The camera was handed over before the guidelines.
        QVERIFY(VideoChatFlow::instance().isActive());
        QVERIFY(!screen->isCameraReady());
        flow->answerPrompt(true);
        QVERIFY(f.waitForPrompt(flow, u"MatchmakingWaitingScreen"_s));
        // The waiting screen needs the service of the running search, so it has to exist by the
        // time the prompt is up.
        QVERIFY(flow->waitingService());
        QVERIFY(Preferences::instance().getBool(u"general_guidelines_acknowledged"_s).value_or(false));
        QCOMPARE(f.tracked(u"matchmaking_flow_started"_s), 1);

        // The placeholder waiting screen took nothing over: closing it gives the camera back.
        flow->answerPrompt();
        QVERIFY(f.waitUntilIdle(flow));
        QCOMPARE(screen->phase(), Phase::Categories);
        QCOMPARE(screen->selectedIntention(), QString());
        QVERIFY(!VideoChatFlow::instance().isActive());
        // The preview starts asynchronously once the video flow has ended, so it is polled for. A
        // check right after the flow turns idle could come too early.
        QVERIFY(pumpUntil(*f.clock, [&] { return screen->isCameraReady(); }));
    }

    void eachGateStopsTheFlowWithItsFlagsClear_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("first intake phase left") << u"phase1"_s;
        QTest::newRow("photo sheet closed") << u"photo"_s;
        QTest::newRow("a photo on this device only") << u"devicePhoto"_s;
        QTest::newRow("permissions refused") << u"denied"_s;
        QTest::newRow("permissions permanently refused") << u"permanent"_s;
        QTest::newRow("guidelines dismissed") << u"guidelines"_s;
    }
    // Starts with every gate open and closes exactly one, so the flow can stop only at the gate
    // named by the row. A prompt closed without an answer, a refusal and a permanent refusal all
    // have to end in the same idle state.
    void eachGateStopsTheFlowWithItsFlagsClear()
    {
        QFETCH(QString, stop);
        ConnectFixture f;
        f.passGates();
        auto &prefs = Preferences::instance();
        using S = RuntimePermissions::Status;
        if (stop == u"phase1"_s) {
            // Both sources have to go. With the answers still on the backend the gate would pass
            // and set the flag again, as the test of the gates' order shows.
            prefs.remove(ConnectMatchFlow::phase1Key(demoId(f)));
            f.backend->area<standin::IntakeArea>()->answers.remove(demoId(f));
        } else if (stop == u"photo"_s) {
            prefs.setString(u"profile_image_url"_s, QString());
        } else if (stop == u"devicePhoto"_s) {
            prefs.setString(u"profile_image_url"_s, u"local://profile_x.jpg"_s);
        } else if (stop == u"denied"_s) {
            f.permissions->microphone = S::Denied;
            // The status after the request is refused too; otherwise the flow's own request could
            // turn the refusal into a grant.
            f.permissions->microphoneAfterRequest = S::Denied;
        } else if (stop == u"permanent"_s) {
            f.permissions->camera = S::PermanentlyDenied;
        } else {
            prefs.setBool(u"general_guidelines_acknowledged"_s, false);
        }
        auto screen = f.makeScreen();
        auto *flow = screen->flow();
        QSignalSpy snacks(flow, &ConnectMatchFlow::snackRequested);
        QSignalSpy settingsDialog(flow, &ConnectMatchFlow::permissionsDialogRequested);
        screen->selectIntent(u"make_friends"_s);
        flow->startMatchFlow(true, u"1on1"_s);

        // The two permission rows have no entry here because they raise no prompt. One is reported
        // by a snack, the other by a request for the settings dialog.
        const QHash<QString, QString> prompt{{u"phase1"_s, u"IntakeWizard"_s},
                                             {u"photo"_s, u"ProfilePhotoGate"_s},
                                             {u"devicePhoto"_s, u"ProfilePhotoGate"_s},
                                             {u"guidelines"_s, u"CommunityGuidelines"_s}};
        if (prompt.contains(stop)) {
            QVERIFY(f.waitForPrompt(flow, prompt.value(stop)));
            QVERIFY(flow->isStarting());
            // Nothing turns behind a prompt that waits for the person.
            QVERIFY(!flow->showsProgress());
            flow->answerPrompt(); // closed without an answer
        }
        QVERIFY(f.waitUntilIdle(flow));
        QCOMPARE(snacks.size(), stop == u"denied"_s ? 1 : 0);
        QCOMPARE(settingsDialog.size(), stop == u"permanent"_s ? 1 : 0);
        QVERIFY(!VideoChatFlow::instance().isActive());
        // Checked after the flow is idle, so a join sent late would still be caught.
        QVERIFY(f.queue().joinBodies.isEmpty());
        // Stopped at a gate: the intention and the phase stay.
        QCOMPARE(screen->phase(), Phase::SubOptions);
        QCOMPARE(screen->selectedIntention(), u"make_friends"_s);
    }

    // The questionnaire's page is pushed for its result: only its completion
    // lets the flow go on, and that also starts the handle generation.
    void theQuestionnairesResultReachesTheFlow_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("completed") << true;
        QTest::newRow("closed") << false;
    }
    // Both rows leave the prompt to be settled by the page itself and not by answerPrompt():
    // finishing the wizard lets the flow go on, and popping the page ends it.
    void theQuestionnairesResultReachesTheFlow()
    {
        QFETCH(bool, complete);
        ConnectFixture f;
        f.passGates();
        auto &prefs = Preferences::instance();
        prefs.remove(ConnectMatchFlow::phase1Key(demoId(f)));
        f.backend->area<standin::IntakeArea>()->answers.remove(demoId(f));
        auto navigator = std::make_shared<AppNavigator>(nullptr);
        f.services.root().setNavigator(navigator);
        // Gives the navigator a page to start from, so the wizard is pushed on top of it and can
        // be popped again.
        navigator->attach(u"ChatHomeWrapper"_s);
        QSignalSpy handle(&f.services.root(), &AppServices::firstIntakePhaseCompleted);
        auto screen = f.makeScreen();
        auto *flow = screen->flow();
        screen->selectIntent(u"make_friends"_s);
        flow->startMatchFlow(true, u"1on1"_s);
        QVERIFY(f.waitForPrompt(flow, u"IntakeWizard"_s));
        QCOMPARE(navigator->topPage(), u"IntakeWizard"_s);
        // The origin tells the wizard which gate opened it. The later offer of the second phase
        // uses the same page with genderPreferenceGate.
        QCOMPARE(navigator->routes().constLast().arguments.value(u"origin"_s).toString(), u"connectGate"_s);
        if (complete) {
            // This wizard shares only the service root with the flow. That the flow continues
            // after finish() shows that the completion travels through the root.
            IntakeWizardState wizard;
            wizard.setServices(&f.services.root());
            wizard.start();
            QVERIFY(pumpUntil(*f.clock, [&] { return wizard.isReady(); }));
            wizard.answerFor(u"dob"_s)->setText(u"1990-05-17"_s);
            wizard.answerFor(u"gender"_s)->setText(u"Female"_s);
            wizard.finish();
            QVERIFY(f.waitForPrompt(flow, u"MatchmakingWaitingScreen"_s));
            QCOMPARE(handle.size(), 1);
            QCOMPARE(prefs.getBool(ConnectMatchFlow::phase1Key(demoId(f))), std::optional<bool>(true));
            flow->answerPrompt();
        } else {
            // Popping the page is the closed case. The flow must take the missing result as a
            // stop, without a handle signal or a join.
            navigator->pop();
        }
        QVERIFY(f.waitUntilIdle(flow));
        if (!complete) {
            QCOMPARE(handle.size(), 0);
            QVERIFY(f.queue().joinBodies.isEmpty());
        }
    }

    // A promptedAgoMs of -1 means never asked. The other two rows stand on either side of the
    // week: 167 hours is still too early, 168 hours is enough.
    void secondPhaseIsOfferedFromTheFifthConnectionWeeklyAtMost_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("server");
        QTest::addColumn<qint64>("promptedAgoMs");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("storedAfter");
        // Kept as qint64 so that the products have the column's exact type. Qt Test rejects a row
        // value of another type, which is also why the other rows spell out qint64(-1).
        const qint64 hour = 60LL * 60 * 1000;
        QTest::newRow("server raises 4 to 6") << 4 << 6 << qint64(-1) << true << 6;
        QTest::newRow("server's 2 keeps the stored 4") << 4 << 2 << qint64(-1) << false << 4;
        QTest::newRow("asked 6 days 23 hours ago") << 5 << 0 << 167 * hour << false << 5;
        QTest::newRow("asked 7 days ago") << 5 << 0 << 168 * hour << true << 5;
    }
    // The larger of the two counts wins and is stored: 4 here and 6 on the server gives 6 and the
    // offer, while 4 and 2 stays at 4, one short of the fifth connection.
    void secondPhaseIsOfferedFromTheFifthConnectionWeeklyAtMost()
    {
        QFETCH(int, stored);
        QFETCH(int, server);
        QFETCH(qint64, promptedAgoMs);
        QFETCH(bool, shown);
        QFETCH(int, storedAfter);
        ConnectFixture f;
        f.passGates();
        auto &prefs = Preferences::instance();
        prefs.setInt(ConnectMatchFlow::connectsKey(demoId(f)), stored);
        f.backend->area<standin::VideoRoomsArea>()->successfulConnections.insert(demoId(f), server);
        if (promptedAgoMs >= 0) {
            // Qt::ISODate keeps whole seconds, so the stored moment can lie up to a second earlier
            // than asked for. That only lengthens the wait, so the row at exactly seven days still
            // counts as due.
            const auto when = QDateTime::fromMSecsSinceEpoch(f.clock->nowMs() - promptedAgoMs).toLocalTime();
            prefs.setString(ConnectMatchFlow::phase2PromptedKey(demoId(f)), when.toString(Qt::ISODate));
        }
        auto screen = f.makeScreen();
        auto *flow = screen->flow();
        screen->selectIntent(u"make_friends"_s);
        flow->startMatchFlow(true, u"1on1"_s);
        if (shown) {
            QVERIFY(f.waitForPrompt(flow, u"IntakeWizard"_s));
            QCOMPARE(flow->promptArguments().value(u"origin"_s).toString(), u"genderPreferenceGate"_s);
            // Unlike the first phase, this one is only an offer: a false answer does not stop the
            // flow, and the waiting screen follows.
            flow->answerPrompt(false); // closing it still leads on
        }
        QVERIFY(f.waitForPrompt(flow, u"MatchmakingWaitingScreen"_s));
        QCOMPARE(prefs.getInt(ConnectMatchFlow::connectsKey(demoId(f))).value_or(-1), storedAfter);
        flow->answerPrompt();
        QVERIFY(f.waitUntilIdle(flow));
    }

    // --- Joins ----------------------------------------------------------------

    void joinOutcomesAndTheirDialogs_data()
    {
        // Prompts and answers are paired by position and must be equally long. An empty answer
        // means the prompt is closed without one, and joins counts every request of the flow,
        // refused ones included.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("prompts"); // in order, each answered with `answers`
        QTest::addColumn<QVariantList>("answers");
        QTest::addColumn<int>("joins");
        QTest::newRow("solo refused: group at once")
            << u"soloUnavailable"_s << QStringList{u"MatchmakingWaitingScreen"_s} << QVariantList{{}} << 2;
        QTest::newRow("searching elsewhere, cancel")
            << u"alreadyInQueue"_s << QStringList{u"AlreadySearching"_s} << QVariantList{false} << 1;
        QTest::newRow("searching elsewhere, continue here")
            << u"alreadyInQueue"_s << QStringList{u"AlreadySearching"_s, u"MatchmakingWaitingScreen"_s}
            << QVariantList{true, {}} << 2;
        QTest::newRow("refused: refresh fails, unavailable")
            << u"restricted"_s << QStringList{u"MatchmakingUnavailable"_s} << QVariantList{{}} << 1;
        QTest::newRow("group retry refused too: unavailable")
            << u"restrictedGroup"_s << QStringList{u"MatchmakingUnavailable"_s} << QVariantList{{}} << 2;
    }
    void joinOutcomesAndTheirDialogs()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, prompts);
        QFETCH(QVariantList, answers);
        QFETCH(int, joins);
        ConnectFixture f;
        f.passGates();
        const auto id = demoId(f);
        if (scenario == u"soloUnavailable"_s) {
            f.queue().soloUnavailable.insert(id);
        } else if (scenario == u"alreadyInQueue"_s) {
            MatchmakingJoinRequest elsewhere;
            elsewhere.interests = {u"make_friends"_s};
            elsewhere.token = f.backend->demoToken();
            // Joins through the API and not through the screen, so the person is already in the
            // queue when the flow tries.
            f.run(f.api.joinMatchmaking(elsewhere));
            // Both records are emptied, so that the join made for the setup counts neither as a
            // recorded body nor as a request. The expected 1 or 2 are the flow's own joins.
            f.queue().joinBodies.clear();
            f.backend.http().clearRequests();
        } else if (scenario == u"restricted"_s) {
            f.queue().restricted.insert(id);
        } else {
            // Solo refused, and the group attempt refused as a restricted account is.
            f.queue().soloUnavailable.insert(id);
            f.backend.http().route("POST", kJoinPath, [](const standin::Request &r) {
                if (r.jsonBody().value(u"match_mode"_s).toString() != u"group"_s)
                    return standin::Response::pass();
                return standin::Response::json(QJsonObject{{u"error"_s, u"account_restricted"_s}}, 403);
            });
        }
        auto screen = f.makeScreen();
        auto *flow = screen->flow();
        screen->selectIntent(u"make_friends"_s);
        flow->startMatchFlow(true, u"1on1"_s);
        for (int i = 0; i < prompts.size(); ++i) {
            QVERIFY2(f.waitForPrompt(flow, prompts.at(i)),
                     qPrintable(prompts.at(i) + u" not shown, at "_s + flow->prompt()));
            if (prompts.at(i) == u"MatchmakingUnavailable"_s)
                QVERIFY(!flow->isJoining());
            flow->answerPrompt(answers.at(i));
        }
        QVERIFY(f.waitUntilIdle(flow));
        QCOMPARE(f.requestsTo(kJoinPath), joins);
        if (scenario == u"soloUnavailable"_s)
            QCOMPARE(lastJoin(f).value(u"match_mode"_s).toString(), u"group"_s);
        // Only the row that continues here reaches this check. Its second join has to carry force,
        // because the person is still queued from the first place.
        if (prompts.contains(u"MatchmakingWaitingScreen"_s) && scenario == u"alreadyInQueue"_s)
            QVERIFY(lastJoin(f).value(u"force"_s).toBool());
        // Holds for every row: whether the search was refused, cancelled or closed, the video flow
        // must not stay active and keep the camera.
        QVERIFY(!VideoChatFlow::instance().isActive());
    }

    // Needs the token at the start and loses it midway, so the missing token is noticed at the
    // join itself and not at an earlier gate.
    void noTokenAtTheJoinEndsInSignIn()
    {
        ConnectFixture f;
        f.passGates();
        auto screen = f.makeScreen();
        auto *flow = screen->flow();
        QSignalSpy pages(flow, &ConnectMatchFlow::pageRequested);
        screen->selectIntent(u"make_friends"_s);
        flow->startMatchFlow(true, u"1on1"_s);
        // The token goes while the flow waits before the queue.
        QVERIFY(pumpUntil(*f.clock, [&] { return VideoChatFlow::instance().isActive(); }));
        // An active video flow shows that the camera has been handed over while no join has been
        // sent yet. Clearing the token later would let the join go out.
        f.run(Preferences::instance().saveUserToken(QString()));
        QVERIFY(f.waitForPrompt(flow, u"SessionExpired"_s));
        QVERIFY(!flow->isJoining());
        flow->answerPrompt();
        QVERIFY(f.waitUntilIdle(flow));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first().at(0).toString(), u"UnifiedAuthScreen"_s);
        QVERIFY(f.queue().joinBodies.isEmpty());
    }

    // Counterpart to the placeholder screens, which give the camera back on closing: after
    // takeOver() the answered prompt no longer ends the video flow.
    void aScreenThatTookTheFlowOverKeepsTheCamera()
    {
        ConnectFixture f;
        f.passGates();
        auto screen = f.makeScreen();
        auto *flow = screen->flow();
        screen->selectIntent(u"make_friends"_s);
        flow->startMatchFlow(false, {}); // the party lobby
        QVERIFY(f.waitForPrompt(flow, u"PartyLobbyScreen"_s));
        QCOMPARE(flow->promptArguments().value(u"intent"_s).toString(), u"make_friends"_s);
        VideoChatFlow::instance().takeOver(); // a call screen opened from the lobby
        flow->answerPrompt();
        QVERIFY(f.waitUntilIdle(flow));
        // Gives a preview that wrongly restarts a full second to show up before the checks that it
        // did not.
        f.settle(1000);
        QVERIFY(VideoChatFlow::instance().isActive());
        QVERIFY(!screen->isCameraReady());
        QVERIFY(f.queue().joinBodies.isEmpty());
    }

    // The preview comes back once the video flow lets the camera go, however
    // the flow's screens close: a call left straight for home pops back to
    // the tab before the call screen is gone; one that ended on the results
    // page lets go first and the tab shows again later.
    void theCameraComesBackAfterTheCall_data()
    {
        QTest::addColumn<bool>("callLetsGoFirst");
        QTest::newRow("exit to home") << false;
        QTest::newRow("results page") << true;
    }
    // The preview needs two things, the flow's prompt closed and the video flow inactive, and
    // either may come first. Each row checks after the first that the camera is still off, and
    // after the second that it is back.
    void theCameraComesBackAfterTheCall()
    {
        QFETCH(bool, callLetsGoFirst);
        ConnectFixture f;
        f.passGates();
        auto screen = f.makeScreen();
        auto *flow = screen->flow();
        screen->selectIntent(u"make_friends"_s);
        flow->startMatchFlow(true, u"1on1"_s);
        QVERIFY(f.waitForPrompt(flow, u"MatchmakingWaitingScreen"_s));
        QVERIFY(!screen->isCameraReady());
        VideoChatFlow::instance().takeOver(); // the call screen
        // Counted after the first preview was given up, so the difference at the end covers only
        // the return. It must be exactly 1, although two separate events could each start a
        // camera.
        const int before = f.camerasMade;
        if (callLetsGoFirst) {
            setVideoChatFlowActive(false);
            f.settle(1000);
            QVERIFY(!screen->isCameraReady()); // the results page is still over the tab
        }
        flow->answerPrompt(); // back on the tab
        QVERIFY(f.waitUntilIdle(flow));
        if (!callLetsGoFirst) {
            f.settle(1000);
            QVERIFY(!screen->isCameraReady()); // the call screen still holds the camera
            setVideoChatFlowActive(false);
        }
        f.settle(1000);
        QVERIFY(screen->isCameraReady());
        QCOMPARE(f.camerasMade - before, 1);
    }

    // The waiting screen must come up although the player's start never completes. A flow that
    // awaited play() without a limit would hang before the prompt, and waitForPrompt() would give
    // up.
    void thePingWaitIsBoundedWithoutAnAudioDevice()
    {
        ConnectFixture f;
        f.passGates();
        // A player whose start never comes.
        AudioPlayer::setFactory([] { return std::unique_ptr<AudioPlayer>(new HangingPlayer); });
        // The hanging factory is in place before the screen is made, so no player from the
        // fixture's own factory is used. The fixture's destructor clears the factory again.
        auto screen = f.makeScreen();
        auto *flow = screen->flow();
        screen->selectIntent(u"make_friends"_s);
        flow->startMatchFlow(true, u"1on1"_s);
        QVERIFY(f.waitForPrompt(flow, u"MatchmakingWaitingScreen"_s));
        flow->answerPrompt();
        QVERIFY(f.waitUntilIdle(flow));
    }

    // --- Camera ---------------------------------------------------------------

    void cameraFollowsTheTabTheWindowAndRetriesOnce()
    {
        ConnectFixture f;
        auto screen = f.makeScreen();
        QVERIFY(screen->isCameraReady());
        screen->setActive(false);
        // Stopping takes effect within the call, so no settle() is needed. Starting is
        // asynchronous and does need one.
        QVERIFY(!screen->isCameraReady());
        screen->setActive(true);
        f.settle();
        QVERIFY(screen->isCameraReady());

        // Losing focus keeps the preview; minimising stops it.
        AppLifecycle::instance().report(AppLifecycle::State::Inactive);
        QVERIFY(screen->isCameraReady());
        DesktopBackground::instance().report(true);
        QVERIFY(!screen->isCameraReady());
        DesktopBackground::instance().report(false);
        f.settle();
        QVERIFY(screen->isCameraReady());
        // The lifecycle object is shared by the whole process, so its state is put back before the
        // test goes on.
        AppLifecycle::instance().report(AppLifecycle::State::Resumed);

        // A camera that fails is tried once more after a second, then given up.
        screen->setActive(false);
        f.cameraStart = FakeCameraCapture::StartBehaviour::Fail;
        const int before = f.camerasMade;
        screen->setActive(true);
        // Three seconds cover the retry after one second and leave time for a wrong third attempt
        // to show in the count.
        f.settle(3000);
        QCOMPARE(f.camerasMade - before, 2);
        QVERIFY(!screen->isCameraReady());
        QVERIFY(!screen->isCameraStarting());
    }

    // --- Preferences sheet and language page -----------------------------------

    void ageWindowAroundTheChosenRange_data()
    {
        // The window adds room on both sides and stays within 18 to 65: 25-30 gains three years
        // each way, 25-35 gains six. Narrow ranges still get ten years, as 40-40 gives 35-45, and
        // at an end the room goes to the other side, as 18-20 gives 18-28.
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("18-65") << 18 << 65 << 18 << 65;
        QTest::newRow("25-30") << 25 << 30 << 22 << 33;
        QTest::newRow("30-31") << 30 << 31 << 25 << 35;
        QTest::newRow("18-20") << 18 << 20 << 18 << 28;
        QTest::newRow("60-65") << 60 << 65 << 55 << 65;
        QTest::newRow("25-35") << 25 << 35 << 19 << 41;
        QTest::newRow("20-60") << 20 << 60 << 18 << 65;
        QTest::newRow("40-40") << 40 << 40 << 35 << 45;
    }
    void ageWindowAroundTheChosenRange()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, low);
        QFETCH(int, high);
        // The extra parentheses are needed because the comma inside the braces would otherwise
        // split the macro's argument in two.
        QCOMPARE(AgeWindow::around(minimum, maximum), (AgeWindow{low, high}));
    }

    void sheetChangesApplyAtOnceAndCloseReportsOnce()
    {
        ConnectFixture f;
        Preferences::instance().savePreferredAgeMin(25);
        Preferences::instance().savePreferredAgeMax(26);
        auto screen = f.makeScreen();
        std::unique_ptr<MatchPreferencesSheet> sheet(screen->openPreferences());
        // The range 25-26 gets a window of ten years, starting five below the minimum, just as
        // 30-31 starts at 25.
        QCOMPARE(sheet->windowLow(), 20);

        // Steppers: at the edges a button does nothing.
        sheet->stepMinimum(+1); // max is min + 1: disabled
        sheet->stepMaximum(-1);
        QCOMPARE(screen->ageMin(), 25);
        QCOMPARE(screen->ageMax(), 26);
        sheet->stepMinimum(-1);
        QCOMPARE(screen->ageMin(), 24);
        // The step is on the screen and in the preferences while the sheet is still open, so
        // closing it saves nothing new.
        QCOMPARE(Preferences::instance().getPreferredAgeMin(), 24);

        // The slider near the window's low end widens it by three years.
        sheet->slide(21.2, 26);
        // The slider's 21.2 lands on the whole year 21. The window's low end would move from 20 to
        // 17 and is held at 18.
        QCOMPARE(screen->ageMin(), 21);
        QCOMPARE(sheet->windowLow(), 18);

        // Fellow mix asks the own gender only when none is known.
        sheet->chooseGenderPreference(u"more_men"_s);
        QVERIFY(sheet->askOwnGender());
        sheet->chooseOwnGender(u"Other"_s);
        QVERIFY(!sheet->askOwnGender());
        // The choice is stored in lower case, the same form that the intake answer is turned into.
        QCOMPARE(Preferences::instance().getUserGender(), u"other"_s);
        sheet->chooseGenderPreference(u"more_women"_s);
        QVERIFY(!sheet->askOwnGender());

        // The intention field saves 500 ms after the last keystroke, also after the close.
        sheet->editIntention(u"deep talks"_s);
        // 300 ms is short of the 500 ms delay, so the first text must not be saved. The next
        // keystroke starts the delay afresh.
        f.clock->advance(300);
        sheet->editIntention(u"deep talks about faith"_s);
        sheet->resetAges();
        // Resetting the ages must not put the last saved text back into the field, since the typed
        // one is still waiting to be saved.
        QCOMPARE(sheet->fieldText(), u"deep talks about faith"_s);
        sheet->close();
        sheet->close(); // the veil after the button: still one report
        QCOMPARE(Preferences::instance().getIntentionText(), QString());
        // The clock has not moved since the second keystroke, so these 500 ms complete its delay
        // exactly.
        f.clock->advance(500);
        QCOMPARE(Preferences::instance().getIntentionText(), u"deep talks about faith"_s);
        QCOMPARE(f.tracked(u"match_preferences_saved"_s), 1);
        const auto props =
            f.sink->propertiesOf(MixpanelAnalyticsService::formatEventName(u"match_preferences_saved"_s)).first();
        // The report carries the values at the close: 18 from the reset, not the 21 set by the
        // slider.
        QCOMPARE(props.value(u"age_min"_s).toInt(), 18);
        QCOMPARE(props.value(u"gender_preference"_s).toString(), u"more_women"_s);

        // A second opening starts from the screen's values.
        std::unique_ptr<MatchPreferencesSheet> again(screen->openPreferences());
        QCOMPARE(again->fieldText(), u"deep talks about faith"_s);
        again->close();
        // The guard against a double report belongs to one sheet, so closing a second sheet counts
        // again.
        QCOMPARE(f.tracked(u"match_preferences_saved"_s), 2);
    }

    void anIntentionSaveStillDueOutlivesTheSheet()
    {
        // The view destroys the sheet as it closes; the typed text is saved all the same.
        ConnectFixture f;
        auto screen = f.makeScreen();
        // A plain pointer, because the test itself destroys the sheet before the delay has run
        // out.
        auto *sheet = screen->openPreferences();
        sheet->editIntention(u"prayer partners"_s);
        sheet->close();
        delete sheet;
        QCOMPARE(screen->intentionText(), QString());
        // Nothing of the sheet is left when the delay ends, so the waiting save has to be held
        // outside it and must not touch it.
        f.clock->advance(MatchPreferencesSheet::kIntentionSaveDelayMs);
        QCOMPARE(screen->intentionText(), u"prayer partners"_s);
        QCOMPARE(Preferences::instance().getIntentionText(), u"prayer partners"_s);
    }

    // The query matches anywhere in the name and ignores case, so "an" finds both Spanish and
    // German. Blanks are not trimmed: " eng" finds nothing.
    void languageFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("an") << u"an"_s << QStringList{u"spanish"_s, u"korean"_s,  u"japanese"_s,  u"german"_s,
                                                      u"italian"_s, u"russian"_s, u"indonesian"_s};
        QTest::newRow("capitals") << u"ENG"_s << QStringList{u"english"_s};
        QTest::newRow("leading blank") << u" eng"_s << QStringList{};
    }
    void languageFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        QStringList found;
        for (const auto &language : MatchLanguages::filtered(query))
            found.append(language.id);
        // Comparing the lists also fixes the order, which has to stay that of the language list
        // and not become alphabetical.
        QCOMPARE(found, ids);
    }

    void languageNamesAndMarks()
    {
        // An empty query filters nothing, so this is the size of the whole list. Adding a language
        // means changing the number here.
        QCOMPARE(MatchLanguages::filtered({}).size(), 20);
        QCOMPARE(MatchLanguages::displayName(u"any"_s), u"Any Language"_s);
        // An unknown id is shown as it is, with a globe for its flag, so a stored language that is
        // not in the list still gives a readable row.
        QCOMPARE(MatchLanguages::displayName(u"klingon"_s), u"klingon"_s);
        QCOMPARE(MatchLanguages::flag(u"klingon"_s), u"🌐"_s);
        LanguagePickerState picker;
        picker.setSelected(u"any"_s); // not offered: nothing is marked
        for (const auto &row : picker.options())
            QVERIFY(!row.toMap().value(u"selected"_s).toBool());
    }

    // --- Verse on the screen ----------------------------------------------------

    void personalisedVerseReplacesTheBuiltInOne()
    {
        ConnectFixture f;
        auto screen = f.makeScreen();
        // The personal verse may arrive after the screen's first loads, so it is waited for before
        // its id is read.
        QVERIFY(pumpUntil(*f.clock, [&] { return screen->hasPersonalizedVerse(); }));
        QCOMPARE(screen->verseId(), u"v-isa-43-19"_s);
        QSignalSpy snacks(screen.get(), &ConnectHomeState::snackRequested);
        screen->verseFeedback(u"helpful"_s);
        // Read without waiting, so the thanks must be signalled before verseFeedback() returns.
        QCOMPARE(snacks.first().at(0).toString(), u"Glad this resonated!"_s);
        // The verse's reason is set into the message as a sentence of its own, so the full stop
        // and the following question are checked along with it.
        QVERIFY(screen->verseDiscussionMessage().contains(u"based on You mentioned wanting a fresh start. Can you"_s));
    }
};

// Supplies main() with an application object and its event loop. The moc file is included after it
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestConnectHome)
#include "tst_connect_home.moc"
