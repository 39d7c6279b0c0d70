/*
 * Relays JSON messages between the members of a meeting over loopback WebSockets and adds scripted
 * partners that live in this process. A socket first has to join with a token the admission
 * accepts; its later messages go through _onText() to _setMuted(), _setVideo(), _data() and
 * _signal(), which scripted peers call directly. _meetings holds who is present, _seats which
 * socket sits where, and _addresses the accepted sockets, joined or not. Changes to a member end
 * in _broadcastRoster(), which sends the whole list again. A seat is removed before a deliberate
 * close, so that _onGone() can tell it from a broken connection.
 */
#include "meeting_relay.h"

#include "scripted_peer_media.h"

#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {
// Returns two hex digits per byte. The count has to be a multiple of 4, because the buffer is
// filled in 32-bit words: 8 bytes are 2 words and give 16 digits.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // system() draws from the operating system's random source, as join tokens made from this must
    // not be predictable.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

// Compares without stopping at the first difference, so a wrong guess takes
// as long as a nearly right one.
bool sameSecret(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Tokens from issue() are 64 characters long, so the length is no secret and a mismatch may
    // end the comparison early.
    if (x.size() != y.size())
        return false;
    // Collects the differing bits of all positions. 'a' against 'b' gives 0x61 ^ 0x62 = 0x03, and
    // since OR never clears a bit, one difference anywhere keeps the result from being 0.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}
} // namespace

// Each call makes a new attendee with its own token, so a user who asks twice gets two separate
// seats, and the second does not cancel the first.
MeetingSeat MeetingTokenBook::issue(const QString &meetingId, const QString &externalUserId)
{
    MeetingSeat seat{meetingId, randomHex(8), externalUserId, randomHex(32)};
    _seats.insert(meetingId + u'/' + seat.attendeeId, seat);
    return seat;
}

// The user id comes from the stored seat, not from anything the client claims. The seat is not
// used up, so the same token admits the attendee again after a lost connection.
std::optional<QString> MeetingTokenBook::admit(const QString &meetingId, const QString &attendeeId,
                                               const QString &token) const
{
    const auto it = _seats.constFind(meetingId + u'/' + attendeeId);
    if (it == _seats.constEnd() || token.isEmpty() || !sameSecret(it->joinToken, token))
        return std::nullopt;
    return it->externalUserId;
}

// The relay is the parent and so owns the peer. Creating one does not put it in the meeting;
// join() does.
ScriptedMeetingPeer::ScriptedMeetingPeer(MeetingRelay *relay, QString meetingId, QString attendeeId,
                                         QString externalUserId)
    : QObject(relay)
    , _relay(relay)
    , _meetingId(std::move(meetingId))
    , _attendeeId(std::move(attendeeId))
    , _externalUserId(std::move(externalUserId))
{
}

// Does nothing while the peer is already in the meeting, which keeps its attendee id unique there.
// The member gets a peer and no socket, and that is how the relay tells scripted members from
// people.
void ScriptedMeetingPeer::join()
{
    if (!_relay || _relay->_member(_meetingId, _attendeeId))
        return;
    MeetingRelay::Member member;
    member.attendeeId = _attendeeId;
    member.externalUserId = _externalUserId;
    member.peer = this;
    _relay->_enter(_meetingId, member);
}

// Harmless when the peer is not in the meeting, since _leave() stops if it removed nobody.
void ScriptedMeetingPeer::leave()
{
    if (_relay)
        _relay->_leave(_meetingId, _attendeeId);
}

void ScriptedMeetingPeer::setMuted(bool muted)
{
    if (_relay)
        _relay->_setMuted(_meetingId, _attendeeId, muted);
}

void ScriptedMeetingPeer::setVideo(bool on, QSize size)
{
    if (_relay)
        _relay->_setVideo(_meetingId, _attendeeId, on, size);
}

// Takes the same path as a client's data message, so the payload limit applies and the peer does
// not get its own message back.
void ScriptedMeetingPeer::sendData(const QString &payload)
{
    if (_relay)
        _relay->_data(_meetingId, _attendeeId, payload);
}

