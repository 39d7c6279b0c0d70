#include "gst_call_media_engine.h"

#include "call_media_devices.h"
#include "gst_peer_connection.h"

#include <QLoggingCategory>
#include <QTextStream>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>

#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstring>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcCallMedia, "tovana.platform.media")

namespace {

constexpr int kFramesPerSecond = 30;
// A level older than this means the far audio stopped arriving.
constexpr qint64 kLevelLifetimeMs = 500;

void ensureGstInit()
{
    static const bool done = [] {
        gst_init(nullptr, nullptr);
        return true;
    }();
    Q_UNUSED(done);
}

// When TOVANA_REPORT_FRAMES is set, prints "FRAMES_RECEIVED n" at most once a
// second with the far video frames decoded and handed on so far in this
// process; the call benches read it beside the frames the window drew.
void countReceivedFrame()
{
    static const bool reporting = !qEnvironmentVariableIsEmpty("TOVANA_REPORT_FRAMES");
    if (!reporting)
        return;
    static qint64 received = 0;
    static QElapsedTimer lastSaid;
    ++received;
    if (lastSaid.isValid() && lastSaid.elapsed() < 1000)
        return;
    lastSaid.start();
    QTextStream(stdout) << "FRAMES_RECEIVED " << received << Qt::endl;
}

// A sound device's element (pulsesrc, alsasrc, pulsesink, …, each an
// audio base source or sink) takes its buffer period from us: one Opus frame
// instead of the default 10 ms, half the wake-ups for the same sound and, since
// the encoder waits for a whole frame anyway, no later.
void onElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    // Looked up each time: the types exist only once a sound plugin is loaded.
    for (const char *name : {"GstAudioBaseSrc", "GstAudioBaseSink"}) {
        const GType type = g_type_from_name(name);
        if (type == 0 || !G_TYPE_CHECK_INSTANCE_TYPE(element, type))
            continue;
        g_object_set(element, "latency-time", gint64(kCallAudioDeviceBufferUs), nullptr);
        return;
    }
}

} // namespace

GstCallMediaEngine::GstCallMediaEngine(bool machineDevices, QObject *parent)
    : CallMediaEngine(parent)
    , _machineDevices(machineDevices)
{
    ensureGstInit();
}

GstCallMediaEngine::~GstCallMediaEngine()
{
    stop();
    if (_prepared)
        gst_object_unref(_prepared);
    if (_warmUp) {
        gst_element_set_state(_warmUp, GST_STATE_NULL);
        gst_object_unref(_warmUp);
    }
}

QStringList GstCallMediaEngine::missingElements()
{
    ensureGstInit();
    static const char *const needed[] = {"webrtcbin",   "nicesrc",      "nicesink",     "dtlssrtpenc",   "srtpenc",
                                         "appsrc",      "appsink",      "valve",        "volume",        "tee",
                                         "queue",       "videoconvert", "vp8enc",       "vp8dec",        "rtpvp8pay",
                                         "rtpvp8depay", "audiotestsrc", "audioconvert", "audioresample", "opusenc",
                                         "opusdec",     "rtpopuspay",   "rtpopusdepay"};
    QStringList missing;
    for (const char *name : needed) {
        if (GstElementFactory *factory = gst_element_factory_find(name))
            gst_object_unref(factory);
        else
            missing << QString::fromLatin1(name);
    }
    return missing;
}

