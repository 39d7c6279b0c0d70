// The chat screen's controller around the conversation: set-up, lifecycle,
// narration, keyboard and focus, voice mode, the long-press actions and the
// report hand-off, driven against the stand-in in virtual time.
#include "chat/chat_home_state.h"
#include "chat/chat_message_list_model.h"
#include "chat/session_management_service.h"
#include "chat_screen_fixture.h"
#include "fake_identity_client.h"
#include "manual_clock.h"
#include "platform/service_parts.h"
#include "routes_chat.h"
#include "routes_speech.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/analytics_sink.h"
#include "platform/app_lifecycle.h"
#include "platform/audio_input_devices.h"
#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "platform/connectivity.h"
#include "platform/fake_audio_player.h"
#include "platform/fake_audio_recorder.h"
#include "platform/microphone_permission.h"
#include "platform/secure_store.h"
#include "shell/app_navigator.h"
#include "voice/chat_tts_manager.h"
#include "voice/sentence_reveal_controller.h"
#include "voice/speech_service_config.h"
#include "voice/tts_service.h"
#include "voice/voice_recording_service.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;
using tovana::standin::Response;

// Each test opens one screen with open(), reached through _state from then on, and steers it from
// outside: by its public methods, by process-wide services such as AppLifecycle, or by what the
// backend is told to answer. pump() waits for a condition; given one that is never true, it lets
// pending work run for the stated span. Exact delays are checked by advancing _clock by hand.
class TestChatHomeScreen : public QObject, public ChatScreenFixture
{
    Q_OBJECT

    standin::SpeechArea &speech() { return *(**_backend).area<standin::SpeechArea>(); }

    // The cast is unchecked and relies on the screen having been built with a FakeAudioPlayer. The
    // player hangs off the open screen's speech service, so call this after open() and not before.
    FakeAudioPlayer &player() { return static_cast<FakeAudioPlayer &>(*_state->ttsService()->player); }

    QVariantMap lastTracked(const QString &key) const
    {
        // Stays empty when no call matches, so a missing event shows up as a failed comparison on
        // an empty value.
        QVariantMap found;
        // The whole list is walked and a later match overwrites an earlier one, which leaves the
        // properties of the latest event with that key.
        for (const auto &call : _analytics->callsOf(u"track"_s)) {
            if (call.properties.value(u"event_key"_s).toString() == key)
                found = call.properties;
        }
        return found;
    }

    // Builds a finished answer as history would deliver it. Passing std::nullopt for the id gives
    // an answer the backend cannot be asked about, which the report tests depend on.
    static ChatDisplayMessagesResponse answer(const QString &text, const std::optional<QString> &assistantId)
    {
        ChatDisplayMessagesResponse b;
        // Set but empty, which is different from unset: the optional holds a string with no text,
        // so reading it with * stays valid.
        b.messageText = QString();
        b.responseText = text;
        b.status = u"success"_s;
        b.assistantMessageId = assistantId;
        // Every bubble made here carries this same time, so tests that show two of them tell them
        // apart by bubbleId or text, not by time.
        b.timestamp = 1'760'000'000.0;
        b.sessionId = u"s-1"_s;
        return b;
    }

    // Puts bubbles on screen as a loaded conversation would.
    void show(const QList<ChatDisplayMessagesResponse> &bubbles) { _state->replaceMessages(bubbles); }

    // Flattens a sheet into one string per entry, in sheet order, so that a single comparison
    // covers presence, order and enabled state. A disabled report entry becomes
    // "report_response(off)".
    static QStringList actionsOf(const QVariantMap &sheet)
    {
        QStringList out;
        for (const auto &e : sheet.value(u"entries"_s).toList()) {
            const auto m = e.toMap();
            out.append(m.value(u"action"_s).toString() + (m.value(u"enabled"_s).toBool() ? u""_s : u"(off)"_s));
        }
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // Has to come first: the lines below use the services and the backend that it creates.
        setUp(Microphone::Present);
        ServiceParts(_services->root()).set<Connectivity>(std::make_shared<FakeConnectivity>());
        // Sends transcription requests to the local backend. The setting is static, so it outlives
        // the test and cleanup() has to clear it.
        SpeechServiceConfig::setSpeechToTextOriginForTesting((**_backend).origin());
        // Awaited, so the key is in the store before a test opens its screen and voice set-up may
        // look for it.
        await(SecureStore::instance().write(QString::fromLatin1(SpeechServiceConfig::kSpeechToTextKeyEntry),
                                            u"gsk_test_stt"_s));
        // The navigator is shared by the whole process; without the reset, pages pushed by an
        // earlier test would change what a back press does here.
        AppNavigator::resetForTesting();
    }

