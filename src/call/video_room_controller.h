#pragma once

#include "chime_service.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>
#include <utility>

namespace tovana {

class CallRound;
class CallVideoHealth;
class Clock;
class ClockTimer;
class Connectivity;
class MeetingPlatform;
class MetaSdkService;
class VideoChatApi;

// What one call screen's connection needs from the rest of the app.
struct VideoRoomServices
{
    VideoChatApi &api;
    MeetingPlatform &platform;
    Connectivity &connectivity;
    Clock &clock;
    MetaSdkService &appEvents;
};

// The call's kind and room, as the call screen knows them.
struct VideoRoomOptions
{
    std::optional<QString> roomId;
    std::optional<QString> token;
    bool isGroupRoom = false;
    bool isDMCall = false;
    bool isAudioOnly = false;
    int participantCount = 2;
    // The round's length as the top bar shows it; calls run untimed.
    qint64 callDurationSeconds = 120;
    // A timed round of this many seconds, counted down from the moment the
    // meeting admitted us (the community group's); none: no round ends the call.
    std::optional<int> roundSeconds;
    // Whether the camera goes on and the microphone is unmuted once the
    // meeting admitted us; a group room leaves both as the meeting has them.
    bool mediaOnAtJoin = true;
};

// The connection logic of one call screen: gets the room's meeting
// credentials, joins through its own meeting service, turns the camera on
// and unmutes, then watches the partner's arrival and departure, the video
// tiles, the connection quality, the network and the active speaker. The
// screen hears of it through signals and re-reads the getters on changed().
//
// It alone runs the call's clock: the elapsed time starts once the meeting
// admitted us (at once in a practice call) and again when a lost connection
// is restored; others ask for a new round length by signal. A timed round,
// when the call takes one, starts with the first elapsed time and runs on
// through a reconnect. The microphone and camera flags are the meeting
// service's; only a practice call, which has no meeting, keeps its pretend
// flags here.
class VideoRoomController : public QObject
{
    Q_OBJECT
public:
    enum class ConnectionQuality { excellent, good, fair, poor, disconnected };
    Q_ENUM(ConnectionQuality)

    // onDataMessage: the screen's dispatcher of data messages (none: the
    // screen hears none); it must outlive the controller's meeting service
    // (dispose removes it).
    VideoRoomController(VideoRoomServices services, VideoRoomOptions options, InCallMessageListener *onDataMessage,
                        QObject *parent = nullptr);
    ~VideoRoomController() override;

    // The screen that took over a room joined ahead of it: its dispatcher
    // hears the data messages from now on, in place of the one before.
    void setMessageListener(InCallMessageListener *onDataMessage);
    // Joins the room's meeting; a practice call only starts its clock.
    QCoro::Task<> initializeChime();
    QCoro::Task<> toggleVideo();
    QCoro::Task<> toggleAudio();
    QCoro::Task<> switchCamera();
    void handleAppLifecycleChange(AppLifecycle::State state);
    void startReconnecting();
    void stopReconnecting();
    // The screen closed: every timer and handler stops acting.
    void setMounted(bool mounted);
    void dispose();

    // The round's length as shown; the elapsed time runs on.
    void setCallDuration(qint64 seconds);
    // A new round of the given length: the elapsed time starts again.
    void restartRound(qint64 seconds);
    // A practice call's flags (nothing goes to a meeting); in a real call
    // the meeting's microphone or camera is toggled.
    void setVideoEnabled(bool enabled);
    void setMicEnabled(bool enabled);
    void setConnectionQuality(ConnectionQuality quality);
    void setPartnerHasLeft(bool left);

