/*
 * Checks the recording service itself, from permission and recorder start through the silence
 * check and the upload to the filtering of the answer. The central path is cycle(): it attaches an
 * Outcome with listen(), starts the service, lets virtual seconds pass, stops and returns the
 * texts, errors and state changes that were reported. The service is one shared instance and
 * listen() keeps one listener for the whole process, so the latest Outcome replaces the one
 * before. Tests set up the fixture's recorder, permission, keys and backend answers before the
 * step that uses them.
 */
#include "speech_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// Serves both to script answers and to count the requests that arrived.
const QString kPath = u"/openai/v1/audio/transcriptions"_s;

// Collects what the service reports by signal. The two counters count emissions and not states: a
// complete round gives 2 each, one for switching on and one for switching off.
struct Outcome
{
    QStringList errors;
    QStringList texts;
    int processingChanges = 0;
    int recordingChanges = 0;
};

// The outcome asked for last receives the service's reports.
void listen(VoiceRecordingService &service, Outcome &out)
{
    // The connections hang on this object as their context. Replacing it destroys the previous one
    // and so cuts its connections, which is how an earlier Outcome stops receiving reports. The
    // lambdas hold the new Outcome by reference, so it has to be alive whenever the service
    // reports something.
    static std::unique_ptr<QObject> listener;
    listener = std::make_unique<QObject>();
    QObject *context = listener.get();
    QObject::connect(&service, &VoiceRecordingService::errorOccurred, context,
                     [&out](const QString &e) { out.errors.append(e); });
    QObject::connect(&service, &VoiceRecordingService::transcriptionCompleted, context,
                     [&out](const QString &t) { out.texts.append(t); });
    QObject::connect(&service, &VoiceRecordingService::processingStateChanged, context,
                     [&out] { ++out.processingChanges; });
    QObject::connect(&service, &VoiceRecordingService::recordingStateChanged, context,
                     [&out] { ++out.recordingChanges; });
}

// Records for `seconds`, writes `size` bytes and stops; returns what the
// callbacks saw. The stop's own failure text, if any, goes to *failure.
Outcome cycle(SpeechFixture &f, int seconds, qint64 size, QString *failure = nullptr)
{
    auto &service = VoiceRecordingService::instance();
    Outcome out;
    listen(service, out);
    TaskProbe<void> start(service.startRecording(nullptr));
    ManualClock::settle();
    // Without a running recording there is nothing to stop, so the outcome is returned as it is
    // and *failure is left untouched.
    if (!start.done() || start.failed())
        return out;
    // The cast comes before the multiplication, so the product is computed in 64 bits. With 0
    // seconds the clock does not move and no second is counted.
    f.clock->advance(qint64(seconds) * 1000);
    f.lastRecorder->fileSize = size;
    TaskProbe<void> stop(service.stopRecording());
    // The limit of 30 seconds lies above the 25 after which the service gives up on a request, so
    // a request without an answer also ends inside this wait.
    f.runUntil([&] { return stop.done(); }, 30000);
    if (failure)
        *failure = stop.errorText();
    return out;
}

// Builds one entry of the answer's segment list with the values the filter looks at. The default
// of 0.0 means certain speech, so a test row has to name the no-speech value only when that is its
// subject.
QJsonObject segment(const QString &text, double avgLogprob, double noSpeech = 0.0)
{
    return {{u"text"_s, text}, {u"avg_logprob"_s, avgLogprob}, {u"no_speech_prob"_s, noSpeech}};
}

} // namespace