    // The screen and services go first, then the process-wide settings that the next test would
    // otherwise inherit.
    void cleanup()
    {
        tearDown();
        SpeechServiceConfig::setSpeechToTextOriginForTesting({});
        // Some tests end in another state, such as Paused in the narration test. Reporting Resumed
        // keeps the next screen from opening as if the app were away.
        AppLifecycle::instance().report(AppLifecycle::State::Resumed);
    }

    // ---------------------------------------------------------------- set-up

    void setUpSendsTimezoneAndReadsDisplayPreferences_data()
    {
        QTest::addColumn<bool>("highlighting");
        QTest::addColumn<bool>("progressive");
        // For this row no preference is written at all, so it checks the default for a missing key
        // and not a stored false.
        QTest::newRow("absent switches are off") << false << false;
        QTest::newRow("highlighting only") << true << false;
        QTest::newRow("both on") << true << true;
    }

    void setUpSendsTimezoneAndReadsDisplayPreferences()
    {
        QFETCH(bool, highlighting);
        QFETCH(bool, progressive);
        if (highlighting)
            Preferences::instance().setBool(u"chat_text_highlighting_enabled"_s, true);
        if (progressive)
            Preferences::instance().setBool(u"chat_progressive_reveal_enabled"_s, true);
        auto &state = open();

        // The time zone goes out on its own after opening, so the test waits for the request
        // before it reads the body.
        QVERIFY(pump([&] { return !(**_backend).http().requestsTo(u"/updateUserInfo"_s).isEmpty(); }));
        const auto body = (**_backend).http().requestsTo(u"/updateUserInfo"_s).first().jsonBody();
        QCOMPARE(body.value(u"user_id"_s).toString(), userId());
        QVERIFY(!body.value(u"timezone"_s).toString().isEmpty());

        QCOMPARE(state.textHighlightingEnabled(), highlighting);
        QCOMPARE(state.progressiveRevealEnabled(), progressive);
        // The speech manager keeps its own copy of both switches. Checking it too catches a value
        // that reaches the screen but is not passed on.
        QCOMPARE(state.ttsManager()->textHighlightingEnabled(), highlighting);
        QCOMPARE(state.ttsManager()->progressiveRevealEnabled(), progressive);
        // Desktop layout, the floating menu toggled once by the identity load,
        // and the recorder ready for voice mode.
        QVERIFY(state.isLargeScreen());
        // Both flags are set by work that runs after open() returns, hence the wait for the two
        // together.
        QVERIFY(pump([&] { return state.isFloatingMenuOpen() && state.isVoiceInitialized(); }));
    }

    void signedOutScreenSendsNoTimezone()
    {
        (*_identity)->signedIn = false; // the stored token decides
        // The saved token has to go as well as the identity session; a token left in the
        // preferences would still count as a sign-in.
        await(Preferences::instance().saveUserToken(QString()));
        auto &state = open();
        // Gives a wrongly sent request time to show up. Checked straight after opening, the empty
        // list below would prove nothing.
        pump([] { return false; }, 100);
        QVERIFY((**_backend).http().requestsTo(u"/updateUserInfo"_s).isEmpty());
        QVERIFY(state.isGuest());
    }

    void activeSessionIsAdoptedAndFollowed()
    {
        // Stored on the backend before the screen opens, because the screen asks for the active
        // session while it starts.
        chat().activeSessions.insert(
            userId(), QJsonObject{{u"session_id"_s, u"s-active"_s}, {u"user_id"_s, userId()}, {u"is_active"_s, true}});
        auto &state = open();
        QVERIFY(pump([&] { return state.sessionId() == u"s-active"_s; }));

        ActiveSession next;
        next.sessionId = u"s-next"_s;
        next.userId = userId();
        // Changed through the shared service and not through the screen. No pump follows, so the
        // listener must have updated the screen by the time the call completes.
        await(SessionManagementService::instance().setActiveSession(next));
        QCOMPARE(state.sessionId(), u"s-next"_s);

        // A closed screen no longer listens.
        const auto listeners = SessionManagementService::instance().listenerCount();
        state.dispose();
        QCOMPARE(SessionManagementService::instance().listenerCount(), listeners - 1);
    }

    // onBackPressed() returns true both on the home page and above it, so the return value cannot
    // tell the cases apart; the popRequested signal does.
    void backPressClosesTopPageOnly()
    {
        auto &state = open();
        auto &nav = AppNavigator::instance();
        nav.attach(u"home"_s);
        QSignalSpy pops(&nav, &AppNavigator::popRequested);
        QVERIFY(state.onBackPressed());
        QCOMPARE(pops.size(), 0); // the home page stays

        nav.push(u"settings"_s);
        QVERIFY(state.onBackPressed());
        QCOMPARE(pops.size(), 1);
        QCOMPARE(pops.first().at(0).toInt(), 1);
    }