void GstCallMediaEngine::paceSoundDevices(GstElement *bin)
{
    // The devices of the pipeline, and of the receive branches added to it,
    // are made by autoaudiosrc and autoaudiosink when they start.
    g_signal_connect(bin, "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
}

GstElement *GstCallMediaEngine::_launch(CallMediaSources &sources,
                                        const std::function<QString(const CallMediaSources &)> &describe)
{
    const auto launch = [&](const CallMediaSources &from) -> GstElement * {
        GError *error = nullptr;
        GstElement *made = gst_parse_launch(describe(from).toUtf8().constData(), &error);
        if (!error) {
            paceSoundDevices(made);
            return made;
        }
        qCWarning(lcCallMedia) << "the call media pipeline could not be made:" << error->message;
        g_error_free(error);
        if (made)
            gst_object_unref(made);
        return nullptr;
    };
    GstElement *pipeline = launch(sources);
    // A device element that is not installed: the call still goes on, on
    // the pattern and tone.
    if (!pipeline && sources != CallMediaSources{}) {
        sources = CallMediaSources{};
        _receivedAudioBranch = receivedAudioDescription(sources).toUtf8();
        pipeline = launch(sources);
    }
    return pipeline;
}

void GstCallMediaEngine::prepare(QSize videoSize)
{
    // The first connection of a process waits for its DTLS key; a webrtcbin
    // with a transceiver made now has it ready before anyone offers.
    if (!_warmUp)
        _warmUp = GstPeerConnection::makeWarmUp();
    // The call's pipeline, made and left stopped: its elements (and the
    // encoders' libraries, loaded the first time) are ready when the call
    // starts. Nothing is opened before that.
    if (_prepared || _pipeline)
        return;
    const QSize size = videoSize.isValid() ? videoSize : QSize(640, 360);
    auto sources = chooseCallMediaSources(_machineDevices ? machineCallMediaDevices() : CallMediaDevices{},
                                          fakeDevicesRequested(), false);
    const auto asked = sources;
    _prepared = _launchCall(sources, size, false);
    // Made from the pattern and tone instead (a device's element is
    // missing): start() finds that out again on its own.
    if (_prepared && sources != asked) {
        gst_object_unref(_prepared);
        _prepared = nullptr;
    }
    _preparedSources = asked;
    _preparedSize = size;
}

GstElement *GstCallMediaEngine::_launchCall(CallMediaSources &sources, QSize size, bool patternAtCameraRate)
{
    const auto describe = [&](const CallMediaSources &from) {
        const bool cameraRate = from.video == CallMediaSources::Video::Camera || patternAtCameraRate;
        return videoSourceDescription(from, size, kFramesPerSecond)
               + u" ! queue max-size-buffers=2 leaky=downstream ! videoconvert "
                 u"! vp8enc name=venc deadline=1 keyframe-max-dist=%1 target-bitrate=800000 "
                 u"! tee name=vtee allow-not-linked=true "_s.arg(CallPatternPacer::keyFrameDistance(cameraRate))
               + soundSourceDescription(from) + u" ! opusenc ! tee name=atee allow-not-linked=true"_s;
    };
    return _launch(sources, describe);
}

void GstCallMediaEngine::start(const CallMediaOptions &options)
{
    if (_pipeline)
        return;
    _options = options;
    // The devices are looked at on each join: a camera plugged in since the
    // last call is used.
    auto sources = chooseCallMediaSources(_machineDevices ? machineCallMediaDevices() : CallMediaDevices{},
                                          fakeDevicesRequested(), options.receiveOnly);
    _receivedAudioBranch = receivedAudioDescription(sources).toUtf8();
    if (options.receiveOnly) {
        // No sources, no encoders: the connections add their receive
        // branches to an otherwise empty pipeline.
        _pipeline = gst_pipeline_new(nullptr);
        paceSoundDevices(_pipeline);
        _videoOn = false;
        _muted = true;
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
        return;
    }
    if (options.soundOnly) {
        _startSoundOnly(sources);
        return;
    }
    const QSize size = options.videoSize.isValid() ? options.videoSize : QSize(640, 360);

    _pattern = callMediaPattern(options.attendeeId, options.displayName, size);
    _patternFrame = {};

    GstElement *pipeline = nullptr;
    if (_prepared && _preparedSources == sources && _preparedSize == size) {
        pipeline = _prepared;
        _prepared = nullptr;
        // Made for a camera or a still; a pattern at a camera's rate has a
        // camera's key frames.
        if (options.patternAtCameraRate) {
            GstElement *encoder = gst_bin_get_by_name(GST_BIN(pipeline), "venc");
            g_object_set(encoder, "keyframe-max-dist", CallPatternPacer::keyFrameDistance(true), nullptr);
            gst_object_unref(encoder);
        }
    } else {
        pipeline = _launchCall(sources, size, options.patternAtCameraRate);
    }
    if (!pipeline)
        return;
    _pipeline = pipeline;
    auto bin = GST_BIN(_pipeline);
    _videoSource = gst_bin_get_by_name(bin, "vsrc");
    _videoValve = gst_bin_get_by_name(bin, "vvalve");
    _videoEncoder = gst_bin_get_by_name(bin, "venc");
    _videoTee = gst_bin_get_by_name(bin, "vtee");
    _audioVolume = gst_bin_get_by_name(bin, "avol");
    _audioTee = gst_bin_get_by_name(bin, "atee");
    _camera = gst_bin_get_by_name(bin, "vcam");
    _videoOn = false;
    _muted = true;
    if (_camera) {
        // The camera opens with the video, not with the join; the frames it
        // gives go to the self-view as they are.
        gst_element_set_locked_state(_camera, TRUE);
        GstElement *local = gst_bin_get_by_name(bin, "vlocal");
        GstPeerConnection::showSelfView(local, this);
        gst_object_unref(local);
        qCInfo(lcCallMedia) << "the call sends the camera" << sources.cameraNode;
    }
    gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    if (_camera)
        return;

    // The pattern plays the camera, as a still unless told otherwise.
    _patternPacer = new CallPatternPacer(
        options.patternAtCameraRate, [this] { _pushPatternFrame(); }, this);
}

void GstCallMediaEngine::_startSoundOnly(CallMediaSources sources)
{
    // No camera, pattern or video encoder: the connections carry sound alone,
    // and any far video is dropped as it arrives.
    const auto describe = [](const CallMediaSources &from) {
        auto description = soundSourceDescription(from) + u" ! opusenc ! tee name=atee allow-not-linked=true"_s;
        // The source first, named, so that muting can close it.
        description.replace(description.indexOf(u" ! "_s), 3, u" name=asrc ! "_s);
        return description;
    };
    GstElement *pipeline = _launch(sources, describe);
    if (!pipeline)
        return;
    _pipeline = pipeline;
    auto bin = GST_BIN(_pipeline);
    _audioVolume = gst_bin_get_by_name(bin, "avol");
    _audioTee = gst_bin_get_by_name(bin, "atee");
    _soundSource = gst_bin_get_by_name(bin, "asrc");
    _videoOn = false;
    _muted = true;
    _receivedVideoWantedOutside = _receivedVideoWanted.exchange(false);
    // Muted from the start: the source stays closed until the microphone opens.
    if (_soundSource)
        gst_element_set_locked_state(_soundSource, TRUE);
    gst_element_set_state(_pipeline, GST_STATE_PLAYING);
}

void GstCallMediaEngine::stop()
{
    const auto ids = _peers.keys();
    for (const auto &id : ids)
        removePeer(id);
    if (_patternPacer) {
        delete _patternPacer;
        _patternPacer = nullptr;
    }
    if (!_pipeline)
        return;
    // A locked element keeps its state when the pipeline changes: the
    // camera and a closed sound source are closed by hand.
    if (_camera)
        gst_element_set_state(_camera, GST_STATE_NULL);
    if (_soundSource)
        gst_element_set_state(_soundSource, GST_STATE_NULL);
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    for (GstElement **element : {&_videoSource, &_videoValve, &_videoEncoder, &_videoTee, &_audioVolume, &_audioTee,
                                 &_camera, &_soundSource}) {
        if (*element)
            gst_object_unref(*element);
        *element = nullptr;
    }
    gst_object_unref(_pipeline);
    _pipeline = nullptr;
    if (_options.soundOnly)
        _receivedVideoWanted = _receivedVideoWantedOutside;
    _options.soundOnly = false;
    _videoOn = false;
    _muted = true;
    {
        const QMutexLocker lock(&_levelsLock);
        _levels.clear();
    }
    _pendingLocal = {};
    _pattern = {};
    _patternFrame = {};
    _lastRemoteFrame.invalidate();
    if (_localSink)
        _localSink->setVideoFrame({});
#ifdef __GLIBC__
    // A call's frames and pipelines leave freed memory in the allocator's
    // arenas; hand it back to the system now the call is over.
    malloc_trim(0);
#endif
}

GstPeerConnection *GstCallMediaEngine::_createPeer(const QString &attendeeId)
{
    auto *peer = new GstPeerConnection(this, _pipeline, attendeeId, _options.loopbackOnly, _options.receiveOnly,
                                       _videoTee, _audioTee);
    _peers.insert(attendeeId, peer);
    return peer;
}

void GstCallMediaEngine::addPeer(const QString &attendeeId, bool offer)
{
    if (!_pipeline || _peers.contains(attendeeId))
        return;
    GstPeerConnection *peer = _createPeer(attendeeId);
    qCInfo(lcCallMedia) << "connects to" << attendeeId << (offer ? "with an offer" : "awaiting its offer");
    if (offer)
        peer->createOffer();
    // A new connection decodes from a key frame on.
    _forceKeyFrame();
}

void GstCallMediaEngine::removePeer(const QString &attendeeId)
{
    GstPeerConnection *peer = _peers.take(attendeeId);
    if (!peer)
        return;
    delete peer;
    {
        const QMutexLocker lock(&_levelsLock);
        _levels.remove(attendeeId);
    }
    _seenFrom.remove(attendeeId);
    if (auto sink = _sinks.value(attendeeId))
        sink->setVideoFrame({});
}

void GstCallMediaEngine::handleSignal(const QString &fromAttendeeId, const QJsonObject &body)
{
    if (!_pipeline)
        return;
    const QString kind = body.value("kind"_L1).toString();
    if (kind == "offer"_L1 || kind == "answer"_L1) {
        const QByteArray text = body.value("sdp"_L1).toString().toUtf8();
        GstSDPMessage *sdp = nullptr;
        gst_sdp_message_new(&sdp);
        if (text.isEmpty()
            || gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), sdp)
                   != GST_SDP_OK
            || gst_sdp_message_medias_len(sdp) == 0) {
            qCWarning(lcCallMedia) << "dropped a malformed" << kind << "from" << fromAttendeeId;
            gst_sdp_message_free(sdp);
            return;
        }
        const bool isOffer = kind == "offer"_L1;
        qCInfo(lcCallMedia).noquote() << "received an" << kind << "from" << fromAttendeeId;
        GstPeerConnection *peer = _peers.value(fromAttendeeId);
        if (!peer && isOffer)
            peer = _createPeer(fromAttendeeId);
        if (!peer) {
            gst_sdp_message_free(sdp);
            return;
        }
        peer->setRemoteDescription(sdp, isOffer);
        if (isOffer)
            _forceKeyFrame();
    } else if (kind == "video"_L1) {
        // Whether the far end shows our video (not while its window is
        // minimised); shown again, it decodes from a key frame.
        GstPeerConnection *peer = _peers.value(fromAttendeeId);
        if (!peer)
            return;
        const bool wanted = body.value("wanted"_L1).toBool(true);
        qCInfo(lcCallMedia) << fromAttendeeId << (wanted ? "shows our video again" : "does not show our video");
        peer->setSentVideoWanted(wanted);
        if (wanted)
            _forceKeyFrame();
    } else if (kind == "candidate"_L1) {
        GstPeerConnection *peer = _peers.value(fromAttendeeId);
        const QString candidate = body.value("candidate"_L1).toString();
        const int mline = body.value("mlineIndex"_L1).toInt(-1);
        if (!peer || mline < 0 || mline > 63 || !candidate.startsWith("candidate:"_L1) || candidate.size() > 512) {
            qCWarning(lcCallMedia) << "dropped a candidate from" << fromAttendeeId;
            return;
        }
        // webrtcbin keeps a candidate that arrives before the remote description.
        peer->addCandidate(mline, candidate);
    }
}

