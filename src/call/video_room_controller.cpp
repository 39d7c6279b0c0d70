/*
 * Runs one video call from the join to the teardown and reports it through state and signals. With
 * both a room id and a token it fetches credentials, joins the meeting and then starts its timers
 * and watchers; without them it is a practice call that only flips local flags. Attendee lists,
 * connection quality and network changes each end in a few flags, a change notification and often
 * a signal of their own. Coroutines test after their waits that the controller still exists and is
 * mounted, because either can end meanwhile. dispose() takes everything down once, and the
 * destructor calls it too.
 */
#include "video_room_controller.h"

#include "call_round.h"
#include "call_video_health.h"
#include "video_chat_api.h"

#include "foundation/app_services.h"
#include "foundation/meta_sdk_service.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/detach.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcVideoRoom, "tovana.call.room")

namespace {
// The service's value is used as an index, so the order and the number of its enumerators must
// match the table: value 2 gives poor. A change to either enum has to be made here as well.
VideoRoomController::ConnectionQuality mapQuality(ChimeService::ConnectionQuality quality)
{
    using Q = VideoRoomController::ConnectionQuality;
    // In the meeting service's order: excellent, fair, poor, disconnected.
    static constexpr Q kQualities[] = {Q::excellent, Q::fair, Q::poor, Q::disconnected};
    return kQualities[static_cast<int>(quality)];
}

// The timer is already running when it is returned; the first tick is due a full interval later,
// which leaves callers time to connect to it.
ClockTimer *periodic(Clock &clock, QObject *owner, qint64 ms)
{
    auto *timer = clock.createTimer(owner);
    timer->setSingleShot(false);
    timer->start(ms);
    return timer;
}
} // namespace

