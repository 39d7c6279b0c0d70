// The floor of a call's first picture: two webrtcbin elements in this
// process, one sending the call's 640x360 VP8 picture and sound, the other
// receiving, signalled directly (no relay, no backend), from nothing (the
// pipeline made) to the first decoded frame. Host candidates only.
#include "first_frame_floor.h"

#include <QElapsedTimer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cstring>

namespace {

// Runs both ends of a WebRTC call inside one pipeline and reads a clock when the first decoded
// picture reaches an appsink. webrtcPairFirstFrameMs starts the clock, has makePair build and wire
// the elements, and sets them playing; the sender's negotiation signal then leads through
// onNegotiationNeeded, onOffer and onAnswer, while onCandidate hands candidates across.
// onReceivedPad attaches a decoding branch to each source pad of the receiver, and onSample ends
// the main loop. The callbacks hold a pointer to the Pair, so it must outlive the playing
// pipeline.
struct Pair
{
    GstElement *pipeline = nullptr;
    GstElement *sender = nullptr;
    GstElement *receiver = nullptr;
    QElapsedTimer clock;
    // Stays -1 until a frame is decoded. Atomic, since the appsink callback writes it on a
    // streaming thread and the caller reads it on its own.
    std::atomic<qint64> firstFrameNs{-1};
    GMainLoop *loop = nullptr;
};

GstFlowReturn onSample(GstAppSink *sink, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    if (GstSample *sample = gst_app_sink_pull_sample(sink))
        gst_sample_unref(sample);
    qint64 none = -1;
    // Only the swap from -1 succeeds, so the first frame's time stands: a frame at 412,000,000 ns
    // replaces -1, the next one finds that value, fails the exchange and does not quit the loop
    // again.
    if (pair->firstFrameNs.compare_exchange_strong(none, pair->clock.nsecsElapsed()))
        g_main_loop_quit(pair->loop);
    return GST_FLOW_OK;
}

void onCandidate(GstElement *self, guint mline, gchar *candidate, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    if (!std::strstr(candidate, " typ host"))
        return;
    // One handler serves both elements, so the emitting one decides which end is the other.
    GstElement *other = self == pair->sender ? pair->receiver : pair->sender;
    g_signal_emit_by_name(other, "add-ice-candidate", mline, candidate);
}

void onAnswer(GstPromise *promise, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    GstWebRTCSessionDescription *answer = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    gst_promise_unref(promise);
    // The receiver made this answer, so it is the local description there and the remote one at
    // the sender; onOffer sets the two the other way round.
    g_signal_emit_by_name(pair->receiver, "set-local-description", answer, nullptr);
    g_signal_emit_by_name(pair->sender, "set-remote-description", answer, nullptr);
    gst_webrtc_session_description_free(answer);
}

void onOffer(GstPromise *promise, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    GstWebRTCSessionDescription *offer = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
    gst_promise_unref(promise);
    g_signal_emit_by_name(pair->sender, "set-local-description", offer, nullptr);
    g_signal_emit_by_name(pair->receiver, "set-remote-description", offer, nullptr);
    gst_webrtc_session_description_free(offer);
    // No wait is needed before asking for the answer: webrtcbin works through its operations in
    // the order they were queued, so the offer is taken in first.
    g_signal_emit_by_name(pair->receiver, "create-answer", nullptr,
                          gst_promise_new_with_change_func(onAnswer, pair, nullptr));
}

void onNegotiationNeeded(GstElement *sender, gpointer data)
{
    g_signal_emit_by_name(sender, "create-offer", nullptr, gst_promise_new_with_change_func(onOffer, data, nullptr));
}

void onReceivedPad(GstElement *, GstPad *pad, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // A new pad may have no negotiated caps yet; the query then tells what it can carry. Either
    // call returns a reference that is released below.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const gchar *media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
    const bool video = media && std::strcmp(media, "video") == 0;
    gst_caps_unref(caps);
    // TRUE gives the bin ghost pads for its unlinked ends, which is where the "sink" pad linked
    // below comes from; the appsink of the same name is an element inside it.
    GstElement *branch = gst_parse_bin_from_description(
        video ? "queue ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=RGBx "
                "! appsink name=sink sync=false max-buffers=2 drop=true emit-signals=false"
              : "queue ! rtpopusdepay ! opusdec ! fakesink sync=false async=false",
        TRUE, nullptr);
    gst_bin_add(GST_BIN(pair->pipeline), branch);
    if (video) {
        GstElement *sink = gst_bin_get_by_name(GST_BIN(branch), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onSample;
        // Set before the branch starts, so the first frame cannot pass unnoticed.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, pair, nullptr);
        gst_object_unref(sink);
    }
    // A bin added to a playing pipeline does not follow its state by itself. It is started before
    // linking, because an inactive pad would refuse the first buffers.
    gst_element_sync_state_with_parent(branch);
    GstPad *sinkPad = gst_element_get_static_pad(branch, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// Makes the pair from its description (two webrtcbins, "tx" offering, "rx"
// answering, and what feeds them), wired to each other.
bool makePair(Pair &pair, const char *description)
{
    GError *error = nullptr;
    pair.pipeline = gst_parse_launch(description, &error);
    if (error) {
        g_error_free(error);
        // A parse error can still come with a partly built pipeline, which has to be released too.
        if (pair.pipeline)
            gst_object_unref(pair.pipeline);
        pair.pipeline = nullptr;
        return false;
    }
    pair.sender = gst_bin_get_by_name(GST_BIN(pair.pipeline), "tx");
    pair.receiver = gst_bin_get_by_name(GST_BIN(pair.pipeline), "rx");
    // Connected while the pipeline is still stopped, so no negotiation request, candidate or pad
    // is missed.
    g_signal_connect(pair.sender, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded), &pair);
    g_signal_connect(pair.sender, "on-ice-candidate", G_CALLBACK(onCandidate), &pair);
    g_signal_connect(pair.receiver, "on-ice-candidate", G_CALLBACK(onCandidate), &pair);
    g_signal_connect(pair.receiver, "pad-added", G_CALLBACK(onReceivedPad), &pair);
    pair.loop = g_main_loop_new(nullptr, FALSE);
    return true;
}

void endPair(Pair &pair)
{
    // Elements must be in the NULL state before their last reference goes. The sender and receiver
    // references come from the lookup by name and are held besides the pipeline's own.
    gst_element_set_state(pair.pipeline, GST_STATE_NULL);
    gst_object_unref(pair.sender);
    gst_object_unref(pair.receiver);
    gst_object_unref(pair.pipeline);
    g_main_loop_unref(pair.loop);
}

} // namespace

double webrtcPairFirstFrameMs(int limitMs)
{
    Pair pair;
    pair.clock.start();
    if (!makePair(pair, "webrtcbin name=tx bundle-policy=max-bundle webrtcbin name=rx bundle-policy=max-bundle "
                        "videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=360,framerate=30/1 "
                        "! videoconvert ! vp8enc deadline=1 keyframe-max-dist=30 target-bitrate=800000 ! rtpvp8pay "
                        "! application/x-rtp,media=video,encoding-name=VP8,payload=96 ! tx. "
                        "audiotestsrc is-live=true wave=sine ! audioconvert ! audioresample ! opusenc ! rtpopuspay "
                        "! application/x-rtp,media=audio,encoding-name=OPUS,payload=97 ! tx."))
        return -1;
    // If this fires first, the loop ends with firstFrameNs still -1, and that becomes the result.
    const guint limit = g_timeout_add(
        guint(limitMs),
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop *>(loop));
            return G_SOURCE_REMOVE;
        },
        pair.loop);
    gst_element_set_state(pair.pipeline, GST_STATE_PLAYING);
    g_main_loop_run(pair.loop);
    // After a frame the timeout is still pending in the default context; left there, it could fire
    // during a later run on a loop already freed.
    if (pair.firstFrameNs.load() >= 0)
        g_source_remove(limit);
    endPair(pair);
    const qint64 ns = pair.firstFrameNs.load();
    return ns < 0 ? -1 : double(ns) / 1e6;
}
