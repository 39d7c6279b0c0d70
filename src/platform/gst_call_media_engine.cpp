#include "gst_call_media_engine.h"

#include "call_media_devices.h"

#include <QLoggingCategory>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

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
constexpr auto kVideoRtpCaps = "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";
constexpr auto kAudioRtpCaps = "application/x-rtp,media=audio,encoding-name=OPUS,payload=97,clock-rate=48000";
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

// What a GStreamer callback needs to find its way back: the engine lives on
// the Qt thread and outlives its pipeline (stop() joins the threads first).
struct PeerLink
{
    GstCallMediaEngine *engine;
    QString attendeeId;
};

void deleteLink(gpointer data, GClosure *)
{
    delete static_cast<PeerLink *>(data);
}

void deleteLinkNotify(gpointer data)
{
    delete static_cast<PeerLink *>(data);
}

void setIfPresent(GObject *object, const char *property, gboolean value)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(object), property))
        g_object_set(object, property, value, nullptr);
}

// libnice leaves 127.0.0.1 out when the machine has another interface; the
// stand-in's set-up has no STUN or TURN, so loopback host candidates are
// the ones both ends can reach.
void useLoopbackOnly(GstElement *webrtc)
{
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    setIfPresent(ice, "ice-tcp", FALSE);
    NiceAgent *agent = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
        g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        NiceAddress address;
        nice_address_init(&address);
        nice_address_set_from_string(&address, "127.0.0.1");
        nice_agent_add_local_address(agent, &address);
        g_object_unref(agent);
    }
    g_object_unref(ice);
}

GstElement *makeWebrtc()
{
    GstElement *webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (webrtc)
        gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-bundle");
    return webrtc;
}

QString sdpText(GstWebRTCSessionDescription *description)
{
    gchar *text = gst_sdp_message_as_text(description->sdp);
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

} // namespace

struct GstCallMediaEngine::Peer
{
    QString attendeeId;
    GstElement *webrtc = nullptr;
    GstElement *videoQueue = nullptr;
    GstElement *videoPay = nullptr;
    GstElement *audioQueue = nullptr;
    GstElement *audioPay = nullptr;
    GstPad *videoTeePad = nullptr;
    GstPad *audioTeePad = nullptr;
    QList<GstElement *> receivers;
};

