// Which sources a call uses (the machine's devices or the stand-ins), the
// pipelines each choice makes, and the engine on this machine's devices.
#include "manual_clock.h"

#include "platform/call_media_devices.h"
#include "platform/call_media_engine.h"
#include "platform/gst_call_media_engine.h"

#include <QCameraDevice>
#include <QFontMetrics>
#include <QMediaDevices>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <gst/gst.h>

using namespace tovana;
using namespace Qt::StringLiterals;

using Video = CallMediaSources::Video;
using Sound = CallMediaSources::Sound;
using Playback = CallMediaSources::Playback;

namespace {

// The element names the engine looks up in what a description makes.
bool hasElement(GstElement *bin, const char *name)
{
    GstElement *element = gst_bin_get_by_name(GST_BIN(bin), name);
    if (element)
        gst_object_unref(element);
    return element != nullptr;
}

GstElement *parse(const QString &description, QString *error)
{
    GError *failure = nullptr;
    GstElement *made = gst_parse_launch(description.toUtf8().constData(), &failure);
    if (failure) {
        *error = QString::fromUtf8(failure->message);
        g_error_free(failure);
        if (made)
            gst_object_unref(made);
        return nullptr;
    }
    return made;
}

} // namespace

Q_DECLARE_METATYPE(tovana::CallMediaSources)

class TestCallMediaDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { gst_init(nullptr, nullptr); }

    void choice_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("speaker");
        QTest::addColumn<bool>("fake");
        QTest::addColumn<bool>("receiveOnly");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("sound");
        QTest::addColumn<int>("playback");
        const int camera = int(Video::Camera), pattern = int(Video::Pattern);
        const int microphone = int(Sound::Microphone), tone = int(Sound::Tone);
        const int speaker = int(Playback::Speaker), silent = int(Playback::Silent);
        QTest::newRow("every device") << true << true << true << false << false << camera << microphone << speaker;
        QTest::newRow("no device") << false << false << false << false << false << pattern << tone << silent;
        QTest::newRow("a camera alone") << true << false << false << false << false << camera << tone << silent;
        QTest::newRow("sound without a camera")
            << false << true << true << false << false << pattern << microphone << speaker;
        QTest::newRow("a speaker alone") << false << false << true << false << false << pattern << tone << speaker;
        QTest::newRow("fake devices asked for") << true << true << true << true << false << pattern << tone << silent;
        QTest::newRow("a look into a meeting") << true << true << true << false << true << pattern << tone << silent;
    }
    void choice()
    {
        QFETCH(bool, camera);
        QFETCH(bool, microphone);
        QFETCH(bool, speaker);
        QFETCH(bool, fake);
        QFETCH(bool, receiveOnly);
        QFETCH(int, video);
        QFETCH(int, sound);
        QFETCH(int, playback);
        const CallMediaDevices devices{camera, camera ? u"/dev/video2"_s : QString(), microphone, speaker};
        const auto sources = chooseCallMediaSources(devices, fake, receiveOnly);
        QCOMPARE(int(sources.video), video);
        QCOMPARE(int(sources.sound), sound);
        QCOMPARE(int(sources.playback), playback);
        // The camera used is the one listed, and only when it is used.
        QCOMPARE(sources.cameraNode, video == int(Video::Camera) ? u"/dev/video2"_s : QString());
    }

    // Each choice makes a pipeline GStreamer accepts, holding the elements
    // the engine drives by name. Parsing opens no device.
    void descriptionsMakePipelines_data()
    {
        QTest::addColumn<CallMediaSources>("sources");
        QTest::newRow("stand-ins") << CallMediaSources{};
        QTest::newRow("every device") << CallMediaSources{Video::Camera, Sound::Microphone, Playback::Speaker, {}};
        QTest::newRow("a named camera") << CallMediaSources{Video::Camera, Sound::Tone, Playback::Silent,
                                                            u"/dev/video1"_s};
    }
    void descriptionsMakePipelines()
    {
        QFETCH(CallMediaSources, sources);
        const bool camera = sources.video == Video::Camera;
        QString error;
        GstElement *pipeline = parse(videoSourceDescription(sources, QSize(320, 180), 30) + u" ! fakesink "_s
                                         + soundSourceDescription(sources) + u" ! fakesink"_s,
                                     &error);
        QVERIFY2(pipeline, qPrintable(error));
        QVERIFY(hasElement(pipeline, "vvalve"));
        QVERIFY(hasElement(pipeline, "avol"));
        QCOMPARE(hasElement(pipeline, "vsrc"), !camera);
        QCOMPARE(hasElement(pipeline, "vcam"), camera);
        QCOMPARE(hasElement(pipeline, "vlocal"), camera);
        if (!sources.cameraNode.isEmpty()) {
            GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "vcam");
            gchar *device = nullptr;
            g_object_get(source, "device", &device, nullptr);
            QCOMPARE(QString::fromUtf8(device), sources.cameraNode);
            g_free(device);
            gst_object_unref(source);
        }
        if (sources.sound == Sound::Tone) {
            // The tone comes in the encoder's frames, one buffer per packet.
            GstIterator *tones = gst_bin_iterate_all_by_element_factory_name(GST_BIN(pipeline), "audiotestsrc");
            GValue tone = G_VALUE_INIT;
            QCOMPARE(gst_iterator_next(tones, &tone), GST_ITERATOR_OK);
            gint samples = 0;
            g_object_get(g_value_get_object(&tone), "samplesperbuffer", &samples, nullptr);
            QCOMPARE(samples, kCallAudioFrameSamples);
            g_value_unset(&tone);
            gst_iterator_free(tones);
        }
        gst_object_unref(pipeline);

        GError *failure = nullptr;
        GstElement *received = gst_parse_bin_from_description(receivedAudioDescription(sources).toUtf8().constData(),
                                                              TRUE, &failure);
        QVERIFY2(!failure, failure ? failure->message : "");
        QVERIFY(hasElement(received, "heard"));
        GstIterator *speakers = gst_bin_iterate_all_by_element_factory_name(GST_BIN(received), "autoaudiosink");
        GValue speaker = G_VALUE_INIT;
        QCOMPARE(gst_iterator_next(speakers, &speaker) == GST_ITERATOR_OK, sources.playback == Playback::Speaker);
        g_value_unset(&speaker);
        gst_iterator_free(speakers);
        gst_object_unref(received);
    }

    // A microphone or speaker wakes once per Opus frame, not at the sound
    // server's 10 ms, wherever in the call's pipeline it is made (autoaudiosrc
    // and autoaudiosink make theirs inside a bin of their own, on starting).
    void soundDevicesWakeOncePerFrame_data()
    {
        QTest::addColumn<QByteArray>("factory");
        for (const char *factory : {"pulsesrc", "alsasrc", "pulsesink", "alsasink"})
            QTest::newRow(factory) << QByteArray(factory);
    }
    void soundDevicesWakeOncePerFrame()
    {
        QFETCH(QByteArray, factory);
        GstElement *device = gst_element_factory_make(factory.constData(), nullptr);
        if (!device)
            QSKIP("this sound plugin is not installed");
        GstElement *pipeline = gst_pipeline_new(nullptr);
        GstCallMediaEngine::paceSoundDevices(pipeline);
        GstElement *autodetected = gst_bin_new(nullptr);
        gst_bin_add(GST_BIN(pipeline), autodetected);
        gst_bin_add(GST_BIN(autodetected), device);
        gint64 period = 0;
        g_object_get(device, "latency-time", &period, nullptr);
        QCOMPARE(period, kCallAudioDeviceBufferUs);
        gst_object_unref(pipeline);
    }

    // The name sits inside the frame: the largest size that fits, smaller
    // for a longer name, elided at the floor size for one too long to fit.
    void fitPatternText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<bool>("shrinks");
        QTest::addColumn<bool>("elided");
        QTest::newRow("short name, full size") << u"Sam"_s << QSize(640, 360) << false << false;
        QTest::newRow("short name, small frame") << u"Sam"_s << QSize(320, 180) << false << false;
        QTest::newRow("longer name shrinks") << u"Alexandra Montgomery"_s << QSize(640, 360) << true << false;
        QTest::newRow("too long is elided")
            << QString(u"Bartholomew "_s.repeated(12)) << QSize(640, 360) << true << true;
        QTest::newRow("tiny frame") << u"Alexandra Montgomery"_s << QSize(48, 24) << false << true;
        QTest::newRow("empty") << QString() << QSize(640, 360) << false << false;
    }

    void unseenWindowDecodesNoVideoButPlaysSound_data()
    {
        QTest::addColumn<QWindow::Visibility>("visibility");
        QTest::addColumn<bool>("exposed");
        QTest::addColumn<bool>("video");
        QTest::newRow("windowed") << QWindow::Windowed << true << true;
        QTest::newRow("maximised") << QWindow::Maximized << true << true;
        QTest::newRow("full screen") << QWindow::FullScreen << true << true;
        QTest::newRow("minimised") << QWindow::Minimized << false << false;
        QTest::newRow("minimised, still said exposed") << QWindow::Minimized << true << false;
        QTest::newRow("hidden") << QWindow::Hidden << false << false;
        QTest::newRow("unmapped without a window manager") << QWindow::Windowed << false << false;
    }
    void unseenWindowDecodesNoVideoButPlaysSound()
    {
        QFETCH(QWindow::Visibility, visibility);
        QFETCH(bool, exposed);
        QFETCH(bool, video);
        const auto use = receivedMediaUse(visibility, exposed);
        QCOMPARE(use.video, video);
        QVERIFY(use.audio);
    }

    // Without a camera the pattern never changes: it goes as a still (a
    // frame when the video goes on, one a second, one more when a far end
    // connects, each a key frame), at a camera's rate only where it plays a
    // moving camera. Off, nothing is sent.
    void patternPacing_data()
    {
        QTest::addColumn<bool>("cameraRate");
        QTest::addColumn<int>("sentInASecond");
        QTest::addColumn<int>("keyFrameDistance");
        QTest::newRow("still") << false << 2 << 1;
        QTest::newRow("at a camera's rate") << true << 31 << 30;
    }
    void patternPacing()
    {
        QFETCH(bool, cameraRate);
        QFETCH(int, sentInASecond);
        QFETCH(int, keyFrameDistance);
        test::ManualClockGuard clock;
        int sent = 0;
        CallPatternPacer pacer(cameraRate, [&sent] { ++sent; });
        clock->advance(3000);
        QCOMPARE(sent, 0);
        pacer.setOn(true);
        QCOMPARE(sent, 1);
        clock->advance(1000);
        QCOMPARE(sent, sentInASecond);
        pacer.sendNow();
        QCOMPARE(sent, sentInASecond + 1);
        pacer.setOn(false);
        pacer.sendNow();
        clock->advance(3000);
        QCOMPARE(sent, sentInASecond + 1);
        QCOMPARE(CallPatternPacer::keyFrameDistance(cameraRate), keyFrameDistance);
    }

    void fitPatternText()
    {
        QFETCH(QString, name);
        QFETCH(QSize, frame);
        QFETCH(bool, shrinks);
        QFETCH(bool, elided);
        QFont font;
        font.setBold(true);
        const auto fitted = fitCallPatternText(name, font, frame);
        const int largest = qMax(10, frame.height() / 4);
        QCOMPARE(fitted.pixelSize < largest, shrinks);
        QCOMPARE(fitted.text != name.simplified(), elided);
        if (elided)
            QVERIFY(fitted.text.endsWith(QChar(0x2026)) || fitted.text.isEmpty());
        font.setPixelSize(fitted.pixelSize);
        QVERIFY(QFontMetrics(font).horizontalAdvance(fitted.text) <= frame.width() - 2 * callPatternMargin(frame));
        QCOMPARE(fitCallPatternText(name, font, frame), fitted); // the font's own size plays no part
    }

    // A frame of the pattern: the colour everywhere near the edges, the
    // name's pixels only inside the margins.
    void patternKeepsNameInside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("name") << u"Sam"_s << QSize(640, 360);
        QTest::newRow("id as name") << u"3d5e7f90-1a2b-4c3d-8e9f-a0b1c2d3e4f5"_s << QSize(640, 360);
        QTest::newRow("long, small frame") << QString(u"Bartholomew "_s.repeated(12)) << QSize(320, 180);
    }

    void patternKeepsNameInside()
    {
        QFETCH(QString, name);
        QFETCH(QSize, frame);
        const QImage pattern = callMediaPattern(u"attendee-7"_s, name, frame);
        QCOMPARE(pattern.size(), frame);
        const QRgb background = pattern.pixel(0, 0);
        const int margin = callPatternMargin(frame);
        int inside = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                if (pattern.pixel(x, y) == background)
                    continue;
                QVERIFY2(x >= margin / 2 && x < frame.width() - margin / 2 && y > 0 && y < frame.height() - 1,
                         qPrintable(u"text at %1,%2"_s.arg(x).arg(y)));
                ++inside;
            }
        }
        QVERIFY(inside > 50); // the name was drawn
        // Another attendee's pattern has another colour.
        QVERIFY(callMediaPattern(u"attendee-8"_s, name, frame).pixel(0, 0) != background);
    }

    // A person's colour is theirs in every run and on every machine: the
    // hue is a fixed function of the id, never of a seed the process draws
    // at its start (with one, two people shared a colour now and then).
    void patternColourIsFixedByTheId_data()
    {
        QTest::addColumn<QString>("attendeeId");
        QTest::addColumn<int>("hue");
        QTest::newRow("attendee-7") << u"attendee-7"_s << 63;
        QTest::newRow("attendee-8") << u"attendee-8"_s << 254;
        QTest::newRow("uuid") << u"3d5e7f90-6584-4b72-a28b-a0b1c2d3e4f5"_s << 83;
    }
    void patternColourIsFixedByTheId()
    {
        QFETCH(QString, attendeeId);
        QFETCH(int, hue);
        QCOMPARE(callMediaPattern(attendeeId, QString(), QSize(8, 8)).pixel(0, 0),
                 QColor::fromHsv(hue, 200, 220).rgb());
    }

    // A person without a name shows the colour alone, never an id of theirs.
    void patternWithoutANameShowsNoId()
    {
        const QSize frame(640, 360);
        const QImage pattern = callMediaPattern(u"3d5e7f90-6584-4b72-a28b-a0b1c2d3e4f5"_s, QString(), frame);
        const QRgb background = pattern.pixel(0, 0);
        for (int y = 0; y < frame.height(); y += 2) {
            for (int x = 0; x < frame.width(); x += 2)
                QVERIFY2(pattern.pixel(x, y) == background, qPrintable(u"text at %1,%2"_s.arg(x).arg(y)));
        }
    }

    // On this machine's own devices: without a camera the engine sends the
    // pattern (its self-view shows it); with one, the camera, closed again
    // when the video goes off.
    void engineOnThisMachine()
    {
        auto engine = createCallMediaEngine(true);
        if (!engine)
            QSKIP("GStreamer's WebRTC elements are not installed");
        const bool hasCamera = !QMediaDevices::videoInputs().isEmpty() && !fakeDevicesRequested();
        QVideoSink self;
        int frames = 0;
        connect(&self, &QVideoSink::videoFrameChanged, this, [&](const QVideoFrame &f) { frames += f.isValid(); });
        engine->setVideoSink(QString(), &self);
        CallMediaOptions options;
        options.attendeeId = u"attendee-1"_s;
        options.displayName = u"Ada"_s;
        options.videoSize = QSize(320, 180);
        engine->start(options);
        QVERIFY(engine->isRunning());
        QTest::qWait(200);
        QCOMPARE(frames, 0); // the video starts off
        engine->setVideoEnabled(true);
        if (hasCamera) {
            QVERIFY(QTest::qWaitFor([&] { return frames >= 5; }, TOVANA_TEST_WAIT_MS));
        } else {
            // The still pattern is handed to the self-view once, not redrawn 30 times a second.
            QVERIFY(QTest::qWaitFor([&] { return frames >= 1; }, TOVANA_TEST_WAIT_MS));
            QTest::qWait(300);
            QCOMPARE(frames, 1);
        }
        QCOMPARE(self.videoFrame().size(), QSize(320, 180));
        if (!hasCamera) {
            const QImage expected = callMediaPattern(options.attendeeId, options.displayName, QSize(320, 180));
            const QImage shown = self.videoFrame().toImage();
            QCOMPARE(shown.pixelColor(4, 4).rgb(), expected.pixelColor(4, 4).rgb());
        }
        engine->setVideoEnabled(false);
        QVERIFY(!self.videoFrame().isValid());
        engine->stop();
        QVERIFY(!engine->isRunning());
        if (!hasCamera)
            QSKIP("no camera on this machine: the camera path was not run");
    }
};

QTEST_MAIN(TestCallMediaDevices)
#include "tst_call_media_devices.moc"
