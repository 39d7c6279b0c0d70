/*
 * Runs one meeting at a time on the meeting platform: joining, leaving, media toggles, data
 * messages, and rejoining after a loss. Joining, leaving and toggling take turns through
 * _acquireLock and _releaseLock, because each spans several waits during which another could
 * start. A wait can outlast the service, so coroutines keep a QPointer to it and stop when it has
 * gone null. Each join gets a new generation number, by which callbacks from an earlier meeting
 * are recognised and dropped. Platform, network and app lifecycle events change the shared flags,
 * and _notify then tells listeners through changed().
 */
#include "chime_service.h"

#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/desktop_background.h"
#include "platform/detach.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcChime, "tovana.call.chime")

ChimeService::ChimeService(MeetingPlatform &platform, Connectivity &connectivity, Clock &clock, QObject *parent)
    : QObject(parent)
    , _platform(platform)
    , _connectivity(connectivity)
    , _clock(clock)
    , _operations(clock)
    , _messages(new InCallMessageHub(this))
{
}

ChimeService::~ChimeService() = default;

// Waits for a turn and then marks the operation as running. If the service dies during the wait
// nothing is held, so callers test their own QPointer before going on. A caller that gets the lock
// has to release it on its early returns too.
QCoro::Task<> ChimeService::_acquireLock(const char *operation)
{
    QPointer<ChimeService> self(this);
    co_await _operations.waitForTurn(operation);
    if (self)
        _operations.hold(operation);
}

void ChimeService::_releaseLock()
{
    _operations.release();
}

// A join asked for from outside is not a reconnection, so it starts with a full allowance of
// reconnection attempts.
QCoro::Task<bool> ChimeService::joinRoom(ChimeCredentials credentials, QString roomId)
{
    return _joinRoom(std::move(credentials), std::move(roomId), false);
}

// Takes references, so the calling coroutine must keep both arguments alive until this finishes.
// Nothing of the service is touched after the wait, which is why there is no QPointer here.
QCoro::Task<> ChimeService::_configure(const ChimeCredentials &credentials, const QString &roomId)
{
    // The configuration carries the join token: it is passed on, never logged.
    auto configuration = credentials.meetingConfiguration(roomId, _localDisplayName);
    // The credentials know nothing of this setting, so it is added to the configuration they
    // build.
    configuration.soundOnly = _soundOnly;
    co_await _platform.configure(std::move(configuration));
}

