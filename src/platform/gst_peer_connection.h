#pragma once

#include <QList>
#include <QString>

#include <atomic>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

namespace tovana {

class GstCallMediaEngine;

// One remote attendee's connection inside the call's pipeline: a webrtcbin
// with our sending branches (a payloader per connection after the shared
// encoders' tees; none in a receive-only call) and the receive branches its
// streams bring. Its GStreamer callbacks run on streaming threads and hand
// what they produce to the engine on the Qt thread (descriptions,
// candidates, frames, audio levels, new receive branches). Made and ended
// on the Qt thread while the pipeline runs; ending it takes all of it out.
class GstPeerConnection
{
public:
    GstPeerConnection(GstCallMediaEngine *engine, GstElement *pipeline, const QString &attendeeId, bool loopbackOnly,
                      bool receiveOnly, GstElement *videoTee, GstElement *audioTee);
    ~GstPeerConnection();
    GstPeerConnection(const GstPeerConnection &) = delete;
    GstPeerConnection &operator=(const GstPeerConnection &) = delete;

    void createOffer();
    // Takes the parsed description; a remote offer is answered once it is set.
    void setRemoteDescription(GstSDPMessage *sdp, bool isOffer);
    void addCandidate(int mlineIndex, const QString &candidate);
    void setLocalDescription(const QString &type, const QString &sdp);
    // A receive branch of this connection, now in the pipeline (a reference
    // the connection drops when it ends).
    void adoptReceiver(GstElement *receiver) { _receivers.append(receiver); }
    // Unwanted: the far video's packets are dropped as they arrive from the
    // network, and any that got further before the depayloader. Said again
    // once connected, for the transport made since.
    void setReceivedVideoWanted(bool wanted);
    // The far video's packets that arrived while unwanted, and were dropped.
    [[nodiscard]] quint64 unseenVideoDropped() const { return _unseenVideoDropped.load(); }
    // The far end sees none of our video for now (its window is minimised):
    // our frames stop before this connection's payloader, so nothing of
    // them is packed, encrypted or sent to it. The shared encoder goes on
    // for the others.
    void setSentVideoWanted(bool wanted);

    // A webrtcbin with a transceiver, ready, so that the first connection of
    // a process finds its DTLS key made; null without webrtcbin.
    [[nodiscard]] static GstElement *makeWarmUp();
    // The camera's own frames from this appsink go to the engine's self-view.
    static void showSelfView(GstElement *appsink, GstCallMediaEngine *engine);

private:
    void _stopDroppingUnseenVideo();

    struct UnseenProbe
    {
        GstPad *pad;
        gulong id;
    };
    QList<UnseenProbe> _unseenProbes;
    gulong _unwantedVideoProbe = 0;
    std::atomic<quint64> _unseenVideoDropped{0};
    GstCallMediaEngine *_engine;
    QString _attendeeId;
    GstElement *_pipeline;
    GstElement *_videoTee;
    GstElement *_audioTee;
    GstElement *_webrtc = nullptr;
    GstElement *_videoQueue = nullptr;
    GstElement *_videoPay = nullptr;
    GstElement *_audioPay = nullptr;
    GstPad *_videoTeePad = nullptr;
    GstPad *_audioTeePad = nullptr;
    QList<GstElement *> _receivers;
};

} // namespace tovana