namespace {

void onIceCandidate(GstElement *, guint mlineIndex, gchar *candidate, gpointer data)
{
    auto *link = static_cast<PeerLink *>(data);
    const QString text = QString::fromUtf8(candidate);
    QMetaObject::invokeMethod(
        link->engine,
        [engine = link->engine, id = link->attendeeId, mlineIndex, text] {
            engine->_onLocalCandidate(id, int(mlineIndex), text);
        },
        Qt::QueuedConnection);
}

// A connection is up: its far end can decode from the next key frame.
void onConnectionState(GstElement *webrtc, GParamSpec *, gpointer data)
{
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (state != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
        return;
    auto *link = static_cast<PeerLink *>(data);
    QMetaObject::invokeMethod(
        link->engine, [engine = link->engine, id = link->attendeeId] { engine->_onConnected(id); },
        Qt::QueuedConnection);
}

GstFlowReturn onVideoSample(GstAppSink *sink, gpointer data);
GstFlowReturn onAudioSample(GstAppSink *sink, gpointer data);

// A received stream: decoded into an appsink. Linked here on the streaming
// thread, since a pad left unlinked for a moment ends its source's stream.
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto *link = static_cast<PeerLink *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *structure = gst_caps_get_structure(caps, 0);
    const char *mediaName = structure ? gst_structure_get_string(structure, "media") : nullptr;
    const QString media = QString::fromUtf8(mediaName ? mediaName : "");
    gst_caps_unref(caps);
    const bool video = media == "video"_L1;
    if (!video && media != "audio"_L1)
        return;
    const QByteArray description =
        video ? QByteArrayLiteral(
            "valve name=seen ! queue ! rtpvp8depay request-keyframe=true wait-for-keyframe=true ! vp8dec "
            "! videoconvert ! video/x-raw,format=RGBx "
            "! appsink name=sink sync=false max-buffers=2 drop=true")
              : link->engine->receivedAudioBranch();
    GError *error = nullptr;
    GstElement *receiver = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (error) {
        qCWarning(lcCallMedia) << "a receive branch could not be made:" << error->message;
        g_error_free(error);
        if (receiver)
            gst_object_unref(receiver);
        return;
    }
    if (video && !link->engine->receivedVideoWanted()) {
        GstElement *seen = gst_bin_get_by_name(GST_BIN(receiver), "seen");
        g_object_set(seen, "drop", TRUE, nullptr);
        gst_object_unref(seen);
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(receiver), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = video ? onVideoSample : onAudioSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new PeerLink{link->engine, link->attendeeId},
                               deleteLinkNotify);
    gst_object_unref(sink);
    GstElement *parent = GST_ELEMENT(gst_element_get_parent(webrtc));
    if (!parent) {
        gst_object_unref(receiver);
        return;
    }
    gst_bin_add(GST_BIN(parent), receiver);
    gst_element_sync_state_with_parent(receiver);
    GstPad *receiverPad = gst_element_get_static_pad(receiver, "sink");
    if (gst_pad_link(pad, receiverPad) != GST_PAD_LINK_OK)
        qCWarning(lcCallMedia) << "a received" << media << "stream could not be linked";
    gst_object_unref(receiverPad);
    gst_object_unref(parent);
    // The peer's teardown removes it with the connection.
    gst_object_ref(receiver);
    QMetaObject::invokeMethod(
        link->engine, [engine = link->engine, id = link->attendeeId, receiver] { engine->_onReceivePad(id, receiver); },
        Qt::QueuedConnection);
}

// Sets the local description from a create-offer or create-answer reply and
// sends it on; runs on webrtcbin's thread.
void onDescriptionCreated(GstPromise *promise, gpointer data)
{
    auto *link = static_cast<PeerLink *>(data);
    const GstStructure *reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription *description = nullptr;
    const char *field = nullptr;
    if (reply && gst_structure_has_field(reply, "offer"))
        field = "offer";
    else if (reply && gst_structure_has_field(reply, "answer"))
        field = "answer";
    if (field)
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    gst_promise_unref(promise);
    if (!description) {
        qCWarning(lcCallMedia) << "could not create a session description for" << link->attendeeId;
        return;
    }
    QMetaObject::invokeMethod(
        link->engine,
        [engine = link->engine, id = link->attendeeId, type = QString::fromLatin1(field), sdp = sdpText(description)] {
            engine->_onLocalDescription(id, type, sdp);
        },
        Qt::QueuedConnection);
    gst_webrtc_session_description_free(description);
}

void createDescription(GstElement *webrtc, GstCallMediaEngine *engine, const QString &attendeeId, const char *action)
{
    auto *promise = gst_promise_new_with_change_func(onDescriptionCreated, new PeerLink{engine, attendeeId},
                                                     deleteLinkNotify);
    g_signal_emit_by_name(webrtc, action, nullptr, promise);
}

struct RemoteSet
{
    GstElement *webrtc;
    PeerLink link;
    bool answer;
};

// The remote offer is in: answer it (on webrtcbin's thread).
void onRemoteSet(GstPromise *promise, gpointer data)
{
    auto *set = static_cast<RemoteSet *>(data);
    const GstStructure *reply = gst_promise_get_reply(promise);
    if (reply && gst_structure_has_field(reply, "error")) {
        GError *error = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        qCWarning(lcCallMedia) << "a remote description was refused:" << (error ? error->message : "");
        if (error)
            g_error_free(error);
    } else if (set->answer) {
        createDescription(set->webrtc, set->link.engine, set->link.attendeeId, "create-answer");
    }
    gst_promise_unref(promise);
}

void deleteRemoteSet(gpointer data)
{
    auto *set = static_cast<RemoteSet *>(data);
    gst_object_unref(set->webrtc);
    delete set;
}

GstFlowReturn onVideoSample(GstAppSink *sink, gpointer data)
{
    auto *link = static_cast<PeerLink *>(data);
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
            const int sourceStride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
            const int rowBytes = qMin(size.width() * 4, qMin(sourceStride, frame.bytesPerLine(0)));
            const auto *from = map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, 0);
            for (int y = 0; y < size.height(); ++y)
                std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), from + y * sourceStride, rowBytes);
            frame.unmap();
            QMetaObject::invokeMethod(
                link->engine,
                [engine = link->engine, id = link->attendeeId, frame] { engine->_onRemoteFrame(id, frame); },
                Qt::QueuedConnection);
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstFlowReturn onAudioSample(GstAppSink *sink, gpointer data)
{
    auto *link = static_cast<PeerLink *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *samples = reinterpret_cast<const qint16 *>(map.data);
        const gsize count = map.size / sizeof(qint16);
        double sum = 0;
        for (gsize i = 0; i < count; ++i)
            sum += double(samples[i]) * samples[i];
        const double level = count ? std::sqrt(sum / double(count)) / 32768.0 : 0.0;
        gst_buffer_unmap(buffer, &map);
        QMetaObject::invokeMethod(
            link->engine,
            [engine = link->engine, id = link->attendeeId, level] { engine->_onRemoteAudioLevel(id, level); },
            Qt::QueuedConnection);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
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

void GstCallMediaEngine::prepare()
{
    // The first connection of a process waits for its DTLS key; a webrtcbin
    // with a transceiver made now has it ready before anyone offers.
    if (_warmUp)
        return;
    _warmUp = makeWebrtc();
    if (!_warmUp)
        return;
    gst_object_ref_sink(_warmUp);
    GstCaps *caps = gst_caps_from_string(kVideoRtpCaps);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(_warmUp, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, caps,
                          &transceiver);
    gst_caps_unref(caps);
    if (transceiver)
        gst_object_unref(transceiver);
    gst_element_set_state(_warmUp, GST_STATE_READY);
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
        _videoOn = false;
        _muted = true;
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
        return;
    }
    const QSize size = options.videoSize.isValid() ? options.videoSize : QSize(640, 360);

    _pattern = callMediaPattern(options.attendeeId, options.displayName, size);
    _patternFrame = {};

    const auto launch = [&](const CallMediaSources &from) -> GstElement * {
        const bool cameraRate = from.video == CallMediaSources::Video::Camera || options.patternAtCameraRate;
        const QString description = videoSourceDescription(from, size, kFramesPerSecond)
                                    + u" ! queue max-size-buffers=2 leaky=downstream ! videoconvert "
                                      u"! vp8enc name=venc deadline=1 keyframe-max-dist=%1 target-bitrate=800000 "
                                      u"! tee name=vtee allow-not-linked=true "_s.arg(
                                          CallPatternPacer::keyFrameDistance(cameraRate))
                                    + soundSourceDescription(from)
                                    + u" ! opusenc ! tee name=atee allow-not-linked=true"_s;
        GError *error = nullptr;
        GstElement *made = gst_parse_launch(description.toUtf8().constData(), &error);
        if (!error)
            return made;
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
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onVideoSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(local), &callbacks, new PeerLink{this, QString()}, deleteLinkNotify);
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
    // camera is closed by hand.
    if (_camera)
        gst_element_set_state(_camera, GST_STATE_NULL);
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    for (GstElement **element :
         {&_videoSource, &_videoValve, &_videoEncoder, &_videoTee, &_audioVolume, &_audioTee, &_camera}) {
        if (*element)
            gst_object_unref(*element);
        *element = nullptr;
    }
    gst_object_unref(_pipeline);
    _pipeline = nullptr;
    _videoOn = false;
    _muted = true;
    _levels.clear();
    _pendingLocal = {};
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

GstCallMediaEngine::Peer *GstCallMediaEngine::_createPeer(const QString &attendeeId)
{
    auto *peer = new Peer;
    peer->attendeeId = attendeeId;
    peer->webrtc = makeWebrtc();
    if (_options.loopbackOnly)
        useLoopbackOnly(peer->webrtc);
    g_signal_connect_data(peer->webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), new PeerLink{this, attendeeId},
                          deleteLink, GConnectFlags(0));
    g_signal_connect_data(peer->webrtc, "pad-added", G_CALLBACK(onPadAdded), new PeerLink{this, attendeeId}, deleteLink,
                          GConnectFlags(0));
    g_signal_connect_data(peer->webrtc, "notify::connection-state", G_CALLBACK(onConnectionState),
                          new PeerLink{this, attendeeId}, deleteLink, GConnectFlags(0));
    auto bin = GST_BIN(_pipeline);
    gst_bin_add(bin, peer->webrtc);
    // Running before anything flows into it: a sending branch that meets a
    // pad not yet active stops for good, and the call goes on without it.
    gst_element_sync_state_with_parent(peer->webrtc);
    if (_options.receiveOnly) {
        GstCaps *caps = gst_caps_from_string(kVideoRtpCaps);
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_signal_emit_by_name(peer->webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                              &transceiver);
        gst_caps_unref(caps);
        if (transceiver)
            gst_object_unref(transceiver);
        _peers.insert(attendeeId, peer);
        return peer;
    }

    // Our sending branches: a payloader per connection after the shared encoder.
    const auto branch = [&](GstElement *tee, const char *payloader, const char *rtpCaps, int payloadType,
                            GstElement *&queue, GstElement *&pay, GstPad *&teePad) {
        queue = gst_element_factory_make("queue", nullptr);
        pay = gst_element_factory_make(payloader, nullptr);
        g_object_set(pay, "pt", payloadType, nullptr);
        gst_bin_add_many(bin, queue, pay, nullptr);
        gst_element_link(queue, pay);
        GstCaps *caps = gst_caps_from_string(rtpCaps);
        GstPadTemplate *templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(peer->webrtc), "sink_%u");
        GstPad *sinkPad = gst_element_request_pad(peer->webrtc, templ, nullptr, caps);
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(sinkPad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            g_object_set(transceiver, "codec-preferences", caps, nullptr);
            gst_util_set_object_arg(G_OBJECT(transceiver), "direction", "sendrecv");
            gst_object_unref(transceiver);
        }
        gst_caps_unref(caps);
        GstPad *payPad = gst_element_get_static_pad(pay, "src");
        gst_pad_link(payPad, sinkPad);
        gst_object_unref(payPad);
        gst_object_unref(sinkPad);
        // Downstream first, the tee's pad last: data meets only running elements.
        gst_element_sync_state_with_parent(pay);
        gst_element_sync_state_with_parent(queue);
        teePad = gst_element_request_pad_simple(tee, "src_%u");
        GstPad *queuePad = gst_element_get_static_pad(queue, "sink");
        gst_pad_link(teePad, queuePad);
        gst_object_unref(queuePad);
    };
    branch(_videoTee, "rtpvp8pay", kVideoRtpCaps, 96, peer->videoQueue, peer->videoPay, peer->videoTeePad);
    branch(_audioTee, "rtpopuspay", kAudioRtpCaps, 97, peer->audioQueue, peer->audioPay, peer->audioTeePad);
    _peers.insert(attendeeId, peer);
    return peer;
}

