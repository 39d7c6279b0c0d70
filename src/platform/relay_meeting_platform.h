#pragma once

#include "call_media_engine.h"
#include "meeting_platform.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVideoSink>

class QWebSocket;

namespace tovana {

class ClockTimer;

// The meeting platform over the stand-in's meeting relay: one WebSocket to
// the address the credentials' signaling URL names. The relay keeps the
// roster and stamps every sender; this side only mirrors what it is told.
class RelayMeetingPlatform final : public MeetingPlatform
{
    Q_OBJECT
public:
    // allowPlainLoopback: a developer build may reach a relay on this
    // machine over ws://; anything else must be wss://.
    // media: the call's audio and video; without one the meeting carries
    // roster, state, data and signals only.
    explicit RelayMeetingPlatform(bool allowPlainLoopback, std::unique_ptr<CallMediaEngine> media = {},
                                  QObject *parent = nullptr);
    ~RelayMeetingPlatform() override;

    // Whether a signaling address may be used at all.
    [[nodiscard]] static bool isAcceptableSignalingUrl(const QUrl &url, bool allowPlainLoopback);

    QCoro::Task<> configure(MeetingConfiguration configuration) override;
    QCoro::Task<bool> join() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> toggleLocalVideo() override;
    QCoro::Task<> toggleMute() override;
    QCoro::Task<bool> sendDataMessage(QString payload) override;
    // A running preview is not a meeting the person takes part in.
    [[nodiscard]] bool isMeetingActive() const override { return _joined && !_previewing; }

    // Call media's offer/answer exchange, carried within the meeting.
    bool sendSignal(const QString &toAttendeeId, const QJsonObject &body);

    bool attachVideoSink(int tileId, bool localCamera, QVideoSink *sink) override;
    QCoro::Task<bool> startReceiveOnlyPreview(MeetingConfiguration configuration, QVideoSink *sink) override;
    QCoro::Task<> stopReceiveOnlyPreview() override;
    // The name drawn on the test pattern and the picture size sent (before
    // the join).
    void setLocalVideo(const QString &displayName, QSize size);
    [[nodiscard]] CallMediaEngine *media() const { return _media.get(); }
    // Without an engine handed in: make one (createCallMediaEngine) on first
    // use, a meeting configured or a preview started, or at ensureMedia().
    // Making it loads GStreamer, which has no place before the first frame.
    void makeMediaOnUse(bool machineDevices);
    void ensureMedia();
    void prepareMedia() override;
    // The call window's state: a minimised or hidden window decodes no video.
    void setWindowVisibility(QWindow::Visibility visibility, bool exposed);

    static constexpr qint64 kJoinTimeLimitMs = 10'000;
    // A joined connection asks the relay for a sign of life this often, and
    // counts as lost once nothing at all came for the silence limit.
    static constexpr qint64 kKeepaliveIntervalMs = 5000;
    static constexpr qint64 kSilenceLimitMs = 15'000;
    static constexpr int kMaxPayloadBytes = 2048;
    // A call-media signal's body as compact JSON, either way.
    static constexpr int kMaxSignalBytes = 64 * 1024;
    // The largest frame and message read from the relay: a roster of a full
    // room or a signal at its limit; a larger one closes the connection.
    static constexpr qint64 kMaxIncomingMessageBytes = 256 * 1024;
    // How long a preview waits for its first frame once in the meeting.
    static constexpr qint64 kPreviewFirstFrameLimitMs = 8000;

Q_SIGNALS:
    void signalReceived(const QString &fromAttendeeId, const QJsonObject &body);
    // Internal: the join handshake ended (0 joined, 1 refused, 2 failed).
    void joinSettled(int outcome);
    // Internal: the preview's first frame came (true) or will not (false).
    void previewSettled(bool shown);

private:
    void _onText(const QString &text);
    void _onClosed();
    void _startKeepalive();
    void _stopKeepalive();
    void _heardFromRelay();
    void _loseConnection();
    void _settleJoin(int outcome);
    void _settlePreview(bool shown);
    void _sendJson(const QJsonObject &object);
    void _closeSocket();
    void _updateLocal(bool videoOn, bool muted);
    void _startMedia();
    void _syncPeers();

    bool _allowPlainLoopback;
    MeetingConfiguration _configuration;
    QPointer<QWebSocket> _socket;
    QPointer<ClockTimer> _keepaliveTimer;
    QPointer<ClockTimer> _silenceTimer;
    bool _joining = false;
    bool _joined = false;
    std::unique_ptr<CallMediaEngine> _media;
    bool _mediaOnUse = false;
    bool _mediaMachineDevices = false;
    bool _videoSeen = true;
    QString _displayName;
    QSize _videoSize{640, 360};
    QSet<QString> _peerIds;
    bool _previewing = false;
    bool _previewAwaitingFrame = false;
    QPointer<QVideoSink> _previewSink;
    QString _previewTarget;
};

} // namespace tovana
