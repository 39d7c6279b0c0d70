/*
 * Drives the voice input widget, the chat composer's push-to-talk and two form dictations through
 * whole recordings and checks where the transcribed words, toasts and state signals end up. A test
 * builds its SpeechFixture first, queues the answer the backend is to give, starts a recording,
 * moves the manual clock forward and stops it. The recordings go through the one
 * VoiceRecordingService instance, so state left by one user of the service is visible to the next.
 * Tests that replace process-wide devices put null back at their end, after the objects using them
 * have been closed or disposed.
 */
#include "qml_load_helper.h"
#include "speech_fixture.h"

#include "account/support_and_feedback_controller.h"
#include "chat/chat_composer.h"
#include "chat/report_pop_up_controller.h"
#include "design/frame_setup.h"
#include "foundation/toast_hub.h"
#include "platform/audio_input_devices.h"
#include "platform/camera_capture.h"
#include "platform/fake_devices.h"
#include "platform/runtime_permissions.h"
#include "voice/desktop_speech_recognizer.h"
#include "voice/voice_input_widget.h"

#include <QFile>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Requests are looked up by this path in the backend; an empty list for it means that no audio has
// been sent.
const QString kPath = u"/openai/v1/audio/transcriptions"_s;

// A text field as the widget sees it: "text" and "cursorPosition".
std::unique_ptr<QObject> makeField(const QString &text)
{
    // A plain QObject declares neither property, so setProperty adds them as dynamic ones. The
    // cursor starts at 0, which lets a test see that the widget moved it. The caller owns the
    // field, and the widget is handed a bare pointer.
    auto field = std::make_unique<QObject>();
    field->setProperty("text", text);
    field->setProperty("cursorPosition", 0);
    return field;
}

// Takes the first argument of each emission, in the order of emission. Comparing the whole list
// therefore also proves that no further toast appeared.
QStringList toastsIn(const QSignalSpy &spy)
{
    QStringList texts;
    for (const auto &args : spy)
        texts.append(args.at(0).toString());
    return texts;
}

// One tap to start, two seconds of speech, one tap to stop.
void recordOnce(SpeechFixture &f, VoiceInputWidget &widget)
{
    // The same call starts and stops, depending on the state it finds. Settling lets the start
    // finish before time moves; otherwise the two seconds could pass before anything records. The
    // second tap is then waited for until its task is done, so callers can check the field at
    // once.
    TaskProbe<void> tapStart(widget.toggleRecordingAsync());
    ManualClock::settle();
    f.clock->advance(2000);
    TaskProbe<void> tapStop(widget.toggleRecordingAsync());
    f.runUntil([&] { return tapStop.done(); }, 30000);
}

} // namespace

class TestVoiceInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void appendsTranscriptionsToTheField_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("empty field") << QString() << u"Hello there"_s << u"Hello there"_s << QString();
        QTest::newRow("field with text") << u"I think"_s << u"so too"_s << u"I think so too"_s
                                         << u"Previous text: I think. Continue transcribing:"_s;
        // The widget puts its own space between old and new text without trimming: 8 characters, 1
        // space and 6 characters make 15, with two spaces in the middle. The prompt keeps the
        // trailing space too, before its full stop.
        QTest::newRow("trailing space kept") << u"I think "_s << u"so too"_s << u"I think  so too"_s
                                             << u"Previous text: I think . Continue transcribing:"_s;
    }
    void appendsTranscriptionsToTheField()
    {
        QFETCH(QString, before);
        QFETCH(QString, spoken);
        QFETCH(QString, after);
        QFETCH(QString, prompt);
        SpeechFixture f;
        // The answer has to be queued before the recording, because the request goes out while the
        // second tap is being handled.
        f.speech().transcriptionAnswers.append(QJsonObject{{u"text"_s, spoken}});
        auto field = makeField(before);
        VoiceInputWidget widget;
        widget.setTextField(field.get());
        QSignalSpy toggles(&widget, &VoiceInputWidget::recordingToggle);
        QSignalSpy recordingChanges(&widget, &VoiceInputWidget::recordingChanged);
        TaskProbe<void> init(widget.initializeServiceAsync());
        ManualClock::settle();
        QVERIFY(widget.initialized());

        recordOnce(f, widget);
        QCOMPARE(field->property("text").toString(), after);
        QCOMPARE(field->property("cursorPosition").toInt(), after.size());
        QCOMPARE(toggles.size(), 2);
        QCOMPARE(toggles.at(0).at(0).toString(), u"start"_s);
        QCOMPARE(toggles.at(1).at(0).toString(), u"stop"_s);
        QCOMPARE(recordingChanges.size(), 2);
        QVERIFY(!widget.recording());
        // The prompt is built from the text that stood in the field before the recording, and it
        // stays empty when there was none.
        QCOMPARE(VoiceRecordingService::instance().customPrompt(), prompt);
    }

    void reportsProblemsAsToasts()
    {
        SpeechFixture f;
        QSignalSpy toasts(&ToastHub::instance(), &ToastHub::toastRequested);
        auto field = makeField(u"kept"_s);

        // Not initialised: the microphone is refused for good.
        f.permission->current = MicrophonePermission::Status::PermanentlyDenied;
        f.permission->afterRequest = MicrophonePermission::Status::PermanentlyDenied;
        // The service is asked for here without using the result, ahead of the next line, which
        // sets a value on the recorder it works with.
        VoiceRecordingService::instance();
        f.lastRecorder->permission = false;
        {
            // The block ends the life of the refused widget before the second one is created, so
            // the later toasts come from a single widget.
            VoiceInputWidget widget;
            TaskProbe<void> init(widget.initializeServiceAsync());
            ManualClock::settle();
            QVERIFY(!widget.initialized());
            // There is no settling after this tap: the refusal has to show its toast within the
            // call itself, and the recorder must not have been started.
            TaskProbe<void> tap(widget.toggleRecordingAsync());
            QCOMPARE(toastsIn(toasts), QStringList{u"Voice input not ready"_s});
            QCOMPARE(f.lastRecorder->startCalls, 0);
        }

        // Initialised; a silent recording and a failing start.
        toasts.clear();
        // The recorder's own permission is still false. The second widget gets ready because the
        // system status alone is enough.
        f.permission->current = MicrophonePermission::Status::Granted;
        VoiceInputWidget widget;
        widget.setTextField(field.get());
        TaskProbe<void> init(widget.initializeServiceAsync());
        ManualClock::settle();
        QVERIFY(widget.initialized());
        // 100 bytes for two seconds of sound are far too few for speech, so the recording is
        // judged silent and the field keeps its text.
        f.lastRecorder->fileSize = 100;
        recordOnce(f, widget);
        QCOMPARE(toastsIn(toasts),
                 QStringList{u"Audio recording appears to be silent. Please check microphone and speak louder."_s});
        QCOMPARE(field->property("text").toString(), u"kept"_s);
        // A silent recording stays for inspection; this test does not need it.
        QString kept = f.lastRecorder->lastPath;
        // The recording is removed first because replace() changes the string in place; afterwards
        // it names only the debug copy.
        QFile::remove(kept);
        QFile::remove(kept.replace(u".m4a"_s, u"_DEBUG_SILENCE.m4a"_s));

        toasts.clear();
        // A failing start gives two toasts in a fixed order, first the one with the recorder's
        // reason and then a general one.
        f.lastRecorder->startFails = true;
        TaskProbe<void> tap(widget.toggleRecordingAsync());
        ManualClock::settle();
        QCOMPARE(toastsIn(toasts),
                 (QStringList{u"Failed to start recording: Recorder could not open the input device"_s,
                              u"Failed to start recording"_s}));
    }

    void closingWhileRecordingStopsWithoutWriting()
    {
        SpeechFixture f;
        auto field = makeField(u"draft"_s);
        auto widget = std::make_unique<VoiceInputWidget>();
        widget->setTextField(field.get());
        TaskProbe<void> init(widget->initializeServiceAsync());
        ManualClock::settle();
        TaskProbe<void> tap(widget->toggleRecordingAsync());
        ManualClock::settle();
        QVERIFY(VoiceRecordingService::instance().isRecording());
        f.clock->advance(2000);

        // Destroying the widget stops the running recording, and its audio is still sent. The
        // field outlives the widget, so a late write would show up in it.
        widget.reset();
        QVERIFY(f.runUntil([&] { return !f.backend.http().requestsTo(kPath).isEmpty(); }, 2000));
        // An unchanged field proves something only once processing is over; checked earlier, the
        // answer might still be on its way.
        QVERIFY(QTest::qWaitFor([] { return !VoiceRecordingService::instance().isProcessing(); }, TOVANA_TEST_WAIT_MS));
        QVERIFY(!VoiceRecordingService::instance().isRecording());
        QCOMPARE(field->property("text").toString(), u"draft"_s);
    }

    // One recorder serves push-to-talk, the voice input button and the
    // dictation of the support form and of the reply rating: a recording's
    // words reach the one that asked for it and nobody else (push-to-talk
    // sends what reaches it as a chat message).
    void aRecordingsWordsReachOnlyWhoAskedForThem_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::newRow("support form") << u"support"_s;
        QTest::newRow("reply rating") << u"rating"_s;
        QTest::newRow("push-to-talk") << u"talk"_s;
        QTest::newRow("voice input button") << u"button"_s;
    }
    void aRecordingsWordsReachOnlyWhoAskedForThem()
    {
        // The four possible askers exist side by side while just one of them records, so words
        // delivered to the wrong one show up in the checks at the end.
        QFETCH(QString, asker);
        SpeechFixture f;
        AudioInputDevices::setInstance(std::make_shared<FakeAudioInputDevices>(true));
        auto &root = f.services.root();
        root.setSpeechRecognizer(std::make_shared<DesktopSpeechRecognizer>(root.clock()));
        f.speech().transcriptionAnswers.append(QJsonObject{{u"text"_s, u"my words for you"_s}});

        ChatComposer talk(root);
        {
            TaskProbe<void> init(talk.initializeVoiceRecording());
            ManualClock::settle();
            QVERIFY(talk.isVoiceInitialized());
        }
        QSignalSpy sends(&talk, &ChatComposer::transcriptionSendRequested);
        QSignalSpy talkTranscribing(&talk, &ChatComposer::isTranscribingChanged);
        SupportAndFeedbackController support;
        support.setServices(&root);
        ReportPopUpController rating;
        rating.setServices(&root);
        rating.begin(u"a-1"_s, 1);
        auto field = makeField(QString());
        VoiceInputWidget button;
        button.setTextField(field.get());
        {
            TaskProbe<void> init(button.initializeServiceAsync());
            ManualClock::settle();
            QVERIFY(button.initialized());
        }
        // Both dictations are started, but neither is asked to listen yet. Listening begins with
        // toggle(), called below on the chosen one.
        for (auto *dictation : {support.dictation(), rating.dictation()})
            dictation->start();
        ManualClock::settle();
        // This spy is created after the setup has settled, so it counts toasts of the recording
        // and not of the initialisation.
        QSignalSpy toasts(&root.toastHub(), &ToastHub::toastRequested);

        auto *dictation = asker == u"support"_s  ? support.dictation()
                          : asker == u"rating"_s ? rating.dictation()
                                                 : nullptr;
        // A null dictation means push-to-talk or the button. Each branch does the same: start, two
        // seconds, stop. Waiting for the answer is common to them and follows below.
        if (dictation) {
            dictation->toggle();
            ManualClock::settle();
            QVERIFY(dictation->isListening());
            f.clock->advance(2000);
            dictation->toggle();
        } else if (asker == u"talk"_s) {
            TaskProbe<void> start(talk.toggleVoiceMode());
            ManualClock::settle();
            QVERIFY(VoiceRecordingService::instance().isRecording());
            f.clock->advance(2000);
            TaskProbe<void> stop(talk.toggleVoiceMode());
        } else {
            TaskProbe<void> start(button.toggleRecordingAsync());
            ManualClock::settle();
            f.clock->advance(2000);
            TaskProbe<void> stop(button.toggleRecordingAsync());
        }
        QVERIFY(f.runUntil([&] { return !f.backend.http().requestsTo(kPath).isEmpty(); }, 5000));
        QVERIFY(QTest::qWaitFor([] { return !VoiceRecordingService::instance().isProcessing(); }, TOVANA_TEST_WAIT_MS));
        ManualClock::settle();
        // Moves past the composer's delay before it sends by itself. Without this step the count
        // of 0 sends for the other askers would prove nothing, and push-to-talk would not have
        // reached its 1.
        f.clock->advance(ChatComposer::kAutoSendDelayMs + 100);

        // The two forms begin the dictated text with a capital letter, while the composer and the
        // field receive the words as they were transcribed.
        QCOMPARE(support.text(), asker == u"support"_s ? u"My words for you"_s : QString());
        QCOMPARE(rating.text(), asker == u"rating"_s ? u"My words for you"_s : QString());
        QCOMPARE(talk.inputText(), asker == u"talk"_s ? u"my words for you"_s : QString());
        QCOMPARE(sends.size(), asker == u"talk"_s ? 1 : 0);
        QCOMPARE(field->property("text").toString(), asker == u"button"_s ? u"my words for you"_s : QString());
        // The chat shows no transcribing of a recording that is not its own.
        if (asker != u"talk"_s)
            QVERIFY(talkTranscribing.isEmpty());
        QVERIFY(toastsIn(toasts).isEmpty());
        // The users of the devices are closed and left to settle before the process-wide devices
        // are reset.
        support.dictation()->close();
        rating.dictation()->close();
        talk.dispose();
        ManualClock::settle();
        AudioInputDevices::setInstance(nullptr);
    }

    // TOVANA_FAKE_DEVICES on a machine without devices: the stand-in
    // recorder counts as a microphone, so push-to-talk records and sends.
    void fakeDevicesOfferPushToTalk()
    {
        SpeechFixture f;
        AudioInputDevices::setInstance(std::make_shared<FakeAudioInputDevices>(false));
        auto &root = f.services.root();
        // A temporary composer shows the starting point: with no input device, push-to-talk is not
        // offered.
        QVERIFY(!ChatComposer(root).isVoiceInputAvailable());

        installFakeDevices();
        f.speech().transcriptionAnswers.append(QJsonObject{{u"text"_s, u"spoken by nobody"_s}});
        ChatComposer talk(root);
        QVERIFY(talk.isVoiceInputAvailable());
        // Voice recording was not initialised beforehand; the first toggle alone has to bring the
        // composer into recording.
        TaskProbe<void> start(talk.toggleVoiceMode());
        ManualClock::settle();
        QVERIFY(talk.isVoiceMode());
        QVERIFY(VoiceRecordingService::instance().isRecording());
        f.clock->advance(2000);
        TaskProbe<void> stop(talk.toggleVoiceMode());
        QVERIFY(f.runUntil([&] { return talk.inputText() == u"spoken by nobody"_s; }, 5000));
        talk.dispose();
        ManualClock::settle();
        // Three process-wide replacements are taken back here, so that later tests do not run with
        // them.
        CameraCapture::setFactory(nullptr);
        RuntimePermissions::setInstance(nullptr);
        AudioInputDevices::setInstance(nullptr);
    }

    // Without a speech-to-text key push-to-talk says so at once and records
    // nothing that could not be transcribed.
    void pushToTalkWithoutAKeySaysSo()
    {
        SpeechFixture f;
        // The key can come from the store or from the environment, so both have to be emptied for
        // the refusal to happen.
        SpeechFixture::setKey(SpeechServiceConfig::kSpeechToTextKeyEntry, QString());
        qunsetenv("GROQ_API_KEY");
        AudioInputDevices::setInstance(std::make_shared<FakeAudioInputDevices>(true));
        auto &root = f.services.root();
        QSignalSpy toasts(&root.toastHub(), &ToastHub::toastRequested);
        ChatComposer talk(root);
        TaskProbe<void> start(talk.toggleVoiceMode());
        ManualClock::settle();
        // The task ends normally without a recording, and the single toast tells the user which
        // variable to set.
        QVERIFY(start.done());
        QVERIFY(!talk.isVoiceMode());
        QVERIFY(!VoiceRecordingService::instance().isRecording());
        QCOMPARE(toastsIn(toasts), QStringList{SpeechServiceConfig::speechToTextKeyMissingText(u"Voice input"_s)});
        QVERIFY(toastsIn(toasts).first().contains(u"GROQ_API_KEY"_s));
        talk.dispose();
        ManualClock::settle();
        AudioInputDevices::setInstance(nullptr);
    }

    void buttonLoadsAndToggles()
    {
        SpeechFixture f;
        QVERIFY(FrameSetup::loadFonts().contains(u"Poppins"_s));
        QmlLoadHelper qml;
        QObject *root = qml.loadType(u"Tovana.Chat"_s, u"VoiceInputButton"_s, {{u"isListening"_s, true}});
        QVERIFY(root);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        // Settling lets the controller inside the component finish its initialisation, which is
        // checked next together with the isListening value passed in on loading.
        ManualClock::settle();
        auto *controller = root->findChild<VoiceInputWidget *>(u"voiceInputController"_s);
        QVERIFY(controller);
        QVERIFY(controller->initialized());
        QVERIFY(controller->isListening());

        // The click goes to the centre of the item in scene coordinates: an item of 40 by 40 at
        // (10, 10) would be clicked at (30, 30).
        auto *item = qobject_cast<QQuickItem *>(root);
        QTest::mouseClick(qml.window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        ManualClock::settle();
        QVERIFY(controller->recording());
        auto *stopIcon = root->findChild<QQuickItem *>(u"stopIcon"_s);
        QVERIFY(stopIcon);
        QVERIFY(qml.warnings().isEmpty());
        // Deleting the item while it records must end the recording as well, just as closing the
        // widget does above.
        delete root;
        ManualClock::settle();
        QVERIFY(!VoiceRecordingService::instance().isRecording());
    }
};

// A full application object is needed here because one test opens a window and clicks in it.
QTEST_MAIN(TestVoiceInput)
#include "tst_voice_input.moc"