void GstCallMediaEngine::addPeer(const QString &attendeeId, bool offer)
{
    if (!_pipeline || _peers.contains(attendeeId))
        return;
    Peer *peer = _createPeer(attendeeId);
    if (offer)
        createDescription(peer->webrtc, this, attendeeId, "create-offer");
    // A new connection decodes from a key frame on.
    _forceKeyFrame();
}

void GstCallMediaEngine::_destroyPeer(Peer *peer)
{
    auto bin = GST_BIN(_pipeline);
    const auto unlinkTee = [&](GstElement *tee, GstPad *teePad) {
        if (!teePad)
            return;
        if (GstPad *peerPad = gst_pad_get_peer(teePad)) {
            gst_pad_unlink(teePad, peerPad);
            gst_object_unref(peerPad);
        }
        gst_element_release_request_pad(tee, teePad);
        gst_object_unref(teePad);
    };
    unlinkTee(_videoTee, peer->videoTeePad);
    unlinkTee(_audioTee, peer->audioTeePad);
    g_signal_handlers_disconnect_matched(peer->webrtc, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onIceCandidate), nullptr);
    g_signal_handlers_disconnect_matched(peer->webrtc, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onPadAdded), nullptr);
    g_signal_handlers_disconnect_matched(peer->webrtc, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onConnectionState), nullptr);
    QList<GstElement *> elements{peer->webrtc, peer->videoQueue, peer->videoPay, peer->audioQueue, peer->audioPay};
    elements += peer->receivers;
    for (GstElement *element : elements) {
        if (!element)
            continue;
        gst_element_set_state(element, GST_STATE_NULL);
        gst_bin_remove(bin, element);
    }
    for (GstElement *receiver : std::as_const(peer->receivers))
        gst_object_unref(receiver);
    delete peer;
}

