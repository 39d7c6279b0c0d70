#include "call_media_devices.h"
#include "call_media_engine.h"
#include "clock.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QColor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tovana {

CallMediaSources chooseCallMediaSources(const CallMediaDevices &devices, bool fakeDevices, bool receiveOnly)
{
    CallMediaSources sources;
    if (fakeDevices || receiveOnly)
        return sources;
    if (devices.camera) {
        sources.video = CallMediaSources::Video::Camera;
        sources.cameraNode = devices.cameraNode;
    }
    if (devices.microphone)
        sources.sound = CallMediaSources::Sound::Microphone;
    if (devices.speaker)
        sources.playback = CallMediaSources::Playback::Speaker;
    return sources;
}

CallMediaDevices machineCallMediaDevices()
{
    CallMediaDevices devices;
    const auto cameras = QMediaDevices::videoInputs();
    if (!cameras.isEmpty()) {
        devices.camera = true;
        // Qt's GStreamer backend names a camera by its device node; another
        // backend's id means nothing to v4l2src, which then takes the default.
        const auto camera = QMediaDevices::defaultVideoInput().isNull() ? cameras.constFirst()
                                                                        : QMediaDevices::defaultVideoInput();
        const auto id = QString::fromUtf8(camera.id());
        if (id.startsWith(u"/dev/"_s))
            devices.cameraNode = id;
    }
    devices.microphone = !QMediaDevices::audioInputs().isEmpty();
    devices.speaker = !QMediaDevices::audioOutputs().isEmpty();
    return devices;
}

bool fakeDevicesRequested()
{
    return qEnvironmentVariableIsSet("TOVANA_FAKE_DEVICES");
}

int callPatternMargin(QSize frame)
{
    return qMax(4, frame.width() / 16);
}

CallPatternText fitCallPatternText(const QString &name, const QFont &font, QSize frame)
{
    const int available = qMax(1, frame.width() - 2 * callPatternMargin(frame));
    const int largest = qMax(10, frame.height() / 4);
    const int smallest = qMin(largest, qMax(10, frame.height() / 12));
    const QString text = name.simplified();
    QFont measured = font;
    for (int pixelSize = largest; pixelSize >= smallest; --pixelSize) {
        measured.setPixelSize(pixelSize);
        if (QFontMetrics(measured).horizontalAdvance(text) <= available)
            return {pixelSize, text};
    }
    measured.setPixelSize(smallest);
    return {smallest, QFontMetrics(measured).elidedText(text, Qt::ElideRight, available)};
}

QImage callMediaPattern(const QString &attendeeId, const QString &displayName, QSize size)
{
    QImage pattern(size, QImage::Format_RGBX8888);
    // A saturated, mid-bright hue per attendee, so two people's patterns are
    // told apart at a glance (and by a test's dominant-colour check). The hue
    // comes from FNV-1a over the id, the same in every process: Qt's string
    // hash mixes in a seed drawn at each start.
    quint32 hash = 2166136261u;
    for (const QChar unit : attendeeId) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    const uint hue = hash % 360;
    pattern.fill(QColor::fromHsv(int(hue), 200, 220));
    // Fonts need a GUI application; a console host (a bench, a test
    // without one) sends the colour alone.
    // Without a name the colour alone: an id is nothing a person reads.
    if (!displayName.trimmed().isEmpty() && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QPainter painter(&pattern);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font = painter.font();
        font.setBold(true);
        const auto fitted = fitCallPatternText(displayName, font, size);
        font.setPixelSize(fitted.pixelSize);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const int margin = callPatternMargin(size);
        painter.drawText(pattern.rect().adjusted(margin, 0, -margin, 0), Qt::AlignCenter, fitted.text);
    }
    return pattern;
}

QString videoSourceDescription(const CallMediaSources &sources, QSize size, int framesPerSecond)
{
    const auto caps = u"video/x-raw,format=RGBx,width=%1,height=%2,framerate=%3/1"_s.arg(size.width())
                          .arg(size.height())
                          .arg(framesPerSecond);
    if (sources.video == CallMediaSources::Video::Pattern)
        return u"appsrc name=vsrc is-live=true format=time do-timestamp=true caps=%1 ! valve name=vvalve drop=true"_s
            .arg(caps);
    // The camera at the call's size and rate, split between the self-view
    // and the encoder: one opening serves both.
    const auto device = sources.cameraNode.isEmpty() ? QString() : u" device=%1"_s.arg(sources.cameraNode);
    return u"v4l2src name=vcam%1 ! videoconvert ! videoscale ! videorate ! %2 ! tee name=vcamtee "
           u"vcamtee. ! queue max-size-buffers=2 leaky=downstream "
           u"! appsink name=vlocal sync=false async=false max-buffers=1 drop=true "
           u"vcamtee. ! valve name=vvalve drop=true"_s.arg(device, caps);
}

QString soundSourceDescription(const CallMediaSources &sources)
{
    // The tone comes in the encoder's frames (20 ms at 48 kHz), as the
    // microphone does (its buffer is set to a frame where the sound server
    // allows, `kCallAudioDeviceBufferUs`): one buffer, one Opus packet.
    const auto source = sources.sound == CallMediaSources::Sound::Microphone
                            ? u"autoaudiosrc"_s
                            : u"audiotestsrc is-live=true wave=sine freq=440 volume=0.3 samplesperbuffer=%1"_s.arg(
                                kCallAudioFrameSamples);
    return source
           + u" ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! volume name=avol mute=true"_s;
}

QString receivedAudioDescription(const CallMediaSources &sources)
{
    // One chain on the jitter buffer's thread, which pushes the packets:
    // decoded, measured as they leave the decoder (a probe on "heard"), and
    // played. No tee and no queue: a 20 ms packet wakes no further thread.
    if (sources.playback == CallMediaSources::Playback::Silent)
        return u"rtpopusdepay ! opusdec name=heard ! fakesink sync=false async=false"_s;
    return u"rtpopusdepay ! opusdec name=heard ! audioconvert ! audioresample ! autoaudiosink"_s;
}

CallPatternPacer::CallPatternPacer(bool cameraRate, std::function<void()> send, QObject *parent)
    : QObject(parent)
    , _cameraRate(cameraRate)
    , _send(std::move(send))
    , _timer(Clock::instance().createTimer(this))
{
    _timer->setSingleShot(false);
    connect(_timer, &ClockTimer::timeout, this, [this] { _send(); });
}

qint64 CallPatternPacer::intervalMs() const
{
    return _cameraRate ? 1000 / kCameraFramesPerSecond : kStillIntervalMs;
}

void CallPatternPacer::setOn(bool on)
{
    if (on == _on)
        return;
    _on = on;
    if (!on) {
        _timer->stop();
        return;
    }
    _timer->start(intervalMs());
    _send();
}

void CallPatternPacer::sendNow()
{
    if (!_on)
        return;
    // The next beat counts from this frame.
    _timer->start(intervalMs());
    _send();
}

} // namespace tovana
