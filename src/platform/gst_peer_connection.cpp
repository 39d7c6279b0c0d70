#include "gst_peer_connection.h"

#include "gst_call_media_engine.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <nice/agent.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcCallMedia)

namespace {

constexpr auto kVideoRtpCaps = "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";
constexpr auto kAudioRtpCaps = "application/x-rtp,media=audio,encoding-name=OPUS,payload=97,clock-rate=48000";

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

// libnice is in the process once webrtcbin has made its ICE agent (the
// agent's library links it), so its three calls are looked up there: the app
// links neither libnice nor the twenty-odd libraries that come with it,
// which would otherwise be loaded and bound at every start.
struct NiceCalls
{
    decltype(&nice_address_init) addressInit = nullptr;
    decltype(&nice_address_set_from_string) addressSetFromString = nullptr;
    decltype(&nice_agent_add_local_address) addLocalAddress = nullptr;

    [[nodiscard]] bool complete() const { return addressInit && addressSetFromString && addLocalAddress; }
};

const NiceCalls &niceCalls()
{
    static const NiceCalls calls = [] {
        QLibrary library(QStringLiteral("nice"), 10);
        NiceCalls found;
        found.addressInit = reinterpret_cast<decltype(found.addressInit)>(library.resolve("nice_address_init"));
        found.addressSetFromString = reinterpret_cast<decltype(found.addressSetFromString)>(
            library.resolve("nice_address_set_from_string"));
        found.addLocalAddress = reinterpret_cast<decltype(found.addLocalAddress)>(
            library.resolve("nice_agent_add_local_address"));
        return found;
    }();
    return calls;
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
    const auto &nice = niceCalls();
    if (agent && nice.complete()) {
        NiceAddress address;
        nice.addressInit(&address);
        nice.addressSetFromString(&address, "127.0.0.1");
        nice.addLocalAddress(agent, &address);
    } else if (agent) {
        qCWarning(lcCallMedia) << "libnice's calls not found: loopback candidates left out";
    }
    if (agent)
        g_object_unref(agent);
    g_object_unref(ice);
}

// While nobody sees the far video, its packets are dropped where they come
// in, before decryption, the session and the jitter buffer: the call's
// connection still carries them (the far end is told nothing), but this end
// spends next to nothing on them. An RTP header travels in the clear; the
// video's payload type is the one our descriptions give it, and no RTCP
// packet type reads as it. One short run of packets in every
// kUnseenVideoKeptEvery still goes in: decryption follows the sequence
// numbers to know where the stream is, and would lose its place after a gap
// of half their range.
constexpr guint8 kVideoPayloadType = 96;
constexpr guint kUnseenVideoKeptEvery = 4096;
constexpr guint kUnseenVideoKeptRun = 8;

bool isUnseenVideoPacket(GstBuffer *buffer)
{
    guint8 header[4];
    if (gst_buffer_extract(buffer, 0, header, sizeof header) != sizeof header)
        return false;
    if ((header[0] & 0xC0) != 0x80 || (header[1] & 0x7F) != kVideoPayloadType)
        return false;
    const guint sequence = (guint(header[2]) << 8) | header[3];
    return sequence % kUnseenVideoKeptEvery >= kUnseenVideoKeptRun;
}

// Counts what it drops in the connection's tally.
GstPadProbeReturn dropUnseenVideo(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *dropped = static_cast<std::atomic<quint64> *>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        if (!isUnseenVideoPacket(GST_PAD_PROBE_INFO_BUFFER(info)))
            return GST_PAD_PROBE_OK;
        ++*dropped;
        return GST_PAD_PROBE_DROP;
    }
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList *list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        gst_buffer_list_foreach(
            list,
            [](GstBuffer **buffer, guint, gpointer data) -> gboolean {
                if (isUnseenVideoPacket(*buffer)) {
                    gst_buffer_unref(*buffer);
                    *buffer = nullptr;
                    ++*static_cast<std::atomic<quint64> *>(data);
                }
                return TRUE;
            },
            dropped);
        GST_PAD_PROBE_INFO_DATA(info) = list;
        if (gst_buffer_list_length(list) == 0)
            return GST_PAD_PROBE_DROP;
    }
    return GST_PAD_PROBE_OK;
}

// The sources of the connection's network packets inside webrtcbin (made
// with its transport, at the first description).
QList<GstElement *> packetSources(GstElement *webrtc)
{
    QList<GstElement *> found;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(webrtc));
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto *element = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory *factory = gst_element_get_factory(element);
            if (factory && qstrcmp(GST_OBJECT_NAME(factory), "nicesrc") == 0)
                found.append(GST_ELEMENT(gst_object_ref(element)));
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            for (GstElement *element : std::as_const(found))
                gst_object_unref(element);
            found.clear();
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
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

GstFlowReturn onVideoSample(GstAppSink *sink, gpointer data);
GstPadProbeReturn measureAudio(GstPad *, GstPadProbeInfo *info, gpointer data);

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

