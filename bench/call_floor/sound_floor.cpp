// The floor of a call's sound: two processes, one webrtcbin each, the tone
// both ways. The offering side is measured; the other only answers. They
// tell each other their descriptions and host candidates in lines over
// pipes: "offer <base64 SDP>", "answer <base64 SDP>", "cand <m-line> <candidate>".
#include "sound_floor.h"

#include <QByteArray>
#include <QList>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cstring>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs one side of a two-process audio call and works out the CPU time the offering side spends.
// webrtcSoundSideCpuMs starts the program again as the answering peer, joined by two pipes, and
// both sides go through start, which builds the pipeline and watches the incoming pipe. onReadable
// cuts what arrives into lines for takeLine, while onDescriptionMade and onCandidate write through
// sendLine. A Side is shared by the main loop and GStreamer's threads; its offers and out must be
// set before start, since callbacks use them once the pipeline plays.
struct Side
{
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
    GMainLoop *loop = nullptr;
    int out = -1;
    bool offers = false;
    // Buffers that left the decoder: raised on a streaming thread, read by the measuring one.
    std::atomic<int> decoded{0};
    // Bytes received after the last newline, kept until the rest of their line comes.
    QByteArray unread;
};

// One write per line: lines up to a pipe's atomic size never interleave,
// whichever of webrtcbin's threads writes them.
void sendLine(Side *side, const QByteArray &text)
{
    const QByteArray line = text + '\n';
    if (write(side->out, line.constData(), size_t(line.size())) != line.size())
        g_main_loop_quit(side->loop);
}

void sendDescription(Side *side, GstWebRTCSessionDescription *description, const char *kind)
{
    gchar *text = gst_sdp_message_as_text(description->sdp);
    // SDP text spans many lines. Base64 has neither newlines nor spaces, so it travels as a single
    // word of a single line.
    sendLine(side, QByteArray(kind) + ' ' + QByteArray(text).toBase64());
    g_free(text);
}

void onDescriptionMade(GstPromise *promise, gpointer data)
{
    auto *side = static_cast<Side *>(data);
    // Serves twice: as the field to look up in the promise's reply and as the first word of the
    // line sent.
    const char *kind = side->offers ? "offer" : "answer";
    GstWebRTCSessionDescription *made = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), kind, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &made, nullptr);
    gst_promise_unref(promise);
    if (!made) {
        g_main_loop_quit(side->loop);
        return;
    }
    g_signal_emit_by_name(side->webrtc, "set-local-description", made, nullptr);
    sendDescription(side, made, kind);
    gst_webrtc_session_description_free(made);
}

void onNegotiationNeeded(GstElement *webrtc, gpointer data)
{
    auto *side = static_cast<Side *>(data);
    // The answering side has a sound source too and so can also ask to negotiate; without this
    // check both sides could send an offer.
    if (side->offers)
        g_signal_emit_by_name(webrtc, "create-offer", nullptr,
                              gst_promise_new_with_change_func(onDescriptionMade, side, nullptr));
}

void onCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    if (std::strstr(candidate, " typ host"))
        sendLine(static_cast<Side *>(data), "cand " + QByteArray::number(mline) + ' ' + candidate);
}

