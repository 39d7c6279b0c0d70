#pragma once

#include "group_match_member.h"
#include "matchmaking_api.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;
class CameraCapture;
class Clock;
class ClockTimer;
class Connectivity;
class DesktopBackground;
class MatchmakingService;
class ToastHub;

// What the page that opens the waiting screen passes; fixed for its life.
struct WaitingScreenParams
{
    QString token;
    std::optional<QStringList> interests;
    bool mockMode = false;
    bool isLocalMode = false;
    bool showPartnerNoShowMessage = false;
    std::optional<QString> partyId;
    std::optional<QString> partyCategory;
    std::optional<int> groupSize;
    std::optional<QString> roomId;

    // From a navigator's arguments; absent and empty values are none.
    [[nodiscard]] static WaitingScreenParams fromVariant(const QVariantMap &arguments);
};

// Shows the partner's live video while their decision is pending. Without
// one, a peep fails to start and the wait goes on.
class PeepViewer
{
public:
    virtual ~PeepViewer() = default;
    // False when the viewer could not start.
    virtual QCoro::Task<bool> start(QJsonObject chimeCredentials) = 0;
    virtual QCoro::Task<> stop() = 0;
};

// The waiting screen between joining the queue and the call: follows the
// queue service, accepts a one-to-one match on the person's behalf, takes a
// party's match through its preview and confirmation, and asks the page to
// hand over to the call screen. Every delay and poll runs on the Clock.
class MatchmakingWaitingController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(MatchmakingState state READ state NOTIFY stateChanged)
    // Which view shows the state: "searching", "error", "timeout",
    // "matchFound", "waitingForPartner", "party_waiting", "party_match_preview".
    Q_PROPERTY(QString viewIdentity READ viewIdentity NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(qint64 elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QString estimatedWaitText READ estimatedWaitText NOTIFY statisticsChanged)
    Q_PROPERTY(qint64 totalChatting READ totalChatting NOTIFY statisticsChanged)
    Q_PROPERTY(qint64 totalSearching READ totalSearching NOTIFY statisticsChanged)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
    // A line in place of the search's figures while the queue gets no
    // answers; empty while it does.
    Q_PROPERTY(QString unreachableNotice READ unreachableNotice NOTIFY serviceReachableChanged)
    Q_PROPERTY(QString currentTip READ currentTip NOTIFY currentTipChanged)
    Q_PROPERTY(QVariantMap partner READ partner NOTIFY partnerChanged)
    Q_PROPERTY(int countdownSeconds READ countdownSeconds NOTIFY countdownSecondsChanged)
    Q_PROPERTY(QVariantList groupMembers READ groupMembers NOTIFY groupMembersChanged)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY groupMembersChanged)
    Q_PROPERTY(int acceptedCount READ acceptedCount NOTIFY countsChanged)
    Q_PROPERTY(int totalParticipantCount READ totalParticipantCount NOTIFY countsChanged)
    Q_PROPERTY(QString partyProgressText READ partyProgressText NOTIFY groupMembersChanged)
    Q_PROPERTY(bool hasAccepted READ hasAccepted NOTIFY hasAcceptedChanged)
    Q_PROPERTY(bool allowPop READ allowPop NOTIFY allowPopChanged)
    Q_PROPERTY(bool requeueNoticeVisible READ requeueNoticeVisible NOTIFY requeueNoticeVisibleChanged)
    // The self-view: ready once the camera shows a picture.
    Q_PROPERTY(bool mirrorReady READ mirrorReady NOTIFY mirrorReadyChanged)
    Q_PROPERTY(bool photoRevealRunning READ photoRevealRunning NOTIFY photoRevealRunningChanged)
    Q_PROPERTY(bool isPartyMatch READ isPartyMatch CONSTANT)
    Q_PROPERTY(QString partyTitle READ partyTitle CONSTANT)
    Q_PROPERTY(bool showsCountdown READ showsCountdown CONSTANT)