void ScriptedMeetingPeer::sendSignal(const QString &toAttendeeId, const QJsonObject &body)
{
    if (_relay)
        _relay->_signal(_meetingId, _attendeeId, toAttendeeId, body);
}

// The payload is recorded and signalled before the peer decides whether to answer, so those two
// happen for every payload, also with answersChat off. Text that is not a JSON object parses to an
// empty one, whose empty type matches no branch.
void ScriptedMeetingPeer::_deliverData(const QString &from, const QString &fromExternal, const QString &payload,
                                       bool fromPeer)
{
    receivedPayloads << payload;
    Q_EMIT dataReceived(from, fromExternal, payload);
    // Two scripted peers never answer each other, or they would talk forever.
    if (!answersChat || fromPeer)
        return;
    const auto envelope = QJsonDocument::fromJson(payload.toUtf8()).object();
    const auto type = envelope.value("type"_L1).toString();
    const auto data = envelope.value("data"_L1).toObject();
    if (type == "chat"_L1) {
        _answerLater(u"chat"_s, {{"text"_L1, u"You said: "_s + data.value("text"_L1).toString()}});
    } else if (type == "photoRequest"_L1) {
        _answerLater(u"photoResponse"_s, {{"approved"_L1, true}});
    } else if (type == "icebreaker"_L1) {
        // The deck is shared: a new question on show gets a word back, the
        // same question shown again does not.
        const int index = data.value("questionIndex"_L1).toInt(-1);
        // A missing index reads as -1 and is ignored. Only the last index is remembered: showing
        // 3, 3, 4, 3 gets answers to the first 3, the 4 and the last 3.
        if (data.value("isVisible"_L1).toBool() && index >= 0 && index != _lastIcebreakerIndex) {
            _lastIcebreakerIndex = index;
            _answerLater(u"chat"_s, {{"text"_L1, u"Ooh, good question. Let me think..."_s}});
        }
    } else if (type == "endCall"_L1) {
        // Queued because _data() may still be passing this endCall to other members: leaving at
        // once would send them the new roster before the message that explains it.
        QMetaObject::invokeMethod(
            this, [this] { leave(); }, Qt::QueuedConnection);
    }
}

void ScriptedMeetingPeer::_answerLater(const QString &type, const QJsonObject &data)
{
    // The time is taken when the answer is made, not when it is sent. A double holds the
    // millisecond count exactly, while a 32-bit integer would be too small.
    const QJsonObject answer{
        {"type"_L1, type}, {"data"_L1, data}, {"timestamp"_L1, static_cast<double>(Clock::instance().nowMs())}};
    // Answered on the next turn, as a person on the other side would.
    QMetaObject::invokeMethod(
        this, [this, answer] { sendData(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))); },
        Qt::QueuedConnection);
}

MeetingRelay::MeetingRelay(const MeetingAdmission &admission, QObject *parent)
    : QObject(parent)
    , _admission(admission)
    , _server(new QWebSocketServer(u"tovana-standin meeting relay"_s, QWebSocketServer::NonSecureMode, this))
{
    connect(_server, &QWebSocketServer::newConnection, this, &MeetingRelay::_onConnection);
}

MeetingRelay::~MeetingRelay()
{
    _server->close();
}

// Accepts connections from this machine only. Port 0 lets the system choose a free one, which
// url() then reports.
bool MeetingRelay::listen(quint16 port)
{
    return _server->listen(QHostAddress::LocalHost, port);
}