// Stops the previous meeting, configures the new one, subscribes, and then tries to join. The
// credentials and room come by value because _reconnect passes the members themselves, which are
// reassigned below and may be reset while this waits.
QCoro::Task<bool> ChimeService::_joinRoom(ChimeCredentials credentials, QString roomId, bool byReconnection)
{
    QPointer<ChimeService> self(this);
    co_await _acquireLock("joinRoom");
    if (!self)
        co_return false;
    // Raised while the lock is held. Callbacks made below capture the number: after joins 1 and 2
    // the current value is 2, so a late delivery from meeting 1 no longer matches and is dropped.
    const int generation = ++_joinGeneration;
    qCDebug(lcChime) << "🎥 ChimeService: Joining room" << roomId << "generation" << generation << "meeting"
                     << credentials.meeting.meetingId << "attendee" << credentials.attendee.attendeeId;
    try {
        // The cleanup has its own try, so a previous meeting that fails to stop is logged and does
        // not prevent the new join.
        try {
            // Comes before the stop, so that what the platform reports while the old meeting shuts
            // down does not reach _handleAttendees.
            _cancelMeetingSubscriptions();
            // Only a meeting that was running needs a moment to let go of
            // the camera and the microphone before the next one takes them.
            const bool wasRunning = _platform.isMeetingActive();
            // Called even when no meeting was active; wasRunning, read beforehand, decides only
            // whether to pause afterwards.
            co_await _platform.stop();
            if (!self)
                co_return false;
            if (wasRunning) {
                co_await _clock.sleep(kPreviousMeetingSettleMs);
                if (!self)
                    co_return false;
            }
        } catch (const std::exception &e) {
            qCDebug(lcChime) << "⚠️ ChimeService: Cleaning up the previous meeting failed:" << e.what();
        }

        _currentRoomId = roomId;
        _credentials = credentials;
        _wasVideoEnabledBeforeBackground = false;
        // A reconnection keeps the count. Resetting it here would start each retry at zero again,
        // and the limit in _reconnect would never be reached.
        if (!byReconnection)
            _reconnectAttempts = 0;

        co_await _configure(credentials, roomId);
        if (!self)
            co_return false;

        // Subscribed before joining, so that attendees and messages delivered while the join is
        // still under way are not missed.
        _attendeeSubscription = _platform.subscribeAttendees(this);
        connect(_attendeeSubscription, &MeetingAttendeeSubscription::delivered, this,
                [this, generation](const QList<MeetingAttendee> &attendees) {
                    if (generation != _joinGeneration) {
                        qCDebug(lcChime) << "🗑️ ChimeService: Ignoring stale attendee update (generation"
                                         << generation << "current" << _joinGeneration << ")";
                        return;
                    }
                    _handleAttendees(attendees);
                });
        _messageSubscription = _platform.subscribeMessages(this);
        connect(_messageSubscription, &MeetingMessageSubscription::delivered, this,
                [this, generation](const MeetingDataMessage &message) {
                    // The local attendee ID is read at each delivery rather than captured, so it
                    // is the one the platform holds at that moment.
                    if (generation == _joinGeneration)
                        _messages->receive(message, _platform.localAttendeeId());
                });

        bool joined = false;
        // A join that returns false is tried again at once. One that throws is first followed by a
        // stop, a growing pause (500 ms after attempt 1, 1000 ms after attempt 2) and a new
        // configuration.
        for (int attempt = 1; attempt <= kMaxJoinAttempts && !joined; ++attempt) {
            qCDebug(lcChime) << "🎥 ChimeService: Join attempt" << attempt << "of" << kMaxJoinAttempts;
            bool failed = false;
            try {
                joined = co_await _platform.join();
                if (!self)
                    co_return false;
                if (!joined)
                    qCDebug(lcChime) << "⚠️ ChimeService: Join attempt" << attempt << "returned false";
            } catch (const std::exception &e) {
                if (!self)
                    co_return false;
                qCDebug(lcChime) << "❌ ChimeService: Join attempt" << attempt << "failed:" << e.what();
                // C++ does not allow co_await inside a catch handler, so the handler only sets
                // this flag and the recovery runs after it.
                failed = true;
            }
            // Skipped after the last attempt, since no further join would use the fresh
            // configuration.
            if (failed && attempt < kMaxJoinAttempts) {
                // An error from this stop is dropped on purpose: the next attempt goes ahead
                // either way.
                try {
                    co_await _platform.stop();
                } catch (...) {
                }
                if (!self)
                    co_return false;
                co_await _clock.sleep(attempt * 500);
                if (!self)
                    co_return false;
                co_await _configure(credentials, roomId);
                if (!self)
                    co_return false;
            }
        }

        if (!joined) {
            qCDebug(lcChime) << "❌ ChimeService: Failed to join meeting after 3 attempts";
            qCDebug(lcChime) << "❌ ChimeService: This can happen if:";
            qCDebug(lcChime) << "   - audio or video permission was refused";
            qCDebug(lcChime) << "   - there is no internet connection";
            qCDebug(lcChime) << "   - the meeting is stale or has already ended";
            qCDebug(lcChime) << "   - the native platform channel failed";
            qCDebug(lcChime) << "   meeting active:" << _platform.isMeetingActive();
            // The room and credentials stay set after a failed join, so returning to the app while
            // online can still start a reconnection.
            _isConnected = false;
            _notify();
            _releaseLock();
            co_return false;
        }

        _isConnected = true;
        // The flags are taken from the platform after the join instead of assumed. The platform
        // reports muted while the service keeps enabled, hence the inversion.
        const bool muted = _platform.localMuteState();
        const bool videoOn = _platform.localVideoState();
        _isAudioEnabled = !muted;
        _isVideoEnabled = videoOn;
        qCDebug(lcChime) << "✅ ChimeService: Joined; audio enabled" << _isAudioEnabled << "video enabled"
                         << _isVideoEnabled;
        if (muted)
            qCDebug(lcChime) << "🔊 ChimeService: Audio is muted on join, will unmute in video room initialization";
        // Monitoring starts only once the join has succeeded. Both calls drop what an earlier join
        // set up, so rejoining does not double them.
        _startConnectivityMonitoring();
        _startHeartbeat();
        // Without this, each rejoin would leave one more connection behind, carrying an old
        // generation.
        disconnect(_connectionLostSubscription);
        _connectionLostSubscription = connect(&_platform, &MeetingPlatform::connectionLost, this,
                                              [this, generation] { _onConnectionLost(generation); });
        _notify();
        _releaseLock();
        co_return true;
    } catch (const std::exception &e) {
        // Reached when configuring or subscribing throws, for instance. The lock is released here
        // as on the other failure path; otherwise later operations would go on waiting for it.
        if (!self)
            co_return false;
        qCWarning(lcChime) << "❌ ChimeService: Join failed:" << e.what();
        _isConnected = false;
        _notify();
        _releaseLock();
        co_return false;
    }
}

