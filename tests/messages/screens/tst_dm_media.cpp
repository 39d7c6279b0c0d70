/*
 * Tests pictures and voice notes at three levels: calculations on plain values, complete sends
 * through a conversation controller, and playback through the shared audio object. Each test
 * beyond the calculations builds its own fixture and signs in first, so no state carries over
 * between them. Failures and permissions are set up before the action that meets them. The work
 * finishes later, so tests wait with runUntil for a visible state and then compare the message
 * text, stored bytes, local files, analytics and snack bars.
 */
#include "dm_media_fixture.h"
#include "dm_media_rules.h"
#include "dm_voice_note_sender.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace tovana;
using namespace tovana::test;

namespace {

// Gives an uneven pattern that repeats every 11 samples and stays between 0.1 and 0.9: 0.1, 0.66,
// 0.34, 0.9 and so on. Because neighbours differ, a bucket that starts one sample off gets another
// average. The limits 0.05 and 1.0 are never reached, so clamping cannot hide such an error.
QList<double> ramp(int count)
{
    QList<double> samples;
    for (int i = 0; i < count; ++i)
        samples.append(0.1 + 0.8 * ((i * 7) % 11) / 10.0);
    return samples;
}

// Cuts off the marker by its length without checking that it is there. A tail that does not parse
// gives an empty object, so the comparisons that follow fail on missing values.
QJsonObject tail(const QString &content, const QString &marker)
{
    return QJsonDocument::fromJson(content.mid(marker.size()).toUtf8()).object();
}

} // namespace

