/*
 * Pushes fake microphone frames into WhisperTranscriptionService and checks how they are cut into
 * stretches, sent as WAV files and turned into segments and a final text. A pause or thirty
 * seconds of speech closes a stretch and posts it; the answer comes back as a transcriptionSegment
 * signal, and stopRecording joins the segments into finalTranscription. The service is a single
 * shared instance, so the capture tests build a SpeechFixture before they touch it. Answers must
 * be queued before the frames that trigger a request, since pushing the last frame of a pause
 * sends it at once.
 */
#include "speech_fixture.h"
#include "task_probe.h"

#include <QJsonObject>
#include <QTest>
#include <QtEndian>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

const QString kPath = u"/openai/v1/audio/transcriptions"_s;
// Sample value for frames that count as speech; quiet frames use 0. It has to stay loud enough for
// the service to report isSpeaking.
constexpr qint16 kLoud = 1000;

// Collects what the coach would receive.
struct Coach
{
    QList<TranscriptionSegment> segments;
    QStringList finals;
    QStringList order; // "segment" / "final", in arrival order

    explicit Coach(WhisperTranscriptionService &service)
    {
        QObject::connect(&service, &WhisperTranscriptionService::transcriptionSegment, &listener,
                         [this](const TranscriptionSegment &s) {
                             segments.append(s);
                             order.append(u"segment"_s);
                         });
        QObject::connect(&service, &WhisperTranscriptionService::finalTranscription, &listener,
                         [this](const QString &t) {
                             finals.append(t);
                             order.append(u"final"_s);
                         });
    }

    // The last member, so it is destroyed first and takes the connections with it. The service
    // outlives each Coach, and without this order a late signal could reach lists that are already
    // gone.
    QObject listener;
};

// Queues one transcription for a request that has no scripted answer of its own; in tests that
// also script a slow answer, the script serves the first request and this one the next.
void answer(SpeechFixture &f, const QString &text)
{
    f.speech().transcriptionAnswers.append(QJsonObject{{u"text"_s, text}});
}

// Loud frames, then enough silence to end the stretch by a pause.
void speakThenPause(FakeVoiceFrameSource &frames, int loudFrames)
{
    frames.pushFrames(loudFrames, kLoud);
    // The pause is complete on the 109th quiet frame: 29 go by first, then 80 are counted. A frame
    // of 480 samples at 16,000 Hz lasts 30 ms, so that is 3.27 s of silence. One frame fewer would
    // leave the stretch open.
    frames.pushFrames(29 + 80, 0);
}

// Settles before returning so that frames can be pushed right away; frames pushed before the
// capture has started would have no running source.
TaskProbe<void> start(WhisperTranscriptionService &service)
{
    TaskProbe<void> probe(service.startDirectCapture());
    ManualClock::settle();
    return probe;
}

} // namespace