// A received stream: the video decoded into an appsink, the sound decoded,
// measured and played. Linked here on the streaming thread, since a pad
// left unlinked for a moment ends its source's stream.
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
    if (video) {
        GstElement *sink = gst_bin_get_by_name(GST_BIN(receiver), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onVideoSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new PeerLink{link->engine, link->attendeeId},
                                   deleteLinkNotify);
        gst_object_unref(sink);
    } else {
        GstElement *decoder = gst_bin_get_by_name(GST_BIN(receiver), "heard");
        GstPad *decoded = gst_element_get_static_pad(decoder, "src");
        gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, measureAudio,
                          new PeerLink{link->engine, link->attendeeId}, deleteLinkNotify);
        gst_object_unref(decoded);
        gst_object_unref(decoder);
    }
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

// The loudness of each decoded buffer (the decoder gives 16-bit samples).
GstPadProbeReturn measureAudio(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *link = static_cast<PeerLink *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *samples = reinterpret_cast<const qint16 *>(map.data);
        const gsize count = map.size / sizeof(qint16);
        double sum = 0;
        for (gsize i = 0; i < count; ++i)
            sum += double(samples[i]) * samples[i];
        const double level = count ? std::sqrt(sum / double(count)) / 32768.0 : 0.0;
        gst_buffer_unmap(buffer, &map);
        link->engine->_storeRemoteAudioLevel(link->attendeeId, level);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

GstPeerConnection::GstPeerConnection(GstCallMediaEngine *engine, GstElement *pipeline, const QString &attendeeId,
                                     bool loopbackOnly, bool receiveOnly, GstElement *videoTee, GstElement *audioTee)
    : _engine(engine)
    , _attendeeId(attendeeId)
    , _pipeline(pipeline)
    , _videoTee(videoTee)
    , _audioTee(audioTee)
{
    _webrtc = makeWebrtc();
    if (loopbackOnly)
        useLoopbackOnly(_webrtc);
    g_signal_connect_data(_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), new PeerLink{engine, attendeeId},
                          deleteLink, GConnectFlags(0));
    g_signal_connect_data(_webrtc, "pad-added", G_CALLBACK(onPadAdded), new PeerLink{engine, attendeeId}, deleteLink,
                          GConnectFlags(0));
    g_signal_connect_data(_webrtc, "notify::connection-state", G_CALLBACK(onConnectionState),
                          new PeerLink{engine, attendeeId}, deleteLink, GConnectFlags(0));
    auto bin = GST_BIN(_pipeline);
    gst_bin_add(bin, _webrtc);
    // Running before anything flows into it: a sending branch that meets a
    // pad not yet active stops for good, and the call goes on without it.
    gst_element_sync_state_with_parent(_webrtc);
    if (receiveOnly) {
        GstCaps *caps = gst_caps_from_string(kVideoRtpCaps);
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_signal_emit_by_name(_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                              &transceiver);
        gst_caps_unref(caps);
        if (transceiver)
            gst_object_unref(transceiver);
        return;
    }

    // Our sending branches: a payloader per connection after the shared encoder.
    // The video's gets a thread of its own (a queue), so that the encoder,
    // the busiest thread of a call, hands each connection its frame and goes
    // on. A sound packet is small: the encoder's thread sends it itself
    // rather than wake another thread 50 times a second.
    const auto branch = [&](GstElement *tee, const char *payloader, const char *rtpCaps, int payloadType,
                            GstElement **queue, GstElement *&pay, GstPad *&teePad) {
        pay = gst_element_factory_make(payloader, nullptr);
        g_object_set(pay, "pt", payloadType, nullptr);
        gst_bin_add(bin, pay);
        if (queue) {
            *queue = gst_element_factory_make("queue", nullptr);
            gst_bin_add(bin, *queue);
            gst_element_link(*queue, pay);
        }
        GstCaps *caps = gst_caps_from_string(rtpCaps);
        GstPadTemplate *templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(_webrtc), "sink_%u");
        GstPad *sinkPad = gst_element_request_pad(_webrtc, templ, nullptr, caps);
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
        if (queue)
            gst_element_sync_state_with_parent(*queue);
        teePad = gst_element_request_pad_simple(tee, "src_%u");
        GstPad *branchPad = gst_element_get_static_pad(queue ? *queue : pay, "sink");
        gst_pad_link(teePad, branchPad);
        gst_object_unref(branchPad);
    };
    // A sound-only meeting has no video to send, and offers none.
    if (_videoTee)
        branch(_videoTee, "rtpvp8pay", kVideoRtpCaps, 96, &_videoQueue, _videoPay, _videoTeePad);
    branch(_audioTee, "rtpopuspay", kAudioRtpCaps, 97, nullptr, _audioPay, _audioTeePad);
}

