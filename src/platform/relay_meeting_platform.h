#pragma once

#include "meeting_platform.h"

#include <QJsonObject>
#include <QPointer>
#include <QUrl>

class QWebSocket;

namespace tovana {

// The meeting platform over the stand-in's meeting relay: one WebSocket to
// the address the credentials' signaling URL names. The relay keeps the
// roster and stamps every sender; this side only mirrors what it is told.
class RelayMeetingPlatform final : public MeetingPlatform
{
    Q_OBJECT
public:
    // allowPlainLoopback: a developer build may reach a relay on this
    // machine over ws://; anything else must be wss://.
    explicit RelayMeetingPlatform(bool allowPlainLoopback, QObject *parent = nullptr);
    ~RelayMeetingPlatform() override;

    // Whether a signaling address may be used at all.
    [[nodiscard]] static bool isAcceptableSignalingUrl(const QUrl &url, bool allowPlainLoopback);

    QCoro::Task<> configure(MeetingConfiguration configuration) override;
    QCoro::Task<bool> join() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> toggleLocalVideo() override;
    QCoro::Task<> toggleMute() override;
    QCoro::Task<bool> sendDataMessage(QString payload) override;
    [[nodiscard]] bool isMeetingActive() const override { return _joined; }

    // Call media's offer/answer exchange, carried within the meeting.
    bool sendSignal(const QString &toAttendeeId, const QJsonObject &body);

    static constexpr qint64 kJoinTimeLimitMs = 10'000;
    static constexpr int kMaxPayloadBytes = 2048;

Q_SIGNALS:
    void signalReceived(const QString &fromAttendeeId, const QJsonObject &body);
    // Internal: the join handshake ended (0 joined, 1 refused, 2 failed).
    void joinSettled(int outcome);

private:
    void _onText(const QString &text);
    void _onClosed();
    void _settleJoin(int outcome);
    void _sendJson(const QJsonObject &object);
    void _closeSocket();
    void _updateLocal(bool videoOn, bool muted);

    bool _allowPlainLoopback;
    MeetingConfiguration _configuration;
    QPointer<QWebSocket> _socket;
    bool _joining = false;
    bool _joined = false;
};

} // namespace tovana