public:
    enum class MatchmakingState { searching, matchPreview, waitingForPartner, matchFound, timeout, error };
    Q_ENUM(MatchmakingState)

    static constexpr qint64 kPartnerResponseMs = 25'000;
    static constexpr qint64 kConfirmationPollMs = 2000;
    static constexpr qint64 kConfirmedHandOverMs = 1500;
    static constexpr qint64 kPhotoRevealMs = 1500;
    static constexpr qint64 kAfterRevealMs = 400;
    static constexpr qint64 kKickedCloseMs = 2000;
    static constexpr qint64 kTipRotationMs = 4000;
    static constexpr qint64 kConnectivityDelayMs = 3000;
    static constexpr qint64 kRequeueNoticeMs = 3000;
    static constexpr qint64 kRingtoneMs = 800;
    static constexpr int kPreviewCountdownSeconds = 20;
    static constexpr qint64 kMirrorCameraTimeLimitMs = 5000;

    // The services must outlive the controller; queue is none for the mock
    // and party entries, and every queue step is then skipped.
    MatchmakingWaitingController(WaitingScreenParams params, AppServices &services, MatchAnswerApi &api,
                                 MatchmakingService *queue, Connectivity *connectivity = nullptr,
                                 DesktopBackground *background = nullptr, PeepViewer *peepViewer = nullptr,
                                 QObject *parent = nullptr);
    ~MatchmakingWaitingController() override;

    // Start-up; firstFrameDrawn runs what waits for the page to show.
    void start();
    Q_INVOKABLE void firstFrameDrawn();
    // The page is going away: cancels everything and, unless the screen
    // closed itself, leaves the queue.
    Q_INVOKABLE void dispose();

    Q_INVOKABLE void cancelMatchmaking();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void skipAndContinueSearching();
    // The "Cancel" pill while a one-to-one partner is awaited.
    Q_INVOKABLE void cancelWaitingForPartner();
    // The "Cancel" pill of the party waiting view.
    Q_INVOKABLE void cancelPartyWaiting();
    Q_INVOKABLE void acceptMatch();
    Q_INVOKABLE void skipMatch();
    Q_INVOKABLE void dismissRequeueNotice();
    // The VideoOutput that shows the self-view (mirrored by the view).
    Q_INVOKABLE void attachMirrorPreview(QObject *videoOutput);
    // The back gesture: cancels where the state allows it.
    Q_INVOKABLE void backRequested();

    [[nodiscard]] MatchmakingState state() const { return _state; }
    [[nodiscard]] QString viewIdentity() const;
    [[nodiscard]] QString errorMessage() const { return _errorMessage.value_or(QString()); }
    [[nodiscard]] qint64 elapsedSeconds() const { return _elapsedSeconds; }
    [[nodiscard]] QString elapsedText() const;
    [[nodiscard]] QString estimatedWaitText() const;
    [[nodiscard]] qint64 totalChatting() const { return _totalChatting.value_or(0); }
    [[nodiscard]] qint64 totalSearching() const { return _totalSearching.value_or(0); }
    [[nodiscard]] bool isOnline() const { return _isOnline; }
    [[nodiscard]] QString unreachableNotice() const;
    [[nodiscard]] QString currentTip() const { return _tips.value(_tipIndex); }
    [[nodiscard]] QVariantMap partner() const;
    [[nodiscard]] const std::optional<QVariantMap> &matchData() const { return _matchData; }
    [[nodiscard]] int countdownSeconds() const { return _countdownSeconds; }
    [[nodiscard]] QVariantList groupMembers() const;
    [[nodiscard]] const QList<GroupMatchMember> &members() const { return _groupMembers; }
    [[nodiscard]] int gridColumns() const { return GroupMatchMember::columns(int(_groupMembers.size())); }
    [[nodiscard]] int acceptedCount() const { return _acceptedCount; }
    [[nodiscard]] int totalParticipantCount() const { return _totalParticipantCount; }
    [[nodiscard]] QString partyProgressText() const;
    [[nodiscard]] bool hasAccepted() const { return _hasAccepted; }
    [[nodiscard]] bool allowPop() const { return _allowPop; }
    [[nodiscard]] bool requeueNoticeVisible() const { return _requeueNoticeVisible; }
    [[nodiscard]] bool mirrorReady() const { return _mirrorReady; }
    // The self-view's camera while it is open; none otherwise.
    [[nodiscard]] QObject *mirrorCamera() const;
    [[nodiscard]] bool photoRevealRunning() const { return _photoRevealRunning; }
    [[nodiscard]] bool isPartyMatch() const { return _params.partyCategory.has_value(); }
    [[nodiscard]] QString partyTitle() const;
    [[nodiscard]] bool showsCountdown() const { return _isMeetChristians(); }
    [[nodiscard]] bool isPeepActive() const { return _peepActive; }
    [[nodiscard]] bool isRingtoneRunning() const;
    [[nodiscard]] const QStringList &searchingTips() const { return _tips; }
    // The built-in profiles of mock matching: woman, man, woman, man.
    [[nodiscard]] static QVariantMap mockProfile(int index);

Q_SIGNALS:
    void stateChanged();
    void errorMessageChanged();
    void elapsedSecondsChanged();
    void statisticsChanged();
    void isOnlineChanged();
    void serviceReachableChanged();
    void currentTipChanged();
    void partnerChanged();
    void countdownSecondsChanged();
    void groupMembersChanged();
    void countsChanged();
    void hasAcceptedChanged();
    void allowPopChanged();
    void requeueNoticeVisibleChanged();
    void mirrorReadyChanged();
    void photoRevealRunningChanged();
    // The page closes itself (pops); emitted once.
    void closeRequested();
    // The page replaces itself with the call screen given these arguments.
    void videoRoomRequested(const QVariantMap &arguments);