// Deleting the subscriptions also ends their signal connections. The members are not set to null
// here and this can run twice in a row (leaveRoom, then dispose), so they must be pointers that
// clear themselves, as QPointer does.
void ChimeService::_cancelMeetingSubscriptions()
{
    delete _attendeeSubscription;
    delete _messageSubscription;
}

// Rebuilds both participant collections from the delivered list, so an attendee missing from it
// drops out. They are built in locals because the loop still looks up the previous state in
// _participantInfos.
void ChimeService::_handleAttendees(const QList<MeetingAttendee> &attendees)
{
    QList<VideoParticipant> participants;
    QHash<QString, ParticipantInfo> infos;
    for (const auto &a : attendees) {
        VideoParticipant p;
        p.userId = a.externalUserId;
        p.username = a.externalUserId;
        p.joinedAt = QDateTime::fromMSecsSinceEpoch(a.entryTimeMs, QTimeZone::utc());
        p.chimeAttendeeId = a.attendeeId;
        p.isHost = false;
        p.isMuted = a.muted;
        p.isVideoEnabled = a.videoOn;
        p.isVerified = false;
        participants.append(p);

        const auto previous = _participantInfos.constFind(a.attendeeId);
        const bool hadPrevious = previous != _participantInfos.constEnd();
        ParticipantInfo info;
        info.externalUserId = a.externalUserId;
        // A name already stored for this attendee is kept, so a delivery does not overwrite it
        // with the external user ID.
        info.displayName = hadPrevious ? previous->displayName : a.externalUserId;
        info.muted = a.muted;
        if (a.tile)
            info.tileId = a.tile->tileId;
        // Being unmuted stands in for speaking: an attendee first seen unmuted, or muted before
        // and unmuted now, becomes the active speaker. Someone who simply stays unmuted does not
        // take the place again. If several change in one delivery, the last in the list wins.
        if ((!hadPrevious || previous->muted) && !a.muted)
            _activeSpeakerId = a.attendeeId;
        infos.insert(a.attendeeId, info);
    }
    // Both members are replaced before listeners are told, so they do not see a new list beside
    // old details.
    _participants = std::move(participants);
    _participantInfos = std::move(infos);
    _notify();
}