// The sound as a call takes it in: decoded on the jitter buffer's thread.
void onReceivedPad(GstElement *, GstPad *pad, gpointer data)
{
    auto *side = static_cast<Side *>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstElement *branch = gst_parse_bin_from_description(
        "rtpopusdepay ! opusdec name=heard ! fakesink sync=false async=false", TRUE, nullptr);
    GstElement *decoder = gst_bin_get_by_name(GST_BIN(branch), "heard");
    GstPad *decoded = gst_element_get_static_pad(decoder, "src");
    // Counted behind the decoder, so the number shows sound that was decrypted and decoded, not
    // merely packets that arrived.
    gst_pad_add_probe(
        decoded, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer counter) {
            ++*static_cast<std::atomic<int> *>(counter);
            return GST_PAD_PROBE_OK;
        },
        &side->decoded, nullptr);
    gst_object_unref(decoded);
    gst_object_unref(decoder);
    gst_bin_add(GST_BIN(side->pipeline), branch);
    // The branch runs before the pad is linked to it; an inactive branch would turn the first
    // packets away.
    gst_element_sync_state_with_parent(branch);
    GstPad *sinkPad = gst_element_get_static_pad(branch, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

void takeLine(Side *side, const QByteArray &line)
{
    const auto words = line.split(' ');
    if (words.size() == 2 && (words[0] == "offer" || words[0] == "answer")) {
        const QByteArray text = QByteArray::fromBase64(words[1]);
        GstSDPMessage *sdp = nullptr;
        gst_sdp_message_new(&sdp);
        gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), sdp);
        const bool offer = words[0] == "offer";
        // The description takes over the parsed SDP, so freeing the description below frees both.
        auto *description = gst_webrtc_session_description_new(
            offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
        g_signal_emit_by_name(side->webrtc, "set-remote-description", description, nullptr);
        gst_webrtc_session_description_free(description);
        if (offer)
            g_signal_emit_by_name(side->webrtc, "create-answer", nullptr,
                                  gst_promise_new_with_change_func(onDescriptionMade, side, nullptr));
    } else if (words.size() > 2 && words[0] == "cand") {
        // A candidate contains spaces itself, so it is cut from the line and not taken from the
        // words: for "cand 0 candidate:1 1 UDP" the part skipped is 4 + 1 + 2 = 7 characters, both
        // spaces included.
        const QByteArray candidate = line.mid(words[0].size() + words[1].size() + 2);
        g_signal_emit_by_name(side->webrtc, "add-ice-candidate", words[1].toUInt(), candidate.constData());
    }
}

gboolean onReadable(GIOChannel *channel, GIOCondition, gpointer data)
{
    auto *side = static_cast<Side *>(data);
    char buffer[8192];
    // Reads the descriptor directly; the channel serves only to watch it, so nothing is held back
    // in a buffer of its own.
    const ssize_t got = read(g_io_channel_unix_get_fd(channel), buffer, sizeof buffer);
    // Zero means the other process closed its end, which is how the peer normally learns that the
    // call is over.
    if (got <= 0) {
        g_main_loop_quit(side->loop);
        return G_SOURCE_REMOVE;
    }
    side->unread.append(buffer, got);
    qsizetype end = 0;
    // One read can bring several lines or part of one: of "cand 0 x\nans", the first eight
    // characters go to takeLine and "ans" waits for the next read.
    while ((end = side->unread.indexOf('\n')) >= 0) {
        takeLine(side, side->unread.left(end));
        side->unread.remove(0, end + 1);
    }
    return G_SOURCE_CONTINUE;
}

// The side's pipeline, playing, and its reading of the other's lines.
bool start(Side &side, int in)
{
    GError *error = nullptr;
    // 960 samples at 48,000 a second make the 20 ms frame.
    side.pipeline = gst_parse_launch(
        "webrtcbin name=w bundle-policy=max-bundle "
        "audiotestsrc is-live=true wave=sine freq=440 volume=0.3 samplesperbuffer=960 ! audioconvert ! audioresample "
        "! audio/x-raw,rate=48000,channels=1 ! opusenc ! rtpopuspay pt=97 "
        "! application/x-rtp,media=audio,encoding-name=OPUS,payload=97 ! w.",
        &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    side.webrtc = gst_bin_get_by_name(GST_BIN(side.pipeline), "w");
    g_signal_connect(side.webrtc, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded), &side);
    g_signal_connect(side.webrtc, "on-ice-candidate", G_CALLBACK(onCandidate), &side);
    g_signal_connect(side.webrtc, "pad-added", G_CALLBACK(onReceivedPad), &side);
    side.loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel *channel = g_io_channel_unix_new(in);
    // Hang-up is watched as well as input, so the loop also wakes when the other process ends. The
    // watch keeps its own reference to the channel, and the descriptor remains the caller's to
    // close.
    g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onReadable, &side);
    g_io_channel_unref(channel);
    gst_element_set_state(side.pipeline, GST_STATE_PLAYING);
    return true;
}