    [[nodiscard]] bool isRealMode() const { return _isRealMode; }
    [[nodiscard]] ChimeService *chimeService() const { return _chimeService; }
    [[nodiscard]] bool isConnecting() const { return _isConnecting; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return _errorMessage; }
    [[nodiscard]] bool isVideoEnabled() const;
    [[nodiscard]] bool isMicEnabled() const;
    [[nodiscard]] ConnectionQuality connectionQuality() const { return _connectionQuality; }
    [[nodiscard]] bool isOnline() const { return _isOnline; }
    [[nodiscard]] bool isReconnecting() const { return _isReconnecting; }
    [[nodiscard]] int reconnectSeconds() const { return _reconnectSeconds; }
    [[nodiscard]] bool partnerHasJoined() const { return _partnerHasJoined; }
    [[nodiscard]] bool partnerHasLeft() const { return _partnerHasLeft; }
    [[nodiscard]] bool isPartnerDisconnected() const { return _isPartnerDisconnected; }
    [[nodiscard]] const std::optional<QString> &activeSpeakerId() const { return _activeSpeakerId; }
    [[nodiscard]] int partnerVideoRefreshKey() const;
    [[nodiscard]] int videoHealthStrikes() const;
    [[nodiscard]] qint64 elapsedSeconds() const { return _elapsedSeconds; }
    [[nodiscard]] qint64 callDurationSeconds() const { return _callDurationSeconds; }
    [[nodiscard]] bool isTimerFreeFlow() const { return true; }
    [[nodiscard]] int participantCount() const { return _options.participantCount; }
    // The timed round; none for an open-ended call.
    [[nodiscard]] CallRound *round() const { return _round; }

    static constexpr qint64 kPartnerJoinTimeoutMs = 30'000;
    static constexpr qint64 kQualityPollMs = 3000;

Q_SIGNALS:
    void changed();
    // The elapsed time started (again) from zero.
    void callTimerStarted();
    // The timed round began, once: the meeting admitted us.
    void roundStarted();
    void partnerLeft();
    // The partner's connection broke (they did not leave): they may return.
    void partnerDisconnected();
    void partnerReconnected();
    void partnerNoShow();
    // Our own connection to the meeting broke and could not be restored.
    void connectionLost();
    void connectionRestored();
    void reconnecting();
    void activeSpeakerChanged(const QString &attendeeId);

private:
    [[nodiscard]] bool _isMounted() const { return _mounted && !_disposed; }
    void _notify();
    void _startAttendeeMonitoring();
    void _onAttendees(const QList<MeetingAttendee> &attendees);
    void _startPartnerJoinTimeout();
    void _startQualityMonitoring();
    void _updateQuality();
    void _startConnectivityMonitoring();
    QCoro::Task<> _readConnectivityOnce();
    void _onConnectivity(const QStringList &kinds);
    void _onActiveSpeaker();
    void _startElapsedTimer();
    void _startRound();
    void _onMeetingMediaChanged();
    QCoro::Task<> _initialize();

    VideoRoomServices _services;
    VideoRoomOptions _options;
    InCallMessageListener *_onDataMessage;
    bool _isRealMode;
    bool _mounted = true;
    bool _disposed = false;

    QPointer<ChimeService> _chimeService;
    bool _isConnecting = false;
    std::optional<QString> _errorMessage;
    bool _isInitializingChime = false;
    // A practice call's pretend flags; a real call reads its meeting's.
    bool _practiceVideo = true;
    bool _practiceMic = true;
    // The meeting's flags last reported by changed().
    std::pair<bool, bool> _reportedMedia{true, true};
    ConnectionQuality _connectionQuality = ConnectionQuality::excellent;
    bool _isOnline = true;
    bool _isReconnecting = false;
    int _reconnectSeconds = 0;
    bool _partnerHasJoined = false;
    bool _partnerHasLeft = false;
    bool _isPartnerDisconnected = false;
    int _lastAttendeeCount = 0;
    QStringList _lastRemoteIds;
    // Attendees whose connection the meeting said broke, until they return.
    QStringList _droppedAttendeeIds;
    std::optional<QString> _activeSpeakerId;
    qint64 _elapsedSeconds = 0;
    qint64 _callDurationSeconds;

    QPointer<ClockTimer> _qualityTimer;
    QPointer<ClockTimer> _partnerJoinTimer;
    QPointer<ClockTimer> _reconnectingTimer;
    QPointer<ClockTimer> _elapsedTimer;
    CallRound *_round = nullptr; // a child
    CallVideoHealth *_health;    // a child
    bool _roundStarted = false;
    QPointer<MeetingAttendeeSubscription> _attendeeSubscription;
    QMetaObject::Connection _connectivitySubscription;
    QMetaObject::Connection _droppedListener;
    QMetaObject::Connection _qualityListener;
    QMetaObject::Connection _activeSpeakerListener;
};

} // namespace tovana