// Ends the meeting and puts the state back to its starting values so that another room can be
// joined. Unlike dispose, it waits for its turn and leaves the service usable.
QCoro::Task<> ChimeService::leaveRoom()
{
    if (_isDisposed) {
        qCDebug(lcChime) << "🎥 ChimeService: Cannot leave room - already disposed";
        co_return;
    }
    QPointer<ChimeService> self(this);
    co_await _acquireLock("leaveRoom");
    if (!self)
        co_return;
    try {
        // The event sources go first, so that the stop below cannot be taken for a lost connection
        // and start a rejoin.
        disconnect(_connectivitySubscription);
        disconnect(_connectionLostSubscription);
        delete _heartbeatTimer;
        delete _reconnectRetryTimer;
        if (_isConnected) {
            co_await _platform.stop();
            if (!self)
                co_return;
        }
        _cancelMeetingSubscriptions();
        // Clearing the room and credentials also calls off a reconnection that is sleeping:
        // _reconnect looks at both again when it wakes.
        _currentRoomId.reset();
        _credentials.reset();
        _isConnected = false;
        _isReconnecting = false;
        // Both media flags go back to on, not off; the next successful join replaces them with the
        // platform's state.
        _isVideoEnabled = true;
        _isAudioEnabled = true;
        _wasVideoEnabledBeforeBackground = false;
        _mediaBeforeLoss.reset();
        _reconnectAttempts = 0;
        _participants.clear();
        _participantInfos.clear();
        _activeSpeakerId.reset();
        _connectionQuality = ConnectionQuality::excellent;
        _messages->clear();
        qCDebug(lcChime) << "🎥 ChimeService: Left room successfully, state reset";
        _notify();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCWarning(lcChime) << "❌ ChimeService: Leaving the room failed:" << e.what();
    }
    // Also reached after a caught error, so a failed stop does not block later operations.
    _releaseLock();
}

// Holds the lock around _toggleVideo, so that the early returns in there need no release of their
// own.
QCoro::Task<> ChimeService::toggleVideo()
{
    QPointer<ChimeService> self(this);
    co_await _acquireLock("toggleVideo");
    if (!self)
        co_return;
    co_await _toggleVideo();
    if (self)
        _releaseLock();
}

// Expects the caller to hold the lock.
QCoro::Task<> ChimeService::_toggleVideo()
{
    if (!_isConnected) {
        qCDebug(lcChime) << "❌ ChimeService: Cannot toggle video - not connected";
        co_return;
    }
    QPointer<ChimeService> self(this);
    // Compared with what the platform said before the toggle, not with our
    // flag: the background handling clears the flag before it toggles, and a
    // comparison with that would read a camera that just went off as on.
    const bool previous = _platform.localVideoState();
    try {
        co_await _platform.toggleLocalVideo();
        if (!self)
            co_return;
        // Gives the platform time to carry out the toggle before its state is read back.
        co_await _clock.sleep(200);
        if (!self)
            co_return;
        bool state = _platform.localVideoState();
        // An unchanged state may be out of date, so the local video tile decides instead. If the
        // camera was on and still reads as on but there is no local tile, the result is off. A
        // missing local attendee also counts as off.
        if (state == previous) {
            const auto local = _platform.attendee(_platform.localAttendeeId());
            state = local && local->tile.has_value();
            qCDebug(lcChime) << "⚠️ ChimeService: Video state did not flip; the local tile says" << state;
        }
        _isVideoEnabled = state;
        qCDebug(lcChime) << "📹 ChimeService: Video enabled:" << _isVideoEnabled;
        _notify();
    } catch (const std::exception &e) {
        if (self)
            qCWarning(lcChime) << "❌ ChimeService: Toggling video failed:" << e.what();
    }
}