// Nothing is joined yet; that waits for initializeChime(). The later initialisers read _options
// and not the moved-from parameter, so _options must stay declared ahead of those members.
VideoRoomController::VideoRoomController(VideoRoomServices services, VideoRoomOptions options,
                                         InCallMessageListener *onDataMessage, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _options(std::move(options))
    , _onDataMessage(onDataMessage)
    , _isRealMode(_options.roomId.has_value() && _options.token.has_value())
    , _callDurationSeconds(_options.callDurationSeconds)
{
    // A count of 1 becomes 2 and one of 12 becomes 8. More than 2 also switches on the following
    // of the active speaker.
    _options.participantCount = std::clamp(_options.participantCount, 2, 8);
    // Without roundSeconds there is no round at all, so every use of _round has to test it first.
    if (_options.roundSeconds)
        _round = new CallRound(_services.clock, *_options.roundSeconds, this);
    _health = new CallVideoHealth(_services.platform, _services.clock, this);
    // The new refresh key is not passed along: listeners fetch it through partnerVideoRefreshKey()
    // when they are told of a change.
    connect(_health, &CallVideoHealth::partnerRefreshRequested, this, [this] {
        if (_isMounted())
            _notify();
    });
}

VideoRoomController::~VideoRoomController()
{
    dispose();
}

// Only the health watch is stopped here, and mounting again does not start it. Other handlers keep
// being called and return early while unmounted.
void VideoRoomController::setMounted(bool mounted)
{
    _mounted = mounted;
    if (!mounted)
        _health->stop();
}

int VideoRoomController::partnerVideoRefreshKey() const
{
    return _health->partnerRefreshKey();
}

int VideoRoomController::videoHealthStrikes() const
{
    return _health->strikes();
}

// The old listener is removed before the pointer is overwritten, since afterwards nobody could
// name it. Without a service the pointer is only stored, and _initialize() registers it later;
// null just ends the listening.
void VideoRoomController::setMessageListener(InCallMessageListener *onDataMessage)
{
    if (_chimeService && _onDataMessage)
        _chimeService->removeMessageListener(_onDataMessage);
    _onDataMessage = onDataMessage;
    if (_chimeService && _onDataMessage)
        _chimeService->addMessageListener(_onDataMessage);
}

// Silent once disposed, so a late setter call cannot wake listeners of a finished call.
void VideoRoomController::_notify()
{
    if (!_disposed)
        Q_EMIT changed();
}

QCoro::Task<> VideoRoomController::initializeChime()
{
    if (!_isRealMode) {
        // Nothing to wait for: the practice call's time runs from the start.
        _startElapsedTimer();
        _startRound();
        co_return;
    }
    if (_isInitializingChime) {
        qCDebug(lcVideoRoom) << "⚠️ VideoRoomController: Chime already initializing, skipping";
        co_return;
    }
    // Set before the first wait, so a second call made while the join is under way returns at once
    // and does not create another meeting service.
    _isInitializingChime = true;
    // The controller may be destroyed while the join waits. The guard is then null, and the flag
    // of a dead object is not written.
    QPointer<VideoRoomController> self(this);
    co_await _initialize();
    if (self)
        _isInitializingChime = false;
}

// Works through waits for the credentials, the meeting, the camera and the microphone. A refusal
// of either of the first two leaves _errorMessage set and _isConnecting false. Timers and watchers
// start only after the last wait, so a join that was refused has none running.
QCoro::Task<> VideoRoomController::_initialize()
{
    QPointer<VideoRoomController> self(this);
    _isConnecting = true;
    _errorMessage.reset();
    _notify();
    try {
        auto *service = new ChimeService(_services.platform, _services.connectivity, _services.clock, this);
        _chimeService = service;
        service->followDesktopBackground();
        if (_onDataMessage)
            service->addMessageListener(_onDataMessage);
        // The name the far side sees on our camera's stand-in pattern: the
        // one the person gave, else the names the sign-in kept, else the
        // first name of their cached record (an email sign-in keeps only that).
        const auto &preferences = AppServices::current().preferences();
        auto name = preferences.getName().value_or(QString());
        if (name.isEmpty()) {
            // trimmed() removes the space left by a missing half: "Ana" with no last name gives
            // "Ana", and with neither name the result is empty, so the next fallback applies.
            name = (preferences.getString(u"first_name"_s).value_or(QString()) + u' '
                    + preferences.getString(u"last_name"_s).value_or(QString()))
                       .trimmed();
        }
        if (name.isEmpty())
            name = preferences.getString(u"firstName"_s).value_or(QString());
        service->setLocalDisplayName(name);
        // Connected before the join, so no change is missed; those that arrive meanwhile are held
        // back by the _isConnecting test in _onMeetingMediaChanged().
        connect(service, &ChimeService::changed, this, &VideoRoomController::_onMeetingMediaChanged);
        connect(service, &ChimeService::reconnectionAbandoned, this, [this] {
            if (!_isMounted())
                return;
            qCDebug(lcVideoRoom) << "❌ VideoRoomController: The connection could not be restored";
            Q_EMIT connectionLost();
        });
        // Followed only in group rooms or with three people and more; _onActiveSpeaker() repeats
        // the same test.
        if (_options.isGroupRoom || _options.participantCount > 2)
            _activeSpeakerListener = connect(service, &ChimeService::changed, this,
                                             &VideoRoomController::_onActiveSpeaker);

        const auto credentials = co_await _services.api.joinRoom(*_options.roomId, *_options.token);
        // The guard is tested first because _isMounted() is itself a call on the object that may
        // be gone.
        if (!self || !_isMounted())
            co_return;
        if (!credentials) {
            _errorMessage = u"Failed to join room"_s;
            _isConnecting = false;
            _notify();
            co_return;
        }

        const bool joined = co_await service->joinRoom(*credentials, *_options.roomId);
        // dispose() clears _chimeService, and it may have run during the wait. The local pointer
        // must not be used any more in that case.
        if (!self || !_isMounted() || !_chimeService)
            co_return;
        if (!joined) {
            _errorMessage = _options.isAudioOnly ? u"Failed to connect to audio"_s : u"Failed to connect to video"_s;
            _isConnecting = false;
            _notify();
            co_return;
        }

        // The camera goes on as soon as the meeting has admitted us: the media
        // engine is running by then, and every pause here only delays the
        // first picture the partner sees.
        if (_options.isAudioOnly) {
            qCDebug(lcVideoRoom) << "🎙️ VideoRoomController: Audio-only call — skipping video enable";
        } else if (_options.mediaOnAtJoin) {
            // Caught here so that a failing camera costs only the picture. The outer handler would
            // turn it into a failed join.
            try {
                co_await service->toggleVideo();
            } catch (const std::exception &e) {
                if (self)
                    qCDebug(lcVideoRoom) << "⚠️ VideoRoomController: Turning the camera on failed:" << e.what();
            }
            if (!self || !_isMounted() || !_chimeService)
                co_return;
        }

        const auto &attendees = _services.platform.attendees();
        qCDebug(lcVideoRoom) << "👥 VideoRoomController:" << attendees.size() << "attendees, local"
                             << _services.platform.localAttendeeId();
        for (const auto &a : attendees)
            qCDebug(lcVideoRoom) << "   " << a.attendeeId << "video" << a.videoOn << "tile"
                                 << (a.tile ? a.tile->tileId : -1);

        // Audio-only calls pass here too: mediaOnAtJoin governs the microphone in both kinds of
        // call, the camera only in video calls.
        if (_options.mediaOnAtJoin) {
            co_await service->ensureAudioUnmuted();
            if (!self || !_isMounted() || !_chimeService)
                co_return;
        }

        _isConnecting = false;
        // Recorded before listeners are told, so a later service change with the same microphone
        // and camera state does not notify them again.
        _reportedMedia = {isMicEnabled(), isVideoEnabled()};
        _notify();
        // Started only now, so the time spent joining does not count as call time.
        _startElapsedTimer();
        _startRound();

        _startAttendeeMonitoring();
        _startPartnerJoinTimeout();
        _health->start(_chimeService);
        _startQualityMonitoring();
        _startConnectivityMonitoring();
    } catch (const std::exception &e) {
        // The exception can surface after a wait during which the controller was destroyed, so no
        // member may be touched before this test.
        if (!self)
            co_return;
        qCWarning(lcVideoRoom) << "❌ VideoRoomController: Join failed:" << e.what();
        if (_isMounted()) {
            _errorMessage = QString::fromUtf8(e.what());
            _isConnecting = false;
            _notify();
        }
    }
}

// Takes the people already present as the starting point. With a partner here the last count is 2,
// so a first delivery holding only us is recognised as a departure; starting from 0 it would go
// unnoticed.
void VideoRoomController::_startAttendeeMonitoring()
{
    delete _attendeeSubscription;
    _lastAttendeeCount = static_cast<int>(_services.platform.attendees().size());
    _lastRemoteIds.clear();
    for (const auto &a : _services.platform.attendees()) {
        if (a.attendeeId != _services.platform.localAttendeeId())
            _lastRemoteIds.append(a.attendeeId);
    }
    // Ends an earlier connection before making the new one. The dropped ids are collected ahead of
    // the subscription because _onAttendees() needs them to tell a broken connection from a
    // goodbye.
    disconnect(_droppedListener);
    _droppedListener = connect(&_services.platform, &MeetingPlatform::attendeeDropped, this,
                               [this](const QString &attendeeId) {
                                   if (!_droppedAttendeeIds.contains(attendeeId))
                                       _droppedAttendeeIds.append(attendeeId);
                               });
    _attendeeSubscription = _services.platform.subscribeAttendees(this);
    connect(_attendeeSubscription, &MeetingAttendeeSubscription::delivered, this, &VideoRoomController::_onAttendees);
}

// Judges each delivered list against the one before. Two or more people mean the partner is there;
// a fall to us alone means they left or lost their connection. Once _partnerHasLeft is set,
// further lists are ignored, so the departure is announced only once.
void VideoRoomController::_onAttendees(const QList<MeetingAttendee> &attendees)
{
    if (!_isMounted() || _partnerHasLeft)
        return;
    // While our own line to the meeting is down or being restored, the list
    // says nothing about the partner.
    if (_chimeService && (!_chimeService->isConnected() || _chimeService->isReconnecting()))
        return;
    const int count = static_cast<int>(attendees.size());
    const QString localId = _services.platform.localAttendeeId();
    QStringList remoteIds;
    for (const auto &a : attendees) {
        if (a.attendeeId != localId)
            remoteIds.append(a.attendeeId);
    }
    // The new ids are stored and the old ones kept for this pass: whoever is missing can only be
    // named from the previous list.
    const QStringList previousRemoteIds = std::exchange(_lastRemoteIds, remoteIds);
    if (count != _lastAttendeeCount) {
        const auto withTile = std::count_if(attendees.cbegin(), attendees.cend(),
                                            [](const MeetingAttendee &a) { return a.tile.has_value(); });
        qCDebug(lcVideoRoom) << "👥 VideoRoomController:" << count << "attendees," << withTile << "with video, was"
                             << _lastAttendeeCount;
    }
    // The flag keeps later lists from tracking the same match again, and deleting the timer keeps
    // partnerNoShow from following a join.
    if (!_partnerHasJoined && count >= 2) {
        qCDebug(lcVideoRoom) << "👥 VideoRoomController: Partner has joined! Cancelling join timeout.";
        _partnerHasJoined = true;
        _services.appEvents.trackMatchConnected();
        delete _partnerJoinTimer;
    }
    if (_isPartnerDisconnected && count >= 2) {
        qCDebug(lcVideoRoom) << "👥 VideoRoomController: Partner is back";
        _isPartnerDisconnected = false;
        // Forgotten on return; otherwise an old drop would make a later real goodbye look like
        // another lost connection.
        _droppedAttendeeIds.clear();
        _lastAttendeeCount = count;
        _notify();
        Q_EMIT partnerReconnected();
        return;
    }
    // Only the step to us alone counts. In a group, 3 to 2 passes by and 2 to 1 is the departure;
    // an empty list is none. The count test also guards first().
    if (_lastAttendeeCount >= 2 && count == 1 && attendees.first().attendeeId == localId) {
        const bool dropped = std::any_of(previousRemoteIds.cbegin(), previousRemoteIds.cend(),
                                         [this](const QString &id) { return _droppedAttendeeIds.contains(id); });
        if (dropped) {
            // Their connection broke: not a goodbye. They may come back.
            qCDebug(lcVideoRoom) << "👥 VideoRoomController: Partner lost their connection";
            // _partnerHasLeft stays false, so lists are still read and a return can be noticed.
            // The stored count of 1 keeps the next list of one from announcing the loss again.
            _isPartnerDisconnected = true;
            _lastAttendeeCount = count;
            _notify();
            Q_EMIT partnerDisconnected();
            return;
        }
        qCDebug(lcVideoRoom) << "👥 VideoRoomController: Partner has left the room!";
        // The flag and count are settled before anyone is told, so a listener that reads them sees
        // the partner gone.
        _partnerHasLeft = true;
        _lastAttendeeCount = count;
        _notify();
        Q_EMIT partnerLeft();
        return;
    }
    _lastAttendeeCount = count;
}

// Arms a single timer while fewer than two people are present. If it runs out before anyone joins,
// partnerNoShow is raised; what follows is up to the listener.
void VideoRoomController::_startPartnerJoinTimeout()
{
    if (_services.platform.attendees().size() < 2) {
        qCDebug(lcVideoRoom) << "⏱️ VideoRoomController: Starting partner join timeout (30s)";
        delete _partnerJoinTimer;
        _partnerJoinTimer = _services.clock.createTimer(this);
        _partnerJoinTimer->setSingleShot(true);
        connect(_partnerJoinTimer, &ClockTimer::timeout, this, [this] {
            // setPartnerHasLeft() does not delete the timer, so it can still fire after the
            // partner was marked as gone.
            if (!_isMounted() || _partnerHasJoined || _partnerHasLeft)
                return;
            qCDebug(lcVideoRoom) << "⏱️ VideoRoomController: Partner join timeout expired - auto-requeueing";
            Q_EMIT partnerNoShow();
        });
        _partnerJoinTimer->start(kPartnerJoinTimeoutMs);
    } else {
        qCDebug(lcVideoRoom) << "⏱️ VideoRoomController: Partner already present, no timeout needed";
        _partnerHasJoined = true;
    }
}

// The service's signal brings changes early and the poll catches those it does not announce. Both
// may report the same value, as _updateQuality() ignores a repeat.
void VideoRoomController::_startQualityMonitoring()
{
    disconnect(_qualityListener);
    delete _qualityTimer;
    if (_chimeService)
        _qualityListener = connect(_chimeService, &ChimeService::changed, this, &VideoRoomController::_updateQuality);
    _qualityTimer = periodic(_services.clock, this, kQualityPollMs);
    connect(_qualityTimer, &ClockTimer::timeout, this, &VideoRoomController::_updateQuality);
}

void VideoRoomController::_updateQuality()
{
    if (!_isMounted() || !_isRealMode || !_chimeService)
        return;
    const auto quality = mapQuality(_chimeService->connectionQuality());
    if (quality == _connectionQuality)
        return;
    _connectionQuality = quality;
    _notify();
    qCDebug(lcVideoRoom) << "📶 Connection quality changed:" << quality;
    // A lost line starts the reconnecting state unless it is already on. A better quality ends it
    // only while the device is online: if it turns fair with the network still down, the state
    // stays until _onConnectivity() sees the network return.
    if (quality == ConnectionQuality::disconnected && !_isReconnecting)
        startReconnecting();
    else if (quality != ConnectionQuality::disconnected && _isReconnecting && _isOnline)
        stopReconnecting();
}

void VideoRoomController::_startConnectivityMonitoring()
{
    disconnect(_connectivitySubscription);
    _services.connectivity.watchChanges();
    _connectivitySubscription = connect(&_services.connectivity, &Connectivity::changed, this,
                                        &VideoRoomController::_onConnectivity);
    // The subscription reports changes only, so a device that is already offline has to be found
    // by asking once.
    detach(_readConnectivityOnce(), lcVideoRoom());
}

QCoro::Task<> VideoRoomController::_readConnectivityOnce()
{
    QPointer<VideoRoomController> self(this);
    const auto kinds = co_await _services.connectivity.checkConnectivity();
    if (self)
        _onConnectivity(kinds);
}

// Acts on the step between online and offline, not on the list itself: a move from Wi-Fi to mobile
// data stays online and does nothing. A reconnecting state begun by poor quality is not begun
// again, so its seconds run on.
void VideoRoomController::_onConnectivity(const QStringList &kinds)
{
    if (!_isMounted())
        return;
    const bool online = Connectivity::isOnline(kinds);
    if (_isOnline && !online) {
        _isOnline = false;
        if (!_isReconnecting)
            startReconnecting();
    } else if (!_isOnline && online) {
        _isOnline = true;
        if (_isReconnecting)
            stopReconnecting();
    }
}

// Has no test of its own for a state already running: another call sets the seconds back to 0 and
// raises the signal again. Deleting the former timer keeps two of them from counting at once.
void VideoRoomController::startReconnecting()
{
    _isReconnecting = true;
    _reconnectSeconds = 0;
    _notify();
    Q_EMIT reconnecting();
    delete _reconnectingTimer;
    _reconnectingTimer = periodic(_services.clock, this, 1000);
    connect(_reconnectingTimer, &ClockTimer::timeout, this, [this] {
        if (!_isMounted())
            return;
        ++_reconnectSeconds;
        _notify();
    });
}

// Raises callTimerStarted as well, through the restart at the end. The round is left to run on.
void VideoRoomController::stopReconnecting()
{
    delete _reconnectingTimer;
    _isReconnecting = false;
    _reconnectSeconds = 0;
    _notify();
    Q_EMIT connectionRestored();
    // The elapsed time counts from the connection that holds now.
    _startElapsedTimer();
}

void VideoRoomController::_onActiveSpeaker()
{
    if (!_isMounted() || !_chimeService)
        return;
    if (!_options.isGroupRoom && _options.participantCount < 3)
        return;
    const auto speaker = _chimeService->activeSpeakerId();
    // Silence keeps the last speaker: for the sequence a, none, a the signal is raised once, for
    // the first a.
    if (speaker && speaker != _activeSpeakerId) {
        _activeSpeakerId = speaker;
        _notify();
        Q_EMIT activeSpeakerChanged(*speaker);
    }
}

// A practice call flips its flag and is done. A real one waits for the service and then reports
// what the service says, so a toggle that changed nothing notifies nobody.
QCoro::Task<> VideoRoomController::toggleVideo()
{
    if (!_isRealMode || !_chimeService) {
        _practiceVideo = !_practiceVideo;
        _notify();
        co_return;
    }
    QPointer<VideoRoomController> self(this);
    // dispose() can hand the service over for deletion while the toggle waits, so it is guarded
    // separately from the controller.
    QPointer<ChimeService> service(_chimeService);
    co_await service->toggleVideo();
    if (self && _isMounted() && service)
        _onMeetingMediaChanged();
}

QCoro::Task<> VideoRoomController::toggleAudio()
{
    if (!_isRealMode || !_chimeService) {
        _practiceMic = !_practiceMic;
        _notify();
        co_return;
    }
    QPointer<VideoRoomController> self(this);
    QPointer<ChimeService> service(_chimeService);
    co_await service->toggleAudio();
    // The service's own changed signal may have reported this already; the pair is then unchanged
    // and there is no second notification.
    if (self && _isMounted() && service)
        _onMeetingMediaChanged();
}

bool VideoRoomController::isVideoEnabled() const
{
    if (_isRealMode && _chimeService)
        return _chimeService->isVideoEnabled();
    // Before a service exists, a real call answers with what the join is expected to bring: camera
    // on unless the call is audio only.
    return _isRealMode ? !_options.isAudioOnly : _practiceVideo;
}

bool VideoRoomController::isMicEnabled() const
{
    if (_isRealMode && _chimeService)
        return _chimeService->isAudioEnabled();
    return _isRealMode || _practiceMic;
}

// The service signals changes of many kinds, so listeners are told only when the microphone or
// camera pair differs from the last reported one. During the join nothing is reported;
// _initialize() records the pair at its end.
void VideoRoomController::_onMeetingMediaChanged()
{
    const std::pair media{isMicEnabled(), isVideoEnabled()};
    if (media == _reportedMedia || _isConnecting)
        return;
    _reportedMedia = media;
    _notify();
}

QCoro::Task<> VideoRoomController::switchCamera()
{
    if (_isRealMode && _chimeService)
        co_await _chimeService->switchCamera();
}

void VideoRoomController::handleAppLifecycleChange(AppLifecycle::State state)
{
    if (_chimeService)
        _chimeService->handleAppLifecycleChange(state);
}

// Always counts from zero and replaces a running timer, so seconds are never counted twice.
// Listeners get callTimerStarted on each start, including those after a reconnection or
// restartRound().
void VideoRoomController::_startElapsedTimer()
{
    delete _elapsedTimer;
    _elapsedSeconds = 0;
    Q_EMIT callTimerStarted();
    _elapsedTimer = periodic(_services.clock, this, 1000);
    connect(_elapsedTimer, &ClockTimer::timeout, this, [this] {
        if (!_isMounted()) {
            delete _elapsedTimer;
            return;
        }
        ++_elapsedSeconds;
        _notify();
    });
}

// The round starts at most once: _roundStarted stays set, so a repeated initializeChime() does not
// begin it again.
void VideoRoomController::_startRound()
{
    if (!_round || _roundStarted)
        return;
    _roundStarted = true;
    _round->start();
    Q_EMIT roundStarted();
}

// Changes the length only; the seconds already elapsed stay as they are.
void VideoRoomController::setCallDuration(qint64 seconds)
{
    _callDurationSeconds = seconds;
    _notify();
}

// Sets a new length and puts the elapsed time back to 0. It does not touch _round, whose own run
// goes on.
void VideoRoomController::restartRound(qint64 seconds)
{
    setCallDuration(seconds);
    _startElapsedTimer();
}

// A real call toggles only when the wanted state differs from the current one. The toggle runs
// detached, so the camera may change only after this has returned.
void VideoRoomController::setVideoEnabled(bool enabled)
{
    if (_isRealMode && _chimeService) {
        if (enabled != isVideoEnabled())
            detach(toggleVideo(), lcVideoRoom());
        return;
    }
    _practiceVideo = enabled;
    _notify();
}

void VideoRoomController::setMicEnabled(bool enabled)
{
    if (_isRealMode && _chimeService) {
        if (enabled != isMicEnabled())
            detach(toggleAudio(), lcVideoRoom());
        return;
    }
    _practiceMic = enabled;
    _notify();
}

// Only stores and notifies; unlike _updateQuality() it neither starts nor stops reconnecting. In a
// monitored call the next update replaces the value if the service reports another.
void VideoRoomController::setConnectionQuality(ConnectionQuality quality)
{
    _connectionQuality = quality;
    _notify();
}

// Does not raise partnerLeft. True makes _onAttendees() ignore further lists, and false lets it
// read them again.
void VideoRoomController::setPartnerHasLeft(bool left)
{
    _partnerHasLeft = left;
    _notify();
}

// May be called any number of times; only the first call does the work. Timers and subscriptions
// go before the service, so they cannot act on one that is being taken down.
void VideoRoomController::dispose()
{
    if (_disposed)
        return;
    delete _qualityTimer;
    disconnect(_qualityListener);
    disconnect(_activeSpeakerListener);
    _health->stop();
    delete _reconnectingTimer;
    delete _partnerJoinTimer;
    disconnect(_connectivitySubscription);
    disconnect(_droppedListener);
    delete _attendeeSubscription;
    delete _elapsedTimer;
    if (_round)
        _round->stop();
    if (_chimeService) {
        if (_onDataMessage)
            _chimeService->removeMessageListener(_onDataMessage);
        _chimeService->dispose();
        // Not deleted at once because this may run inside one of the service's own signals, for
        // instance when a listener of connectionLost ends the call.
        _chimeService->deleteLater();
        // Suspended coroutines test this pointer when they resume and stop if it is null.
        _chimeService = nullptr;
    }
    _disposed = true;
}

} // namespace tovana