class TestVoiceCapture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void framesPcmAsWav()
    {
        // The samples are wider than 16 bits on purpose: 40000 and -40000 do not fit and must be
        // clamped to 32767 and -32768, not wrapped. The -2 shows that ordinary negative values
        // pass unchanged.
        const QByteArray wav = WhisperTranscriptionService::createWavFromPcm({0, 40000, -40000, -2});
        QCOMPARE(wav.size(), 44 + 8);
        const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
        const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        // The RIFF size leaves out its own first 8 bytes: 44 + 8 - 8 = 36 + 8. The data size
        // further down counts only the four samples of 2 bytes.
        QCOMPARE(u32(4), 36u + 8u);
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32(16), 16u);
        QCOMPARE(u16(20), 1);
        QCOMPARE(u16(22), 1);
        QCOMPARE(u32(24), 16000u);
        // Bytes per second follow from the other fields: 16,000 samples * 1 channel * 2 bytes.
        // Changing the rate or sample width alone would make the header contradict itself.
        QCOMPARE(u32(28), 32000u);
        QCOMPARE(u16(32), 2);
        QCOMPARE(u16(34), 16);
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(40), 8u);
        QCOMPARE(qint16(u16(44)), qint16(0));
        QCOMPARE(qint16(u16(46)), qint16(32767));
        QCOMPARE(qint16(u16(48)), qint16(-32768));
        QCOMPARE(qint16(u16(50)), qint16(-2));
    }

    void pauseSendsTheStretchAsASegment()
    {
        SpeechFixture f;
        auto &service = WhisperTranscriptionService::instance();
        Coach coach(service);
        answer(f, u"  I feel a bit nervous.  "_s);
        auto started = start(service);
        QVERIFY(started.done());
        QVERIFY(service.isCapturing());
        QCOMPARE(f.frames->frameSamples, 480);
        QCOMPARE(f.frames->sampleRate, 16000);

        f.frames->pushFrames(67, kLoud);
        QVERIFY(service.isSpeaking());
        // 108 quiet frames, one short of the pause, so nothing may be sent yet.
        f.frames->pushFrames(29 + 79, 0);
        QVERIFY(f.backend.http().requestsTo(kPath).isEmpty());
        // The answer arrives 10.000 s after the capture began.
        f.clock->advance(10000);
        f.frames->pushFrames(1, 0);
        QVERIFY(!service.isSpeaking());
        // The manual clock does not bring the answer in; it arrives through the event loop, which
        // this wait keeps running.
        QVERIFY(QTest::qWaitFor([&] { return coach.segments.size() == 1; }, TOVANA_TEST_WAIT_MS));

        const auto requests = f.backend.http().requestsTo(kPath);
        QCOMPARE(requests.size(), 1);
        const auto parts = standin::SpeechArea::parseMultipart(requests.first());
        QCOMPARE(requests.first().header("authorization"), QByteArray("Bearer gsk_test_stt"));
        QCOMPARE(parts.value(u"response_format"_s).data, QByteArray("json"));
        QCOMPARE(parts.value(u"prompt"_s).data, QByteArray("You are Tovana, an AI Therapist. My name is ."));
        QCOMPARE(parts.value(u"file"_s).contentType, QByteArray("audio/wav"));
        QVERIFY(parts.value(u"file"_s).fileName.startsWith(u"audio_"_s));
        // The stretch holds the loud frames and every quiet frame before the 80th.
        const int samples = (67 + 29 + 79) * 480;
        // (67 + 29 + 79) * 480 = 84,000 samples, or 168,044 bytes with the header. The frame that
        // completes the pause is not part of the file.
        QCOMPARE(parts.value(u"file"_s).data.size(), 44 + 2 * samples);

        const auto &segment = coach.segments.first();
        QCOMPARE(segment.index, 0);
        // The spaces around the answer are trimmed before the segment is made.
        QCOMPARE(segment.refinedText, std::optional<QString>(u"I feel a bit nervous."_s));
        QCOMPARE(segment.nativeText, QString());
        QVERIFY(segment.isFinal);
        QCOMPARE(segment.endTime, 10.0);
        // The start is worked back from the end by the length of the audio: 84,000 / 16,000 = 5.25
        // s, so 10.0 - 5.25 = 4.75.
        QCOMPARE(segment.startTime, 10.0 - samples / 16000.0);

        TaskProbe<QString> stop(service.stopRecording());
        QVERIFY(stop.wait());
        QCOMPARE(stop.result(), u"I feel a bit nervous."_s);
        QCOMPARE(coach.finals, QStringList{u"I feel a bit nervous."_s});
        QVERIFY(!service.isCapturing());
    }

    void keepsFramesThatArriveDuringARequest()
    {
        SpeechFixture f;
        auto &service = WhisperTranscriptionService::instance();
        Coach coach(service);
        auto slow = standin::Response::json(QJsonObject{{u"text"_s, u"first part"_s}});
        // Holds the answer back so that the request is still open while the test pushes more
        // frames.
        slow.delayMs = 300;
        f.backend.http().script("POST", kPath, slow);
        answer(f, u"second part"_s);
        start(service);

        speakThenPause(*f.frames, 40);
        QVERIFY(service.isRequestInFlight());
        // Speech while the first stretch is being transcribed.
        f.frames->pushFrames(40, kLoud);
        // Frames arriving during a request are buffered, not dropped: 40 * 480 = 19,200 samples at
        // least.
        QVERIFY(service.bufferedSamples() >= 40 * 480);
        // This completes a second pause. The stretch must still be sent as its own request, after
        // or beside the first, and not be merged into it or lost.
        f.frames->pushFrames(29 + 80, 0);
        QVERIFY(QTest::qWaitFor([&] { return coach.segments.size() == 2; }, TOVANA_TEST_WAIT_MS));
        QCOMPARE(f.backend.http().requestsTo(kPath).size(), 2);

        TaskProbe<QString> stop(service.stopRecording());
        QVERIFY(stop.wait());
        QCOMPARE(stop.result(), u"first part second part"_s);
    }

    void stopAwaitsAStretchInFlight()
    {
        SpeechFixture f;
        auto &service = WhisperTranscriptionService::instance();
        Coach coach(service);
        auto slow = standin::Response::json(QJsonObject{{u"text"_s, u"Late words."_s}});
        slow.delayMs = 300;
        f.backend.http().script("POST", kPath, slow);
        start(service);
        speakThenPause(*f.frames, 40);
        QVERIFY(service.isRequestInFlight());

        // The stretch has left the buffer but its text is not back yet. Stopping must wait for it,
        // or the result would be empty.
        TaskProbe<QString> stop(service.stopRecording());
        QVERIFY(stop.wait());
        QCOMPARE(stop.result(), u"Late words."_s);
        // The segment has to arrive before the final text, so a listener that shows both never
        // sees the final text overtaken by one of its parts.
        QCOMPARE(coach.order, (QStringList{u"segment"_s, u"final"_s}));
    }

    void stopFlushesOrDropsTheOpenStretch_data()
    {
        QTest::addColumn<int>("loudFrames");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("text");
        // Ten frames of 30 ms are too short to be worth a request; forty are sent even though no
        // pause has closed them. The shortest accepted length lies somewhere between the two.
        QTest::newRow("0.3 s: dropped") << 10 << 0 << QString();
        QTest::newRow("1.2 s: sent") << 40 << 1 << u"Still talking"_s;
    }
    void stopFlushesOrDropsTheOpenStretch()
    {
        QFETCH(int, loudFrames);
        QFETCH(int, requests);
        QFETCH(QString, text);
        SpeechFixture f;
        auto &service = WhisperTranscriptionService::instance();
        Coach coach(service);
        // Queued for both rows, so a request wrongly made for the short stretch would return text
        // and fail the comparison.
        answer(f, u"Still talking"_s);
        start(service);
        f.frames->pushFrames(loudFrames, kLoud);
        TaskProbe<QString> stop(service.stopRecording());
        QVERIFY(stop.wait());
        QCOMPARE(stop.result(), text);
        QCOMPARE(f.backend.http().requestsTo(kPath).size(), requests);
        QVERIFY(!f.frames->isRunning());
    }

    void longSpeechIsSentAtThirtySeconds()
    {
        SpeechFixture f;
        auto &service = WhisperTranscriptionService::instance();
        Coach coach(service);
        auto slow = standin::Response::json(QJsonObject{{u"text"_s, u"thirty seconds"_s}});
        slow.delayMs = 300;
        f.backend.http().script("POST", kPath, slow);
        answer(f, u"and the rest"_s);
        start(service);
        // 1000 * 480 = 480,000 samples. The limit is reached on exactly this frame, so the stretch
        // is sent without any silence and the buffer is empty afterwards.
        f.frames->pushFrames(1000, kLoud); // 30 s
        QVERIFY(service.isRequestInFlight());
        QCOMPARE(service.bufferedSamples(), 0);
        f.frames->pushFrames(500, kLoud); // 15 s more, during the request
        f.frames->pushFrames(29 + 80, 0);
        QVERIFY(QTest::qWaitFor([&] { return coach.segments.size() == 2; }, TOVANA_TEST_WAIT_MS));
        const auto requests = f.backend.http().requestsTo(kPath);
        QCOMPARE(standin::SpeechArea::parseMultipart(requests.at(0)).value(u"file"_s).data.size(), 44 + 2 * 480000);
        // The second file holds only what came after the cut: 500 loud and 108 quiet frames,
        // 291,840 samples. A larger size would mean that audio from the first stretch was sent
        // twice.
        QCOMPARE(standin::SpeechArea::parseMultipart(requests.at(1)).value(u"file"_s).data.size(),
                 44 + 2 * (500 + 29 + 79) * 480);
    }

    void blankAnswerMakesNoSegment()
    {
        SpeechFixture f;
        auto &service = WhisperTranscriptionService::instance();
        Coach coach(service);
        answer(f, u"   "_s);
        start(service);
        speakThenPause(*f.frames, 40);
        // No segment will come to wait for, so the end of the request is the only sign that the
        // answer has been handled.
        QVERIFY(QTest::qWaitFor([&] { return !service.isRequestInFlight(); }, TOVANA_TEST_WAIT_MS));
        QVERIFY(coach.segments.isEmpty());
    }

    void missingFrameSourceIsLookedForAgain()
    {
        SpeechFixture f;
        f.frameSourceAvailable = false;
        auto &service = WhisperTranscriptionService::instance();
        start(service);
        QVERIFY(!service.isCapturing());
        // Stopping a capture that did not start returns at once with an empty text; it does not
        // hang or fail.
        TaskProbe<QString> stop(service.stopRecording());
        QVERIFY(stop.done());
        QCOMPARE(stop.result(), QString());

        f.frameSourceAvailable = true;
        // The absence of a source must not be remembered: the second start asks again and finds
        // the one that has appeared meanwhile.
        start(service);
        QVERIFY(service.isCapturing());
        QVERIFY(f.frames && f.frames->isRunning());
    }

    void frameSourceThatFailsLeavesCaptureOff()
    {
        SpeechFixture f;
        auto &service = WhisperTranscriptionService::instance();
        // One complete round comes first because f.frames is set only once the service has asked
        // for its source. The failure can then be switched on for the next start.
        start(service);
        TaskProbe<QString> stop(service.stopRecording());
        QVERIFY(stop.wait());
        f.frames->startFails = true;
        start(service);
        QVERIFY(!service.isCapturing());
    }

    void forceStopDiscardsEverything()
    {
        SpeechFixture f;
        auto &service = WhisperTranscriptionService::instance();
        Coach coach(service);
        auto slow = standin::Response::json(QJsonObject{{u"text"_s, u"never seen"_s}});
        slow.delayMs = 200;
        f.backend.http().script("POST", kPath, slow);
        start(service);
        speakThenPause(*f.frames, 40);
        // Adds an open stretch on top of the request in flight, so the forced stop has both kinds
        // of unfinished work to discard.
        f.frames->pushFrames(10, kLoud);
        TaskProbe<void> force(service.forceStop());
        ManualClock::settle();
        QVERIFY(force.done());
        QVERIFY(!service.isCapturing() && !service.isSpeaking());
        QCOMPARE(service.bufferedSamples(), 0);
        // Gives the delayed answer a chance to come in before the checks. Without this, the lists
        // would be empty simply because it was too early.
        pumpIdle();
        QVERIFY(coach.segments.isEmpty());
        QVERIFY(coach.finals.isEmpty());
        QVERIFY(service.segments().isEmpty());
    }

    void assemblesSegments_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<double>>("starts");
        QTest::addColumn<QString>("assembled");
        // The text with the later start comes first in the list, so the order has to come from
        // startTime; index follows the list and would give "second first".
        QTest::newRow("time order") << QStringList{u"second"_s, u"first"_s} << QList<double>{5, 1} << u"first second"_s;
        QTest::newRow("same text twice") << QStringList{u"Hello there."_s, u"Hello there."_s} << QList<double>{1, 2}
                                         << u"Hello there."_s;
        QTest::newRow("already at the end")
            << QStringList{u"I went home today"_s, u"today"_s} << QList<double>{1, 2} << u"I went home today"_s;
        // The end of the first text and the beginning of the second share "about the weather
        // today", which is kept once.
        QTest::newRow("long overlap on word boundaries")
            << QStringList{u"we talked about the weather today"_s, u"about the weather today and then left"_s}
            << QList<double>{1, 2} << u"we talked about the weather today and then left"_s;
        // "tea" ends with the letter that begins "a cup", but the match starts inside a word, so
        // it is no overlap and nothing is removed.
        QTest::newRow("shared letter at the seam stays")
            << QStringList{u"I really like tea"_s, u"a cup in the morning helps"_s} << QList<double>{1, 2}
            << u"I really like tea a cup in the morning helps"_s;
        // "the harbour" ends one text and begins the other, yet in the second it stops in the
        // middle of "harbourmaster". Cutting it would leave "master" behind.
        QTest::newRow("overlap inside a word stays")
            << QStringList{u"we should meet at the harbour"_s, u"the harbourmaster told us to wait"_s}
            << QList<double>{1, 2} << u"we should meet at the harbour the harbourmaster told us to wait"_s;
        QTest::newRow("space after a sentence")
            << QStringList{u"Hi."_s, u"How are you?"_s} << QList<double>{1, 2} << u"Hi. How are you?"_s;
        QTest::newRow("empty skipped") << QStringList{QString(), u"words"_s} << QList<double>{1, 2} << u"words"_s;
    }
    void assemblesSegments()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<double>, starts);
        QFETCH(QString, assembled);
        QList<TranscriptionSegment> segments;
        // texts and starts are read in parallel, so a row needs as many start times as texts.
        for (qsizetype i = 0; i < texts.size(); ++i) {
            TranscriptionSegment s;
            s.index = int(i);
            // Sets the optional even for a null QString, so the last row tests a present but empty
            // text, not a missing one.
            s.refinedText = texts[i];
            s.startTime = starts[i];
            s.endTime = starts[i] + 1;
            segments.append(s);
        }
        QCOMPARE(WhisperTranscriptionService::assembleTranscription(segments), assembled);
    }
};

QTEST_GUILESS_MAIN(TestVoiceCapture)
#include "tst_voice_capture.moc"