private:
    [[nodiscard]] bool _mounted() const { return !_disposed; }
    [[nodiscard]] bool _isMeetChristians() const;
    [[nodiscard]] bool _isBibleStudy() const;
    [[nodiscard]] std::optional<QString> _partyRoomId() const;
    [[nodiscard]] MatchmakingJoinRequest _rejoinRequest(bool force) const;

    void _setState(MatchmakingState state);
    void _setAllowPop();
    void _close();
    void _toast(const QString &text);
    void _track(const QString &event, const QVariantMap &properties) const;
    QCoro::Task<> _initMirrorCamera();
    void _releaseMirror();
    ClockTimer *_periodic(qint64 ms);
    static void _cancel(QPointer<ClockTimer> &timer);

    void _listenForMatch();
    void _onQueueChanged();
    void _copyStatistics();
    void _onMatchFound(const QVariantMap &details);
    QCoro::Task<> _autoAcceptAndNavigate(QVariantMap details);
    void _startConfirmationPolling(const QString &roomId);
    QCoro::Task<> _confirmationTick(QString roomId);
    void _startPartnerResponseTimer(bool party);
    QCoro::Task<> _skipAndContinueSearching();
    QCoro::Task<> _rejoin();
    void _stopPollingAndShowKickedMessage(const std::optional<QString> &reasonCode);
    void _onTimeout();
    QCoro::Task<> _retry();
    void _onError(std::optional<QString> message);
    QCoro::Task<> _cancelMatchmaking();
    QCoro::Task<> _navigateToVideoRoom();
    void _scheduleNavigation(qint64 delayMs);
    void _startPhotoRevealAndNavigate();
    void _startElapsedTimer();
    void _updateElapsed();
    void _initConnectivityMonitoring();
    void _handleConnectivityChange(const QStringList &kinds);
    void _onBackgroundChanged(bool paused);
    QCoro::Task<> _resumeAndGuard();

    // Party path.
    void _onPartyMatchFound(const QVariantMap &details);
    void _initGroupMembers(const QVariantMap &details);
    void _updateGroupMembersFromPolling(const QJsonObject &answer);
    void _startPartyPreviewPolling(const QString &roomId);
    QCoro::Task<> _partyPreviewTick(QString roomId);
    void _startPartyConfirmationPolling(const QString &roomId);
    QCoro::Task<> _partyConfirmationTick(QString roomId);
    QCoro::Task<> _acceptMatch();
    void _handleAutoSkip();
    void _startMatchRingtone();
    void _stopMatchRingtone();
    void _sendDecline(const std::optional<QString> &roomId);

    // Peep and mock matching.
    QCoro::Task<> _subscribeToPeepVideo(QString roomId);
    QCoro::Task<> _disconnectPeepChime();
    void _simulateMockMatchmaking();

    const WaitingScreenParams _params;
    AppServices &_services;
    MatchAnswerApi &_api;
    QPointer<MatchmakingService> _queue;
    Clock *_clock;
    Connectivity *_connectivity;
    DesktopBackground *_background;
    ToastHub *_toasts;
    PeepViewer *_peepViewer;

    MatchmakingState _state = MatchmakingState::searching;
    std::optional<QString> _errorMessage;
    qint64 _estimatedWaitSeconds = 30;
    bool _hasWaitData = false;
    std::optional<WaitEstimateInfo> _waitEstimate;
    std::optional<qint64> _totalChatting;
    std::optional<qint64> _totalSearching;
    std::optional<qint64> _queueSearching;
    std::optional<qint64> _searchStartMs;
    qint64 _elapsedSeconds = 0;
    bool _isOnline = true;
    bool _serviceReachable = true;
    std::optional<QVariantMap> _matchData;
    int _countdownSeconds = kPreviewCountdownSeconds;
    QList<GroupMatchMember> _groupMembers;
    int _acceptedCount = 0;
    int _totalParticipantCount = 0;
    bool _hasAccepted = false;
    bool _partnerPeepSubscribed = false;
    bool _peepActive = false;
    bool _allowPop = false;
    bool _navigatedToRoom = false;
    bool _navigationStarted = false;
    // A match report that lands while the accept answer is awaited must not
    // send a second accept.
    bool _acceptInFlight = false;
    bool _kickedShown = false;
    bool _closed = false;
    bool _disposed = false;
    bool _started = false;
    bool _firstFrameSeen = false;
    bool _requeueNoticeVisible = false;
    bool _mirrorReady = false;
    QPointer<CameraCapture> _mirrorCamera;
    QPointer<QObject> _mirrorPreview;
    // Bumped by every release, so that a start still under way gives up.
    int _mirrorGeneration = 0;
    bool _photoRevealRunning = false;
    QStringList _tips;
    int _tipIndex = 0;

    QPointer<ClockTimer> _elapsedTimer;
    QPointer<ClockTimer> _tipTimer;
    QPointer<ClockTimer> _partnerResponseTimer;
    QPointer<ClockTimer> _confirmationPollTimer;
    QPointer<ClockTimer> _partyPreviewPollTimer;
    QPointer<ClockTimer> _countdownTimer;
    QPointer<ClockTimer> _ringtoneTimer;
    QPointer<ClockTimer> _photoRevealTimer;
    QPointer<ClockTimer> _requeueNoticeTimer;
    QPointer<ClockTimer> _mockMatchTimer;
    QMetaObject::Connection _connectivitySubscription;
};

} // namespace tovana