GstPeerConnection::~GstPeerConnection()
{
    _stopDroppingUnseenVideo();
    setSentVideoWanted(true);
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
    unlinkTee(_videoTee, _videoTeePad);
    unlinkTee(_audioTee, _audioTeePad);
    g_signal_handlers_disconnect_matched(_webrtc, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onIceCandidate), nullptr);
    g_signal_handlers_disconnect_matched(_webrtc, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onPadAdded), nullptr);
    g_signal_handlers_disconnect_matched(_webrtc, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(onConnectionState), nullptr);
    QList<GstElement *> elements{_webrtc, _videoQueue, _videoPay, _audioPay};
    elements += _receivers;
    for (GstElement *element : elements) {
        if (!element)
            continue;
        gst_element_set_state(element, GST_STATE_NULL);
        gst_bin_remove(bin, element);
    }
    for (GstElement *receiver : std::as_const(_receivers))
        gst_object_unref(receiver);
}

void GstPeerConnection::createOffer()
{
    createDescription(_webrtc, _engine, _attendeeId, "create-offer");
}

void GstPeerConnection::setRemoteDescription(GstSDPMessage *sdp, bool isOffer)
{
    auto *description = gst_webrtc_session_description_new(
        isOffer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    auto *set = new RemoteSet{GST_ELEMENT(gst_object_ref(_webrtc)), PeerLink{_engine, _attendeeId}, isOffer};
    GstPromise *promise = gst_promise_new_with_change_func(onRemoteSet, set, deleteRemoteSet);
    g_signal_emit_by_name(_webrtc, "set-remote-description", description, promise);
    gst_webrtc_session_description_free(description);
}

void GstPeerConnection::addCandidate(int mlineIndex, const QString &candidate)
{
    g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(mlineIndex), candidate.toUtf8().constData());
}

void GstPeerConnection::setLocalDescription(const QString &type, const QString &sdp)
{
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = sdp.toUtf8();
    gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), message);
    auto *description = gst_webrtc_session_description_new(
        type == "offer"_L1 ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    g_signal_emit_by_name(_webrtc, "set-local-description", description, nullptr);
    gst_webrtc_session_description_free(description);
}

void GstPeerConnection::setReceivedVideoWanted(bool wanted)
{
    for (GstElement *receiver : std::as_const(_receivers)) {
        if (GstElement *seen = gst_bin_get_by_name(GST_BIN(receiver), "seen")) {
            g_object_set(seen, "drop", wanted ? FALSE : TRUE, nullptr);
            gst_object_unref(seen);
        }
    }
    if (wanted) {
        _stopDroppingUnseenVideo();
        return;
    }
    // Already dropping at each source there is.
    const auto sources = packetSources(_webrtc);
    for (GstElement *source : sources) {
        GstPad *pad = gst_element_get_static_pad(source, "src");
        const bool known = std::any_of(_unseenProbes.cbegin(), _unseenProbes.cend(),
                                       [pad](const UnseenProbe &p) { return p.pad == pad; });
        if (pad && !known) {
            const gulong id = gst_pad_add_probe(
                pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), dropUnseenVideo,
                &_unseenVideoDropped, nullptr);
            _unseenProbes.append({pad, id});
        } else if (pad) {
            gst_object_unref(pad);
        }
        gst_object_unref(source);
    }
}

void GstPeerConnection::setSentVideoWanted(bool wanted)
{
    if (!_videoTeePad || wanted == (_unwantedVideoProbe == 0))
        return;
    if (wanted) {
        gst_pad_remove_probe(_videoTeePad, _unwantedVideoProbe);
        _unwantedVideoProbe = 0;
        return;
    }
    _unwantedVideoProbe = gst_pad_add_probe(
        _videoTeePad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr, nullptr);
}

void GstPeerConnection::_stopDroppingUnseenVideo()
{
    for (const auto &probe : std::as_const(_unseenProbes)) {
        gst_pad_remove_probe(probe.pad, probe.id);
        gst_object_unref(probe.pad);
    }
    _unseenProbes.clear();
}

GstElement *GstPeerConnection::makeWarmUp()
{
    GstElement *webrtc = makeWebrtc();
    if (!webrtc)
        return nullptr;
    gst_object_ref_sink(webrtc);
    GstCaps *caps = gst_caps_from_string(kVideoRtpCaps);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, caps, &transceiver);
    gst_caps_unref(caps);
    if (transceiver)
        gst_object_unref(transceiver);
    gst_element_set_state(webrtc, GST_STATE_READY);
    // An offer made now, and dropped: the process's DTLS key (and the
    // certificate it signs) is made for it, which the call's first offer
    // would otherwise wait for, seconds on a busy machine.
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise);
    gst_promise_unref(promise);
    return webrtc;
}

void GstPeerConnection::showSelfView(GstElement *appsink, GstCallMediaEngine *engine)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onVideoSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new PeerLink{engine, QString()}, deleteLinkNotify);
}

} // namespace tovana