    void floatingMenuToggleWaitsForTheFrame()
    {
        auto &state = open();
        // The identity load toggles the menu once by itself. Waiting for that first keeps it from
        // cancelling out the toggle made below.
        QVERIFY(pump([&] { return state.isFloatingMenuOpen(); }));
        // Flips the menu, so with the menu open this closes it. The change is put off, which is
        // why the next check still finds it open.
        state.openToggleButton();
        QVERIFY(state.isFloatingMenuOpen());
        (*_clock)->advance(1);
        // Runs the real event loop as well, because advancing the virtual clock may only make the
        // work due without delivering it.
        QTest::qWait(1);
        QVERIFY(!state.isFloatingMenuOpen());
    }

    // ---------------------------------------------------------------- keyboard and focus

    void keyboardScrollsOnlyOverAConversation_data()
    {
        QTest::addColumn<bool>("withBubbles");
        QTest::newRow("empty conversation") << false;
        QTest::newRow("conversation") << true;
    }

    void keyboardScrollsOnlyOverAConversation()
    {
        QFETCH(bool, withBubbles);
        auto &state = open();
        pump([] { return false; }, 50);
        // Replaces whatever opening put in the list, so the empty row really is empty and the
        // other row has exactly one bubble.
        show(withBubbles ? QList{answer(u"Hi"_s, std::nullopt)} : QList<ChatDisplayMessagesResponse>{});
        // Created after the bubbles are shown, so scroll requests caused by showing them are not
        // counted.
        QSignalSpy scrolls(&state, &ChatHomeState::scrollToBottomRequested);
        // A height of 300 marks the keyboard visible at once, while the scroll follows 100 ms
        // later: none at 99 ms, one at 100. With no bubbles the same wait ends without a scroll.
        state.checkKeyboardState(300);
        QVERIFY(state.isKeyboardVisible());
        (*_clock)->advance(99);
        QCOMPARE(scrolls.size(), 0);
        (*_clock)->advance(1);
        QCOMPARE(scrolls.size(), withBubbles ? 1 : 0);
        // The same height again is not a change. Even 200 ms later, twice the delay, the count has
        // not moved.
        state.checkKeyboardState(300); // no change, no second scroll
        (*_clock)->advance(200);
        QCOMPARE(scrolls.size(), withBubbles ? 1 : 0);
        state.checkKeyboardState(0);
        QVERIFY(!state.isKeyboardVisible());
    }

    void inputKeepsFocusOnTheDesktop()
    {
        auto &state = open();
        pump([] { return false; }, 50);
        show({answer(u"Hi"_s, std::nullopt)});
        QSignalSpy focus(&state, &ChatHomeState::focusInputRequested);
        QSignalSpy scrolls(&state, &ChatHomeState::scrollToBottomRequested);

        // Gaining focus asks for a scroll after 450 ms, longer than the 100 ms used for the
        // keyboard. The two advances, 449 and 1, pin the exact moment.
        state.handleInputFocusChange(true);
        (*_clock)->advance(449);
        QCOMPARE(scrolls.size(), 0);
        (*_clock)->advance(1);
        QCOMPARE(scrolls.size(), 1);

        // Losing focus with no keyboard or panel visible makes the screen ask for it back, once
        // the clock has moved on by 1 ms.
        state.handleInputFocusChange(false);
        (*_clock)->advance(1);
        QCOMPARE(focus.size(), 1);

        // A panel over the bottom of the window lets the focus go.
        state.setKeyboardVisible(true);
        state.handleInputFocusChange(false);
        (*_clock)->advance(1);
        // Still the one request from the earlier loss of focus: the spy counts from its creation,
        // so an unchanged 1 means nothing new was asked.
        QCOMPARE(focus.size(), 1);
    }

    // ---------------------------------------------------------------- lifecycle and narration

    void lifecyclePausesAndResumesNarration()
    {
        auto &state = open();
        pump([] { return false; }, 50);
        QVERIFY(state.isOnChatPage());

        // Opening the screen may already have paused the player, so the test compares with this
        // number instead of expecting 1.
        const int pausesBefore = player().pauseCalls;
        AppLifecycle::instance().report(AppLifecycle::State::Inactive);
        // The page flag drops inside the report() call, while the player's pause needs the pump
        // that follows.
        QVERIFY(!state.isOnChatPage());
        pump([] { return false; }, 50);
        QCOMPARE(player().pauseCalls, pausesBefore + 1);

        // An answer loaded while away does not start by itself.
        player().enterState(AudioPlayer::ProcessingState::Ready);
        pump([] { return false; }, 30);
        QCOMPARE(player().playCalls, 0);

        AppLifecycle::instance().report(AppLifecycle::State::Hidden);
        QVERIFY(!state.isOnChatPage());
        // Coming back sets the page flag at once. The player that became Ready during the absence
        // is then started, exactly once.
        AppLifecycle::instance().report(AppLifecycle::State::Resumed);
        QVERIFY(state.isOnChatPage());
        QVERIFY(pump([&] { return player().playCalls == 1; }));

        AppLifecycle::instance().report(AppLifecycle::State::Paused);
        QVERIFY(!state.isOnChatPage());
    }

