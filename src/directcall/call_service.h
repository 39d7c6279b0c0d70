#pragma once

#include "call_api_service.h"

#include "messages/dm_records.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

namespace tovana {

class AppServices;
class ClockTimer;
class IncomingCallSource;

// Audio and video calls between two people who share a conversation. One
// per process: the app makes it with the root and the incoming-call source
// and sets it on the root, where the call buttons take it.
//
// Outgoing: the backend rings the callee, the ring screen covers the window,
// the call's status is asked every 2 s and the ring ends after 30 s. An
// answer opens the call screen in direct-call mode above the first route
// (the ring screen and the conversation go) and writes nothing; a decline
// leaves a "missed" call message in the conversation, a cancel or time-out
// of the backend a "cancelled" one, the ring time-out "missed" with a cancel
// request, the end button "cancelled" with a cancel request. Each call
// leaves at most one such message. The ring screen is closed by its own
// route, never as "the top route", so a page opened above it stays.
//
// Incoming: the source's events. Accept answers and opens the call screen
// (audio-only for an audio call, with the caller's name and picture from
// the first event that carried them, which the source keeps for every
// reader of the call); decline, ended and timeout decline on
// the backend, except an "ended" of a call this client answered. A call id
// that is not one path segment is dropped before any request. Only an
// event's kind and call id are logged.
class CallService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kPollIntervalMs = 2'000;
    // How long a call rings, either way: an outgoing call here and an
    // incoming one on the desktop's panel.
    static constexpr qint64 kRingTimeoutMs = 30'000;
    static inline const QString kRingPage = QStringLiteral("OutgoingCallScreen");
    static inline const QString kCallPage = QStringLiteral("VideoRoomScreenV2");
    // Shown when the callee answered but the backend named no room.
    static inline const QString kNoRoomText = QStringLiteral("The call could not be connected");
    static inline const QString kMissedCallText = QStringLiteral("Missed call");
    static inline const QString kMissedCallFromText = QStringLiteral("Missed call from %1");

    CallService(AppServices &services, IncomingCallSource &source, QObject *parent = nullptr);
    ~CallService() override;

    // Listens to the incoming-call source, once.
    void init();
    [[nodiscard]] bool isInitialized() const { return _initialized; }

    // Starts an outgoing call; returns once it rings or has failed. Without
    // a channel id no call message is written.
    QCoro::Task<> initiateCall(QString calleeAvatar, QString calleeName, QString calleeUserId, QString channelId,
                               QString callType = CallApiService::kVideo);
    // The ring screen's end button for that call.
    void endCall(const QString &callId);

    // The call that rings now, empty when none.
    [[nodiscard]] QString outgoingCallId() const { return _outgoing.callId; }
    [[nodiscard]] bool isPolling() const;
    [[nodiscard]] bool isRingTimerActive() const;

Q_SIGNALS:
    void outgoingCallChanged();
    // A call message this service wrote, as the backend took it: an open
    // conversation shows it (the socket brings no one their own messages).
    void callMessageSent(const tovana::DMMessage &message);

private:
    struct Outgoing
    {
        QString callId;
        QString callType;
        QString name;
        QString avatar;
        QString channelId;
    };

    void _onCallEvent(const QString &kind, const QVariantMap &body);
    QCoro::Task<> _handleAcceptCall(QString callId);
    QCoro::Task<> _handleDeclineCall(QString callId);
    // The call screen joins the room with the person's token, read here.
    QCoro::Task<> _openCallScreen(QString roomId, bool audioOnly, QString name, QString avatar);
    void _startStatusPolling();
    QCoro::Task<> _pollOnce(QString callId, int count);
    void _onRingTimeout();
    QCoro::Task<> _cancelOnBackend(QString callId);
    QCoro::Task<> _sendCallEventMessage(QString callType, QString channelId, QString status);
    void _stopTimers();
    void _clearOutgoing();
    void _closeRingScreen();

    AppServices &_services;
    IncomingCallSource &_source;
    CallApiService _api;
    // Incoming calls answered here: their "ended" declines nothing.
    QSet<QString> _answered;
    Outgoing _outgoing;
    ClockTimer *_pollTimer = nullptr;
    ClockTimer *_ringTimer = nullptr;
    int _pollCount = 0;
    // The ring screen's route, 0 while none is open.
    quint64 _ringRouteId = 0;
    bool _initialized = false;
};

} // namespace tovana
