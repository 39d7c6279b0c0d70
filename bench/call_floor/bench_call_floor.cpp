// The floor of a call's drawing: a window of the call's size showing one
// 640x360, 30 fps GStreamer source (encoded and decoded as VP8, as a call
// does) in a large and a small video output, nothing else. Prints the CPU
// time of the process per measured span and the frames drawn in it.
//
// With --sound, the floor of a call nobody looks at: no window and no video,
// only a call's sound both ways, as one side of a call has it: a webrtcbin
// here and one in a child process, each sending the call's tone in 20 ms
// frames, Opus-encoded, over ICE and DTLS-SRTP with RTCP, and decoding the
// other's; this side measured. Beside it, the same sound as plain RTP over
// loopback within this process (no encryption, no connectivity checks, no
// RTCP): what the stack itself adds.
//
// With --first-frame, the floor of a call's first picture: a bare pair of
// webrtcbin elements from nothing to the first decoded frame (the first run
// includes the process's first DTLS key), three times.
#include "first_frame_floor.h"
#include "sound_floor.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

double processCpuMs()
{
    double ns = 0;
    const QDir tasks(u"/proc/self/task"_s);
    for (const auto &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + u"/schedstat"_s));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

constexpr auto kWindow = R"(
import QtQuick
import QtMultimedia
Window {
    width: 1280; height: 800; visible: true; color: "black"
    VideoOutput { objectName: "large"; anchors.fill: parent; fillMode: VideoOutput.PreserveAspectCrop }
    VideoOutput {
        objectName: "small"; width: 240; height: 135; x: parent.width - width - 16; y: 16
        fillMode: VideoOutput.PreserveAspectCrop
    }
}
)";

struct Feed
{
    QList<QVideoSink *> sinks;
    std::atomic<int> frames{0};
};