class TestVoiceRecording : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatsDurations_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << u"00:00"_s;
        QTest::newRow("59") << 59 << u"00:59"_s;
        QTest::newRow("61") << 61 << u"01:01"_s;
        QTest::newRow("75") << 75 << u"01:15"_s;
        // Minutes are not carried over into hours: 3600 seconds are 60 full minutes and 0 seconds,
        // giving "60:00".
        QTest::newRow("an hour") << 3600 << u"60:00"_s;
    }
    void formatsDurations()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(VoiceRecordingService::formatDuration(seconds), text);
    }

    void keepsAtMost700CharactersOfPrompt()
    {
        SpeechFixture f;
        auto &service = VoiceRecordingService::instance();
        // The characters are alike, so this fixes the length that is kept and not which end is
        // cut. The second call shows that a new prompt replaces the old one and is not appended to
        // it.
        service.updateCustomPrompt(QString(1000, u'a'));
        QCOMPARE(service.customPrompt().size(), 700);
        service.updateCustomPrompt(u"ten chars!"_s);
        QCOMPARE(service.customPrompt(), u"ten chars!"_s);
    }

    void judgesSilence_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("silent");
        // The number in brackets is the size compared with the size expected for the duration.
        // Both rows fit the same expected rate: 20000 / 0.70 / 3 and 8000 / 0.28 / 3 are each
        // about 9524 bytes a second. The limit for silence lies between 0.28 and 0.70.
        QTest::newRow("3 s of 20000 bytes (0.70)") << 3 << qint64(20000) << false;
        QTest::newRow("3 s of 8000 bytes (0.28)") << 3 << qint64(8000) << true;
        // With no second counted there is no expected size to compare with, so even 10 bytes pass
        // as sound and are transcribed.
        QTest::newRow("stopped before the first tick") << 0 << qint64(10) << false;
    }
    void judgesSilence()
    {
        QFETCH(int, seconds);
        QFETCH(qint64, size);
        QFETCH(bool, silent);
        SpeechFixture f;
        VoiceRecordingService::instance();
        // Virtual time names the file; clear what an earlier run left.
        const QString expected = QDir(QDir::tempPath()).filePath(u"voice_recording_%1"_s.arg(f.clock->nowMs()));
        // The path is formed before cycle() moves the clock, while the time is still the one the
        // recording will be named after. A leftover debug copy would break the check that a
        // recording with sound leaves none.
        QFile::remove(expected + u"_DEBUG_SILENCE.m4a"_s);
        QString failure;
        const Outcome out = cycle(f, seconds, size, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(f.lastRecorder);
        const QString path = f.lastRecorder->lastPath;
        QVERIFY2(path.startsWith(QDir::tempPath() + u"/voice_recording_"_s) && path.endsWith(u".m4a"_s),
                 qPrintable(path));
        QCOMPARE(out.recordingChanges, 2);
        QVERIFY(!VoiceRecordingService::instance().isRecording());
        // The counter is back at zero after the stop, so the next recording does not continue from
        // the old duration.
        QCOMPARE(VoiceRecordingService::instance().elapsedSeconds, 0);
        QString debugCopy = path;
        // The copy differs from the recording in its ending only: voice_recording_5000.m4a would
        // become voice_recording_5000_DEBUG_SILENCE.m4a.
        debugCopy.replace(u".m4a"_s, u"_DEBUG_SILENCE.m4a"_s);
        if (silent) {
            QCOMPARE(out.errors,
                     QStringList{u"Audio recording appears to be silent. Please check microphone and speak louder."_s});
            QVERIFY(out.texts.isEmpty());
            // Silence is decided before the upload: no request is made, and both the recording and
            // its copy stay on disk.
            QVERIFY(f.backend.http().requestsTo(kPath).isEmpty());
            QVERIFY(QFile::exists(path));
            QVERIFY(QFile::exists(debugCopy));
        } else {
            QVERIFY2(out.errors.isEmpty(), qPrintable(out.errors.join(u'|')));
            // No answer was queued, so the text is the backend's default one. The recording is
            // deleted once it has been transcribed.
            QCOMPARE(out.texts, QStringList{u"Hello from the stand-in transcription."_s});
            QCOMPARE(out.processingChanges, 2);
            QVERIFY(!QFile::exists(path));
            QVERIFY(!QFile::exists(debugCopy));
        }
        // Runs for both kinds of row; removing a file that does not exist merely returns false.
        QFile::remove(path);
        QFile::remove(debugCopy);
    }

    void sendsTheTranscriptionRequest()
    {
        SpeechFixture f;
        // The custom prompt is stored by the service but does not go into the request; the prompt
        // field checked below holds a fixed word.
        VoiceRecordingService::instance().updateCustomPrompt(u"never sent"_s);
        const Outcome out = cycle(f, 2, 30000);
        QCOMPARE(out.texts.size(), 1);
        const auto requests = f.backend.http().requestsTo(kPath);
        QCOMPARE(requests.size(), 1);
        const auto &r = requests.first();
        QCOMPARE(r.header("authorization"), QByteArray("Bearer gsk_test_stt"));
        QCOMPARE(r.header("accept"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("accept-charset"), QByteArray("utf-8"));
        // The boundary is left open because just the beginning of the header matters here.
        QVERIFY(r.header("content-type").startsWith("multipart/form-data; boundary="));
        const auto parts = standin::SpeechArea::parseMultipart(r);
        QCOMPARE(parts.value(u"model"_s).data, QByteArray("whisper-large-v3-turbo"));
        QCOMPARE(parts.value(u"response_format"_s).data, QByteArray("verbose_json"));
        QCOMPARE(parts.value(u"language"_s).data, QByteArray("en"));
        QCOMPARE(parts.value(u"temperature"_s).data, QByteArray("0.0"));
        QCOMPARE(parts.value(u"prompt"_s).data, QByteArray("Tovana"));
        QCOMPARE(parts.value(u"file"_s).fileName, u"audio.m4a"_s);
        QCOMPARE(parts.value(u"file"_s).contentType, QByteArray("application/octet-stream"));
        QCOMPARE(parts.value(u"file"_s).data.size(), 30000);
        // Fields go out in a fixed order, the file last.
        const QList<QByteArray> order{"name=\"model\"",       "name=\"response_format\"", "name=\"language\"",
                                      "name=\"temperature\"", "name=\"prompt\"",          "name=\"file\""};
        // Each search begins at the previous hit, so a field out of order is not found and gives
        // -1, which fails the check. If the first name is found at 60, the second has to come
        // after 60. The extra condition allows a hit at position 0 for the first name.
        qsizetype at = 0;
        for (const auto &name : order) {
            const auto next = r.body.indexOf(name, at);
            QVERIFY2(next > at || (at == 0 && next >= 0), name.constData());
            at = next;
        }
    }

    void filtersAndCleansTranscriptions_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("errors");
        // These texts belong to different reasons for rejecting an answer. The artefact row
        // further down expects a similar but differently worded sentence, so the two must not be
        // merged.
        const QString poor = u"Audio quality too poor. Please speak louder and clearer."_s;
        const QString noSpeech = u"No clear speech detected. Please speak clearly into the microphone."_s;
        const QString notUnderstood = u"Could not understand the audio. Please speak louder and clearer."_s;
        const QString full100 = QString(100, u'x');

        // The surrounding spaces are trimmed. Two characters are enough here because the minimum
        // length applies only to answers that bring segments.
        QTest::newRow("no segments: short text delivered")
            << QJsonObject{{u"text"_s, u" Hi "_s}} << QStringList{u"Hi"_s} << QStringList{};
        QTest::newRow("empty segment list skips the filter")
            << QJsonObject{{u"text"_s, u"Hi"_s}, {u"segments"_s, QJsonArray{}}} << QStringList{u"Hi"_s}
            << QStringList{};
        // Both segments lie at -4.0, below the limit of -3.5, so nothing is left to deliver and
        // the poor quality is reported.
        QTest::newRow("every segment below -3.5")
            << QJsonObject{{u"text"_s, u"Something was said here"_s},
                           {u"segments"_s,
                            QJsonArray{segment(u"Something was"_s, -4.0), segment(u"said here"_s, -4.0)}}}
            << QStringList{} << QStringList{poor};
        // "Yes" is short and unsure at -2.5 and is dropped. The 26 characters that remain are most
        // of the 30 in the full text, so the joined segments are delivered. The next row has the
        // same words at -1.5 and keeps them, which places the limit between the two values.
        QTest::newRow("short unsure segment dropped")
            << QJsonObject{{u"text"_s, u"Yes I would like to talk today"_s},
                           {u"segments"_s,
                            QJsonArray{segment(u"Yes"_s, -2.5), segment(u"I would like to talk today"_s, -0.3)}}}
            << QStringList{u"I would like to talk today"_s} << QStringList{};
        QTest::newRow("short segment kept at -1.5")
            << QJsonObject{{u"text"_s, u"Yes I would like to talk today"_s},
                           {u"segments"_s,
                            QJsonArray{segment(u"Yes"_s, -1.5), segment(u"I would like to talk today"_s, -0.3)}}}
            << QStringList{u"Yes I would like to talk today"_s} << QStringList{};
        // When filtering leaves too little, the full text is used instead of the joined segments.
        // 40 of 100 characters are too little and 60 of 100 are enough, so the limit lies between
        // these two rows.
        QTest::newRow("kept 40 of 100: full text")
            << QJsonObject{{u"text"_s, full100}, {u"segments"_s, QJsonArray{segment(QString(40, u'k'), -0.1)}}}
            << QStringList{full100} << QStringList{};
        QTest::newRow("kept 60 of 100: joined text")
            << QJsonObject{{u"text"_s, full100}, {u"segments"_s, QJsonArray{segment(QString(60, u'k'), -0.1)}}}
            << QStringList{QString(60, u'k')} << QStringList{};
        // A high no-speech value rejects short texts only: at the same 0.75, 25 characters are
        // refused and the 40 of the next row are delivered.
        QTest::newRow("no-speech 0.75 on 25 characters")
            << QJsonObject{{u"text"_s, QString(25, u'a')},
                           {u"segments"_s, QJsonArray{segment(QString(25, u'a'), -0.1, 0.75)}}}
            << QStringList{} << QStringList{noSpeech};
        QTest::newRow("no-speech 0.75 on 40 characters")
            << QJsonObject{{u"text"_s, QString(40, u'a')},
                           {u"segments"_s, QJsonArray{segment(QString(40, u'a'), -0.1, 0.75)}}}
            << QStringList{QString(40, u'a')} << QStringList{};
        // "Okay sure" has 9 characters, one below the minimum of 10, and is refused although its
        // segment is rated well.
        QTest::newRow("under 10 characters with segments")
            << QJsonObject{{u"text"_s, u"Okay sure"_s}, {u"segments"_s, QJsonArray{segment(u"Okay sure"_s, -0.1)}}}
            << QStringList{} << QStringList{notUnderstood};
        // Case, spaces and the full stop do not hide the artefact. Two errors are reported for it,
        // in this order.
        QTest::newRow("silence artefact")
            << QJsonObject{{u"text"_s, u"  Thank You.  "_s}} << QStringList{}
            << QStringList{u"Could not understand the audio. Please try speaking louder and clearer."_s,
                           u"No transcription received"_s};
        // The comparison covers the whole text, so a real sentence that merely begins with the
        // same words gets through.
        QTest::newRow("sentence starting like the artefact")
            << QJsonObject{{u"text"_s, u"Thank you for listening"_s}} << QStringList{u"Thank you for listening"_s}
            << QStringList{};
        // Wrongly decoded quotation marks become straight ones, the dash becomes a hyphen and the
        // ellipsis three dots. The opening single quote is straightened while the closing one
        // stays curly, in "it's" as well as after "ok". Two spaces behind the second repaired mark
        // end up as one.
        QTest::newRow("encoding repairs")
            << QJsonObject{{u"text"_s,
                            u"He said \u00E2\u20AC\u0153hi\u00E2\u20AC  and it\u2019s \u2018ok\u2019 \u2013 fine\u2026"_s}}
            << QStringList{u"He said \"hi\" and it\u2019s 'ok\u2019 - fine..."_s} << QStringList{};
    }
    void filtersAndCleansTranscriptions()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, errors);
        SpeechFixture f;
        f.speech().transcriptionAnswers.append(answer);
        const Outcome out = cycle(f, 2, 30000);
        QCOMPARE(out.texts, texts);
        QCOMPARE(out.errors, errors);
        // Processing is switched on and off again for rejected texts too, so a display tied to it
        // does not stay busy.
        QCOMPARE(out.processingChanges, 2);
        QVERIFY(!VoiceRecordingService::instance().isProcessing());
    }

    void reportsTranscriptionFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<bool>("noKey");
        QTest::addColumn<QString>("error");
        QTest::newRow("server error") << 500 << QByteArray("boom") << false << false
                                      << u"Transcription error: Exception: Transcription failed: 500 - boom"_s;
        QTest::newRow("no answer in 25 s")
            << 200 << QByteArray() << true << false
            << u"Transcription error: TimeoutException: Transcription request timed out"_s;
        // Only the beginning of the message is given, since the rest comes from the parser; the
        // test compares with startsWith for this reason.
        QTest::newRow("malformed JSON") << 200 << QByteArray("{not json") << false << false
                                        << u"Transcription error: FormatException:"_s;
        QTest::newRow("no key anywhere") << 200 << QByteArray() << false << true
                                         << u"Transcription error: Exception: Groq API key not available."_s;
    }
    void reportsTranscriptionFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        QFETCH(bool, noKey);
        QFETCH(QString, error);
        SpeechFixture f;
        if (noKey) {
            // Either source would supply a key, so the variable and the stored entry both have to
            // go.
            qunsetenv("GROQ_API_KEY");
            TaskProbe<void> drop(SecureStore::instance().remove(u"groq_api_key"_s));
        } else if (hang) {
            standin::Response r;
            // No answer ever comes, so the service's own timeout is what ends the request.
            r.hang = true;
            f.backend.http().script("POST", kPath, r);
        } else {
            f.backend.http().script("POST", kPath, standin::Response::text(body, status, "application/json"));
        }
        const qint64 started = f.clock->nowMs();
        const Outcome out = cycle(f, 2, 30000);
        QCOMPARE(out.errors.size(), 1);
        QVERIFY2(out.errors.first().startsWith(error), qPrintable(out.errors.first()));
        QVERIFY(out.texts.isEmpty());
        QCOMPARE(out.processingChanges, 2);
        QVERIFY(!VoiceRecordingService::instance().isProcessing());
        if (hang) {
            // The two seconds of recording are subtracted to leave the wait alone: if the clock
            // moved by 27100 in total, the wait was 25100 and passes. The 300 ms of room allow for
            // the steps in which the clock is moved.
            const qint64 waited = f.clock->nowMs() - started - 2000;
            QVERIFY2(waited >= 25000 && waited < 25300, qPrintable(QString::number(waited)));
        }
        // The missing key is noticed before anything is sent, although processing has already been
        // switched on and off.
        if (noKey)
            QVERIFY(f.backend.http().requestsTo(kPath).isEmpty());
    }

    void takesTheConfiguredKeyWhenNoneIsStored()
    {
        SpeechFixture f;
        TaskProbe<void> drop(SecureStore::instance().remove(u"groq_api_key"_s));
        qputenv("GROQ_API_KEY", "gsk_from_environment");
        const Outcome out = cycle(f, 2, 30000);
        // The variable is removed before the checks, because a failing QCOMPARE leaves the
        // function at once and would pass the variable on to later tests.
        qunsetenv("GROQ_API_KEY");
        QCOMPARE(out.texts.size(), 1);
        QCOMPARE(f.backend.http().requestsTo(kPath).first().header("authorization"),
                 QByteArray("Bearer gsk_from_environment"));
        // The key taken from the environment is also written to the store, where it is found from
        // then on.
        TaskProbe<std::optional<QString>> stored(SecureStore::instance().read(u"groq_api_key"_s));
        QCOMPARE(stored.result(), std::optional<QString>(u"gsk_from_environment"_s));
    }

    void startAndStopGuards()
    {
        SpeechFixture f;
        auto &service = VoiceRecordingService::instance();
        Outcome out;
        listen(service, out);
        // Stop while idle only logs.
        TaskProbe<void> idleStop(service.stopRecording());
        // The stop finishes within the call, without settling, and reports no change of state.
        QVERIFY(idleStop.done() && !idleStop.failed());
        QCOMPARE(out.recordingChanges, 0);

        TaskProbe<void> first(service.startRecording(nullptr));
        // The second start is made before settling, while the first is still under way. It has to
        // end without an error and without starting the recorder again, hence one start call and
        // one state change.
        TaskProbe<void> second(service.startRecording(nullptr));
        ManualClock::settle();
        QVERIFY(first.done() && second.done());
        QCOMPARE(f.lastRecorder->startCalls, 1);
        QCOMPARE(out.recordingChanges, 1);
        QCOMPARE(f.lastRecorder->lastConfig.bitRate, 128000);
        QCOMPARE(f.lastRecorder->lastConfig.sampleRate, 44100);
        QCOMPARE(f.lastRecorder->lastConfig.numChannels, 1);

        QList<int> ticks;
        // The listener is declared after the list it writes to and is therefore destroyed first,
        // which cuts the connection while the list still exists.
        QObject listener;
        connect(&service, &VoiceRecordingService::durationUpdated, &listener, [&](int s) { ticks.append(s); });
        // One tick comes for each full second, carrying the running total and not the step.
        f.clock->advance(3000);
        QCOMPARE(ticks, (QList<int>{1, 2, 3}));

        // A failing stop of the recorder keeps the recording state as it was.
        f.lastRecorder->stopFails = true;
        // The caller sees the failure in the task and listeners see it as an error text. The
        // service goes on counting as recording.
        TaskProbe<void> failing(service.stopRecording());
        ManualClock::settle();
        QVERIFY(failing.failed());
        QCOMPARE(out.errors, QStringList{u"Failed to stop recording: Recorder stop failed"_s});
        QVERIFY(service.isRecording());
    }

    void reportsStartAndStopFailures()
    {
        SpeechFixture f;
        auto &service = VoiceRecordingService::instance();
        Outcome out;
        listen(service, out);

        // The recorder would need 11 seconds, while the service waits 10, so the start fails just
        // as the clock reaches 10000.
        f.lastRecorder->startDelayMs = 11000;
        TaskProbe<void> slow(service.startRecording(nullptr));
        f.clock->advance(10000);
        QVERIFY(slow.failed());
        const QString timeout = u"Exception: Recording start timed out - this usually indicates permission issues. "
                                u"Please restart the app to refresh permissions."_s;
        QCOMPARE(slow.errorText(), timeout);
        // Listeners get the message with a prefix, while the task carries the bare exception text.
        QCOMPARE(out.errors, QStringList{u"Failed to start recording: "_s + timeout});
        QVERIFY(!service.isRecording());
        // The clock now stands 12 seconds after the start, past the 11 the recorder needed, so its
        // late finish falls before the next recording begins.
        f.clock->advance(2000);

        f.lastRecorder->startDelayMs = 0;
        f.lastRecorder->writesNoFile = true;
        QString failure;
        // From here on cycle() listens with an Outcome of its own, so the one above receives
        // nothing more. The size of 100 plays no part because no file is written.
        const Outcome stopped = cycle(f, 1, 100, &failure);
        QCOMPARE(failure, u"Exception: Recording failed - no audio file created"_s);
        QCOMPARE(stopped.errors,
                 QStringList{u"Failed to stop recording: Exception: Recording failed - no audio file created"_s});
    }

    void checksMicrophonePermission_data()
    {
        using S = MicrophonePermission::Status;
        QTest::addColumn<bool>("recorderAllowed");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("afterRequest");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("error");
        // The recorder's own answer comes first: if it allows recording, the denied system status
        // does not matter and nobody is asked.
        QTest::newRow("recorder allowed") << true << int(S::Denied) << int(S::Denied) << 0 << QString();
        QTest::newRow("system granted") << false << int(S::Granted) << int(S::Granted) << 0 << QString();
        // After a plain denial the user is asked once, and the status after asking decides. The
        // two rows below differ just in that status and get different messages.
        QTest::newRow("granted on asking") << false << int(S::Denied) << int(S::Granted) << 1 << QString();
        QTest::newRow("permanently denied")
            << false << int(S::Denied) << int(S::PermanentlyDenied) << 1
            << u"Exception: Microphone access denied. Please enable it in Settings > Privacy & Security > Microphone"_s;
        QTest::newRow("still denied") << false << int(S::Denied) << int(S::Denied) << 1
                                      << u"Exception: Microphone permission not granted"_s;
        // Asking would have led to a grant in this row, so the error together with 0 requests
        // proves that a restricted status is final and no question is put.
        QTest::newRow("restricted, not asked")
            << false << int(S::Restricted) << int(S::Granted) << 0 << u"Exception: Microphone permission not granted"_s;
    }
    void checksMicrophonePermission()
    {
        QFETCH(bool, recorderAllowed);
        QFETCH(int, status);
        QFETCH(int, afterRequest);
        QFETCH(int, requests);
        QFETCH(QString, error);
        SpeechFixture f;
        // The table carries the status values as int, and they are turned back into the enum here.
        f.permission->current = MicrophonePermission::Status(status);
        f.permission->afterRequest = MicrophonePermission::Status(afterRequest);
        auto &service = VoiceRecordingService::instance();
        f.lastRecorder->permission = recorderAllowed;
        TaskProbe<void> init(service.initialize());
        ManualClock::settle();
        QVERIFY(init.done());
        // An empty text stands for success, so one comparison covers the rows that pass and those
        // that fail.
        QCOMPARE(init.errorText(), error);
        QCOMPARE(f.permission->requests, requests);
    }

    void recorderIsCreatedAgainAfterDispose()
    {
        SpeechFixture f;
        auto &service = VoiceRecordingService::instance();
        TaskProbe<void> start(service.startRecording(nullptr));
        ManualClock::settle();
        // A QPointer becomes null when its object is deleted, so the comparison at the end does
        // not rest on the address of a recorder that is gone.
        QPointer<FakeAudioRecorder> first = f.lastRecorder;
        // The screen closes while recording.
        service.dispose();
        // Releasing the recorder and ending the recording happen within dispose() itself; no
        // settling is needed before these checks.
        QVERIFY(first->isReleased());
        QVERIFY(!service.isRecording());

        // The next screen records with a fresh recorder.
        const Outcome out = cycle(f, 2, 30000);
        // The same service instance goes on after dispose() and takes a different recorder for the
        // next start.
        QVERIFY(f.lastRecorder != first);
        QCOMPARE(out.texts.size(), 1);
    }
};

// No window is opened in these tests, so an application object without a graphical interface is
// enough and they run without a display.
QTEST_GUILESS_MAIN(TestVoiceRecording)
#include "tst_voice_recording.moc"
