#pragma once

#include "video_session_result.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppNavigator;
class CallRoster;
class ChimeService;
class Clock;
class KeyValueStore;
class MatchmakingApi;
class MatchmakingService;
class MixpanelAnalyticsService;
class Preferences;
class ToastHub;
class VideoChatApi;
class VideoRoomController;

// What the ways out of a call need from the rest of the app.
struct CallEndingServices
{
    VideoChatApi &api;
    // The app-wide queue client: a requeue's queue service outlives this
    // screen (and its own backend client) on the waiting screen.
    MatchmakingApi &queueApi;
    Clock &clock;
    Preferences &preferences;
    KeyValueStore &settings;
    MixpanelAnalyticsService &analytics;
    AppNavigator &navigator;
    ToastHub *toasts = nullptr;
};

// The call as its openers described it.
struct CallEndingOptions
{
    std::optional<QString> roomId;
    std::optional<QString> token;
    std::optional<QString> matchedUserId;
    std::optional<QString> partnerName;
    std::optional<QStringList> interests;
    bool isDMCall = false;
    bool isGroupRoom = false;
    bool isPrivateRoom = false;
    bool isBibleStudy = false;

    [[nodiscard]] bool isRealMode() const { return roomId && token; }
    // From the call screen's arguments; absent and empty texts are none.
    [[nodiscard]] static CallEndingOptions fromArguments(const QVariantMap &arguments);
};

// Every way out of a call: ending it for good (the end message, leaving the
// meeting and the room, the session end, the success count and the results
// screen), leaving straight for home, skipping to the next person and going
// back into the queue. One guard keeps a call from being ended twice; a
// skip keeps its own guard until the screen is gone, so a second skip or the
// partner's end message can never start a second requeue.
class CallEnding : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kEndMessageGraceMs = 300;
    static constexpr qint64 kSessionEndLimitMs = 15'000;
    static constexpr qint64 kSuccessfulConnectSeconds = 120;

    // The controller and roster belong to the call screen and outlive this.
    CallEnding(CallEndingServices services, CallEndingOptions options, VideoRoomController *controller,
               CallRoster *roster, QObject *parent = nullptr);
    ~CallEnding() override;

    // The person blocked someone in the call; the results say so when it
    // was the partner.
    void notePartnerBlocked(const QString &userId);
    // The moment the call's durations are measured from.
    void markCallStarted();
    [[nodiscard]] qint64 callStartMs() const { return _callStartMs; }
    // The screen closed: nothing navigates any more.
    void setMounted(bool mounted) { _mounted = mounted; }

    // notice: a line shown over the screen the call ends on (why it ended,
    // when the person did not end it themself); none when empty.
    QCoro::Task<> endCall(SessionEndReason reason = SessionEndReason::completed, QString notice = {});
    QCoro::Task<> exitToHome();
    QCoro::Task<> skipAndRequeue();
    QCoro::Task<> requeueForMatchmaking(bool showPartnerNoShowMessage = false);
    // Nobody came within the wait: a random match goes back into the queue;
    // a direct call or a group room ends with a notice instead.
    QCoro::Task<> handlePartnerNoShow();
    // The session's end on the backend (it starts the transcript job), sent
    // once whichever way out asks for it; none for a practice or direct call.
    QCoro::Task<> endSession();
    // The screen goes without a way out having run: the session (when
    // endSession is true and none went yet) is ended and the room left on
    // their own, after this and the screen's backend client are gone.
    void closeWithScreen(bool endSession);

    [[nodiscard]] bool isEnding() const { return _isEnding; }
    [[nodiscard]] bool isLeaving() const { return _isLeaving; }
    // Whether the skip button may show.
    [[nodiscard]] bool canSkip() const { return !_isEnding && !_isLeaving; }

    // The results screen's arguments for a result.
    [[nodiscard]] static QVariantMap resultArguments(const VideoSessionResult &result);
    // Counts a successful connection for the user when the result earns it;
    // answers whether it counted.
    static bool countSuccessfulConnection(KeyValueStore &settings, const QString &userId,
                                          const VideoSessionResult &result);
    [[nodiscard]] static QString countedSessionsKey(const QString &userId);
    [[nodiscard]] static QString successfulConnectsKey(const QString &userId);

Q_SIGNALS:
    void endingChanged();
    // The screen was left for good (results, first route or waiting screen).
    void navigated();

private:
    QCoro::Task<> _endCall(SessionEndReason reason, QString notice);
    QCoro::Task<> _leaveMeetingAndRoom();
    QCoro::Task<> _leaveWithNotice(QString notice);
    [[nodiscard]] QStringList _resultParticipants() const;
    [[nodiscard]] qint64 _durationSeconds() const;
    [[nodiscard]] ChimeService *_chime() const;
    void _handOverQueue(MatchmakingService *service);
    void _setEnding(bool ending);

    CallEndingServices _services;
    CallEndingOptions _options;
    QPointer<VideoRoomController> _controller;
    QPointer<CallRoster> _roster;
    qint64 _callStartMs = 0;
    bool _mounted = true;
    QStringList _blockedUserIds;
    bool _isEnding = false;
    bool _isLeaving = false;
    bool _requeueStarted = false;
    bool _leftMeeting = false;
    bool _sessionEnded = false;
};

} // namespace tovana