    void returningToTheAppResendsAnInterruptedRequest()
    {
        auto &state = open(u"s-1"_s);
        // Loading history changes the bubble list, so the count taken below is valid only once
        // loading has ended.
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        AppLifecycle::instance().report(AppLifecycle::State::Paused);
        const int count = int(state.bubbles().size());
        // The record names the session, the text and a list index. An index equal to the bubble
        // count points just past the last bubble, where the resent exchange will be added.
        Preferences::instance().saveLastApiRequest(u"s-1"_s, u"are you there"_s, QString::number(count));

        AppLifecycle::instance().report(AppLifecycle::State::Resumed);
        QVERIFY(pump([&] { return chat().messages.size() == 1; }));
        QCOMPARE(chat().messages.first().value(u"message"_s).toString(), u"are you there"_s);
        QVERIFY(pump([&] { return state.bubbles().last().status == u"success"_s; }));
        // A resumed request gets one bubble that holds both the question and its answer, unlike a
        // normal send, which adds two.
        QCOMPARE(*state.bubbles().last().messageText, u"are you there"_s);
    }

    void switchingWindowsDoesNotResendAStreamingAnswer()
    {
        // Spreads the answer's events out, so the change of lifecycle state below falls in the
        // middle of the stream and not after it.
        chat().eventPauseMs = 200;
        auto &state = open();
        state.setInputText(u"tell me a story"_s);
        await(state.sendCurrentMessage(u"send_button"_s));
        QVERIFY(pump([&] { return chat().messages.size() == 1; }));
        // Confirms the answer is still under way. Were it already finished, the switch would
        // interrupt nothing and the test would pass without meaning.
        QCOMPARE(*state.bubbles().last().status, u"processing"_s);

        AppLifecycle::instance().report(AppLifecycle::State::Inactive);
        AppLifecycle::instance().report(AppLifecycle::State::Resumed);
        // The paused events make this answer slow, so the wait gets a far larger limit than usual.
        QVERIFY(pump([&] { return state.bubbles().last().status == u"success"_s; }, 20000));
        // A resend would raise this to 2 or add a third bubble; one request and one question with
        // its answer show that the running stream was left alone.
        QCOMPARE(chat().messages.size(), 1);
        QCOMPARE(state.bubbles().size(), 2);
    }

    void playerStateDrivesBounceAndReveal()
    {
        auto &state = open();
        pump([] { return false; }, 50);
        show({answer(u"The first sentence of this answer is here and it runs on a while. The second sentence "
                     "follows it with a few more words to say. The third sentence closes the whole answer now."_s,
                     std::nullopt)});
        const quint64 id = state.bubbles().at(0).bubbleId;
        // With true as the last argument the reveal starts with one sentence visible. The deletion
        // test below passes false and finds the full text visible.
        state.sentenceReveal()->startReveal(id, *state.bubbles().at(0).responseText, true);
        const int total = int(state.sentenceReveal()->getSentences(id).value_or(QStringList()).size());
        // Guards the checks below: with a single sentence, one visible and all visible would be
        // the same number.
        QVERIFY(total > 1);
        QCOMPARE(state.sentenceReveal()->getVisibleSentenceCount(id), 1);

        state.onPlayerStateChange({true, AudioPlayer::ProcessingState::Ready});
        QVERIFY(state.isTtsPlaying());
        // Playback reaching its end shows the rest of the text, so the reader is not left with a
        // part of it. The reveal stays attached to the same bubble.
        state.onPlayerStateChange({false, AudioPlayer::ProcessingState::Completed});
        QVERIFY(!state.isTtsPlaying());
        QCOMPARE(state.sentenceReveal()->activeMessageId().value_or(0), id);
        QCOMPARE(state.sentenceReveal()->getVisibleSentenceCount(id), total);
    }

    // ---------------------------------------------------------------- voice mode