QUrl MeetingRelay::url() const
{
    QUrl url;
    url.setScheme(u"ws"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(_server->serverPort());
    url.setPath(u"/meeting"_s);
    return url;
}

// The caller still has to call join(). Ids from issue() are hex digits only, so "peer-" ids cannot
// clash with them.
ScriptedMeetingPeer *MeetingRelay::addScriptedPeer(const QString &meetingId, const QString &externalUserId)
{
    return new ScriptedMeetingPeer(this, meetingId, u"peer-%1"_s.arg(_nextPeer++), externalUserId);
}

// The ids are in joining order, because _enter() appends. An unknown meeting gives an empty list.
QStringList MeetingRelay::rosterIds(const QString &meetingId) const
{
    QStringList ids;
    for (const auto &m : _meetings.value(meetingId))
        ids << m.attendeeId;
    return ids;
}

void MeetingRelay::_onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (auto *socket = _server->nextPendingConnection()) {
        socket->setParent(this);
        // A frame or message past the limit closes the socket before it is
        // read, whoever sent it.
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        const QString address = socket->peerAddress().toString();
        // Counts the earlier sockets from the same address; the new one is not in _addresses yet.
        // With a limit of 4, the fifth would be cut off. A socket counts as waiting while it has
        // no seat.
        int open = 0;
        int waiting = 0;
        for (auto it = _addresses.cbegin(); it != _addresses.cend(); ++it) {
            if (it.value() != address)
                continue;
            ++open;
            if (!_seats.contains(it.key()))
                ++waiting;
        }
        if (open >= kMaxConnectionsPerAddress || waiting >= kMaxWaitingPerAddress) {
            // The disconnected signal is not connected yet, so _onGone() will not run for this
            // socket and it has to be deleted here.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _addresses.insert(socket, address);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { _onText(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { _onGone(socket); });
        // Joining is the first thing a socket does; one that only holds the
        // connection open is closed.
        Clock::instance().singleShot(kJoinDeadlineMs, socket, [this, socket] {
            if (_seats.contains(socket))
                return;
            _refuse(socket, u"join took too long"_s);
            // Nor does it hold the connection by leaving the close unanswered.
            Clock::instance().singleShot(1000, socket, [socket] { socket->abort(); });
        });
    }
}

// A socket without a seat may only join, and anything else, malformed JSON included, gets it
// refused. Once it has a seat, a message of an unknown type, or a second join, is ignored.
void MeetingRelay::_onText(QWebSocket *socket, const QString &text)
{
    const auto message = QJsonDocument::fromJson(text.toUtf8()).object();
    const auto type = message.value("type"_L1).toString();
    const auto seat = _seats.constFind(socket);
    if (seat == _seats.constEnd()) {
        if (type != "join"_L1) {
            _refuse(socket, u"join first"_s);
            return;
        }
        const auto meetingId = message.value("meetingId"_L1).toString();
        const auto attendeeId = message.value("attendeeId"_L1).toString();
        const auto external = _admission.admit(meetingId, attendeeId, message.value("token"_L1).toString());
        if (!external) {
            // The reason is the same for an unknown meeting, an unknown attendee and a wrong
            // token, so the client cannot tell which one failed.
            _refuse(socket, u"invalid join token"_s);
            return;
        }
        // A second connection of the same attendee replaces the first.
        if (auto *existing = _member(meetingId, attendeeId)) {
            if (existing->socket) {
                // The seat goes before the close, so that _onGone() finds none for the old socket
                // and does not remove the attendee who has just come back.
                _seats.remove(existing->socket);
                existing->socket->close();
            }
            // If no other person is in the meeting, this also ends the scripted partners. The
            // meeting is then empty, and the code below adds new partners for the returning
            // person. The existing pointer is invalid from here on.
            _leave(meetingId, attendeeId);
        }
        _seats.insert(socket, {meetingId, attendeeId});
        // Sent before _enter(), so the client learns that it was admitted before its first roster
        // arrives.
        _send(socket, {{"type"_L1, "joined"_L1}, {"attendeeId"_L1, attendeeId}});
        Member member;
        member.attendeeId = attendeeId;
        member.externalUserId = *external;
        member.socket = socket;
        // Has to be read before _enter(), which puts this member in the list.
        const bool alone = _meetings.value(meetingId).isEmpty();
        _enter(meetingId, member);
        if (_scriptedPartners && alone) {
            const auto partners = _admission.partnersFor(meetingId, *external);
            for (const auto &partner : partners) {
                auto *peer = addScriptedPeer(meetingId, partner);
                // Noted before it joins, so that _endScriptedPartners() can find the peer when the
                // last person leaves.
                _scriptedPartnersOf[meetingId].append(peer);
                peer->join();
                peer->setMuted(false);
                // The first partner takes the spare engine and leaves it null, so a second partner
                // in the same meeting gets a newly created one. With no engine, the partner still
                // shows its camera as on, but has no media behind it.
                auto media = _scriptedPartnerMedia ? (_spareMedia ? std::move(_spareMedia) : createCallMediaEngine())
                                                   : nullptr;
                if (media) {
                    peer->setVideo(true, QSize(640, 360));
                    new ScriptedPeerMedia(this, peer, _admission.displayNameOf(partner), std::move(media));
                } else {
                    peer->setVideo(true);
                }
            }
        }
        return;
    }
    // Copied, because the leave branch removes the seat that the iterator points to and still
    // needs both ids afterwards.
    const QString meetingId = seat->first;
    const QString attendeeId = seat->second;
    if (type == "ping"_L1) {
        // A joined client's keepalive: any answer tells it the line is alive.
        _send(socket, {{"type"_L1, "pong"_L1}});
    } else if (type == "mute"_L1) {
        // A message without a boolean counts as muted, so a malformed one cannot open a
        // microphone.
        const bool muted = message.value("muted"_L1).toBool(true);
        const auto *m = _member(meetingId, attendeeId);
        if (!muted && m && isHeldMuted(meetingId, m->externalUserId)) {
            // Refused: the sender's client silences its microphone again and
            // everyone, the sender too, hears they are still muted.
            _send(socket, {{"type"_L1, "held"_L1}});
            // Sent directly, because _setMuted() sends nothing when the state stays the same.
            _broadcastRoster(meetingId);
            return;
        }
        _setMuted(meetingId, attendeeId, muted);
    } else if (type == "video"_L1) {
        // Keeps each side between 1 and 4096: a width of 0 becomes 1 and 10000 becomes 4096.
        // Missing values give 640 by 480.
        const QSize size(qBound(1, message.value("width"_L1).toInt(640), 4096),
                         qBound(1, message.value("height"_L1).toInt(480), 4096));
        _setVideo(meetingId, attendeeId, message.value("on"_L1).toBool(), size);
    } else if (type == "data"_L1) {
        _data(meetingId, attendeeId, message.value("payload"_L1).toString());
    } else if (type == "signal"_L1) {
        _signal(meetingId, attendeeId, message.value("to"_L1).toString(), message.value("body"_L1).toObject());
    } else if (type == "leave"_L1) {
        // With the seat gone first, _onGone() neither tells the others that the connection dropped
        // nor removes the member a second time.
        _seats.remove(socket);
        _leave(meetingId, attendeeId);
        socket->close();
    }
}

// Runs for every accepted socket that closes, whether refused, replaced, left or broken. Only a
// broken one still has its seat here; for the others take() returns an empty pair.
void MeetingRelay::_onGone(QWebSocket *socket)
{
    _addresses.remove(socket);
    const auto seat = _seats.take(socket);
    if (!seat.first.isEmpty()) {
        // The connection broke without a leave: the others hear that before
        // the roster without them, so they can wait for a return.
        const QJsonObject dropped{{"type"_L1, "dropped"_L1}, {"attendeeId"_L1, seat.second}};
        for (const auto &m : _meetings.value(seat.first)) {
            if (m.socket && m.socket != socket && m.attendeeId != seat.second)
                _send(m.socket, dropped);
        }
        _leave(seat.first, seat.second);
    }
    socket->deleteLater();
}

// The reason goes out both as a message and in the close frame. The socket keeps counting towards
// its address until it has really disconnected.
void MeetingRelay::_refuse(QWebSocket *socket, const QString &reason)
{
    _send(socket, {{"type"_L1, "refused"_L1}, {"reason"_L1, reason}});
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
}

// The pointer leads into the meeting's own list, so it must not be used after a member is added or
// removed.
MeetingRelay::Member *MeetingRelay::_member(const QString &meetingId, const QString &attendeeId)
{
    auto it = _meetings.find(meetingId);
    if (it == _meetings.end())
        return nullptr;
    for (auto &m : *it) {
        if (m.attendeeId == attendeeId)
            return &m;
    }
    return nullptr;
}

// Does not look for duplicates: join() checks for the attendee first, and _onText() removes an
// earlier entry before it comes here.
void MeetingRelay::_enter(const QString &meetingId, Member member)
{
    member.joinedAtMs = Clock::instance().nowMs();
    _meetings[meetingId].append(member);
    _broadcastRoster(meetingId);
}

// Can call itself through _endScriptedPartners(). When the last person leaves a meeting with one
// partner, the partner's leave() comes back here, empties the meeting and finds no partners left
// to end, so the recursion stops.
void MeetingRelay::_leave(const QString &meetingId, const QString &attendeeId)
{
    auto it = _meetings.find(meetingId);
    if (it == _meetings.end())
        return;
    const auto before = it->size();
    it->removeIf([&](const Member &m) { return m.attendeeId == attendeeId; });
    if (it->size() == before)
        return;
    // Empty meetings are not kept. The iterator is invalid after this, which is why the members
    // are looked up again below.
    if (it->isEmpty())
        _meetings.erase(it);
    _broadcastRoster(meetingId);
    // The scripted partner leaves with the last person, and its media with it.
    const auto members = _meetings.value(meetingId);
    if (std::none_of(members.cbegin(), members.cend(), [](const Member &m) { return !m.socket.isNull(); }))
        _endScriptedPartners(meetingId);
}

void MeetingRelay::_endScriptedPartners(const QString &meetingId)
{
    // Taken out of the map before anyone leaves, so the nested call made by peer->leave() finds an
    // empty list.
    const auto partners = _scriptedPartnersOf.take(meetingId);
    for (const auto &peer : partners) {
        if (!peer)
            continue;
        peer->leave();
        peer->deleteLater();
    }
    // The next partner's media, made now that this call is over.
    setScriptedPartnerMedia(_scriptedPartnerMedia);
}

// Keeps at most one engine ready. Calling it again with true refills the spare after a partner has
// taken it and does nothing while one is there. If no engine can be made, the next call tries
// again.
void MeetingRelay::setScriptedPartnerMedia(bool enabled)
{
    _scriptedPartnerMedia = enabled;
    if (!enabled) {
        _spareMedia.reset();
        return;
    }
    if (_spareMedia)
        return;
    _spareMedia = createCallMediaEngine();
    if (_spareMedia)
        _spareMedia->prepare(QSize(640, 360));
}

// The hold is on the user, not on one attendee, so it covers all their connections and still
// applies after they rejoin. Releasing it does not unmute them; they have to do that themselves.
void MeetingRelay::holdMuted(const QString &meetingId, const QString &externalUserId, bool held)
{
    if (!held) {
        _heldMuted[meetingId].remove(externalUserId);
        return;
    }
    _heldMuted[meetingId].insert(externalUserId);
    QStringList attendees;
    for (const auto &m : _meetings.value(meetingId)) {
        if (m.externalUserId != externalUserId)
            continue;
        attendees << m.attendeeId;
        // The media goes peer to peer, so the held person's own client is
        // told to stop sending sound.
        if (m.socket)
            _send(m.socket, {{"type"_L1, "held"_L1}});
    }
    // Done after the loop above, so each of the person's clients gets its held message before the
    // roster that shows them muted.
    for (const auto &attendeeId : attendees)
        _setMuted(meetingId, attendeeId, true);
}

bool MeetingRelay::isHeldMuted(const QString &meetingId, const QString &externalUserId) const
{
    return _heldMuted.value(meetingId).contains(externalUserId);
}

// An unchanged state sends no roster, so repeated calls cost the other members nothing.
void MeetingRelay::_setMuted(const QString &meetingId, const QString &attendeeId, bool muted)
{
    auto *m = _member(meetingId, attendeeId);
    if (!m || m->muted == muted)
        return;
    m->muted = muted;
    _broadcastRoster(meetingId);
}

// The size counts only when the camera goes from off to on; a call with a new size while it is on
// changes nothing. Off and on again gives a new id, for example 7, then 0, then 8.
void MeetingRelay::_setVideo(const QString &meetingId, const QString &attendeeId, bool on, QSize size)
{
    auto *m = _member(meetingId, attendeeId);
    if (!m || m->videoOn == on)
        return;
    m->videoOn = on;
    // Each time the camera comes on the picture is a new tile.
    m->tileId = on ? _nextTileId++ : 0;
    m->tileSize = on ? size : QSize();
    _broadcastRoster(meetingId);
}

void MeetingRelay::_data(const QString &meetingId, const QString &fromAttendeeId, const QString &payload)
{
    auto *sender = _member(meetingId, fromAttendeeId);
    // The limit is in UTF-8 bytes, not characters, so an "é" counts as 2. A larger payload is
    // dropped without telling the sender.
    if (!sender || payload.toUtf8().size() > kMaxPayloadBytes)
        return;
    const QString fromExternal = sender->externalUserId;
    // A member without a socket is a scripted one, and _deliverData() uses this to keep two of
    // them from answering each other.
    const bool fromPeer = !sender->socket;
    const QJsonObject out{{"type"_L1, "data"_L1},
                          {"from"_L1, fromAttendeeId},
                          {"fromExternalUserId"_L1, fromExternal},
                          {"payload"_L1, payload}};
    // A copy, so the loop stays valid if a slot connected to dataReceived makes someone join or
    // leave.
    const auto members = _meetings.value(meetingId);
    for (const auto &m : members) {
        if (m.attendeeId == fromAttendeeId)
            continue;
        if (m.socket)
            _send(m.socket, out);
        else if (m.peer)
            m.peer->_deliverData(fromAttendeeId, fromExternal, payload, fromPeer);
    }
}

// Both ends have to be in the same meeting, so a signal cannot reach another one. The sender's id
// comes from its seat or peer, not from the message.
void MeetingRelay::_signal(const QString &meetingId, const QString &fromAttendeeId, const QString &to,
                           const QJsonObject &body)
{
    auto *target = _member(meetingId, to);
    if (!target || !_member(meetingId, fromAttendeeId))
        return;
    // Dropped past the limit, as an oversized data payload is.
    if (QJsonDocument(body).toJson(QJsonDocument::Compact).size() > kMaxSignalBytes)
        return;
    if (target->socket)
        _send(target->socket, {{"type"_L1, "signal"_L1}, {"from"_L1, fromAttendeeId}, {"body"_L1, body}});
    else if (target->peer)
        Q_EMIT target->peer->signalReceived(fromAttendeeId, body);
}

// Sends the complete list rather than the change, so a client needs only the latest roster. The
// tile is null while the camera is off.
void MeetingRelay::_broadcastRoster(const QString &meetingId)
{
    QJsonArray roster;
    const auto members = _meetings.value(meetingId);
    for (const auto &m : members) {
        QJsonObject entry{{"attendeeId"_L1, m.attendeeId},
                          {"externalUserId"_L1, m.externalUserId},
                          {"muted"_L1, m.muted},
                          {"videoOn"_L1, m.videoOn},
                          {"joinedAt"_L1, static_cast<double>(m.joinedAtMs)}};
        entry.insert("tile"_L1,
                     m.videoOn ? QJsonValue(QJsonObject{
                         {"id"_L1, m.tileId}, {"width"_L1, m.tileSize.width()}, {"height"_L1, m.tileSize.height()}})
                               : QJsonValue(QJsonValue::Null));
        roster.append(entry);
    }
    const QJsonObject out{{"type"_L1, "roster"_L1}, {"attendees"_L1, roster}};
    for (const auto &m : members) {
        if (m.socket)
            _send(m.socket, out);
    }
    // Also emitted when the meeting has just become empty and there was nobody left to send the
    // roster to.
    Q_EMIT rosterChanged(meetingId);
}

// The socket must not be null; callers that take it from a member check that first.
void MeetingRelay::_send(QWebSocket *socket, const QJsonObject &object)
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace tovana::standin