void GstCallMediaEngine::_onLocalDescription(const QString &attendeeId, const QString &type, const QString &sdp)
{
    GstPeerConnection *peer = _peers.value(attendeeId);
    if (!peer)
        return;
    peer->setLocalDescription(type, sdp);
    qCInfo(lcCallMedia).noquote() << "sends its" << type << "to" << attendeeId;
    Q_EMIT signalReady(attendeeId, {{"kind"_L1, type}, {"sdp"_L1, sdp}});
    // The far end knows of the connection now.
    if (!_receivedVideoWanted.load() && !_options.soundOnly)
        _tellVideoWanted(attendeeId, false);
}

void GstCallMediaEngine::_onLocalCandidate(const QString &attendeeId, int mlineIndex, const QString &candidate)
{
    if (!_peers.contains(attendeeId))
        return;
    // Host candidates only: there is no STUN or TURN here.
    if (!candidate.contains(" typ host"_L1))
        return;
    if (_options.loopbackOnly && !candidate.contains(" 127.0.0.1 "_L1))
        return;
    Q_EMIT signalReady(attendeeId,
                       {{"kind"_L1, "candidate"_L1}, {"mlineIndex"_L1, mlineIndex}, {"candidate"_L1, candidate}});
}

void GstCallMediaEngine::_onReceivePad(const QString &attendeeId, void *receiverPointer)
{
    auto *receiver = static_cast<GstElement *>(receiverPointer);
    GstPeerConnection *peer = _peers.value(attendeeId);
    if (peer && GST_ELEMENT_PARENT(receiver) == _pipeline) {
        peer->adoptReceiver(receiver);
        return;
    }
    // The connection went before we heard of its stream.
    if (_pipeline && GST_ELEMENT_PARENT(receiver) == _pipeline) {
        gst_element_set_state(receiver, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(_pipeline), receiver);
        const QMutexLocker lock(&_levelsLock);
        _levels.remove(attendeeId);
    }
    gst_object_unref(receiver);
}