// Pictures and voice notes: the pure rules, sending both against the
// stand-in in virtual time, and the shared player's rules.
class TestDmMedia : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Picked copies land in the cache folder, which other test programs
    // running beside this one also pick into: this one counts its own.
    void initTestCase()
    {
        QVERIFY(_cache.isValid());
        // Qt Test runs this slot before the others, so the variable is in place before any test
        // asks for the cache folder.
        qputenv("XDG_CACHE_HOME", _cache.path().toLocal8Bit());
    }

    void waveformReduction_data()
    {
        QTest::addColumn<int>("samples");
        QTest::newRow("none") << 0;
        QTest::newRow("twelve") << 12;
        QTest::newRow("thirty") << 30;
        // The shortest list that needs reducing: 29 buckets hold one sample and the last holds
        // two.
        QTest::newRow("thirty-one") << 31;
        // Lengths whose real-number bucket bounds land just under a whole number.
        QTest::newRow("fifty-nine") << 59;
        QTest::newRow("sixty") << 60;
        QTest::newRow("eighty-nine") << 89;
        QTest::newRow("three hundred") << 300;
        // One more than 30 × 1200, so the last bucket must take 1201 samples while the others take
        // 1200.
        QTest::newRow("an hour") << 36001;
    }
    void waveformReduction()
    {
        QFETCH(int, samples);
        const auto input = ramp(samples);
        const auto bars = DmMediaRules::reduceWaveform(input);
        QCOMPARE(bars.size(), 30);
        // Up to 30 samples are taken over unchanged and the free places filled with 0.15. Nothing
        // is averaged or clamped here.
        if (samples <= 30) {
            for (int i = 0; i < 30; ++i)
                QCOMPARE(bars.at(i), i < samples ? input.at(i) : 0.15);
            return;
        }
        // Every sample lies in exactly one bucket, in order, none empty.
        qsizetype covered = 0;
        for (int i = 0; i < 30; ++i) {
            // Multiplying before dividing keeps the bounds in whole numbers. With 59 samples,
            // bucket 1 runs from 59 / 30 = 1 up to 118 / 30 = 3, so it holds samples 1 and 2.
            const qsizetype start = qsizetype(i) * samples / 30;
            const qsizetype end = qsizetype(i + 1) * samples / 30;
            QCOMPARE(start, covered);
            QVERIFY(end > start);
            covered = end;
            double sum = 0;
            for (auto k = start; k < end; ++k)
                sum += input.at(k);
            // QCOMPARE allows doubles a tiny relative difference, so rounding in the sum does not
            // matter.
            QCOMPARE(bars.at(i), std::clamp(sum / double(end - start), 0.05, 1.0));
        }
        QCOMPARE(covered, qsizetype(samples));
        // Spells out the uneven case: bucket 28 covers only sample 28, and bucket 29 covers
        // samples 29 and 30.
        if (samples == 31) {
            QCOMPARE(bars.at(28), input.at(28));
            QCOMPARE(bars.at(29), (input.at(29) + input.at(30)) / 2);
        }
    }

    void quietBucketsAndLevels()
    {
        // Silence longer than 30 samples is averaged and raised to 0.05, so its bars stay visible.
        // The single sample below is copied as it is and stays 0.
        QCOMPARE(DmMediaRules::reduceWaveform(QList<double>(45, 0.0)), QList<double>(30, 0.05));
        QCOMPARE(DmMediaRules::reduceWaveform({0.0}).first(), 0.0);
        QCOMPARE(DmMediaRules::normalisedLevel(-90), 0.0);
        QCOMPARE(DmMediaRules::normalisedLevel(-60), 0.0);
        // The range from -60 to 0 maps evenly onto 0 to 1, so -30 lands in the middle. Anything
        // lower stays at 0.
        QCOMPARE(DmMediaRules::normalisedLevel(-30), 0.5);
        QCOMPARE(DmMediaRules::normalisedLevel(0), 1.0);
        // NaN fails every ordinary comparison and can slip through a clamp, so it needs a defined
        // result of its own.
        QCOMPARE(DmMediaRules::normalisedLevel(std::nan("")), 0.0);
    }

    void bubbleSizesAndLabels()
    {
        // Bars: one per 4 of width, sampled.
        QCOMPARE(DmMediaRules::bubbleBars({}, 200), QList<double>(30, 0.15));
        QCOMPARE(DmMediaRules::barHeight(0.15), 3.6);
        const auto thirty = ramp(30);
        // A width of 100 has room for 100 / 4 = 25 bars. Samples are picked, not averaged: bar 5
        // shows sample 30 * 5 / 25 = 6, and bar 24 shows sample 28.
        const auto hundred = DmMediaRules::bubbleBars(thirty, 100);
        QCOMPARE(hundred.size(), 25);
        for (int i = 0; i < 25; ++i)
            QCOMPARE(hundred.at(i), thirty.at(30 * i / 25));
        // There is room for 37 bars here, but no more are drawn than there are samples.
        QCOMPARE(DmMediaRules::bubbleBars(thirty, 150), thirty);
        // 2 / 4 rounds down to no bars at all, yet one is kept.
        QCOMPARE(DmMediaRules::bubbleBars(thirty, 2), QList<double>{thirty.first()});
        // Pictures.
        QCOMPARE(DmMediaRules::imageBubbleHeight(1200, 800), 160);
        // The height follows from a width of 240: 240 × 1200 / 800 = 360.
        QCOMPARE(DmMediaRules::imageBubbleHeight(800, 1200), 360);
        // 240 × 300 / 1200 would be 60, which is raised to 80.
        QCOMPARE(DmMediaRules::imageBubbleHeight(1200, 300), 80);
        QCOMPARE(DmMediaRules::imageBubbleHeight(std::nullopt, std::nullopt), 240);
        // A width of zero cannot be divided by, so it is treated like an unknown size.
        QCOMPARE(DmMediaRules::imageBubbleHeight(0, 500), 240);
        // Labels and seeking.
        QCOMPARE(DmMediaRules::durationText(0), u"0:00"_s);
        QCOMPARE(DmMediaRules::durationText(7), u"0:07"_s);
        QCOMPARE(DmMediaRules::durationText(65), u"1:05"_s);
        QCOMPARE(DmMediaRules::durationText(600), u"10:00"_s);
        // Half of the width is half of the duration. A position beyond the right edge, as in the
        // next line, stops at the end, and without a duration there is no position to seek to.
        QCOMPARE(DmMediaRules::seekPosition(50, 100, 10000), std::optional<qint64>(5000));
        QCOMPARE(DmMediaRules::seekPosition(150, 100, 10000), std::optional<qint64>(10000));
        QCOMPARE(DmMediaRules::seekPosition(50, 100, 0), std::nullopt);
        QCOMPARE(DmMediaRules::progress(3400, 0), 0.0);
        // The recording bar's 15 bars follow the latest level.
        QCOMPARE(DmMediaRules::miniWaveform(0), QList<double>(15, 3.0));
        // Bar heights grow in proportion to the level, each bar with its own factor: 16, 20 and 12
        // for the first three. Silence rests at 3 instead of 0.
        const auto half = DmMediaRules::miniWaveform(0.5);
        QCOMPARE((QList<double>{half.at(0), half.at(1), half.at(2)}), (QList<double>{8, 10, 6}));
        const auto full = DmMediaRules::miniWaveform(1);
        QCOMPARE((QList<double>{full.at(0), full.at(1), full.at(2)}), (QList<double>{16, 20, 12}));
    }

    // Two independent rules share these rows. The content type depends only on the ending, in any
    // letter case; the address rule looks at scheme, host and credentials and ignores the ending.
    void contentTypesAndAddresses_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<bool>("fetchable");
        QTest::newRow("PNG upper case") << u"/tmp/Photo.PNG"_s << u"image/png"_s << false;
        QTest::newRow("webp") << u"clip.webp"_s << u"image/webp"_s << false;
        QTest::newRow("gif") << u"a.GIF"_s << u"image/gif"_s << false;
        // An ending without a type of its own falls back to image/jpeg, as the .m4a address below
        // also does.
        QTest::newRow("heic") << u"scan.heic"_s << u"image/jpeg"_s << false;
        QTest::newRow("https") << u"https://cdn.example.com/n.m4a"_s << u"image/jpeg"_s << true;
        QTest::newRow("plain http elsewhere") << u"http://example.com/n.png"_s << u"image/png"_s << false;
        QTest::newRow("loopback") << u"http://127.0.0.1:9/dm/storage/x.jpeg"_s << u"image/jpeg"_s << true;
        // A user name and password in the address rule it out even over https.
        QTest::newRow("credentials") << u"https://me:pw@cdn.example.com/a.gif"_s << u"image/gif"_s << false;
        QTest::newRow("file") << u"file:///home/me/a.png"_s << u"image/png"_s << false;
    }
    void contentTypesAndAddresses()
    {
        QFETCH(QString, input);
        QFETCH(QString, contentType);
        QFETCH(bool, fetchable);
        QCOMPARE(DmMediaRules::imageContentType(input), contentType);
        QCOMPARE(DmMediaRules::isMediaAddress(QUrl(input)), fetchable);
    }

    void unsafeMediaShowsUnavailable()
    {
        const auto image = dmMediaFields(u"image"_s, u"__IMAGE__{\"image_url\":\"http://tracker.example/p.png\"}"_s);
        QCOMPARE(image.value(u"imageUrl"_s).toString(), QString());
        // The sender chose the host: a secure one is still not the backend's.
        QCOMPARE(dmMediaFields(u"image"_s, u"__IMAGE__{\"image_url\":\"https://tracker.example/p.png\"}"_s)
                     .value(u"imageUrl"_s)
                     .toString(),
                 QString());
        // The message gave no width or height, so the box keeps its default height even though
        // there is no picture to load.
        QCOMPARE(image.value(u"boxHeight"_s).toInt(), 240);
        // A voice note keeps its https address on another host, where a picture's address is
        // blanked.
        const auto note = dmMediaFields(
            u"audio"_s, u"__AUDIO__{\"audio_url\":\"https://cdn.example.com/n.m4a\",\"duration_seconds\":65}"_s);
        QCOMPARE(note.value(u"audioUrl"_s).toString(), u"https://cdn.example.com/n.m4a"_s);
        QCOMPARE(note.value(u"durationSeconds"_s).toInt(), 65);
    }

    void sendsAPicture()
    {
        DmMediaFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        auto c = f.openWithSecond();
        c->setImagePicker(&f.picker);
        // Larger than the limits on purpose: fitting 1600 × 1200 into 1200 × 1200 scales it by
        // 0.75 to 1200 × 900, the size expected in the message.
        f.picker.willPick(f.picture(1600, 1200));
        const auto picked = [] { return QDir(ImagePicker::pickedFolder()).entryList(QDir::Files).size(); };
        // Comparing with the count from before the pick works even if earlier tests left files in
        // the folder.
        const auto pickedBefore = picked();
        QSignalSpy uploading(c.get(), &DmConversationController::mediaChanged);
        c->pickImage(u"gallery"_s);
        // Waits for both, because the message may reach the backend before the controller has
        // finished its own work.
        QVERIFY(f.runUntil([&] { return !f.withSecond().messages.isEmpty() && !c->uploadingImage(); }));
        QVERIFY(uploading.size() >= 2); // on, then off
        QCOMPARE(f.picker.lastSource, std::optional(ImageSource::Gallery));
        QCOMPARE(f.picker.lastLimits.maxWidth, 1200);
        QCOMPARE(f.picker.lastLimits.maxHeight, 1200);
        QCOMPARE(f.picker.lastLimits.quality, 80);

        const auto content = f.withSecond().messages.last().value(u"content"_s).toString();
        // The pattern fixes the order of the keys and the lack of spaces as well, which a
        // comparison of parsed JSON would not notice.
        static const QRegularExpression shape(
            u"^__IMAGE__\\{\"image_url\":\"[^\"]+\",\"width\":1200,\"height\":900,\"size_bytes\":(\\d+)\\}$"_s);
        const auto match = shape.match(content);
        QVERIFY2(match.hasMatch(), qPrintable(content));
        const auto url = tail(content, u"__IMAGE__"_s).value(u"image_url"_s).toString();
        // Uploads are stored under the last part of their address.
        const auto stored = f.area().storage.value(url.section(u'/', -1));
        QCOMPARE(stored.size(), match.captured(1).toLongLong());
        // Decoding the stored bytes shows that the picture itself was scaled, not just the numbers
        // in the message.
        QCOMPARE(QImage::fromData(stored).size(), QSize(1200, 900));
        // The row is there and draws a picture; the picked copy is gone.
        QVERIFY(f.runUntil([&] {
            const auto *model = c->messages();
            return model->data(model->index(model->rowCount() - 1), DmMessageListModel::KindRole) == u"image"_s;
        }));
        QCOMPARE(picked(), pickedBefore);
        const auto sent = f.services.analytics().propertiesWithKey(u"dm_image_sent"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(u"width"_s).toInt(), 1200);
        QVERIFY(f.snackBars().isEmpty());
    }

    // An empty snack bar text means that none may appear. The last column is how often the system
    // settings must have been opened.
    void pictureFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("snackBar");
        QTest::addColumn<int>("settingsOpened");
        QTest::newRow("gallery refused") << u"refused"_s << u"Permission denied. Please grant access in settings."_s
                                         << 0;
        QTest::newRow("refused for good")
            << u"refused for good"_s << u"Permission denied. Please grant access in settings."_s << 1;
        // Cancelling is the user's choice, so it ends without a message.
        QTest::newRow("cancelled") << u"cancelled"_s << QString() << 0;
        QTest::newRow("picker fails") << u"picker fails"_s << u"Failed to pick image"_s << 0;
        QTest::newRow("storage refuses") << u"storage refuses"_s << u"Failed to send image"_s << 0;
        QTest::newRow("no channel yet") << u"no channel"_s << QString() << 0;
    }
    void pictureFailures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, snackBar);
        QFETCH(int, settingsOpened);
        DmMediaFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        std::unique_ptr<DmConversationController> c;
        if (scenario == u"no channel"_s) {
            // Opened without an existing conversation, so there is no channel yet that a picture
            // could go to.
            c = f.open({{u"channelId"_s, u"pending"_s}, {u"contactName"_s, u"Friend"_s}});
        } else {
            c = f.openWithSecond();
        }
        c->setImagePicker(&f.picker);
        f.picker.willPick(f.picture(300, 200));
        const auto picked = [] { return QDir(ImagePicker::pickedFolder()).entryList(QDir::Files).size(); };
        const auto pickedBefore = picked();
        if (scenario == u"refused"_s) {
            // The two refusals differ only in the status after the request. Only the permanent one
            // sends the user to the settings, because asking again would not help there.
            f.permissions->photoLibrary = RuntimePermissions::Status::Denied;
            f.permissions->photoLibraryAfterRequest = RuntimePermissions::Status::Denied;
        } else if (scenario == u"refused for good"_s) {
            f.permissions->photoLibrary = RuntimePermissions::Status::Denied;
            f.permissions->photoLibraryAfterRequest = RuntimePermissions::Status::PermanentlyDenied;
        } else if (scenario == u"cancelled"_s) {
            f.picker.willCancel();
        } else if (scenario == u"picker fails"_s) {
            f.picker.willFail(u"no camera"_s);
        } else if (scenario == u"storage refuses"_s) {
            // Refuses a single upload; the next one would go through.
            f.area().refuseStorageUploads = 1;
        }
        // A conversation without a channel keeps its input closed: its
        // sender is asked directly, as a late pick would.
        if (scenario == u"no channel"_s) {
            QVERIFY(!c->inputEnabled());
            c->pickImage(u"gallery"_s);
            // The picker is not even opened, so no picked file can be left over.
            QCOMPARE(f.picker.pickCount, 0);
        } else {
            c->pickImage(u"gallery"_s);
            // Where a snack bar is expected, its arrival ends the wait. A cancelled pick shows
            // nothing, so there the wait ends once the picker has been used and no upload is
            // running.
            QVERIFY(f.runUntil([&] {
                return !c->uploadingImage()
                       && (!snackBar.isEmpty() ? !f.snackBars().isEmpty() : f.picker.pickCount > 0 || settingsOpened);
            }));
            // Whatever else the failure would set off has its time to show.
            pumpUntil(
                f.services.clock(), [] { return false; }, 8000);
        }
        // The whole list is compared, so a second snack bar during the extra 8000 ms would fail
        // too.
        QCOMPARE(f.snackBars(), snackBar.isEmpty() ? QStringList() : QStringList{snackBar});
        QCOMPARE(f.permissions->settingsOpened, settingsOpened);
        QVERIFY(f.area().storage.isEmpty());
        QVERIFY(!c->uploadingImage());
        QVERIFY(f.services.analytics().propertiesWithKey(u"dm_image_sent"_s).isEmpty());
        QCOMPARE(picked(), pickedBefore); // no picked copy left behind
        // Looks through all channels, so a message that went to the wrong conversation is also
        // found.
        for (const auto &channel : std::as_const(f.area().channels))
            QVERIFY(channel.messages.isEmpty());
    }

    void sendsAVoiceNote()
    {
        DmMediaFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        auto c = f.openWithSecond();
        // Recording does not begin within this call, so the test waits for the state before
        // reading the file path.
        c->startRecording();
        QVERIFY(f.runUntil([&] { return c->recording(); }));
        QCOMPARE(f.audio().recordingSeconds(), 0);
        const auto file = f.recorder->lastPath;
        QVERIFY(file.startsWith(f.audio().recordingFolder()));
        // Recordings are private: neither the group nor other users may have read access to the
        // folder.
        QCOMPARE(QFileInfo(f.audio().recordingFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
        // Twelve levels 100 ms apart take 1200 ms. With the 2000 ms below that makes 3200 ms,
        // shown as 3 whole seconds. Each level of -30 becomes an amplitude of 0.5, and the last
        // one remains when no more arrive.
        for (int i = 0; i < 12; ++i) {
            f.recorder->emitLevel(-30);
            f.services.clock().advance(100);
        }
        f.services.clock().advance(2000);
        QCOMPARE(f.audio().recordingSeconds(), 3);
        QCOMPARE(f.audio().amplitude(), 0.5);
        c->sendRecording();
        c->sendRecording(); // a second tap while sending does nothing
        QVERIFY(f.runUntil([&] { return !f.withSecond().messages.isEmpty() && !c->sendingVoiceNote(); }));
        QVERIFY(!c->recording());
        // One message in spite of two calls to sendRecording.
        QCOMPARE(f.withSecond().messages.size(), 1);

        const auto content = f.withSecond().messages.last().value(u"content"_s).toString();
        QVERIFY2(content.startsWith(u"__AUDIO__{\"audio_url\":\""_s), qPrintable(content));
        // Checked on the raw text, because the order of the keys is lost once it is parsed.
        QVERIFY(content.contains(
            u"\",\"duration_seconds\":3,\"transcript\":\"Hey, just checking in. Talk soon!\",\"waveform\":["_s));
        const auto note = tail(content, u"__AUDIO__"_s);
        const auto waveform = note.value(u"waveform"_s).toArray();
        QCOMPARE(waveform.size(), 30);
        // Only 12 levels were recorded, so bar 11 is the last real one and bar 12 the first filled
        // with 0.15.
        QCOMPARE(waveform.at(11).toDouble(), 0.5);
        QCOMPARE(waveform.at(12).toDouble(), 0.15);
        QCOMPARE(f.area().storage.value(note.value(u"audio_url"_s).toString().section(u'/', -1)).size(),
                 f.recorder->fileSize);
        // Once the note is sent, the local recording is deleted and there is nothing left to
        // retry.
        QVERIFY(!QFile::exists(file));
        QVERIFY(!c->hasUnsentVoiceNote());
        const auto sent = f.services.analytics().propertiesWithKey(u"dm_audio_message_sent"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(u"duration_seconds"_s).toInt(), 3);
    }

    void voiceNoteFailuresKeepTheRecording()
    {
        DmMediaFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        auto c = f.openWithSecond();
        // The storage refuses: nothing is sent, the recording waits for a retry.
        f.area().refuseStorageUploads = 1;
        c->startRecording();
        QVERIFY(f.runUntil([&] { return c->recording(); }));
        f.services.clock().advance(800); // under a second: 0 seconds, still sent
        // Remembered so the same file can be followed through the failed attempt and the retry.
        const auto file = f.recorder->lastPath;
        c->sendRecording();
        // Waiting for the snack bar as well keeps the wait from ending on a sending flag that has
        // not been raised yet.
        QVERIFY(f.runUntil([&] { return !c->sendingVoiceNote() && !f.snackBars().isEmpty(); }));
        QCOMPARE(f.snackBars(), QStringList{u"Failed to send voice message"_s});
        QVERIFY(f.withSecond().messages.isEmpty());
        QVERIFY(QFile::exists(file));
        QVERIFY(c->hasUnsentVoiceNote());
        QVERIFY(f.services.analytics().propertiesWithKey(u"dm_audio_message_sent"_s).isEmpty());
        // The retry goes through; a failing transcription only empties the transcript.
        f.area().failTranscription = true;
        // No new recording is started: the retry uploads the file that was kept. The single
        // refusal was used up by the first attempt.
        c->retryVoiceNote();
        QVERIFY(f.runUntil([&] { return !f.withSecond().messages.isEmpty() && !c->sendingVoiceNote(); }));
        const auto note = tail(f.withSecond().messages.last().value(u"content"_s).toString(), u"__AUDIO__"_s);
        QCOMPARE(note.value(u"transcript"_s).toString(), QString());
        QCOMPARE(note.value(u"duration_seconds"_s).toInt(), 0);
        // The file is deleted only now, after a successful send. Deleting it any earlier would
        // leave nothing to retry.
        QVERIFY(!QFile::exists(file));
        QVERIFY(!c->hasUnsentVoiceNote());
    }

    void cancelAndCloseFreeTheMicrophone()
    {
        DmMediaFixture f;
        f.signInAsDemo();
        f.area().samAnswers = false;
        auto c = f.openWithSecond();
        c->startRecording();
        QVERIFY(f.runUntil([&] { return c->recording(); }));
        auto first = f.recorder->lastPath;
        c->cancelRecording();
        QVERIFY(f.runUntil([&] { return !c->recording(); }));
        QVERIFY(!QFile::exists(first));
        // The shared audio object must be free too, not just the controller, or the next recording
        // could not start.
        QVERIFY(!f.audio().recording());

        c->startRecording();
        QVERIFY(f.runUntil([&] { return c->recording(); }));
        const auto second = f.recorder->lastPath;
        // Every recording gets its own file, so deleting a cancelled one cannot hit its successor.
        QVERIFY(second != first);
        // Destroys the controller in the middle of a recording. The shared audio object lives on,
        // so the recording has to be stopped and its file removed as the controller goes. From
        // here on only the fixture can be asked.
        c.reset(); // the page goes
        QVERIFY(f.runUntil([&] { return !f.audio().recording(); }));
        QVERIFY(!f.recorder->isRecording());
        QVERIFY(!QFile::exists(second));
        QVERIFY(f.withSecond().messages.isEmpty());
        QVERIFY(f.area().storage.isEmpty());

        // Without a microphone the start fails visibly and nothing changes.
        auto again = f.openWithSecond();
        // Withdrawn before the start, because the start is what has to notice it.
        f.recorder->permission = false;
        again->startRecording();
        QVERIFY(f.runUntil([&] { return !f.snackBars().isEmpty(); }));
        QVERIFY(!again->recording());
        QCOMPARE(f.snackBars(), QStringList{DmVoiceNoteSender::kCannotRecord});
    }

    void playerRules()
    {
        DmMediaFixture f;
        f.signInAsDemo();
        auto &audio = f.audio();
        const auto first = f.storedNote("first note");
        const auto second = f.storedNote("second note");
        audio.play(first);
        QVERIFY(f.runUntil([&] { return audio.isPlaying(first); }));
        QCOMPARE(f.player->loaded, QByteArrayList{"first note"});
        f.services.clock().advance(3000);
        // A tap on the playing note pauses it; the next resumes where it was.
        audio.play(first);
        QVERIFY(f.runUntil([&] { return !audio.playing(); }));
        const auto paused = audio.positionMs();
        // A range and not an exact value, because waiting for the pause may itself use a little
        // virtual time.
        QVERIFY(paused >= 3000 && paused < 3100);
        f.services.clock().advance(5000);
        // Five more seconds pass without moving the position, so the pause really holds.
        QCOMPARE(audio.positionMs(), paused);
        audio.play(first);
        QVERIFY(f.runUntil([&] { return audio.isPlaying(first); }));
        QVERIFY(audio.positionMs() >= paused && audio.positionMs() < paused + 100);
        // Resuming uses the note already loaded; a second entry would mean it was loaded again.
        QCOMPARE(f.player->loaded.size(), 1);
        // Played to its end, a tap plays it from the start.
        f.services.clock().advance(7000);
        QVERIFY(f.runUntil([&] { return !audio.playing(); }));
        // The 3000 ms before the pause and the 7000 ms after it reach the end of the note, which
        // sets the position back to 0.
        QCOMPARE(audio.positionMs(), 0);
        audio.play(first);
        QVERIFY(f.runUntil([&] { return audio.isPlaying(first); }));
        QVERIFY(audio.positionMs() < 100);
        // Within 100 ms of the end counts as the end.
        audio.play(first); // pause
        QVERIFY(f.runUntil([&] { return !audio.playing(); }));
        // 9950 is less than 100 ms from the end of this note. The seek itself is kept exactly, and
        // only the next tap treats it as finished and starts over.
        audio.seek(first, 9950);
        QCOMPARE(audio.positionMs(), 9950);
        audio.play(first);
        QVERIFY(f.runUntil([&] { return audio.isPlaying(first); }));
        QVERIFY(audio.positionMs() < 100);

        // A seek on a note that is not loaded moves nothing that plays.
        f.services.clock().advance(2000);
        // Both values are taken before the seek, to show that neither the position nor the player
        // was touched.
        const int seeks = f.player->seeks.size();
        const auto before = audio.positionMs();
        audio.seek(second, 4000);
        QCOMPARE(audio.positionMs(), before);
        QCOMPARE(f.player->seeks.size(), seeks);
        QVERIFY(audio.isPlaying(first));
        // The seek is not lost: it is stored as that note's start point and used when the note is
        // played below.
        QCOMPARE(audio.startPointOf(second), 4000.0);
        // Another note stops this one and starts at its own start point.
        const int stops = f.player->stopCalls;
        audio.play(second);
        QVERIFY(f.runUntil([&] { return audio.isPlaying(second); }));
        // At least one stop must come before the new note, or both could sound together.
        QVERIFY(f.player->stopCalls > stops);
        QVERIFY(!audio.isPlaying(first));
        QVERIFY(audio.positionMs() >= 4000 && audio.positionMs() < 4100);
    }

    void failedOrRefusedNotesCanBeTriedAgain()
    {
        DmMediaFixture f;
        f.signInAsDemo();
        auto &audio = f.audio();
        // Only https (loopback in a developer build) is fetched at all.
        audio.play(u"http://tracker.example/n.m4a"_s);
        // A refused address must not stay current or leave the loading state on, or the controls
        // would wait for a note that never comes.
        QVERIFY(f.runUntil([&] { return audio.currentUrl().isEmpty() && !audio.loadingNote(); }));
        QVERIFY(f.player->loaded.isEmpty());
        // A note whose load failed is no longer the current one: a new tap loads it again.
        const auto broken = f.storedNote("not audio");
        f.player->rejects = [](const QByteArray &bytes) { return bytes == "not audio"; };
        audio.play(broken);
        // The list of loaded notes also contains rejected ones, so a size of 1 means that the
        // player was given the bytes and turned them down.
        QVERIFY(f.runUntil([&] { return f.player->loaded.size() == 1 && !audio.loadingNote(); }));
        QCOMPARE(audio.currentUrl(), QString());
        f.player->rejects = [](const QByteArray &) { return false; };
        audio.play(broken);
        QVERIFY(f.runUntil([&] { return audio.isPlaying(broken); }));
        // The second tap hands the bytes over again instead of remembering the failure.
        QCOMPARE(f.player->loaded.size(), 2);
        // A missing note loads nothing.
        audio.play(f.backend->origin() + u"/dm/storage/gone"_s);
        // The previous note was still current before this tap, so an empty address here cannot be
        // left over from earlier.
        QVERIFY(f.runUntil([&] { return audio.currentUrl().isEmpty() && !audio.loadingNote(); }));
        QCOMPARE(f.player->loaded.size(), 2);
    }

private:
    // QTemporaryDir deletes its folder when it is destroyed. As a member it lasts as long as the
    // test object, so the cache path stays valid for every test.
    QTemporaryDir _cache;
};

QTEST_MAIN(TestDmMedia)
#include "tst_dm_media.moc"