QCoro::Task<> ChimeService::toggleAudio()
{
    QPointer<ChimeService> self(this);
    co_await _acquireLock("toggleAudio");
    if (!self)
        co_return;
    // Checked after the lock is held, because a leave that ran while this waited may have ended
    // the meeting.
    if (!_isConnected) {
        qCDebug(lcChime) << "❌ ChimeService: Cannot toggle audio - not connected";
        _releaseLock();
        co_return;
    }
    try {
        co_await _platform.toggleMute();
        if (!self)
            co_return;
        co_await _clock.sleep(100);
        if (!self)
            co_return;
        // Read back from the platform instead of flipping the flag, so a toggle that had no effect
        // is not recorded as one.
        const bool muted = _platform.localMuteState();
        _isAudioEnabled = !muted;
        qCDebug(lcChime) << "🎤 ChimeService: Muted:" << muted << "audio enabled:" << _isAudioEnabled;
        _notify();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCWarning(lcChime) << "❌ ChimeService: Toggling audio failed:" << e.what();
    }
    _releaseLock();
}

// Toggles only when the platform says muted, so a call made after an earlier one has finished does
// not mute again. It does not take the operation lock.
QCoro::Task<> ChimeService::ensureAudioUnmuted()
{
    if (!_isConnected) {
        qCDebug(lcChime) << "❌ ChimeService: Cannot ensure audio - not connected";
        co_return;
    }
    QPointer<ChimeService> self(this);
    try {
        if (_platform.localMuteState()) {
            qCDebug(lcChime) << "🔊 ChimeService: Audio is muted, unmuting now...";
            co_await _platform.toggleMute();
            if (!self)
                co_return;
            co_await _clock.sleep(100);
            if (!self)
                co_return;
            _isAudioEnabled = !_platform.localMuteState();
            qCDebug(lcChime) << "🔊 ChimeService: Audio enabled:" << _isAudioEnabled;
            _notify();
        } else {
            qCDebug(lcChime) << "🔊 ChimeService: Audio already unmuted";
            _isAudioEnabled = true;
        }
    } catch (const std::exception &e) {
        if (self)
            qCWarning(lcChime) << "❌ ChimeService: Unmuting failed:" << e.what();
    }
}

QCoro::Task<> ChimeService::switchCamera()
{
    if (!_isConnected || !_isVideoEnabled)
        qCDebug(lcChime) << "❌ ChimeService: Cannot switch camera - not connected or video disabled";
    else
        qCDebug(lcChime) << "⚠️ ChimeService: Camera switching not yet implemented";
    co_return;
}

// Feeds the desktop's background signal into the lifecycle handling, true as Paused and false as
// Resumed. The old connection is dropped first, so calling this twice does not handle each change
// twice.
void ChimeService::followDesktopBackground()
{
    disconnect(_backgroundSubscription);
    _backgroundSubscription = connect(
        &DesktopBackground::instance(), &DesktopBackground::pausedChanged, this, [this](bool paused) {
            handleAppLifecycleChange(paused ? AppLifecycle::State::Paused : AppLifecycle::State::Resumed);
        });
}

