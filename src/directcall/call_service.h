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
// The time-out and the end button close the ring screen at once, but write
// their message only after the backend took the cancel: a cancel it refuses
// may mean the callee answered in the last moment (their answer crossed the
// cancel). The call's status then decides: an answered call is joined, as if
// a poll had seen the answer (after the end button with a word, since the
// person meant to hang up), so the callee never waits for a caller who left;
// any other status writes the message.
//
// Incoming: the source's events. Accept answers and opens the call screen
// (audio-only for an audio call, with the caller's name and picture from
// the first event that carried them, which the source keeps for every
// reader of the call); decline, ended and timeout decline on
// the backend, except an "ended" of a call this client answered. An answer
// the backend refuses says why: the call ended before it was answered (the
// caller hung up or their ring timed out), or it could not be connected.
// A call id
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
    // The answer came after the caller's ring had ended.
    static inline const QString kEndedBeforeAnswerText = QStringLiteral("The call ended before you could answer");
    static inline const QString kEndedBeforeAnswerFromText = QStringLiteral("%1's call ended before you could answer");
    // The end button was pressed as the callee answered: the call goes on.
    static inline const QString kAnsweredAsYouEndedText = QStringLiteral("The call was answered as you hung up");
    static inline const QString kAnsweredAsYouEndedByText = QStringLiteral("%1 answered as you hung up");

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
    // Cancels an outgoing call that no longer rings here and writes its
    // message (status), or joins it when the callee's answer came first.
    QCoro::Task<> _cancelUnanswered(Outgoing call, QString status, bool byPerson);
    // The word after an answer the backend refused.
    QCoro::Task<> _explainRefusedAnswer(QString callId, QString callerName);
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