    void voiceModeRecordsAndSendsTheTranscription()
    {
        // Queued before the screen opens, so the answer is ready whenever the recording is handed
        // over.
        speech().transcriptionAnswers.append(QJsonObject{{u"text"_s, u"how do I sleep better"_s}});
        auto &state = open();
        QVERIFY(pump([&] { return state.isVoiceInitialized(); }));

        state.toggleVoiceModeFromShortcut();
        QVERIFY(state.isVoiceMode());
        QVERIFY(pump([&] { return VoiceRecordingService::instance().isRecording(); }));

        // Opening the text bar ends voice mode, which stops the recording;
        // the transcription lands in the input and goes out 300 ms later.
        state.toggleTextInputMode();
        QVERIFY(state.isTextInputMode());
        QVERIFY(!state.isVoiceMode());
        // The text stands in the input for just the send delay before it is cleared, so this wait
        // has to catch it on the way.
        QVERIFY(pump([&] { return state.inputText() == u"how do I sleep better"_s; }));
        QVERIFY(pump([&] { return chat().messages.size() == 1; }));
        QCOMPARE(chat().messages.first().value(u"message"_s).toString(), u"how do I sleep better"_s);
        QVERIFY(state.inputText().isEmpty());
        QCOMPARE(*state.bubbles().at(0).messageText, u"how do I sleep better"_s);
    }

    void voiceModeLeavesTheTextBarOpen()
    {
        auto &state = open();
        QVERIFY(pump([&] { return state.isVoiceInitialized(); }));
        // The reverse order of the test above: the text bar is opened first and voice mode second.
        // Opening the bar ends voice mode, but starting voice mode does not close the bar.
        state.toggleTextInputMode();
        state.toggleVoiceModeFromShortcut();
        QVERIFY(pump([&] { return VoiceRecordingService::instance().isRecording(); }));
        QVERIFY(state.isTextInputMode());
        QVERIFY(state.isVoiceMode());
    }

    void voiceModeWaitsForAMicrophone()
    {
        // Set before opening, so the screen starts without an input device. Voice set-up must
        // still complete in that case.
        _inputs->setHasInput(false);
        auto &state = open();
        QVERIFY(pump([&] { return state.isVoiceInitialized(); }));
        QVERIFY(!state.isVoiceInputAvailable());
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        QSignalSpy availability(&state, &ChatHomeState::voiceInputAvailabilityChanged);
        // The Space shortcut and the microphone button both come here.
        state.toggleVoiceModeFromShortcut();
        pump([] { return false; }, 50);
        QVERIFY(!state.isVoiceMode());
        // The request is ignored silently: no error is shown for a device that simply is not
        // plugged in.
        QVERIFY(toasts.isEmpty());
        // A recorder may not have been created at all, so the pointer is tested first; either way
        // nothing may have started.
        QVERIFY(!_recorder || _recorder->startCalls == 0);

        _inputs->setHasInput(true);
        // The signal arrives during setHasInput(), with no pump between, and the same shortcut
        // that was ignored before now records.
        QCOMPARE(availability.size(), 1);
        QVERIFY(state.isVoiceInputAvailable());
        state.toggleVoiceModeFromShortcut();
        QVERIFY(pump([&] { return _recorder && _recorder->isRecording(); }));
        QVERIFY(state.isVoiceMode());
    }

    void recordingThatCannotStartEndsVoiceMode()
    {
        // Must be set before the recorder is put to use, so that its start fails.
        _recorderStartFails = true;
        auto &state = open();
        QVERIFY(pump([&] { return state.isVoiceInitialized(); }));
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        state.toggleVoiceModeFromShortcut();
        // This would also be true had voice mode not been entered, so the toast count below is
        // what proves that a start was tried and failed.
        QVERIFY(pump([&] { return !state.isVoiceMode(); }));
        QCOMPARE(toasts.size(), 1);
        // Just the fixed beginning is compared; what follows is the error's own detail.
        QVERIFY2(toasts.first().at(0).toString().startsWith(u"Failed to start recording: "_s),
                 qPrintable(toasts.first().at(0).toString()));
        QCOMPARE(toasts.first().at(1).value<ToastHub::Type>(), ToastHub::Type::Error);
    }

    // ---------------------------------------------------------------- message actions

    void longPressSheetPerBubbleKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("messageType");
        // The placeholder has no text to copy, so its sheet lacks copy_text. It is tracked as
        // "user", like the person's own message: both have an empty responseText.
        QTest::newRow("answer placeholder") << 0 << QStringList{u"delete_message"_s, u"add_bookmark"_s} << u"user"_s;
        QTest::newRow("person's message")
            << 1 << QStringList{u"copy_text"_s, u"delete_message"_s, u"add_bookmark"_s} << u"user"_s;
        QTest::newRow("answer") << 2
                                << QStringList{u"copy_text"_s, u"report_response"_s, u"delete_message"_s,
                                               u"add_bookmark"_s}
                                << u"assistant"_s;
        // An answer already reported keeps its report entry, but disabled, and a saved one offers
        // removal in place of adding.
        QTest::newRow("reported, saved answer")
            << 3 << QStringList{u"copy_text"_s, u"report_response(off)"_s, u"delete_message"_s, u"remove_bookmark"_s}
            << u"assistant"_s;
        // While a bookmark change is running, neither adding nor removing is offered, so a second
        // change cannot overlap the first.
        QTest::newRow("bookmark change in flight")
            << 4 << QStringList{u"copy_text"_s, u"report_response"_s, u"delete_message"_s} << u"assistant"_s;
    }

    void longPressSheetPerBubbleKind()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, actions);
        QFETCH(QString, messageType);
        auto &state = open();
        pump([] { return false; }, 50);
        // The base case, used unchanged for kind 2. Kinds 3 and 4 alter flags on it; kinds 0 and 1
        // start over from an empty bubble without an assistant id.
        ChatDisplayMessagesResponse b = answer(u"An answer."_s, u"a-1"_s);
        if (kind == 0) {
            b = ChatDisplayMessagesResponse{};
            b.responseText = QString();
            b.status = u"processing"_s;
        } else if (kind == 1) {
            b = ChatDisplayMessagesResponse{};
            b.messageText = u"  my words "_s;
            b.responseText = QString();
        } else if (kind == 3) {
            b.isReported = true;
            b.isSaved = true;
        } else if (kind == 4) {
            b.isSaving = true;
        }
        show({b});
        // Building the sheet also records the long press, which is why the tracked event is read
        // after this call.
        const auto sheet = state.messageActions(0);
        QCOMPARE(actionsOf(sheet), actions);
        if (kind == 1)
            QCOMPARE(sheet.value(u"copyText"_s).toString(), u"  my words "_s); // as stored
        if (kind == 3) {
            // Entry 1 is the report entry, as in the row's expected list: copy_text at 0,
            // report_response(off) at 1.
            const auto report = sheet.value(u"entries"_s).toList().at(1).toMap();
            QCOMPARE(report.value(u"label"_s).toString(), u"Response reported"_s);
            QCOMPARE(report.value(u"subtitle"_s).toString(), u"Thanks for the feedback"_s);
        }
        const auto pressed = lastTracked(u"message_long_pressed"_s);
        QCOMPARE(pressed.value(u"message_type"_s).toString(), messageType);
        QCOMPARE(pressed.value(u"source"_s).toString(), u"chat_home"_s);
        // One bubble is shown, so 5 is outside the list and gives an empty map instead of an
        // access out of range.
        QVERIFY(state.messageActions(5).isEmpty());
    }

    void copyAndDeleteGoThroughTheSheet()
    {
        // Opened with a session because deletion needs one; a screen opened without it refuses to
        // delete.
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        show({answer(u"Keep this."_s, u"a-1"_s), answer(u"Drop this."_s, u"a-2"_s)});
        QSignalSpy snacks(&ToastHub::instance(), &ToastHub::snackBarRequested);
        QSignalSpy confirm(&state, &ChatHomeState::deleteConfirmationRequested);

        // Actions name the bubble by id, not by row, so a choice still reaches the right bubble
        // after the list has moved.
        state.chooseMessageAction(state.bubbles().at(0).bubbleId, u"copy_text"_s);
        QCOMPARE(snacks.last().at(0).toString(), u"Message copied to clipboard"_s);
        QCOMPARE(tracked(u"message_copied"_s), 1);
        QCOMPARE(lastTracked(u"message_action_selected"_s).value(u"action"_s).toString(), u"copy_text"_s);

        const auto second = state.bubbles().at(1).bubbleId;
        state.chooseMessageAction(second, u"delete_message"_s);
        // Choosing delete sends nothing by itself. It asks for confirmation with the bubble's id,
        // and confirmDelete() carries out the answer.
        QCOMPARE(confirm.size(), 1);
        QCOMPARE(confirm.first().at(0).toULongLong(), second);
        state.confirmDelete(second, false); // "Cancel" or dismissed
        pump([] { return false; }, 400);
        QCOMPARE(state.bubbles().size(), 2);
        QVERIFY(chat().deleteRequests.isEmpty());

        state.confirmDelete(second, true);
        // Waits for the request and the removal together, since either may come first.
        QVERIFY(pump([&] { return chat().deleteRequests.size() == 1 && state.bubbles().size() == 1; }));
        QCOMPARE(chat().deleteRequests.first().value(u"message_id"_s).toString(), u"a-2"_s);
        QCOMPARE(*state.bubbles().at(0).responseText, u"Keep this."_s);
    }

    void deletionLeavesNoSentencesOnAnotherBubble()
    {
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        const auto first = u"Apples are red and they grow on trees in the orchard behind the house."_s;
        const auto second = u"Bananas are yellow and they come from warm places far away from here."_s;
        show({answer(first, u"a-1"_s), answer(second, u"a-2"_s)});
        const quint64 firstId = state.bubbles().at(0).bubbleId;
        const quint64 secondId = state.bubbles().at(1).bubbleId;
        state.sentenceReveal()->startReveal(firstId, first, false);
        state.sentenceReveal()->startReveal(secondId, second, false);

        // Removing row 0 moves the second answer from row 1 to row 0. Were sentences kept by row,
        // that answer would now be drawn with the text about apples.
        await(state.deleteMessage(0));
        QCOMPARE(state.bubbles().size(), 1);
        QCOMPARE(state.bubbles().at(0).bubbleId, secondId);
        const auto shown = state.sentenceReveal()->getSentences(secondId).value_or(QStringList()).join(u' ');
        QVERIFY2(shown.contains(u"Bananas"_s) && !shown.contains(u"Apples"_s), qPrintable(shown));
        // Both reveals were started whole, so the remaining bubble must still show its full number
        // of sentences.
        QCOMPARE(state.sentenceReveal()->getVisibleSentenceCount(secondId),
                 int(state.sentenceReveal()->getSentences(secondId)->size()));
        // The remaining row draws its own answer.
        ChatMessageListModel model;
        model.setState(&state);
        // The model may deliver a row as one text or as a list of sentences, and either form is
        // accepted here.
        QVERIFY2(model.row(0).renderText.contains(u"Bananas"_s)
                     || model.row(0).sentences.join(u' ').contains(u"Bananas"_s),
                 qPrintable(model.row(0).renderText));
    }

    void bookmarkEntryFlipsTheSavedState()
    {
        auto &state = open(u"s-1"_s);
        QVERIFY(pump([&] { return !state.isLoadingHistory(); }));
        show({answer(u"Worth keeping."_s, u"a-7"_s)});
        const auto id = state.bubbles().at(0).bubbleId;
        state.chooseMessageAction(id, u"add_bookmark"_s);
        // The first change must be complete before the next is chosen, because the sheet offers no
        // bookmark entry during a change.
        QVERIFY(pump([&] { return state.bubbles().at(0).isSaved; }));
        state.chooseMessageAction(id, u"remove_bookmark"_s);
        QVERIFY(pump([&] { return chat().saveRequests.size() == 2 && !state.bubbles().at(0).isSaved; }));
        QCOMPARE(chat().saveRequests.at(0).value(u"saved"_s).toBool(), true);
        QCOMPARE(chat().saveRequests.at(1).value(u"saved"_s).toBool(), false);
    }

    void reportHandOff_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("reported");
        QTest::newRow("report sent") << u"Success"_s << true;
        QTest::newRow("report failed") << u"Error"_s << false;
        // A closed dialog reports no result, which must leave the answer unmarked just as an error
        // does.
        QTest::newRow("dialog closed") << QString() << false;
    }

    void reportHandOff()
    {
        QFETCH(QString, result);
        QFETCH(bool, reported);
        auto &state = open();
        pump([] { return false; }, 50);
        show({answer(u"Hmm."_s, u"a-9"_s), answer(u"Another."_s, u"a-10"_s)});
        QSignalSpy requested(&state, &ChatHomeState::reportRequested);
        QSignalSpy volume(&state, &ChatHomeState::narrationVolumeRequested);

        const auto id = state.bubbles().at(0).bubbleId;
        state.chooseMessageAction(id, u"report_response"_s);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().at(0).toString(), u"a-9"_s);
        QCOMPARE(requested.first().at(1).toULongLong(), id);
        // Opening the report sets the narration volume to 0 and takes the screen off the chat
        // page. reportFinished() brings the volume back to 3.0, whatever the result.
        QCOMPARE(volume.last().at(0).toDouble(), 0.0);
        QVERIFY(!state.isOnChatPage());

        // The bubble is found by its id even when the list moved meanwhile.
        state.conversation()->insert(0, answer(u"Older."_s, u"a-1"_s));
        state.updatePageReference(false);
        state.reportFinished(id, result);
        // The insertion moved the bubble from row 0 to row 1. Marking by the old row would have
        // flagged "Older." instead.
        QCOMPARE(state.bubbles().at(1).isReported, reported);
        QVERIFY(!state.bubbles().at(0).isReported);
        QVERIFY(!state.bubbles().at(2).isReported);
        QVERIFY(state.isOnChatPage());
        QCOMPARE(volume.last().at(0).toDouble(), 3.0);

        // A reported answer is not offered again.
        state.handleReportAction(1);
        // Row 1 is tried again: once reported it gives no second request and the count stays 1;
        // after an error or a closed dialog it may be tried again, making 2.
        QCOMPARE(requested.size(), reported ? 1 : 2);
    }

    // An answer streamed in this visit carries no id yet: the report finds
    // it in the stored thread and the popup opens.
    void reportOfAJustStreamedAnswer()
    {
        auto &state = open();
        state.setInputText(u"how are you"_s);
        await(state.sendCurrentMessage(u"send_button"_s));
        QVERIFY(pump([&] { return state.bubbles().last().status == u"success"_s; }));
        // A copy, so its bubbleId stays readable even if looking up the answer changes the list.
        const auto streamed = state.bubbles().last();
        QSignalSpy requested(&state, &ChatHomeState::reportRequested);
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        state.chooseMessageAction(streamed.bubbleId, u"report_response"_s);
        // A toast would mean the lookup was refused. Ending the wait on either signal lets the
        // next line print that message instead of running into a bare timeout.
        QVERIFY(pump([&] { return !requested.isEmpty() || !toasts.isEmpty(); }));
        QVERIFY2(toasts.isEmpty(), toasts.isEmpty() ? "" : qPrintable(toasts.last().at(0).toString()));
        const auto &thread = chat().threads.value(userId());
        QCOMPARE(requested.first().at(0).toString(), thread.last().value(u"assistant_message_id"_s).toString());
        QCOMPARE(requested.first().at(1).toULongLong(), streamed.bubbleId);
        QVERIFY(!state.isOnChatPage());
    }

    // An answer the backend does not hold cannot be reported.
    void reportWithoutAnswerIdIsRefused()
    {
        auto &state = open();
        pump([] { return false; }, 50);
        show({answer(u"Never stored."_s, std::nullopt)});
        QSignalSpy requested(&state, &ChatHomeState::reportRequested);
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        state.chooseMessageAction(state.bubbles().at(0).bubbleId, u"report_response"_s);
        // The refusal comes after a lookup that takes time, so the test waits for the toast before
        // it checks that no report was requested.
        QVERIFY(pump([&] { return !toasts.isEmpty(); }));
        QCOMPARE(requested.size(), 0);
        QCOMPARE(toasts.last().at(0).toString(), u"Unable to report this response right now"_s);
        QVERIFY(state.isOnChatPage());
    }

    // ---------------------------------------------------------------- guest notices

    void guestSnackBars_data()
    {
        QTest::addColumn<bool>("guest");
        QTest::newRow("guest") << true;
        QTest::newRow("signed in") << false;
    }

    void guestSnackBars()
    {
        QFETCH(bool, guest);
        if (guest) {
            (*_identity)->signedIn = false;
            await(Preferences::instance().saveUserToken(QString()));
        }
        // The answer breaks off: more body was promised than arrives.
        Response broken;
        broken.withHeader("Content-Type", "text/event-stream");
        broken.withHeader("Content-Length", "5000");
        broken.chunks.append(tovana::standin::Chunk{"data: {\"token\":\"Hel\"}\n", 0});
        // Guests and signed-in people stream from different paths. Both get the broken answer, so
        // the test body is the same for the two rows.
        for (const auto &path : {u"/talkToTovanaPublic/stream"_s, u"/talkToTovana/stream/v3"_s})
            (**_backend).http().script("POST", path, broken);
        auto &state = open();
        // Makes sure the row has the account kind it claims before the differing notices are
        // compared.
        QCOMPARE(state.isGuest(), guest);
        QSignalSpy snacks(&ToastHub::instance(), &ToastHub::snackBarRequested);
        state.setInputText(u"hello"_s);
        await(state.sendCurrentMessage(u"send_button"_s));
        QVERIFY(pump([&] { return state.bubbles().size() == 2 && state.bubbles().at(1).status == u"failed"_s; }));
        // What arrived before the break is kept under the failure.
        QCOMPARE(state.bubbles().at(1).responseText.value_or(u"?"_s), u"Hel"_s);
        // The bubble shows the failure to both kinds of user; the extra snack bar is for guests.
        if (guest) {
            QCOMPARE(snacks.size(), 1);
            QCOMPARE(snacks.first().at(0).toString(),
                     u"Connection lost. The server may be experiencing issues. Please try again."_s);
            QCOMPARE(snacks.first().at(1).value<ToastHub::Type>(), ToastHub::Type::Error);
        } else {
            QCOMPARE(snacks.size(), 0);
        }
    }
};

// Runs on a core application without a window system. The generated .moc has to be included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestChatHomeScreen)
#include "tst_chat_home_screen.moc"