// Turns the camera off when the app goes to the background and back on when it returns, but only
// if it was on before. Returning without a connection starts a reconnection instead.
void ChimeService::handleAppLifecycleChange(AppLifecycle::State state)
{
    if (_isDisposed)
        return;
    qCDebug(lcChime) << "📱 ChimeService: Lifecycle" << AppLifecycle::stateName(state) << "connected" << _isConnected
                     << "video" << _isVideoEnabled << "video before background" << _wasVideoEnabledBeforeBackground;
    switch (state) {
    case AppLifecycle::State::Detached:
    case AppLifecycle::State::Hidden:
        qCDebug(lcChime) << "📱 ChimeService: Ignoring lifecycle state" << AppLifecycle::stateName(state);
        return;
    case AppLifecycle::State::Inactive:
    case AppLifecycle::State::Paused:
        if (_isConnected && _isVideoEnabled) {
            _wasVideoEnabledBeforeBackground = true;
            // Cleared at once, before the toggle runs. Inactive is often followed by Paused, and
            // the second event then finds the flag off and does nothing; otherwise a second toggle
            // would turn the camera on again.
            _isVideoEnabled = false;
            qCDebug(lcChime) << "📱 ChimeService: App backgrounded with video ON - will restore on resume";
            // This function cannot wait, so the toggle runs on its own and takes the lock when its
            // turn comes.
            detach(toggleVideo(), lcChime());
        } else {
            qCDebug(lcChime) << "📱 ChimeService: App backgrounded - video already off or not connected, skipping";
        }
        return;
    case AppLifecycle::State::Resumed:
        break;
    }
    if (_isConnected) {
        _checkConnectionHealth();
        if (_wasVideoEnabledBeforeBackground) {
            // Cleared when the restore is scheduled, so a second resume within the 500 ms does not
            // schedule another.
            _wasVideoEnabledBeforeBackground = false;
            qCDebug(lcChime) << "📱 ChimeService: Scheduling video restore in 500ms";
            _clock.singleShot(500, this, [this] { _restoreVideoAfterBackground(); });
        } else {
            qCDebug(lcChime) << "📱 ChimeService: Video was not enabled before background, no restore needed";
        }
    } else if (_credentials && _isOnline) {
        // Credentials outlive a lost connection but not leaveRoom, so a room that was left is not
        // rejoined here.
        qCDebug(lcChime) << "🔄 ChimeService: App resumed - attempting reconnection";
        _attemptReconnection();
    }
}

// Runs 500 ms after the resume, so it checks again whether the service and the meeting are still
// there.
void ChimeService::_restoreVideoAfterBackground()
{
    if (_isDisposed)
        return;
    if (!_isConnected) {
        qCDebug(lcChime) << "📱 ChimeService: Skipping restore - not connected";
        return;
    }
    // With the camera already on, a toggle would turn it off, so only the flag is brought into
    // line.
    if (_platform.localVideoState()) {
        _isVideoEnabled = true;
        _notify();
    } else {
        qCDebug(lcChime) << "📱 ChimeService: Restoring video NOW";
        detach(toggleVideo(), lcChime());
    }
}

// Runs after each successful join, so the previous connection is removed first; otherwise one
// network change would be handled several times.
void ChimeService::_startConnectivityMonitoring()
{
    disconnect(_connectivitySubscription);
    _connectivity.watchChanges();
    _connectivitySubscription = connect(&_connectivity, &Connectivity::changed, this,
                                        [this](const QStringList &kinds) { _onConnectivity(kinds); });
}

// An empty list or one containing "none" means offline, anything else online. Only a change
// between the two is acted on, so moving from one kind of network to another does nothing.
void ChimeService::_onConnectivity(const QStringList &kinds)
{
    const bool online = !kinds.isEmpty() && !kinds.contains(u"none"_s);
    if (online == _isOnline)
        return;
    _isOnline = online;
    qCDebug(lcChime) << "🌐 ChimeService: Network" << (online ? "connected" : "disconnected");
    if (!online) {
        // The meeting is not ended here: _isConnected stays as it is, and the platform's
        // connectionLost signal is what starts a rejoin.
        _connectionQuality = ConnectionQuality::disconnected;
        qCDebug(lcChime) << "⚠️ ChimeService: Network lost - user may experience issues";
    } else if (_isConnected) {
        qCDebug(lcChime) << "✅ ChimeService: Network restored";
        _checkConnectionHealth();
    } else {
        qCDebug(lcChime) << "🔄 ChimeService: Network restored - attempting reconnection";
        // Also picks up a reconnection that _reconnect postponed for lack of a network, as that
        // path sets no retry timer.
        _attemptReconnection();
    }
    _notify();
}

