#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSize>
#include <QString>
#include <QWindow>

#include <memory>

class QVideoSink;

namespace tovana {

// What the local attendee sends: its id (the pattern's colour comes from
// it), the name drawn on the pattern and the picture size.
struct CallMediaOptions
{
    QString attendeeId;
    QString displayName;
    QSize videoSize{640, 360};
    // Offer only loopback host candidates (the stand-in's relay set-up has
    // no STUN or TURN, and both ends run on this machine).
    bool loopbackOnly = true;
    // Sends nothing and opens no source: each connection only receives the
    // far video (a look into a meeting before taking part in it).
    bool receiveOnly = false;
    // Without a camera the pattern is sent as a still; this sends it at a
    // camera's rate instead, as a person's moving picture would come (the
    // stand-in's partner, whose far end is measured as in a real call).
    bool patternAtCameraRate = false;
    // Sound only, both ways: no video source, encoder or connection, and the
    // sound source closed while muted (a voice lobby).
    bool soundOnly = false;
};

// Live audio and video with the other attendees of one meeting: one
// connection per remote attendee. Signalling goes out through
// signalReady and comes in through handleSignal; the meeting decides
// who is a peer and who offers.
class CallMediaEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~CallMediaEngine() override = default;

    // Work that would otherwise delay the first offer and the first picture
    // (the DTLS key, the sources' and encoders' pipeline for a call sending
    // pictures of this size); opens no camera or microphone.
    virtual void prepare(QSize videoSize = {640, 360}) = 0;
    // Opens the local sources (muted, video off) once the meeting was joined.
    virtual void start(const CallMediaOptions &options) = 0;
    // Closes every connection and every source.
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;

    // offer: this side arrived later and makes the offer.
    virtual void addPeer(const QString &attendeeId, bool offer) = 0;
    virtual void removePeer(const QString &attendeeId) = 0;
    [[nodiscard]] virtual bool hasPeer(const QString &attendeeId) const = 0;
    virtual void handleSignal(const QString &fromAttendeeId, const QJsonObject &body) = 0;

    virtual void setVideoEnabled(bool on) = 0;
    virtual void setMuted(bool muted) = 0;
    // Whether the far video is decoded and handed to the sinks; off while
    // nobody can see it. The far audio plays either way.
    virtual void setReceivedVideoWanted(bool) {}

    // Where an attendee's received frames go; an empty id is the local
    // camera (the self-view). nullptr detaches.
    virtual void setVideoSink(const QString &attendeeId, QVideoSink *sink) = 0;
    // The loudness (RMS, 0..1) of the audio received from an attendee over
    // the last fraction of a second; 0 without audio.
    [[nodiscard]] virtual double receivedAudioLevel(const QString &attendeeId) const = 0;

Q_SIGNALS:
    void signalReady(const QString &toAttendeeId, const QJsonObject &body);
};

// What of the received media a call window in this state needs: a
// minimised, hidden or unmapped (not exposed) window shows no video, but
// the call is still heard.
struct ReceivedMediaUse
{
    bool video = true;
    bool audio = true;
};
[[nodiscard]] ReceivedMediaUse receivedMediaUse(QWindow::Visibility visibility, bool exposed);

// The GStreamer engine, or nullptr where its elements are missing (said
// once in the log): the meeting then runs without media. machineDevices:
// the app's own calls, on the camera, microphone and speaker where the
// machine has them; the stand-in's partner, tests and benches send the
// test pattern and tone.
std::unique_ptr<CallMediaEngine> createCallMediaEngine(bool machineDevices = false);

// Loads the media framework and looks its elements up, what makes the first
// createCallMediaEngine slow (with a fresh plugin cache, most of a second).
// Safe on any thread; later calls return at once.
void loadCallMedia();

} // namespace tovana