void GstCallMediaEngine::_onConnected(const QString &attendeeId)
{
    if (!_peers.contains(attendeeId))
        return;
    qCInfo(lcCallMedia) << "connected to" << attendeeId;
    if (!_videoOn)
        return;
    // Frames sent before the connection was up were lost: the new far end
    // gets a key frame now rather than at the next one due.
    _forceKeyFrame();
    if (_patternPacer)
        _patternPacer->sendNow();
}

void GstCallMediaEngine::_onRemoteFrame(const QString &attendeeId, const QVideoFrame &frame)
{
    // The camera's own frames, for the self-view.
    if (!_receivedVideoWanted.load())
        return;
    if (attendeeId.isEmpty()) {
        if (_videoOn)
            _showLocalFrame(frame);
        return;
    }
    if (!_peers.contains(attendeeId))
        return;
    countReceivedFrame();
    if (!_seenFrom.contains(attendeeId)) {
        _seenFrom.insert(attendeeId);
        qCInfo(lcCallMedia) << "first video frame from" << attendeeId;
    }
    if (auto sink = _sinks.value(attendeeId)) {
        sink->setVideoFrame(frame);
        _lastRemoteFrame.start();
        if (_pendingLocal.isValid() && _localSink)
            _localSink->setVideoFrame(_pendingLocal);
        _pendingLocal = {};
    }
}