// Ignores signals from an earlier meeting. A repeated signal for the same loss is ignored as well,
// because the first one clears _isConnected.
void ChimeService::_onConnectionLost(int generation)
{
    if (_isDisposed || generation != _joinGeneration || !_isConnected)
        return;
    // The meeting itself went away under us (not the network): rejoin as
    // after a lost network, so the call screen shows its reconnecting phase
    // instead of reading the empty meeting as the partner leaving.
    qCDebug(lcChime) << "⚠️ ChimeService: The meeting connection was lost - attempting reconnection";
    // Saved now because the rejoin overwrites both flags with the platform's state; _reconnect
    // uses the pair to turn the media back on.
    _mediaBeforeLoss = std::make_pair(_isVideoEnabled, _isAudioEnabled);
    _isConnected = false;
    _connectionQuality = ConnectionQuality::disconnected;
    _notify();
    _attemptReconnection();
}

// Replaces any running timer with a new repeating one. The beat sends nothing; it only has the
// connection quality worked out again.
void ChimeService::_startHeartbeat()
{
    delete _heartbeatTimer;
    _heartbeatTimer = _clock.createTimer(this);
    _heartbeatTimer->setSingleShot(false);
    connect(_heartbeatTimer, &ClockTimer::timeout, this, &ChimeService::_checkConnectionHealth);
    _heartbeatTimer->start(kHeartbeatMs);
}

// The first matching condition wins: not connected is disconnected, reconnecting is poor, online
// is excellent, and connected without a network is fair. So after a network loss that leaves the
// meeting up, the next beat changes disconnected to fair. Listeners are told only when the value
// changes.
void ChimeService::_checkConnectionHealth()
{
    ConnectionQuality quality = ConnectionQuality::fair;
    if (!_isConnected)
        quality = ConnectionQuality::disconnected;
    else if (_isReconnecting)
        quality = ConnectionQuality::poor;
    else if (_isOnline)
        quality = ConnectionQuality::excellent;
    if (quality == _connectionQuality)
        return;
    _connectionQuality = quality;
    _notify();
}

// Lets signal handlers and timers start the coroutine without waiting for it.
void ChimeService::_attemptReconnection()
{
    detach(_reconnect(), lcChime());
}

// Makes one attempt per call: a pause, a join, then the saved media. A failure sets a timer that
// calls it again, until the limit is reached. Calls made while an attempt is running, or with no
// room to return to, end at once.
QCoro::Task<> ChimeService::_reconnect()
{
    if (_isDisposed || _isReconnecting || !_credentials || !_currentRoomId)
        co_return;
    // The count stays at the limit, so later calls end here as well until joinRoom or leaveRoom
    // resets it.
    if (_reconnectAttempts >= kMaxReconnectAttempts) {
        qCDebug(lcChime) << "❌ ChimeService: Max reconnection attempts reached";
        _isReconnecting = false;
        _connectionQuality = ConnectionQuality::disconnected;
        _notify();
        Q_EMIT reconnectionAbandoned();
        co_return;
    }
    const int attempt = ++_reconnectAttempts;
    // Set before the pause, so that another trigger arriving meanwhile is turned away at the top.
    _isReconnecting = true;
    qCDebug(lcChime) << "🔄 ChimeService: Reconnection attempt" << attempt << "of" << kMaxReconnectAttempts;
    _notify();
    QPointer<ChimeService> self(this);
    // The pause grows with the attempt: 3 seconds before the first, 6 before the second.
    co_await _clock.sleep(attempt * 3000);
    if (!self || _isDisposed)
        co_return;
    // The attempt stays counted, and no timer is set: the network's return calls
    // _attemptReconnection.
    if (!_isOnline) {
        qCDebug(lcChime) << "⚠️ ChimeService: No network - postponing reconnection";
        _isReconnecting = false;
        _notify();
        co_return;
    }
    bool joined = false;
    // Tested again because leaveRoom may have cleared them during the pause.
    if (_credentials && _currentRoomId)
        joined = co_await _joinRoom(*_credentials, *_currentRoomId, true);
    if (!self || _isDisposed)
        co_return;
    // The saved media state is taken out once the join succeeds and kept for the next attempt if
    // it fails. It is only used to turn things on: a camera or microphone that was off is left as
    // the join found it.
    if (joined && _mediaBeforeLoss) {
        const auto [video, audio] = *std::exchange(_mediaBeforeLoss, std::nullopt);
        // toggleVideo takes the lock itself, which works because _joinRoom has released it by now.
        if (video && !_platform.localVideoState())
            co_await toggleVideo();
        if (!self || _isDisposed)
            co_return;
        if (audio)
            co_await ensureAudioUnmuted();
        if (!self || _isDisposed)
            co_return;
    }
    if (joined) {
        qCDebug(lcChime) << "✅ ChimeService: Reconnection successful";
        _reconnectAttempts = 0;
        _isReconnecting = false;
        _connectionQuality = ConnectionQuality::excellent;
    } else {
        qCDebug(lcChime) << "❌ ChimeService: Reconnection failed";
        // Has to be false before the timer fires, or the retry would be turned away at the top of
        // this function.
        _isReconnecting = false;
        delete _reconnectRetryTimer;
        _reconnectRetryTimer = _clock.createTimer(this);
        _reconnectRetryTimer->setSingleShot(true);
        connect(_reconnectRetryTimer, &ClockTimer::timeout, this, &ChimeService::_attemptReconnection);
        _reconnectRetryTimer->start(kRetryMs);
    }
    _notify();
}

