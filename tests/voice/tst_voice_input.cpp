#include "qml_load_helper.h"
#include "speech_fixture.h"

#include "design/frame_setup.h"
#include "foundation/toast_hub.h"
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

const QString kPath = u"/openai/v1/audio/transcriptions"_s;

// A text field as the widget sees it: "text" and "cursorPosition".
std::unique_ptr<QObject> makeField(const QString &text)
{
    auto field = std::make_unique<QObject>();
    field->setProperty("text", text);
    field->setProperty("cursorPosition", 0);
    return field;
}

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
        VoiceRecordingService::instance();
        f.lastRecorder->permission = false;
        {
            VoiceInputWidget widget;
            TaskProbe<void> init(widget.initializeServiceAsync());
            ManualClock::settle();
            QVERIFY(!widget.initialized());
            TaskProbe<void> tap(widget.toggleRecordingAsync());
            QCOMPARE(toastsIn(toasts), QStringList{u"Voice input not ready"_s});
            QCOMPARE(f.lastRecorder->startCalls, 0);
        }

        // Initialised; a silent recording and a failing start.
        toasts.clear();
        f.permission->current = MicrophonePermission::Status::Granted;
        VoiceInputWidget widget;
        widget.setTextField(field.get());
        TaskProbe<void> init(widget.initializeServiceAsync());
        ManualClock::settle();
        QVERIFY(widget.initialized());
        f.lastRecorder->fileSize = 100;
        recordOnce(f, widget);
        QCOMPARE(toastsIn(toasts),
                 QStringList{u"Audio recording appears to be silent. Please check microphone and speak louder."_s});
        QCOMPARE(field->property("text").toString(), u"kept"_s);
        // A silent recording stays for inspection; this test does not need it.
        QString kept = f.lastRecorder->lastPath;
        QFile::remove(kept);
        QFile::remove(kept.replace(u".m4a"_s, u"_DEBUG_SILENCE.m4a"_s));

        toasts.clear();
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

        widget.reset();
        QVERIFY(f.runUntil([&] { return !f.backend.http().requestsTo(kPath).isEmpty(); }, 2000));
        QVERIFY(QTest::qWaitFor([] { return !VoiceRecordingService::instance().isProcessing(); }, TOVANA_TEST_WAIT_MS));
        QVERIFY(!VoiceRecordingService::instance().isRecording());
        QCOMPARE(field->property("text").toString(), u"draft"_s);
    }

    void buttonLoadsAndToggles()
    {
        SpeechFixture f;
        QVERIFY(FrameSetup::loadFonts().contains(u"Poppins"_s));
        QmlLoadHelper qml;
        QObject *root = qml.loadType(u"Tovana.Chat"_s, u"VoiceInputButton"_s, {{u"isListening"_s, true}});
        QVERIFY(root);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join(u'\n')));
        ManualClock::settle();
        auto *controller = root->findChild<VoiceInputWidget *>(u"voiceInputController"_s);
        QVERIFY(controller);
        QVERIFY(controller->initialized());
        QVERIFY(controller->isListening());

        auto *item = qobject_cast<QQuickItem *>(root);
        QTest::mouseClick(qml.window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        ManualClock::settle();
        QVERIFY(controller->recording());
        auto *stopIcon = root->findChild<QQuickItem *>(u"stopIcon"_s);
        QVERIFY(stopIcon);
        QVERIFY(qml.warnings().isEmpty());
        delete root;
        ManualClock::settle();
        QVERIFY(!VoiceRecordingService::instance().isRecording());
    }
};

QTEST_MAIN(TestVoiceInput)
#include "tst_voice_input.moc"