void GstCallMediaEngine::_showLocalFrame(const QVideoFrame &frame)
{
    if (!_localSink)
        return;
    // Far video arriving: the self-view waits for its next frame (a frame
    // time at most) instead of costing a redraw of its own. The window is
    // then drawn at the far video's rate, not at the sum of both rates.
    constexpr qint64 kFarVideoFlowingMs = 100;
    if (_lastRemoteFrame.isValid() && _lastRemoteFrame.elapsed() < kFarVideoFlowingMs) {
        _pendingLocal = frame;
        return;
    }
    _pendingLocal = {};
    _localSink->setVideoFrame(frame);
}

void GstCallMediaEngine::_storeRemoteAudioLevel(const QString &attendeeId, double level)
{
    // A connection's receive branches stop before its level is forgotten
    // (removePeer), so no level outlives its connection.
    const QMutexLocker lock(&_levelsLock);
    auto &entry = _levels[attendeeId];
    entry.value = level;
    entry.at.start();
}

double GstCallMediaEngine::receivedAudioLevel(const QString &attendeeId) const
{
    const QMutexLocker lock(&_levelsLock);
    const auto it = _levels.constFind(attendeeId);
    if (it == _levels.cend() || !it->at.isValid() || it->at.elapsed() > kLevelLifetimeMs)
        return 0;
    return it->value;
}

