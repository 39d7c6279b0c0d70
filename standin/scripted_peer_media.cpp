/*
 * Ties one scripted attendee's media engine to a relay meeting. What the engine wants to signal
 * leaves through the peer, and what the peer receives reaches the engine only if the sender is in
 * _remote. Each roster change of the peer's meeting runs _sync, which opens and closes connections
 * until they match the roster and then records the new set in _remote.
 */
#include "scripted_peer_media.h"

#include "meeting_relay.h"

namespace tovana::standin {

ScriptedPeerMedia::ScriptedPeerMedia(MeetingRelay *relay, ScriptedMeetingPeer *peer, const QString &displayName,
                                     std::unique_ptr<CallMediaEngine> engine)
    : QObject(peer)
    , _relay(relay)
    , _peer(peer)
    , _engine(std::move(engine))
{
    connect(_engine.get(), &CallMediaEngine::signalReady, this, [this](const QString &to, const QJsonObject &body) {
        if (_peer)
            _peer->sendSignal(to, body);
    });
    connect(peer, &ScriptedMeetingPeer::signalReceived, this, [this](const QString &from, const QJsonObject &body) {
        if (_remote.contains(from))
            _engine->handleSignal(from, body);
    });
    connect(relay, &MeetingRelay::rosterChanged, this, [this](const QString &meetingId) {
        if (_peer && meetingId == _peer->meetingId())
            _sync();
    });
    _engine->prepare();
    CallMediaOptions options;
    options.attendeeId = peer->attendeeId();
    options.displayName = displayName.isEmpty() ? peer->externalUserId() : displayName;
    options.videoSize = QSize(640, 360);
    options.patternAtCameraRate = true;
    _engine->start(options);
    _engine->setVideoEnabled(true);
    _engine->setMuted(false);
    // Attendees already in the roster need no further change to be noticed, so the first pass runs
    // here, once the engine has started.
    _sync();
}

ScriptedPeerMedia::~ScriptedPeerMedia()
{
    _engine->stop();
}

void ScriptedPeerMedia::_sync()
{
    if (!_relay || !_peer)
        return;
    const QStringList roster = _relay->rosterIds(_peer->meetingId());
    const int self = roster.indexOf(_peer->attendeeId());
    if (self < 0) {
        // The partner left: nothing stays open.
        _engine->stop();
        _remote.clear();
        return;
    }
    QStringList remote;
    // Roster order decides who offers: with [A, B, self, C], self is 2, so A and B get an offer
    // while C is only recorded, which lets its signals through.
    for (int i = 0; i < roster.size(); ++i) {
        if (i == self)
            continue;
        remote << roster.at(i);
        // Earlier attendees get our offer; later ones offer to us.
        if (i < self && !_engine->hasPeer(roster.at(i)))
            _engine->addPeer(roster.at(i), true);
    }
    // _remote still holds the previous roster here, so it must be overwritten only after this
    // loop.
    for (const auto &id : std::as_const(_remote)) {
        if (!remote.contains(id))
            _engine->removePeer(id);
    }
    _remote = remote;
}

} // namespace tovana::standin
