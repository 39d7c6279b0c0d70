/*
 * Drives TTSService from text to request to sounding audio, against a scripted HTTP backend, a
 * fake player and a clock the tests move by hand. speak() is held in a TaskProbe and run until
 * done; meanwhile the service reports its character timing through narrationBoundary and loads the
 * clip into the player. The active instance and the key-value store are shared across services, so
 * the speaking tests create a SpeechFixture first and the Speaker after it, which also destroys
 * them in the opposite order. Scripted answers and player hooks must be in place before speak() is
 * called. The closing tests cover the audio sources and the ChatTTSManager that sits on top of the
 * service.
 */
#include "speech_fixture.h"

#include "foundation/mixpanel_analytics_service.h"

#include "foundation/storage_service.h"
#include "platform/analytics_sink.h"
#include "platform/key_value_store.h"
#include "voice/chat_text_highlighting_manager.h"
#include "voice/chat_tts_manager.h"
#include "voice/empty_audio_source.h"
#include "voice/my_audio_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {

// The voice id in the path is the one expected for a female English voice. Scripts and request
// counts are keyed by this path, so a different voice choice would show up as missing requests.
const QString kPath = u"/v1/text-to-speech/cgSgspJ2msm6clMCkdW9/with-timestamps"_s;

// A service whose boundary events and player states are recorded.
struct Speaker
{
    // Declared before tts so that it is destroyed after it: a boundary emitted while the service
    // shuts down still finds a living list.
    QList<ChunkBoundary> boundaries;
    std::unique_ptr<TTSService> tts;

    Speaker()
    {
        tts = std::make_unique<TTSService>();
        // The lambda holds this, so a Speaker must stay where it was built; moving it would leave
        // the connection appending to the old object. The service is also the context object,
        // which ends the connection together with it.
        QObject::connect(tts.get(), &TTSService::narrationBoundary, tts.get(),
                         [this](const ChunkBoundary &b) { boundaries.append(b); });
        ManualClock::settle();
    }
    // The cast is unchecked and holds only as long as the service was given a FakeAudioPlayer.
    FakeAudioPlayer &player() { return static_cast<FakeAudioPlayer &>(*tts->player); }
};

// Builds an answer in which character i runs from i * msPerChar to (i + 1) * msPerChar, written in
// seconds. With 100 ms, the third character of "Hello" runs from 0.2 to 0.3. Each end equals the
// next start, so the timing has no gaps and ends at size * msPerChar.
QJsonObject timedAnswer(const QString &text, int msPerChar, const QByteArray &audio)
{
    QJsonArray chars, starts, ends;
    for (qsizetype i = 0; i < text.size(); ++i) {
        chars.append(QString(text.at(i)));
        starts.append(double(i * msPerChar) / 1000.0);
        ends.append(double((i + 1) * msPerChar) / 1000.0);
    }
    const QJsonObject alignment{{u"characters"_s, chars},
                                {u"character_start_times_seconds"_s, starts},
                                {u"character_end_times_seconds"_s, ends}};
    return {{u"audio_base64"_s, QString::fromLatin1(audio.toBase64())}, {u"normalized_alignment"_s, alignment}};
}

} // namespace

