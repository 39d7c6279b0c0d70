#pragma once

#include <QFont>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

namespace tovana {

class ClockTimer;

// The machine's devices as a call sees them.
struct CallMediaDevices
{
    bool camera = false;
    // The camera's device node ("/dev/video0"); empty for the default one.
    QString cameraNode;
    bool microphone = false;
    bool speaker = false;
};

// Where a call's media come from and go to.
struct CallMediaSources
{
    enum class Video { Camera, Pattern };
    enum class Sound { Microphone, Tone };
    enum class Playback { Speaker, Silent };

    Video video = Video::Pattern;
    Sound sound = Sound::Tone;
    Playback playback = Playback::Silent;
    QString cameraNode;

    friend bool operator==(const CallMediaSources &, const CallMediaSources &) = default;
};

// The machine's devices where a device exists, else the stand-ins: a test
// pattern, a test tone, received audio measured but not played. A machine
// told to fake its devices (a virtual display, a second instance beside the
// first) and a receive-only look into a meeting use no device at all.
[[nodiscard]] CallMediaSources chooseCallMediaSources(const CallMediaDevices &devices, bool fakeDevices,
                                                      bool receiveOnly);

// What Qt Multimedia lists now.
[[nodiscard]] CallMediaDevices machineCallMediaDevices();
// TOVANA_FAKE_DEVICES is set: the developer asked for no real devices.
[[nodiscard]] bool fakeDevicesRequested();

// How a name sits on the pattern: the largest pixel size from a quarter of
// the frame's height down to a floor (a twelfth of it, at least 10 px) at
// which the text fits the width, else the floor with the text elided.
struct CallPatternText
{
    int pixelSize = 0;
    QString text;

    friend bool operator==(const CallPatternText &, const CallPatternText &) = default;
};
// The horizontal margin on each side of the name.
[[nodiscard]] int callPatternMargin(QSize frame);
// font: the family and weight to measure with (its size is ignored).
[[nodiscard]] CallPatternText fitCallPatternText(const QString &name, const QFont &font, QSize frame);

// The camera's stand-in: a colour from the attendee id with the person's
// name drawn on it (the colour alone when there is no name), in RGBx.
[[nodiscard]] QImage callMediaPattern(const QString &attendeeId, const QString &displayName, QSize size);

// When the camera's stand-in sends its picture. The pattern never changes,
// so it goes as a still: a frame when the video goes on, one when a far end
// connects, and one a second to keep the stream alive, each a key frame so
// that a receiver that missed one has the picture within a second. Only
// where it plays a person's moving camera (the stand-in's partner, whose
// receivers are measured as in a real call) is it sent at the camera's rate.
class CallPatternPacer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCameraFramesPerSecond = 30;
    static constexpr qint64 kStillIntervalMs = 1000;

    // send: pushes one frame into the pipeline.
    CallPatternPacer(bool cameraRate, std::function<void()> send, QObject *parent = nullptr);

    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return _on; }
    // A frame at once, where the video is on (a far end connected).
    void sendNow();
    [[nodiscard]] qint64 intervalMs() const;
    // The encoder's greatest distance between key frames, in frames.
    [[nodiscard]] static int keyFrameDistance(bool cameraRate) { return cameraRate ? kCameraFramesPerSecond : 1; }

private:
    const bool _cameraRate;
    std::function<void()> _send;
    ClockTimer *_timer;
    bool _on = false;
};

// GStreamer descriptions of the local sources. The video one ends in a
// valve named "vvalve" (closed) and carries RGBx frames of the size; the
// camera's source is "vcam" and its self-view an appsink "vlocal", the
// pattern's source an appsrc "vsrc". The sound one ends in a muted volume
// "avol" with mono audio at 48 kHz.
// One Opus frame of the call's sound: 20 ms at 48 kHz.
inline constexpr int kCallAudioFrameSamples = 960;
// The period of a sound device's buffer (a microphone's or a speaker's): one
// Opus frame, so the source wakes once per packet it feeds and the speaker
// once per packet it plays, rather than at the sound server's 10 ms default.
inline constexpr qint64 kCallAudioDeviceBufferUs = 20'000;

[[nodiscard]] QString videoSourceDescription(const CallMediaSources &sources, QSize size, int framesPerSecond);
[[nodiscard]] QString soundSourceDescription(const CallMediaSources &sources);
// The receive branch for an attendee's audio: decoded by "heard" (whose
// output is measured) and, with a speaker, played.
[[nodiscard]] QString receivedAudioDescription(const CallMediaSources &sources);

} // namespace tovana