void GstCallMediaEngine::setVideoEnabled(bool on)
{
    if (!_pipeline || !_videoValve || on == _videoOn)
        return;
    _videoOn = on;
    g_object_set(_videoValve, "drop", on ? FALSE : TRUE, nullptr);
    if (_camera) {
        // Off closes the device (its light goes out); on opens it again.
        gst_element_set_locked_state(_camera, on ? FALSE : TRUE);
        if (on)
            gst_element_sync_state_with_parent(_camera);
        else
            gst_element_set_state(_camera, GST_STATE_NULL);
    }
    if (on) {
        _forceKeyFrame();
        if (_patternPacer)
            _patternPacer->setOn(true);
    } else {
        if (_patternPacer)
            _patternPacer->setOn(false);
        if (_localSink)
            _localSink->setVideoFrame({});
    }
}

void GstCallMediaEngine::setMuted(bool muted)
{
    if (!_pipeline || !_audioVolume)
        return;
    _muted = muted;
    g_object_set(_audioVolume, "mute", muted ? TRUE : FALSE, nullptr);
    if (_soundSource) {
        // Sound only: muted, nothing is captured, made or encoded at all.
        gst_element_set_locked_state(_soundSource, muted ? TRUE : FALSE);
        if (muted)
            gst_element_set_state(_soundSource, GST_STATE_NULL);
        else
            gst_element_sync_state_with_parent(_soundSource);
    }
}

void GstCallMediaEngine::setReceivedVideoWanted(bool wanted)
{
    if (_pipeline && _options.soundOnly) {
        _receivedVideoWantedOutside = wanted;
        return;
    }
    if (_receivedVideoWanted.exchange(wanted) == wanted)
        return;
    // Packets dropped as they arrive, before the queue's thread and the
    // depayloader: nothing is handed on or decoded. Back on,
    // the depayloader waits for a key frame and asks the sender for one.
    // And the far ends stop sending it until it is wanted again (what
    // signalReady sets off may end a connection: the ids are a copy).
    const auto ids = _peers.keys();
    for (const auto &id : ids) {
        if (GstPeerConnection *peer = _peers.value(id)) {
            peer->setReceivedVideoWanted(wanted);
            _tellVideoWanted(id, wanted);
        }
    }
}

quint64 GstCallMediaEngine::unseenVideoDropped(const QString &attendeeId) const
{
    const GstPeerConnection *peer = _peers.value(attendeeId);
    return peer ? peer->unseenVideoDropped() : 0;
}

void GstCallMediaEngine::_tellVideoWanted(const QString &attendeeId, bool wanted)
{
    Q_EMIT signalReady(attendeeId, {{"kind"_L1, "video"_L1}, {"wanted"_L1, wanted}});
}

void GstCallMediaEngine::setVideoSink(const QString &attendeeId, QVideoSink *sink)
{
    if (attendeeId.isEmpty()) {
        _localSink = sink;
        return;
    }
    if (sink)
        _sinks.insert(attendeeId, sink);
    else
        _sinks.remove(attendeeId);
}

void GstCallMediaEngine::_pushPatternFrame()
{
    if (!_pipeline || !_videoOn)
        return;
    const auto bytes = gsize(_pattern.sizeInBytes());
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, _pattern.constBits(), bytes);
    gst_app_src_push_buffer(GST_APP_SRC(_videoSource), buffer);
    if (_localSink && _receivedVideoWanted.load()) {
        // The pattern does not change: one frame made once, shown again.
        if (!_patternFrame.isValid()) {
            QVideoFrame frame(QVideoFrameFormat(_pattern.size(), QVideoFrameFormat::Format_RGBX8888));
            if (frame.map(QVideoFrame::WriteOnly)) {
                for (int y = 0; y < _pattern.height(); ++y)
                    std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), _pattern.constScanLine(y),
                                qMin<qsizetype>(_pattern.bytesPerLine(), frame.bytesPerLine(0)));
                frame.unmap();
                _patternFrame = frame;
            }
        }
        if (_patternFrame.isValid() && _localSink->videoFrame() != _patternFrame)
            _showLocalFrame(_patternFrame);
    }
}

void GstCallMediaEngine::_forceKeyFrame()
{
    if (!_videoEncoder)
        return;
    GstPad *pad = gst_element_get_static_pad(_videoEncoder, "src");
    gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    gst_object_unref(pad);
}

} // namespace tovana
