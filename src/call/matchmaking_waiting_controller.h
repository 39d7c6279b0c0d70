#pragma once

#include "group_match_member.h"
#include "matchmaking_api.h"
#include "waiting_hand_over.h"
#include "waiting_mirror.h"
#include "waiting_mock_match.h"
#include "waiting_pair_match.h"
#include "waiting_party_match.h"
#include "waiting_screen_params.h"
#include "waiting_search.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;
class Clock;
class ClockTimer;
class Connectivity;
class DesktopBackground;
class MatchmakingService;
class ToastHub;

// The waiting screen between joining the queue and the call, as a state
// machine: follows the queue service, accepts a one-to-one match on the
// person's behalf, follows its parts — the party path (`WaitingPartyMatch`:
// preview, confirmation), mock matching (`WaitingMockMatch`) and the
// self-view (`WaitingMirror`) — and asks the page to hand over to the call
// screen. Every delay and poll runs on the Clock.
class MatchmakingWaitingController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(MatchmakingState state READ state NOTIFY stateChanged)
    // Which view shows the state: "searching", "error", "timeout",
    // "matchFound", "waitingForPartner", "party_waiting", "party_match_preview".
    Q_PROPERTY(QString viewIdentity READ viewIdentity NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // The search's figures and the party path: the parts the views read.
    Q_PROPERTY(tovana::WaitingSearch *search READ search CONSTANT)
    Q_PROPERTY(tovana::WaitingPartyMatch *party READ party CONSTANT)
    Q_PROPERTY(QVariantMap partner READ partner NOTIFY partnerChanged)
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

    static constexpr qint64 kConfirmedHandOverMs = WaitingHandOver::kConfirmedMs;
    static constexpr qint64 kKickedCloseMs = 2000;
    static constexpr qint64 kRequeueNoticeMs = 3000;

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
    Q_INVOKABLE void attachMirrorPreview(QObject *videoOutput) { _mirror->attachPreview(videoOutput); }
    // The back gesture: cancels where the state allows it.
    Q_INVOKABLE void backRequested();

    [[nodiscard]] MatchmakingState state() const { return _state; }
    [[nodiscard]] QString viewIdentity() const;
    [[nodiscard]] QString errorMessage() const { return _errorMessage.value_or(QString()); }
    [[nodiscard]] WaitingSearch *search() const { return _search; }
    [[nodiscard]] WaitingPartyMatch *party() const { return _party; }
    [[nodiscard]] QVariantMap partner() const;
    [[nodiscard]] const std::optional<QVariantMap> &matchData() const { return _matchData; }
    [[nodiscard]] bool allowPop() const { return _allowPop; }
    [[nodiscard]] bool requeueNoticeVisible() const { return _requeueNoticeVisible; }
    [[nodiscard]] bool mirrorReady() const { return _mirror->isReady(); }
    // The self-view's camera while it is open; none otherwise.
    [[nodiscard]] QObject *mirrorCamera() const { return _mirror->camera(); }
    [[nodiscard]] bool photoRevealRunning() const { return _handOver->isRevealRunning(); }
    [[nodiscard]] bool isPartyMatch() const { return _params.partyCategory.has_value(); }
    [[nodiscard]] QString partyTitle() const
    {
        return _params.isBibleStudy() ? QStringLiteral("Bible Study Group") : QStringLiteral("Meet Christians");
    }
    [[nodiscard]] bool showsCountdown() const { return _params.isMeetChristians(); }
    [[nodiscard]] bool isPeepActive() const { return _pair->isPeepActive(); }
    [[nodiscard]] bool isRingtoneRunning() const { return _party->isRingtoneRunning(); }
    [[nodiscard]] const QStringList &searchingTips() const { return _search->tips(); }
    // The built-in profiles of mock matching: woman, man, woman, man.
    [[nodiscard]] static QVariantMap mockProfile(int index) { return WaitingMockMatch::profile(index); }

Q_SIGNALS:
    void stateChanged();
    void errorMessageChanged();
    void partnerChanged();
    void allowPopChanged();
    void requeueNoticeVisibleChanged();
    void mirrorReadyChanged();
    void photoRevealRunningChanged();
    // The page closes itself (pops); emitted once.
    void closeRequested();
    // The page replaces itself with the call screen given these arguments.
    void videoRoomRequested(const QVariantMap &arguments);
    // A party's match ended without a call: the page replaces itself with
    // the party's lobby ("PartyLobbyScreen" with these arguments), which
    // joins the party again. Emitted once, in place of closeRequested.
    void partyLobbyRequested(const QVariantMap &arguments);

private:
    [[nodiscard]] bool _mounted() const { return !_disposed; }
    [[nodiscard]] MatchmakingJoinRequest _rejoinRequest(bool force) const;

    void _setState(MatchmakingState state);
    void _setAllowPop();
    void _close();
    void _toast(const QString &text);
    void _track(const QString &event, const QVariantMap &properties) const;
    static void _cancel(QPointer<ClockTimer> &timer);

    void _listenForMatch();
    void _onQueueChanged();
    void _onMatchFound(const QVariantMap &details);
    QCoro::Task<> _autoAcceptAndNavigate(QVariantMap details);
    QCoro::Task<> _skipAndContinueSearching();
    QCoro::Task<> _rejoin();
    void _stopPollingAndShowKickedMessage(const std::optional<QString> &reasonCode);
    void _onTimeout();
    QCoro::Task<> _retry();
    void _onError(std::optional<QString> message);
    QCoro::Task<> _cancelMatchmaking();
    void _onBackgroundChanged(bool paused);
    QCoro::Task<> _resumeAndGuard();

    void _createParts();
    void _returnToParty(const QString &notice);
    void _sendDecline(const std::optional<QString> &roomId);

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
    std::optional<QVariantMap> _matchData;
    WaitingSearch *_search = nullptr;       // child
    WaitingPairMatch *_pair = nullptr;      // child
    WaitingHandOver *_handOver = nullptr;   // child
    WaitingPartyMatch *_party = nullptr;    // child
    WaitingMockMatch *_mockMatch = nullptr; // child
    WaitingMirror *_mirror = nullptr;       // child
    bool _allowPop = false;
    bool _kickedShown = false;
    bool _closed = false;
    bool _disposed = false;
    bool _started = false;
    bool _firstFrameSeen = false;
    bool _requeueNoticeVisible = false;

    QPointer<ClockTimer> _requeueNoticeTimer;
};

} // namespace tovana
