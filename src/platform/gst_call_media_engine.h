#pragma once

#include "call_media_devices.h"
#include "call_media_engine.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

namespace tovana {

class CallPatternPacer;
class GstPeerConnection;

// Call media on GStreamer: one pipeline holding the local sources (the
// camera and microphone where the machine has them, else a test pattern
// through appsrc and a test tone), encoded once and shared through tees,
// and one webrtcbin per remote attendee with its own payloaders and receive
// branches.
class GstCallMediaEngine final : public CallMediaEngine
{
    Q_OBJECT
public:
    // machineDevices: send the machine's camera and microphone and play
    // what is received, where it has them; otherwise the pattern and tone.
    explicit GstCallMediaEngine(bool machineDevices = false, QObject *parent = nullptr);
    ~GstCallMediaEngine() override;

    // The missing elements, empty when every one is installed.
    [[nodiscard]] static QStringList missingElements();
    // From now on, every sound device (an audio base source or sink, such
    // as pulsesrc or alsasink) added anywhere in the bin gets one Opus frame
    // as its buffer period (kCallAudioDeviceBufferUs).
    static void paceSoundDevices(GstElement *bin);

    void prepare(QSize videoSize = {640, 360}) override;
    void start(const CallMediaOptions &options) override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override { return _pipeline != nullptr; }

    void addPeer(const QString &attendeeId, bool offer) override;
    void removePeer(const QString &attendeeId) override;
    [[nodiscard]] bool hasPeer(const QString &attendeeId) const override { return _peers.contains(attendeeId); }
    void handleSignal(const QString &fromAttendeeId, const QJsonObject &body) override;

    void setVideoEnabled(bool on) override;
    void setMuted(bool muted) override;
    void setReceivedVideoWanted(bool wanted) override;
    // Read on streaming threads when a receive branch is made.
    [[nodiscard]] bool receivedVideoWanted() const { return _receivedVideoWanted.load(); }
    // How many of an attendee's video packets arrived while unwanted (each
    // is dropped where it arrives); 0 without a connection.
    [[nodiscard]] quint64 unseenVideoDropped(const QString &attendeeId) const;
    void setVideoSink(const QString &attendeeId, QVideoSink *sink) override;
    [[nodiscard]] double receivedAudioLevel(const QString &attendeeId) const override;

    // Called on the Qt thread with what the GStreamer threads produced.
    void _onLocalDescription(const QString &attendeeId, const QString &type, const QString &sdp);
    void _onLocalCandidate(const QString &attendeeId, int mlineIndex, const QString &candidate);
    void _onRemoteFrame(const QString &attendeeId, const QVideoFrame &frame);
    void _onReceivePad(const QString &attendeeId, void *receiver);
    void _onConnected(const QString &attendeeId);
    // A far end's audio level, kept by the streaming thread that measured
    // it: the Qt thread is not woken for each packet of sound.
    void _storeRemoteAudioLevel(const QString &attendeeId, double level);
    // Set by start() before any connection exists; read on streaming threads.
    [[nodiscard]] const QByteArray &receivedAudioBranch() const { return _receivedAudioBranch; }

private:
    void _pushPatternFrame();
    void _showLocalFrame(const QVideoFrame &frame);
    void _forceKeyFrame();
    // Asks the far end to send its video, or not to.
    void _tellVideoWanted(const QString &attendeeId, bool wanted);
    void _startSoundOnly(CallMediaSources sources);
    // The pipeline described for these sources, or for the pattern and tone
    // when a device element is missing (then `sources` says so).
    GstElement *_launch(CallMediaSources &sources, const std::function<QString(const CallMediaSources &)> &describe);
    GstPeerConnection *_createPeer(const QString &attendeeId);
    // The pipeline a call sending pictures of `size` from `sources` uses.
    GstElement *_launchCall(CallMediaSources &sources, QSize size, bool patternAtCameraRate);

    CallMediaOptions _options;
    const bool _machineDevices;
    QByteArray _receivedAudioBranch;
    GstElement *_pipeline = nullptr;
    GstElement *_videoSource = nullptr;
    GstElement *_videoValve = nullptr;
    GstElement *_videoEncoder = nullptr;
    GstElement *_videoTee = nullptr;
    GstElement *_audioVolume = nullptr;
    // A sound-only meeting's source, closed while muted.
    GstElement *_soundSource = nullptr;
    GstElement *_audioTee = nullptr;
    GstElement *_camera = nullptr;
    GstElement *_warmUp = nullptr;
    // A call's pipeline made ahead (by prepare), not started, with what it
    // was made for; start() takes it when the call asks for the same.
    GstElement *_prepared = nullptr;
    CallMediaSources _preparedSources;
    QSize _preparedSize;
    CallPatternPacer *_patternPacer = nullptr;
    QImage _pattern;
    bool _videoOn = false;
    bool _muted = true;
    std::atomic<bool> _receivedVideoWanted{true};
    // What the window asked for, kept while a sound-only meeting holds the
    // far video off, and given back when it stops.
    bool _receivedVideoWantedOutside = true;
    QPointer<QVideoSink> _localSink;
    // The self-view's newest frame while far video flows: shown with the
    // next far frame, so that both change in one redraw.
    QVideoFrame _pendingLocal;
    // The test pattern as a frame, made once per call.
    QVideoFrame _patternFrame;
    QElapsedTimer _lastRemoteFrame;
    // Those whose first frame was logged (the time to the first picture).
    QSet<QString> _seenFrom;
    QHash<QString, GstPeerConnection *> _peers;
    QHash<QString, QPointer<QVideoSink>> _sinks;
    struct Level
    {
        double value = 0;
        QElapsedTimer at;
    };
    mutable QMutex _levelsLock;
    QHash<QString, Level> _levels;
};

} // namespace tovana