// Does not take the operation lock, so a message need not wait for a join or toggle to finish.
// After the wait only the coroutine's own values are used, so the service is not checked again.
QCoro::Task<bool> ChimeService::sendDataMessage(QString type, QJsonObject data)
{
    if (!_isConnected) {
        qCDebug(lcChime) << "❌ ChimeService: Cannot send message - not connected";
        co_return false;
    }
    try {
        const InCallEnvelope envelope{type, data, _clock.nowMs()};
        const bool sent = co_await _platform.sendDataMessage(envelope.encode());
        qCDebug(lcChime) << "📤 ChimeService: Sent" << type << (sent ? "success" : "failed");
        co_return sent;
    } catch (const std::exception &e) {
        qCWarning(lcChime) << "❌ ChimeService: Sending" << type << "failed:" << e.what();
        co_return false;
    }
}

// Puts the clock's time into the message data as well; the envelope carries a time of its own.
QCoro::Task<bool> ChimeService::sendEndCallNotification()
{
    qCDebug(lcChime) << "📞 ChimeService: Sending end-call notification";
    return sendDataMessage(u"endCall"_s, {{"timestamp"_L1, static_cast<double>(_clock.nowMs())}});
}

// Stays silent after dispose, so work still finishing does not reach listeners.
void ChimeService::_notify()
{
    if (!_isDisposed)
        Q_EMIT changed();
}

// Ends the service for good without waiting. A second call only logs.
void ChimeService::dispose()
{
    if (_isDisposed) {
        qCDebug(lcChime) << "🎥 ChimeService: Already disposed";
        return;
    }
    // Set first, so that handlers and coroutines that resume later see it and stop.
    _isDisposed = true;
    disconnect(_connectivitySubscription);
    disconnect(_connectionLostSubscription);
    disconnect(_backgroundSubscription);
    delete _reconnectRetryTimer;
    delete _heartbeatTimer;
    _cancelMeetingSubscriptions();
    _messages->clear();
    if (_isConnected) {
        // The platform is a parameter, not a capture, because a lambda's captures die with the
        // lambda while the coroutine may still be waiting. It does not touch the service, which
        // may be destroyed before the stop ends; the platform must live until then.
        auto stopping = [](MeetingPlatform *platform) -> QCoro::Task<> {
            try {
                co_await platform->stop();
            } catch (const std::exception &e) {
                qCDebug(lcChime) << "⚠️ ChimeService: Stopping the meeting on dispose failed:" << e.what();
            }
        };
        detach(stopping(&_platform), lcChime());
    }
    qCDebug(lcChime) << "🎥 ChimeService: Disposed";
}

} // namespace tovana