void GstCallMediaEngine::removePeer(const QString &attendeeId)
{
    Peer *peer = _peers.take(attendeeId);
    if (!peer)
        return;
    _destroyPeer(peer);
    _levels.remove(attendeeId);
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
        Peer *peer = _peers.value(fromAttendeeId);
        if (!peer && isOffer)
            peer = _createPeer(fromAttendeeId);
        if (!peer) {
            gst_sdp_message_free(sdp);
            return;
        }
        auto *description = gst_webrtc_session_description_new(
            isOffer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
        auto *set = new RemoteSet{GST_ELEMENT(gst_object_ref(peer->webrtc)), PeerLink{this, fromAttendeeId}, isOffer};
        GstPromise *promise = gst_promise_new_with_change_func(onRemoteSet, set, deleteRemoteSet);
        g_signal_emit_by_name(peer->webrtc, "set-remote-description", description, promise);
        gst_webrtc_session_description_free(description);
        if (isOffer)
            _forceKeyFrame();
    } else if (kind == "candidate"_L1) {
        Peer *peer = _peers.value(fromAttendeeId);
        const QString candidate = body.value("candidate"_L1).toString();
        const int mline = body.value("mlineIndex"_L1).toInt(-1);
        if (!peer || mline < 0 || mline > 63 || !candidate.startsWith("candidate:"_L1) || candidate.size() > 512) {
            qCWarning(lcCallMedia) << "dropped a candidate from" << fromAttendeeId;
            return;
        }
        // webrtcbin keeps a candidate that arrives before the remote description.
        g_signal_emit_by_name(peer->webrtc, "add-ice-candidate", guint(mline), candidate.toUtf8().constData());
    }
}