GstFlowReturn onSample(GstAppSink *sink, gpointer data)
{
    auto *feed = static_cast<Feed *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer
        && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const QSize size(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
        QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_RGBX8888));
        if (frame.map(QVideoFrame::WriteOnly)) {
            const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
            const int rowBytes = qMin(size.width() * 4, qMin(stride, frame.bytesPerLine(0)));
            for (int y = 0; y < size.height(); ++y)
                std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), map.data + y * stride, rowBytes);
            frame.unmap();
            ++feed->frames;
            for (QVideoSink *videoSink : std::as_const(feed->sinks))
                QMetaObject::invokeMethod(videoSink, [videoSink, frame] { videoSink->setVideoFrame(frame); });
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// The sound of a call both ways, measured over the span.
int soundFloor(QGuiApplication &app, int warmUpMs, int spanMs)
{
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(
        "audiotestsrc is-live=true wave=sine freq=440 volume=0.3 samplesperbuffer=960 ! audioconvert ! audioresample "
        "! audio/x-raw,rate=48000,channels=1 ! opusenc ! rtpopuspay "
        "! udpsink name=tx host=127.0.0.1 sync=false async=false "
        "udpsrc name=rx port=0 caps=application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=96 "
        "! rtpjitterbuffer ! rtpopusdepay ! opusdec ! audioconvert ! audio/x-raw,format=S16LE,channels=1 "
        "! fakesink sync=false async=false",
        &error);
    if (error) {
        QTextStream(stderr) << "no pipeline: " << error->message << Qt::endl;
        return 2;
    }
    // The receiving socket is bound on the way to paused; the sender is
    // pointed at it before anything plays.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    GstElement *rx = gst_bin_get_by_name(GST_BIN(pipeline), "rx");
    GstElement *tx = gst_bin_get_by_name(GST_BIN(pipeline), "tx");
    int port = 0;
    g_object_get(rx, "port", &port, nullptr);
    g_object_set(tx, "port", port, nullptr);
    gst_object_unref(rx);
    gst_object_unref(tx);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    double cpuBefore = 0;
    double plainRtp = 0;
    QTimer::singleShot(warmUpMs, &app, [&] { cpuBefore = processCpuMs(); });
    QTimer::singleShot(warmUpMs + spanMs, &app, [&] {
        plainRtp = (processCpuMs() - cpuBefore) * 10'000.0 / spanMs;
        app.quit();
    });
    const int code = app.exec();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (code != 0)
        return code;
    const double webrtc = webrtcSoundSideCpuMs(warmUpMs, spanMs, processCpuMs);
    if (webrtc < 0)
        return 2;
    QTextStream out(stdout);
    out << Qt::fixed << qSetRealNumberPrecision(0) << "sound floor: CPU " << webrtc
        << " ms per 10 s (one side of a call between two webrtcbins), as plain RTP " << plainRtp << " ms" << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    gst_init(&argc, &argv);
    // The other side of the sound floor's call, started by it.
    if (argc == 2 && std::strcmp(argv[1], "--sound-peer") == 0)
        return webrtcSoundPeer();
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption warmUp(u"warm-up"_s, u"Milliseconds before measuring."_s, u"ms"_s, u"3000"_s);
    QCommandLineOption span(u"span"_s, u"Milliseconds measured."_s, u"ms"_s, u"10000"_s);
    QCommandLineOption sound(u"sound"_s, u"Only a call's sound, both ways, without a window."_s);
    parser.addOption(warmUp);
    parser.addOption(span);
    parser.addOption(sound);
    QCommandLineOption firstFrame(u"first-frame"_s, u"The time a bare webrtcbin pair takes to its first frame."_s);
    parser.addOption(firstFrame);
    parser.process(app);
    if (parser.isSet(firstFrame)) {
        QStringList runs;
        for (int run = 0; run < 3; ++run)
            runs << QString::number(webrtcPairFirstFrameMs(), 'f', 0);
        QTextStream(stdout) << "first frame floor (a bare webrtcbin pair, from nothing): " << runs.join(u", "_s)
                            << " ms" << Qt::endl;
        return 0;
    }
    if (parser.isSet(sound))
        return soundFloor(app, parser.value(warmUp).toInt(), parser.value(span).toInt());

    QQmlApplicationEngine engine;
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty())
        return 2;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    Feed feed;
    for (const char *name : {"large", "small"}) {
        QObject *output = window->findChild<QObject *>(QString::fromLatin1(name));
        feed.sinks << output->property("videoSink").value<QVideoSink *>();
    }
    std::atomic<int> drawn{0};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&drawn] { ++drawn; }, Qt::DirectConnection);

    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(
        "videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=360,framerate=30/1 "
        "! vp8enc deadline=1 target-bitrate=800000 ! vp8dec ! videoconvert ! video/x-raw,format=RGBx "
        "! appsink name=sink sync=false max-buffers=2 drop=true",
        &error);
    if (error) {
        QTextStream(stderr) << "no pipeline: " << error->message << Qt::endl;
        return 2;
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &feed, nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    double cpuBefore = 0;
    int drawnBefore = 0;
    int framesBefore = 0;
    QTimer::singleShot(parser.value(warmUp).toInt(), &app, [&] {
        cpuBefore = processCpuMs();
        drawnBefore = drawn;
        framesBefore = feed.frames;
    });
    const int spanMs = parser.value(span).toInt();
    QTimer::singleShot(parser.value(warmUp).toInt() + spanMs, &app, [&] {
        const double cpu = processCpuMs() - cpuBefore;
        const double per10s = 10'000.0 / spanMs;
        QTextStream out(stdout);
        out << Qt::fixed << qSetRealNumberPrecision(0) << "floor: CPU " << cpu * per10s << " ms per 10 s, frames drawn "
            << (drawn - drawnBefore) * per10s << " per 10 s, video frames " << (feed.frames - framesBefore) * per10s
            << " per 10 s (renderer " << window->rendererInterface()->graphicsApi() << ")" << Qt::endl;
        app.quit();
    });
    const int code = app.exec();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return code;
}
