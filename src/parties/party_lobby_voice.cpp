/*
 * Enters a voice meeting for the lobby and tracks whose microphones are live. join() fetches
 * credentials, enters the room, turns video and microphone off, and only then listens to the
 * meeting's changes, from which _onMeetingChanged rebuilds the set of live ids. _left is one-way:
 * after leave() the object cannot join again, and join() tests it after each wait. leave() passes
 * the meeting to a detached coroutine that outlives this object.
 */
#include "party_lobby_voice.h"

#include "call/chime_service.h"
#include "call/video_chat_api.h"
#include "platform/detach.h"

#include <QLoggingCategory>

namespace tovana {

Q_LOGGING_CATEGORY(lcPartyVoice, "tovana.parties.voice")

PartyLobbyVoice::PartyLobbyVoice(MeetingPlatform &platform, Connectivity &connectivity, Clock &clock, VideoChatApi &api,
                                 QObject *parent)
    : QObject(parent)
    , _platform(platform)
    , _connectivity(connectivity)
    , _clock(clock)
    , _api(api)
{
}

PartyLobbyVoice::~PartyLobbyVoice()
{
    // The meeting has no parent, so it must be handed to its own leaving here. After an earlier
    // leave() this does nothing.
    leave();
}

bool PartyLobbyVoice::isConnected() const
{
    // _joined is set only at the end of join(), so a meeting still being entered counts as not
    // connected. That keeps the microphone toggles out until join() has finished its own.
    return _meeting && _joined && _meeting->isConnected();
}

bool PartyLobbyVoice::isMicMuted() const
{
    return !isConnected() || !_meeting->isAudioEnabled();
}

QCoro::Task<> PartyLobbyVoice::join(QString roomId, QString token, QString displayName)
{
    if (_meeting || _left || roomId.isEmpty() || token.isEmpty())
        co_return;
    QPointer<PartyLobbyVoice> self(this);
    try {
        const auto credentials = co_await _api.joinRoom(roomId, token);
        if (!self || _left || !credentials)
            co_return;
        // Not a child: a leave outlives the lobby until the meeting is left.
        auto *meeting = new ChimeService(_platform, _connectivity, _clock);
        meeting->setLocalDisplayName(displayName);
        // Avatars only in the lobby: its meeting carries sound alone.
        meeting->setSoundOnly(true);
        // Stored before the room is entered, so a leave() during the entry finds the meeting and
        // leaves it.
        _meeting = meeting;
        const bool joined = co_await meeting->joinRoom(*credentials, roomId);
        if (!self || _left || !_meeting || !joined)
            co_return;
        // The toggles flip the current state, so it is read first; toggling video that is already
        // off would turn it on.
        if (_meeting->isVideoEnabled())
            co_await _meeting->toggleVideo();
        if (!self || _left || !_meeting)
            co_return;
        // Nobody is heard before they choose to be: a platform that entered
        // with the microphone open is muted here.
        if (_meeting->isAudioEnabled())
            co_await _meeting->toggleAudio();
        if (!self || _left || !_meeting)
            co_return;
        _joined = true;
        // Changes during the entry are not followed, so the direct call below collects the
        // microphones already live.
        connect(_meeting, &ChimeService::changed, this, &PartyLobbyVoice::_onMeetingChanged);
        _onMeetingChanged();
        Q_EMIT changed();
        qCDebug(lcPartyVoice) << "Lobby voice joined, microphone off";
    } catch (const std::exception &e) {
        if (self)
            qCDebug(lcPartyVoice) << "Lobby audio join failed:" << e.what();
    }
}

QCoro::Task<> PartyLobbyVoice::toggleMicrophone()
{
    if (!isConnected())
        co_return;
    QPointer<PartyLobbyVoice> self(this);
    co_await _meeting->toggleAudio();
    if (self)
        Q_EMIT changed();
}

QCoro::Task<> PartyLobbyVoice::silence()
{
    // toggleAudio would open a closed microphone, so without this test a repeated call would
    // unmute the person.
    if (!isConnected() || !_meeting->isAudioEnabled())
        co_return;
    QPointer<PartyLobbyVoice> self(this);
    co_await _meeting->toggleAudio();
    if (self)
        Q_EMIT changed();
}

void PartyLobbyVoice::leave()
{
    if (_left)
        return;
    // Set before anything else, so a join() still waiting stops when it resumes.
    _left = true;
    _joined = false;
    _liveMicUserIds.clear();
    if (!_meeting)
        return;
    ChimeService *meeting = _meeting.data();
    // The pointer is cleared and the signals cut before the meeting starts leaving, so nothing it
    // emits meanwhile reaches this object, which may be in its destructor.
    _meeting = nullptr;
    disconnect(meeting, nullptr, this, nullptr);
    // The meeting is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would vanish with the lambda when leave() returns.
    auto leaving = [](ChimeService *m) -> QCoro::Task<> {
        QPointer<ChimeService> guard(m);
        co_await m->leaveRoom();
        if (guard)
            guard->deleteLater();
    };
    detach(leaving(meeting), lcPartyVoice());
}

void PartyLobbyVoice::_onMeetingChanged()
{
    if (!_meeting || _left)
        return;
    // Built anew each time, so people who muted themselves or left drop out. Entries without an
    // external id are skipped, as they name nobody.
    QSet<QString> live;
    for (const auto &info : _meeting->participantInfos())
        if (!info.muted && !info.externalUserId.isEmpty())
            live.insert(info.externalUserId);
    // Every change may also be the own microphone's: the lobby re-reads both.
    _liveMicUserIds = std::move(live);
    Q_EMIT changed();
}
} // namespace tovana