class TestTtsService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendsTheRequestAndPlaysTimedAudio()
    {
        SpeechFixture f;
        Speaker s;
        // The quotes inside the text make the body comparison below cover JSON escaping as well.
        const QString text = u"Hi \"there\" friend."_s;
        TaskProbe<void> speak(s.tts->speak(text));
        QVERIFY(f.runUntil([&] { return speak.done(); }, 2000));

        const auto requests = f.backend.http().requestsTo(kPath);
        QCOMPARE(requests.size(), 1);
        const auto &r = requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.header("accept"), QByteArray("audio/mpeg"));
        QCOMPARE(r.header("xi-api-key"), QByteArray("sk_test_tts"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("connection").toLower(), QByteArray("keep-alive"));
        // Serializing a one-element array and cutting off its brackets leaves just the escaped
        // JSON string. The rest is written by hand because the bytes are compared, key order
        // included: text, model_id, voice_settings. A QJsonObject would sort its keys and put
        // model_id first.
        const QByteArray expectedBody =
            "{\"text\":" + QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
            + ",\"model_id\":\"eleven_turbo_v2_5\",\"voice_settings\":{\"stability\":0.5,\"similarity_boost\":0.75}}";
        QCOMPARE(r.body, expectedBody);

        // Real timing from the service, one boundary, the audio playing.
        QCOMPARE(s.boundaries.size(), 1);
        QCOMPARE(s.boundaries.first().alignments.size(), text.size());
        // The unscripted backend times each character at 70 ms, so the second one starts at 70.
        // The 18 characters end at 1260 ms, the length the clip is built for, which leaves nothing
        // to stretch.
        QCOMPARE(s.boundaries.first().alignments.at(1), (CharAlignment{u"i"_s, 70, 70}));
        QCOMPARE(s.boundaries.first().charOffset, 0);
        // speak() completes once playback has begun, not when it ends: the player is still
        // sounding here while the request is already over.
        QVERIFY(s.player().playing());
        QCOMPARE(s.player().loaded.last(), standin::SpeechArea::sineClip(text.size() * 70));
        QCOMPARE(s.tts->currentText(), std::optional<QString>(text));
        QVERIFY(!s.tts->isRequesting());
        QCOMPARE(TTSService::activeInstance(), s.tts.get());
    }

    void rawAudioAnswerPlaysWithDummyTiming()
    {
        SpeechFixture f;
        // Makes the backend answer with bare audio instead of JSON, so the service gets a clip but
        // no character times.
        f.speech().rawAudio = true;
        Speaker s;
        TaskProbe<void> speak(s.tts->speak(u"Hello"_s));
        QVERIFY(f.runUntil([&] { return speak.done(); }, 2000));
        QCOMPARE(f.backend.http().requestsTo(kPath).size(), 1);
        QCOMPARE(s.boundaries.size(), 1);
        // The made-up timing ends at 580 ms although the clip is built for 5 * 70 = 350 ms. It
        // reaches the boundary unscaled.
        const QList<CharAlignment> dummy{
            {u"H"_s, 0, 100}, {u"e"_s, 100, 120}, {u"l"_s, 220, 140}, {u"l"_s, 360, 100}, {u"o"_s, 460, 120}};
        QCOMPARE(s.boundaries.first().alignments, dummy);
        QCOMPARE(s.player().loaded.last(), standin::SpeechArea::sineClip(5 * 70));
        QVERIFY(s.player().playing());
    }

    // Character times no integer can hold make the timing unreadable: the
    // answer plays with stand-in timing instead of wrapped numbers.
    void characterTimesBeyondRangeFallBackToDummyTiming_data()
    {
        QTest::addColumn<double>("time");
        QTest::newRow("1e300") << 1e300;
        QTest::newRow("-1e300") << -1e300;
        // 2,147,484 s is 2,147,484,000 ms, just 353 above the largest 32-bit int, 2,147,483,647.
        // The other two rows lie far outside on either side.
        QTest::newRow("just past int milliseconds") << 2147484.0;
    }
    void characterTimesBeyondRangeFallBackToDummyTiming()
    {
        QFETCH(double, time);
        SpeechFixture f;
        auto answer = timedAnswer(u"Hello"_s, 100, "mp3bytes");
        auto alignment = answer.value(u"normalized_alignment"_s).toObject();
        auto ends = alignment.value(u"character_end_times_seconds"_s).toArray();
        // Only the third end time is spoiled; the other four characters stay valid. One unusable
        // time is enough to reject the whole list, not just its own character.
        ends[2] = time;
        // toObject() and toArray() return copies, so the changed array has to be put back into the
        // alignment and the alignment back into the answer.
        alignment.insert(u"character_end_times_seconds"_s, ends);
        answer.insert(u"normalized_alignment"_s, alignment);
        f.backend.http().script("POST", kPath, standin::Response::json(answer));
        Speaker s;
        TaskProbe<void> speak(s.tts->speak(u"Hello"_s));
        QVERIFY(f.runUntil([&] { return speak.done(); }, 2000));
        QCOMPARE(s.boundaries.size(), 1);
        const QList<CharAlignment> dummy{
            {u"H"_s, 0, 100}, {u"e"_s, 100, 120}, {u"l"_s, 220, 140}, {u"l"_s, 360, 100}, {u"o"_s, 460, 120}};
        QCOMPARE(s.boundaries.first().alignments, dummy);
    }

    void timesTooFarApartFallBackToDummyTiming()
    {
        // Each time fits in an int of milliseconds, their distance does not.
        SpeechFixture f;
        // The first character lasts from -2,000,000,000 to 2,000,000,000 ms. Both ends fit in an
        // int, but the difference of 4,000,000,000 does not; in 32 bits it would wrap to
        // -294,967,296, which the duration check below would catch.
        const QJsonObject alignment{{u"characters"_s, QJsonArray{u"H"_s, u"i"_s}},
                                    {u"character_start_times_seconds"_s, QJsonArray{-2'000'000.0, 0.1}},
                                    {u"character_end_times_seconds"_s, QJsonArray{2'000'000.0, 0.2}}};
        f.backend.http().script("POST", kPath,
                                standin::Response::json(QJsonObject{{u"audio_base64"_s, u"bXAz"_s},
                                                                    {u"normalized_alignment"_s, alignment}}));
        Speaker s;
        TaskProbe<void> speak(s.tts->speak(u"Hi"_s));
        QVERIFY(f.runUntil([&] { return speak.done(); }, 2000));
        QCOMPARE(s.boundaries.size(), 1);
        const auto &alignments = s.boundaries.first().alignments;
        QCOMPARE(alignments.size(), 2);
        for (const auto &a : alignments) {
            QVERIFY(a.startTimeMs >= 0);
            QVERIFY(a.durationMs >= 0);
        }
    }

    void unplayableAnswerCostsAnAttempt()
    {
        // JSON without audio: set as the source as it is, refused by the
        // player, tried once more on the unparsable path, then retried.
        SpeechFixture f;
        // One scripted answer for each of the three attempts. The second try at the player within
        // an attempt reuses the bytes already received, so it adds no request to the count checked
        // below.
        f.backend.http().script("POST", kPath, standin::Response::json(QJsonObject{{u"detail"_s, u"odd"_s}}), 3);
        Speaker s;
        // Refuses whatever begins like a JSON object. It has to be set before speak(), since the
        // first answer already goes to the player.
        s.player().rejects = [](const QByteArray &bytes) { return bytes.startsWith("{"); };
        TaskProbe<void> speak(s.tts->speak(u"Hello"_s));
        QVERIFY(f.runUntil([&] { return speak.done(); }, 20000));
        QCOMPARE(f.backend.http().requestsTo(kPath).size(), 3);
        // After the last attempt fails, the service keeps neither the text nor the bytes, so
        // nothing is left that looks like a pending playback.
        QVERIFY(!s.tts->currentText());
        QVERIFY(!s.tts->currentAudioBytes());
        QVERIFY(!s.player().playing());
    }

    // The timing is scaled by audio length / 10,000 ms once the two differ by more than 5 percent;
    // below that it is left alone. The last character is the one compared because its start is the
    // largest and moves furthest.
    void calibratesTimingToTheAudio_data()
    {
        QTest::addColumn<qint64>("audioMs");
        QTest::addColumn<int>("lastStart");
        QTest::addColumn<int>("lastDuration");
        // Ten characters of 1000 ms: the timing ends at 10,000 ms.
        QTest::newRow("within 5 percent") << qint64(10300) << 9000 << 1000;
        // The limit itself still counts as close enough: 10,500 differs by exactly 500 of 10,000,
        // and the times stay as they came.
        QTest::newRow("exactly 5 percent") << qint64(10500) << 9000 << 1000;
        // Start and duration are scaled alike: 9000 * 1.1 = 9900 and 1000 * 1.1 = 1100. The next
        // row halves both.
        QTest::newRow("stretched by 1.1") << qint64(11000) << 9900 << 1100;
        QTest::newRow("shrunk by 0.5") << qint64(5000) << 4500 << 500;
    }
    void calibratesTimingToTheAudio()
    {
        QFETCH(qint64, audioMs);
        QFETCH(int, lastStart);
        QFETCH(int, lastDuration);
        SpeechFixture f;
        const QString text = u"abcdefghij"_s;
        f.backend.http().script("POST", kPath, standin::Response::json(timedAnswer(text, 1000, "mp3bytes")));
        Speaker s;
        // Gives a length only for the decoded bytes of the scripted answer. If the base64 were not
        // decoded, the player would report no length and the scaled rows would fail.
        s.player().durationFor = [audioMs](const QByteArray &bytes) {
            return bytes == "mp3bytes" ? std::optional<qint64>(audioMs) : std::nullopt;
        };
        TaskProbe<void> speak(s.tts->speak(text));
        QVERIFY(f.runUntil([&] { return speak.done(); }, 2000));
        QCOMPARE(s.boundaries.size(), 1);
        QCOMPARE(s.boundaries.first().alignments.last(), (CharAlignment{u"j"_s, lastStart, lastDuration}));
    }

    void backsOffOnRateLimits()
    {
        SpeechFixture f;
        // Three refusals, one for each attempt, so the service runs out of attempts without
        // getting a clip.
        f.backend.http().script("POST", kPath, standin::Response::error(429, u"too many"_s), 3);
        QList<qint64> arrivals;
        const qint64 t0 = f.clock->nowMs();
        QObject::connect(&f.backend.http(), &standin::HttpServer::requestReceived, &f.backend.http(),
                         [&](const QString &, const QString &path) {
                             // Times are taken relative to t0, and only requests to the speech
                             // path count, so other traffic cannot disturb the list.
                             if (path == kPath)
                                 arrivals.append(f.clock->nowMs() - t0);
                         });
        Speaker s;
        TaskProbe<void> speak(s.tts->speak(u"Hello"_s));
        QVERIFY(f.runUntil([&] { return speak.done(); }, 40000));
        const qint64 end = f.clock->nowMs() - t0;
        QCOMPARE(arrivals.size(), 3);
        // The waits grow: 7 s before the second request, then 14 s before the third. Each arrival
        // may be up to 600 ms late, which leaves room for clock steps and the exchange itself.
        const QList<qint64> expected{0, 7000, 21000};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(arrivals[i] >= expected[i] && arrivals[i] <= expected[i] + 600,
                     qPrintable(u"request %1 at %2 ms"_s.arg(i).arg(arrivals[i])));
        // A wait follows the last refusal too: speak() ends about 15 s after the third request, at
        // 36 s. The 40 s budget above has to exceed that.
        QVERIFY2(end >= 36000 && end <= 36800, qPrintable(QString::number(end)));
        QVERIFY(!s.tts->currentText());
        QVERIFY(!s.tts->isRequesting());
    }

    void spacesRequestsAndIgnoresABusyInstance()
    {
        SpeechFixture f;
        // The first answer is held back so the instance stays busy.
        auto slow = standin::Response::json(timedAnswer(u"One"_s, 70, "a"));
        slow.delayMs = 400;
        f.backend.http().script("POST", kPath, slow);
        Speaker s;
        TaskProbe<void> first(s.tts->speak(u"One"_s));
        // No event loop has run yet, so speak() must mark the instance busy before it first
        // suspends. A second call made right away depends on this.
        QVERIFY(s.tts->isRequesting());
        TaskProbe<void> ignored(s.tts->speak(u"Two"_s));
        QVERIFY(ignored.done());
        // The ignored call is not without effect: it has already replaced the current text and
        // emptied the alignments, although the request still under way is for "One".
        QCOMPARE(s.tts->currentText(), std::optional<QString>(u"Two"_s));
        QVERIFY(s.tts->alignments().isEmpty());
        QVERIFY(first.wait(5000));
        // Counted after the first call has finished, which shows that "Two" was dropped and not
        // merely queued for later.
        QCOMPARE(f.backend.http().requestsTo(kPath).size(), 1);
    }

    void rateGapWaitsTheRestOfTwoSeconds()
    {
        SpeechFixture f;
        Speaker s;
        TaskProbe<void> first(s.tts->speak(u"One"_s));
        // Read directly after the call, before the clock moves, so it marks the moment from which
        // the two-second gap is measured.
        const qint64 firstRequestAt = f.clock->nowMs();
        QVERIFY(f.runUntil([&] { return first.done(); }, 1000, 10));
        // Guards the next step: setNow must move the clock forward to 1200 ms, which needs the
        // first call to finish earlier than that.
        QVERIFY(f.clock->nowMs() - firstRequestAt < 1200);
        f.clock->setNow(firstRequestAt + 1200);
        QList<qint64> arrivals;
        // Connected only after the first request has been answered, so the list holds the second
        // request alone.
        QObject::connect(&f.backend.http(), &standin::HttpServer::requestReceived, &f.backend.http(),
                         [&](const QString &, const QString &) { arrivals.append(f.clock->nowMs()); });
        // A busy instance turns a new speak() away, so the state is reset to make sure that only
        // the rate gap can delay the second call.
        s.tts->resetRequestingState();
        TaskProbe<void> second(s.tts->speak(u"Two"_s));
        QVERIFY(f.runUntil([&] { return second.done(); }, 3000, 10));
        QCOMPARE(arrivals.size(), 1);
        // At 1200 ms after the first request, 800 ms of the gap remain. An arrival before 2000
        // would mean no wait, and one near 3200 would mean a full gap counted from the second
        // call.
        QVERIFY2(arrivals.first() - firstRequestAt >= 2000 && arrivals.first() - firstRequestAt <= 2300,
                 qPrintable(QString::number(arrivals.first() - firstRequestAt)));
    }

    void oneInstanceSoundsAtATime()
    {
        SpeechFixture f;
        Speaker first;
        TaskProbe<void> speak(first.tts->speak(u"Hello there"_s));
        QVERIFY(f.runUntil([&] { return speak.done(); }, 2000));
        QVERIFY(first.player().playing());

        // A new instance stops the one that sounds and takes its place.
        Speaker second;
        ManualClock::settle();
        // Constructing the second service is enough to silence the first; it has not spoken
        // anything yet.
        QVERIFY(!first.player().playing());
        QCOMPARE(TTSService::activeInstance(), second.tts.get());
        // The displaced service is stopped, not just paused: its text is gone as well.
        QVERIFY(!first.tts->currentText());
    }

    void speakingOverOwnPlaybackStaysRegistered()
    {
        SpeechFixture f;
        Speaker s;
        TaskProbe<void> one(s.tts->speak(u"First answer"_s));
        QVERIFY(f.runUntil([&] { return one.done(); }, 2000));
        // Moves past the two-second request gap, so the second speak() does not have to wait and
        // fits into its budget.
        f.clock->advance(2500);
        // A hand-placed record, so that its absence later proves the forced stop removed it.
        KeyValueStore::instance().setString(u"tts_playback_state"_s, u"{}"_s);
        QVERIFY(s.player().playing());

        TaskProbe<void> two(s.tts->speak(u"Second answer"_s));
        QVERIFY(f.runUntil([&] { return two.done(); }, 2000));
        // The earlier playback was force-stopped: record gone, save timer restarted.
        QVERIFY(!KeyValueStore::instance().contains(u"tts_playback_state"_s));
        QVERIFY(s.tts->isSaveTimerActive());
        QVERIFY(s.player().playing());
        // Stopping its own earlier playback must not cost the service its registration, or
        // stopAnyActiveTTS below would find nothing to stop.
        QCOMPARE(TTSService::activeInstance(), s.tts.get());

        // The static call reaches the service through the registration alone, stops it and leaves
        // no active instance behind.
        TaskProbe<void> stop(TTSService::stopAnyActiveTTS());
        ManualClock::settle();
        QVERIFY(stop.done());
        QVERIFY(!s.player().playing());
        QCOMPARE(TTSService::activeInstance(), nullptr);
    }

    void savesPlaybackEveryFiveSeconds()
    {
        SpeechFixture f;
        const QString text = u"Twelve seconds of answer"_s;
        // 24 characters of 500 ms make 12,000 ms, the same length the player reports below, so the
        // saved alignments keep their unscaled values.
        f.backend.http().script("POST", kPath, standin::Response::json(timedAnswer(text, 500, "twelve-seconds")));
        Speaker s;
        s.player().durationFor = [](const QByteArray &b) {
            return b == "twelve-seconds" ? std::optional<qint64>(12000) : std::nullopt;
        };
        TaskProbe<void> speak(s.tts->speak(text));
        QVERIFY(f.runUntil([&] { return speak.done(); }, 2000, 10));
        // speak stopped the timer; forceStop restarts it, as the chat screen does before speaking.
        QVERIFY(!s.tts->isSaveTimerActive());
        QVERIFY(!KeyValueStore::instance().contains(u"tts_playback_state"_s));

        // Going to the background writes the record at once and pauses.
        f.clock->advance(5000);
        s.tts->handleAppLifecycleChange(false);
        ManualClock::settle();
        QVERIFY(!s.player().playing());
        QVERIFY(s.tts->pausedByLifecycle());
        const auto stored = KeyValueStore::instance().getString(u"tts_playback_state"_s);
        QVERIFY(stored);
        // Checks the raw string because parsing would hide the order: text comes first and
        // positionMs second, whereas a QJsonObject would sort alignments to the front.
        QVERIFY(stored->startsWith(u"{\"text\":\"Twelve seconds of answer\",\"positionMs\":"_s));
        const auto record = QJsonDocument::fromJson(stored->toUtf8()).object();
        // The clock was moved by 5000 ms after speak() was seen to be done. The 100 ms of slack
        // covers time that passes between the start of playback and that moment.
        QVERIFY(qAbs(record.value(u"positionMs"_s).toInteger() - 5000) <= 100);
        QCOMPARE(record.value(u"audioBytes"_s).toString(),
                 QString::fromLatin1(QByteArray("twelve-seconds").toBase64()));
        // The record holds the text, position, audio and one alignment per character, so it
        // describes the playback without a new request.
        QCOMPARE(record.value(u"alignments"_s).toArray().size(), text.size());
        QCOMPARE(record.value(u"alignments"_s).toArray().first().toObject().keys().size(), 3);
        QVERIFY(stored->contains(u"{\"char\":\"T\",\"startTimeMs\":0,\"durationMs\":500}"_s));
        QVERIFY(record.value(u"timestamp"_s).toString().contains(u'.'));

        // Coming back resumes playback.
        s.tts->handleAppLifecycleChange(true);
        ManualClock::settle();
        QVERIFY(s.player().playing());
        QVERIFY(!s.tts->pausedByLifecycle());

        // With the timer running (after a forceStop), a periodic record follows playback.
        TaskProbe<void> stop(s.tts->forceStop());
        ManualClock::settle();
        QVERIFY(s.tts->isSaveTimerActive());
    }

    void lifecycleEdgeCases()
    {
        SpeechFixture f;
        Speaker s;
        // Background while idle: nothing changes, no record, no resume.
        s.tts->handleAppLifecycleChange(false);
        QVERIFY(!s.tts->pausedByLifecycle());
        QVERIFY(!KeyValueStore::instance().contains(u"tts_playback_state"_s));
        s.tts->handleAppLifecycleChange(true);
        QVERIFY(!s.player().playing());

        // Background during playback, then a forceStop: nothing resumes.
        TaskProbe<void> speak(s.tts->speak(u"Something to say"_s));
        QVERIFY(f.runUntil([&] { return speak.done(); }, 2000));
        s.tts->handleAppLifecycleChange(false);
        QVERIFY(s.tts->pausedByLifecycle());
        // The forced stop has to cancel the pending resume as well; otherwise returning to the
        // foreground would restart speech the user has ended.
        TaskProbe<void> stop(s.tts->forceStop());
        ManualClock::settle();
        s.tts->handleAppLifecycleChange(true);
        ManualClock::settle();
        QVERIFY(!s.player().playing());

        // clearQueue without a playlist leaves a playing player playing.
        QVERIFY(!s.tts->hasQueue());
        // Starts the player directly, bypassing the service, so that clearQueue meets a playing
        // player with no queue behind it.
        TaskProbe<void> play(s.player().play());
        TaskProbe<void> clear(s.tts->clearQueue());
        // Done without settling: with no queue there is nothing to wait for.
        QVERIFY(clear.done());
        QVERIFY(s.player().playing());
    }

    void audioSourcesAnswerRanges()
    {
        MyAudioSource source("0123456789");
        const auto whole = source.request();
        QCOMPARE(whole.sourceLength, 10);
        QCOMPARE(whole.contentLength, 10);
        QCOMPARE(whole.contentType, u"audio/mpeg"_s);
        // The end is exclusive: 2 to 5 covers positions 2, 3 and 4, hence three bytes. Without
        // arguments the request covers the whole source.
        const auto part = source.request(2, 5);
        QCOMPARE(part.bytes, QByteArray("234"));
        QCOMPARE(part.offset, 2);
        QCOMPARE(part.contentLength, 3);
        QVERIFY(MyAudioSource("x").id() != source.id());

        EmptyAudioSource empty;
        // The range is ignored. Asking for 5 to 9 still returns all 32 bytes from offset 0: three
        // leading bytes and 29 zeros.
        const auto silent = empty.request(5, 9);
        QCOMPARE(silent.bytes.size(), 32);
        QCOMPARE(silent.bytes.left(3), QByteArray("\xFF\xFB\x90"));
        QCOMPARE(silent.bytes.mid(3), QByteArray(29, '\0'));
        QCOMPARE(silent.offset, 0);
    }

    void narrationManagerAppliesSwitchesAndReportsDispose()
    {
        SpeechFixture f;
        auto sink = f.services.analyticsSink();
        {
            // Analytics is initialized before the manager exists, so the event sent on dispose can
            // reach the sink that is read at the end.
            TaskProbe<void> init(MixpanelAnalyticsService::instance().initialize());
            ManualClock::settle();
        }

        Speaker s;
        int rebuilds = 0;
        bool mounted = true;
        // mounted is captured by reference, so the test can flip it later and the manager sees the
        // new value at its next check.
        ChatTTSManager manager(
            MixpanelAnalyticsService::instance(), nullptr, [] { return true; }, [&] { return mounted; }, *s.tts);
        QObject::connect(&manager, &ChatTTSManager::stateChanged, &manager, [&] { ++rebuilds; });
        QVERIFY(manager.isPlayTTs());

        // Both values match what the manager already holds, so no change is signalled.
        manager.configureNarrationOptions(true, true);
        QCOMPARE(rebuilds, 0);
        // Leaving out the second argument keeps that option as it was: highlighting goes off while
        // progressive reveal stays on.
        manager.configureNarrationOptions(false);
        QVERIFY(rebuilds >= 1);
        QVERIFY(!manager.textHighlightingEnabled());
        QVERIFY(manager.progressiveRevealEnabled());
        mounted = false;
        const int before = rebuilds;
        // While unmounted, the option is still stored but stateChanged is held back, so a screen
        // that is gone is not asked to rebuild.
        manager.configureNarrationOptions(true);
        QCOMPARE(rebuilds, before);
        QVERIFY(manager.textHighlightingEnabled());

        mounted = true;
        // Two characters, offset 0 and an identity map: the smallest boundary that holds a word,
        // which becomes current at index 0.
        manager.handleChunkBoundary({{u"H"_s, 0, 100}, {u"i"_s, 100, 100}}, 0, {0, 1});
        QCOMPARE(manager.highlightingManager->state().currentWordIndex(), 0);

        // The dispose event has to be the last one tracked, and it reports an empty queue and no
        // processing because nothing was ever queued here.
        manager.dispose();
        const auto events = sink->callsOf(u"track"_s);
        QVERIFY(!events.isEmpty());
        const auto last = events.last();
        QVERIFY(last.name.contains(u"Voice Tts Disposed"_s));
        QCOMPARE(last.properties.value(u"final_queue_size"_s).toInt(), 0);
        QCOMPARE(last.properties.value(u"was_processing"_s).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(TestTtsService)
#include "tst_tts_service.moc"