void GstCallMediaEngine::_onLocalDescription(const QString &attendeeId, const QString &type, const QString &sdp)
{
    Peer *peer = _peers.value(attendeeId);
    if (!peer)
        return;
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = sdp.toUtf8();
    gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), message);
    auto *description = gst_webrtc_session_description_new(
        type == "offer"_L1 ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    g_signal_emit_by_name(peer->webrtc, "set-local-description", description, nullptr);
    gst_webrtc_session_description_free(description);
    Q_EMIT signalReady(attendeeId, {{"kind"_L1, type}, {"sdp"_L1, sdp}});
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
    Peer *peer = _peers.value(attendeeId);
    if (peer && GST_ELEMENT_PARENT(receiver) == _pipeline) {
        peer->receivers.append(receiver);
        return;
    }
    // The connection went before we heard of its stream.
    if (_pipeline && GST_ELEMENT_PARENT(receiver) == _pipeline) {
        gst_element_set_state(receiver, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(_pipeline), receiver);
    }
    gst_object_unref(receiver);
}

void GstCallMediaEngine::_onConnected(const QString &attendeeId)
{
    if (!_peers.contains(attendeeId) || !_videoOn)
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

void GstCallMediaEngine::_onRemoteAudioLevel(const QString &attendeeId, double level)
{
    if (!_peers.contains(attendeeId))
        return;
    auto &entry = _levels[attendeeId];
    entry.value = level;
    entry.at.start();
}

double GstCallMediaEngine::receivedAudioLevel(const QString &attendeeId) const
{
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
}

void GstCallMediaEngine::setReceivedVideoWanted(bool wanted)
{
    if (_receivedVideoWanted.exchange(wanted) == wanted)
        return;
    // Packets dropped as they arrive, before the queue's thread and the
    // depayloader: nothing is handed on or decoded. Back on,
    // the depayloader waits for a key frame and asks the sender for one.
    for (Peer *peer : std::as_const(_peers)) {
        for (GstElement *receiver : std::as_const(peer->receivers)) {
            if (GstElement *seen = gst_bin_get_by_name(GST_BIN(receiver), "seen")) {
                g_object_set(seen, "drop", wanted ? FALSE : TRUE, nullptr);
                gst_object_unref(seen);
            }
        }
    }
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

void loadCallMedia()
{
    static const bool loaded = [] {
        const QStringList missing = GstCallMediaEngine::missingElements();
        return missing.isEmpty();
    }();
    Q_UNUSED(loaded);
}

std::unique_ptr<CallMediaEngine> createCallMediaEngine(bool machineDevices)
{
    const QStringList missing = GstCallMediaEngine::missingElements();
    if (!missing.isEmpty()) {
        static bool said = false;
        if (!said) {
            said = true;
            qCWarning(lcCallMedia) << "calls run without audio and video: missing GStreamer elements" << missing;
        }
        return nullptr;
    }
    return std::make_unique<GstCallMediaEngine>(machineDevices);
}

} // namespace tovana