void end(Side &side)
{
    // Nothing was built if the fork failed and start was never called.
    if (!side.pipeline)
        return;
    gst_element_set_state(side.pipeline, GST_STATE_NULL);
    gst_object_unref(side.webrtc);
    gst_object_unref(side.pipeline);
    g_main_loop_unref(side.loop);
}

// A loop can be run again after it has quit, so warm-up and measured span share one while the
// pipeline plays on between them. It returns early if a callback quits the loop.
void runFor(GMainLoop *loop, int ms)
{
    g_timeout_add(
        guint(ms),
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop *>(loop));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
}

} // namespace

double webrtcSoundSideCpuMs(int warmUpMs, int spanMs, double (*cpuMs)())
{
    int toPeer[2];
    int fromPeer[2];
    if (pipe(toPeer) != 0)
        return -1;
    if (pipe(fromPeer) != 0) {
        close(toPeer[0]);
        close(toPeer[1]);
        return -1;
    }
    const pid_t peer = fork();
    if (peer == 0) {
        dup2(toPeer[0], STDIN_FILENO);
        dup2(fromPeer[1], STDOUT_FILENO);
        // Were the child to keep toPeer[1], its own standard input would never end when the parent
        // closes its copy.
        for (int fd : {toPeer[0], toPeer[1], fromPeer[0], fromPeer[1]})
            close(fd);
        // A fork copies only the calling thread, so the child goes straight to a fresh program
        // image instead of using GStreamer's copied state.
        execl("/proc/self/exe", "tovana-bench-call-floor", "--sound-peer", static_cast<char *>(nullptr));
        // Reached only if the exec failed; _exit skips the exit handlers and output buffers copied
        // from the parent.
        _exit(127);
    }
    close(toPeer[0]);
    // With this copy left open, the parent would never read an end of input when the peer goes.
    close(fromPeer[1]);
    Side side;
    side.offers = true;
    side.out = toPeer[1];
    double perTenSeconds = -1;
    if (peer > 0 && start(side, fromPeer[0])) {
        runFor(side.loop, warmUpMs);
        // Read after the warm-up, so that connecting and the DTLS handshake stay out of the
        // figure.
        const double before = cpuMs();
        // Compared at the end of the span: 10,000 ms should bring 500 packets, and 500 * 9 / 10 =
        // 450 must have been decoded, or the result stays -1.
        const int decodedBefore = side.decoded;
        runFor(side.loop, spanMs);
        const double spent = cpuMs() - before;
        // The other side was heard all along: a packet every 20 ms.
        if (side.decoded - decodedBefore >= spanMs / 20 * 9 / 10)
            perTenSeconds = spent * 10'000.0 / spanMs;
    }
    end(side);
    // Closed after the pipeline has stopped, since its callbacks write here. This is what ends the
    // peer's input.
    close(toPeer[1]);
    close(fromPeer[0]);
    if (peer > 0) {
        // Its input ended: the peer ends too, or is ended.
        bool gone = false;
        // Up to 50 waits of 100 ms, about 5 s. waitpid gives 0 while the peer still runs; its pid
        // or an error both end the waiting.
        for (int waited = 0; waited < 50 && !gone; ++waited) {
            gone = waitpid(peer, nullptr, WNOHANG) != 0;
            if (!gone)
                usleep(100'000);
        }
        if (!gone) {
            kill(peer, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie.
            waitpid(peer, nullptr, 0);
        }
    }
    return perTenSeconds;
}

int webrtcSoundPeer()
{
    // offers keeps its default of false, which makes this the answering side.
    Side side;
    side.out = STDOUT_FILENO;
    if (!start(side, STDIN_FILENO))
        return 2;
    g_main_loop_run(side.loop);
    end(side);
    return 0;
}
