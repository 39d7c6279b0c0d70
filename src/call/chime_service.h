#pragma once

#include "chime_credentials.h"
#include "in_call_message.h"
#include "in_call_message_hub.h"
#include "meeting_operation_lock.h"
#include "video_room.h"

#include "platform/app_lifecycle.h"
#include "platform/meeting_platform.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

namespace tovana {

class Clock;
class ClockTimer;
class Connectivity;

// The meeting service of one call screen, party lobby or group room: joins
// the room's meeting on the process's meeting platform, mirrors its state,
// keeps its own joins, leaves and toggles in sequence with one lock, rejoins
// after a lost network and carries the in-call data messages. Every join
// starts a new generation; events of an older join are dropped.
class ChimeService : public QObject
{
    Q_OBJECT
public:
    enum class ConnectionQuality { excellent, fair, poor, disconnected };
    Q_ENUM(ConnectionQuality)

    ChimeService(MeetingPlatform &platform, Connectivity &connectivity, Clock &clock, QObject *parent = nullptr);
    ~ChimeService() override;

    QCoro::Task<bool> joinRoom(ChimeCredentials credentials, QString roomId);
    // The local person's name, handed to the meeting with every join.
    void setLocalDisplayName(const QString &name) { _localDisplayName = name; }
    // Joins the next meeting for sound only (see MeetingConfiguration).
    void setSoundOnly(bool soundOnly) { _soundOnly = soundOnly; }
    QCoro::Task<> leaveRoom();
    QCoro::Task<> toggleVideo();
    QCoro::Task<> toggleAudio();
    QCoro::Task<> ensureAudioUnmuted();
    QCoro::Task<> switchCamera();
    void handleAppLifecycleChange(AppLifecycle::State state);
    // Follows the desktop's background state: only a minimised or hidden
    // window pauses the camera.
    void followDesktopBackground();

    // Data messages (the features' kinds go through ChimeInCallMessenger).
    QCoro::Task<bool> sendDataMessage(QString type, QJsonObject data);
    QCoro::Task<bool> sendEndCallNotification();
    void addMessageListener(InCallMessageListener *listener) { _messages->add(listener); }
    void removeMessageListener(InCallMessageListener *listener) { _messages->remove(listener); }

    void dispose();

    [[nodiscard]] bool isConnected() const { return _isConnected; }
    [[nodiscard]] bool isReconnecting() const { return _isReconnecting; }
    [[nodiscard]] bool isVideoEnabled() const { return _isVideoEnabled; }
    [[nodiscard]] bool isAudioEnabled() const { return _isAudioEnabled; }
    [[nodiscard]] ConnectionQuality connectionQuality() const { return _connectionQuality; }
    [[nodiscard]] const QList<VideoParticipant> &participants() const { return _participants; }
    [[nodiscard]] const QHash<QString, ParticipantInfo> &participantInfos() const { return _participantInfos; }
    [[nodiscard]] const std::optional<QString> &activeSpeakerId() const { return _activeSpeakerId; }
    [[nodiscard]] const std::optional<QString> &currentRoomId() const { return _currentRoomId; }
    [[nodiscard]] bool isDisposed() const { return _isDisposed; }
    [[nodiscard]] int joinGeneration() const { return _joinGeneration; }
    [[nodiscard]] int reconnectAttempts() const { return _reconnectAttempts; }
    [[nodiscard]] int messageListenerCount() const { return _messages->count(); }
    [[nodiscard]] MeetingPlatform &platform() const { return _platform; }

    static constexpr qint64 kLockWaitMs = MeetingOperationQueue::kWaitMs;
    static constexpr qint64 kPreviousMeetingSettleMs = 300;
    static constexpr qint64 kHeartbeatMs = 10'000;
    static constexpr qint64 kRetryMs = 3000;
    static constexpr int kMaxJoinAttempts = 3;
    static constexpr int kMaxReconnectAttempts = 5;

Q_SIGNALS:
    // One notification at the end of each change of the observable state.
    void changed();
    // The meeting's connection broke and every reconnection attempt failed:
    // the call cannot be saved.
    void reconnectionAbandoned();

private:
    QCoro::Task<> _acquireLock(const char *operation);
    void _releaseLock();

    QCoro::Task<bool> _joinRoom(ChimeCredentials credentials, QString roomId, bool byReconnection);
    QCoro::Task<> _toggleVideo();
    QCoro::Task<> _configure(const ChimeCredentials &credentials, const QString &roomId);
    void _cancelMeetingSubscriptions();
    void _handleAttendees(const QList<MeetingAttendee> &attendees);

    void _startConnectivityMonitoring();
    void _onConnectivity(const QStringList &kinds);
    void _startHeartbeat();
    void _onConnectionLost(int generation);
    void _checkConnectionHealth();
    void _attemptReconnection();
    QCoro::Task<> _reconnect();
    void _restoreVideoAfterBackground();
    void _notify();

    MeetingPlatform &_platform;
    Connectivity &_connectivity;
    Clock &_clock;

    bool _isConnected = false;
    bool _isReconnecting = false;
    bool _isVideoEnabled = true;
    bool _isAudioEnabled = true;
    ConnectionQuality _connectionQuality = ConnectionQuality::excellent;
    QList<VideoParticipant> _participants;
    QHash<QString, ParticipantInfo> _participantInfos;
    std::optional<QString> _activeSpeakerId;
    std::optional<QString> _currentRoomId;
    std::optional<ChimeCredentials> _credentials;
    bool _isOnline = true;
    bool _wasVideoEnabledBeforeBackground = false;
    // The camera and microphone as they were when the meeting's connection
    // broke: a rejoined meeting starts with both off, and gets them back.
    std::optional<std::pair<bool, bool>> _mediaBeforeLoss;
    bool _isDisposed = false;
    int _reconnectAttempts = 0;
    int _joinGeneration = 0;
    QString _localDisplayName;
    bool _soundOnly = false;
    MeetingOperationQueue _operations;
    InCallMessageHub *_messages; // child

    QPointer<MeetingAttendeeSubscription> _attendeeSubscription;
    QPointer<MeetingMessageSubscription> _messageSubscription;
    QMetaObject::Connection _connectivitySubscription;
    QMetaObject::Connection _connectionLostSubscription;
    QMetaObject::Connection _backgroundSubscription;
    QPointer<ClockTimer> _heartbeatTimer;
    QPointer<ClockTimer> _reconnectRetryTimer;
};

} // namespace tovana
