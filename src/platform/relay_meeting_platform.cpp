/*
 * Runs one meeting over a WebSocket: join() opens it, and _onText() turns the relay's JSON
 * messages into roster, mute, data and media events. configure() has to come first, since join()
 * and the media start read the stored configuration. Waiting coroutines are woken by the internal
 * signals joinSettled and previewSettled, each guarded by a flag so that one wait hears one
 * answer. _socket, _joining and _joined decide which messages and calls count, and the keepalive
 * timers turn silence into a lost connection. A preview takes the same path with _previewing set
 * and ends through stop().
 */
#include "relay_meeting_platform.h"

#include "checked_integer.h"
#include "clock.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSet>
#include <QVideoFrame>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcRelayMeeting, "tovana.platform.meeting")

namespace {
enum JoinOutcome { Joined = 0, Refused = 1, Failed = 2 };

QList<MeetingAttendee> rosterFrom(const QJsonArray &array)
{
    QList<MeetingAttendee> list;
    for (const auto &value : array) {
        const auto o = value.toObject();
        MeetingAttendee a;
        a.attendeeId = o.value("attendeeId"_L1).toString();
        a.externalUserId = o.value("externalUserId"_L1).toString();
        // A missing flag reads as muted and without video, so an incomplete entry does not show an
        // attendee as live.
        a.muted = o.value("muted"_L1).toBool(true);
        a.videoOn = o.value("videoOn"_L1).toBool(false);
        const auto tile = o.value("tile"_L1).toObject();
        if (!tile.isEmpty()) {
            a.tile = MeetingVideoTile{tile.value("id"_L1).toInt(),
                                      QSize(tile.value("width"_L1).toInt(), tile.value("height"_L1).toInt())};
        }
        a.entryTimeMs = checkedIntegerOf<qint64>(o.value("joinedAt"_L1).toDouble()).value_or(0);
        if (!a.attendeeId.isEmpty())
            list.append(a);
    }
    return list;
}
} // namespace

RelayMeetingPlatform::RelayMeetingPlatform(bool allowPlainLoopback, std::unique_ptr<CallMediaEngine> media,
                                           QObject *parent)
    : MeetingPlatform(parent)
    , _allowPlainLoopback(allowPlainLoopback)
    , _media(std::move(media))
{
    if (_media) {
        connect(_media.get(), &CallMediaEngine::signalReady, this,
                [this](const QString &to, const QJsonObject &body) { sendSignal(to, body); });
    }
}

void RelayMeetingPlatform::makeMediaOnUse(bool machineDevices)
{
    // An engine handed in at construction wins: with one present the flag stays false and
    // ensureMedia() makes nothing.
    _mediaOnUse = !_media;
    _mediaMachineDevices = machineDevices;
}

void RelayMeetingPlatform::ensureMedia()
{
    if (_media || !_mediaOnUse)
        return;
    // Cleared before the attempt, so a factory that gives no engine is asked once and the meeting
    // goes on without media.
    _mediaOnUse = false;
    _media = createCallMediaEngine(_mediaMachineDevices);
    if (_media) {
        connect(_media.get(), &CallMediaEngine::signalReady, this,
                [this](const QString &to, const QJsonObject &body) { sendSignal(to, body); });
        _media->setReceivedVideoWanted(_videoSeen);
    }
}

void RelayMeetingPlatform::prepareMedia()
{
    ensureMedia();
    // Not while a meeting or a preview has the media: it is running already.
    if (_media && !_joined && !_joining && !_media->isRunning())
        _media->prepare(_videoSize);
}

void RelayMeetingPlatform::setWindowVisibility(QWindow::Visibility visibility, bool exposed)
{
    _videoSeen = receivedMediaUse(visibility, exposed).video;
    if (_media)
        _media->setReceivedVideoWanted(_videoSeen);
}

RelayMeetingPlatform::~RelayMeetingPlatform()
{
    if (_media)
        _media->stop();
    _closeSocket();
}

void RelayMeetingPlatform::setLocalVideo(const QString &displayName, QSize size)
{
    _displayName = displayName;
    if (size.isValid())
        _videoSize = size;
}

bool RelayMeetingPlatform::isAcceptableSignalingUrl(const QUrl &url, bool allowPlainLoopback)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == "wss"_L1)
        return true;
    if (url.scheme() != "ws"_L1 || !allowPlainLoopback)
        return false;
    if (url.host() == "localhost"_L1)
        return true;
    // QHostAddress reads literal addresses and resolves no names: a loopback literal passes, while
    // a host name other than localhost gives a null address and is refused.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<> RelayMeetingPlatform::configure(MeetingConfiguration configuration)
{
    _configuration = std::move(configuration);
    setLocalAttendeeId(_configuration.attendeeId);
    // The local attendee is listed before the relay's first roster arrives, as _updateLocal()
    // changes only an entry that is already there. One that is listed already keeps its state.
    if (!attendee(_configuration.attendeeId)) {
        MeetingAttendee local;
        local.attendeeId = _configuration.attendeeId;
        local.externalUserId = _configuration.externalUserId;
        local.entryTimeMs = Clock::instance().nowMs();
        auto list = attendees();
        list.append(local);
        publishAttendees(list);
    }
    ensureMedia();
    if (_media)
        _media->prepare(_videoSize);
    co_return;
}

QCoro::Task<bool> RelayMeetingPlatform::join()
{
    // The platform may be destroyed while this coroutine waits, so members are touched after the
    // wait only if self is still set.
    QPointer<RelayMeetingPlatform> self(this);
    const QUrl url(_configuration.signalingUrl);
    if (!isAcceptableSignalingUrl(url, _allowPlainLoopback)) {
        qCWarning(lcRelayMeeting) << "RelayMeetingPlatform: refusing a signaling address that is not wss:// (scheme"
                                  << url.scheme() << ")";
        co_return false;
    }
    _closeSocket();
    _stopKeepalive();
    _joined = false;
    _joining = true;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
    _socket = socket;
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket != _socket)
            return;
        _sendJson({{"type"_L1, "join"_L1},
                   {"meetingId"_L1, _configuration.meetingId},
                   {"attendeeId"_L1, _configuration.attendeeId},
                   {"token"_L1, _configuration.joinToken}});
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket != _socket)
            return;
        _heardFromRelay();
        _onText(text);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == _socket)
            _onClosed();
    });

    std::unique_ptr<ClockTimer> limit(Clock::instance().createTimer());
    limit->setSingleShot(true);
    // No answer within 10 seconds, even because the connection never opened, settles the join as
    // Failed.
    connect(limit.get(), &ClockTimer::timeout, this, [this] { _settleJoin(Failed); });
    limit->start(kJoinTimeLimitMs);
    socket->open(url);
    const int outcome = co_await qCoro(this, &RelayMeetingPlatform::joinSettled);
    if (!self)
        co_return false;
    if (outcome == Joined) {
        _joined = true;
        _startKeepalive();
        co_return true;
    }
    _closeSocket();
    // A refusal is an answer and returns false; a connection that failed or timed out throws, so
    // the caller can tell the two apart.
    if (outcome == Refused)
        co_return false;
    throw MeetingPlatformError("the meeting relay could not be reached");
}

QCoro::Task<> RelayMeetingPlatform::stop()
{
    // The leave goes out while _joined still stands and the socket is open; a connection that
    // never got into the meeting is closed without one.
    if (_socket && _joined)
        _sendJson({{"type"_L1, "leave"_L1}});
    _joined = false;
    _stopKeepalive();
    if (_media)
        _media->stop();
    _closeSocket();
    resetMeetingState();
    co_return;
}

QCoro::Task<> RelayMeetingPlatform::toggleLocalVideo()
{
    if (!_joined)
        throw MeetingPlatformError("not in a meeting");
    // A voice meeting has no picture to turn on.
    if (_configuration.soundOnly && !localVideoState())
        co_return;
    const bool on = !localVideoState();
    const QSize size = _media ? _videoSize : QSize(640, 480);
    // The engine switches first, then the relay is told, and the local roster entry follows at
    // once without waiting for the relay's next roster.
    if (_media)
        _media->setVideoEnabled(on);
    _sendJson({{"type"_L1, "video"_L1}, {"on"_L1, on}, {"width"_L1, size.width()}, {"height"_L1, size.height()}});
    _updateLocal(on, localMuteState());
    co_return;
}

QCoro::Task<> RelayMeetingPlatform::toggleMute()
{
    if (!_joined)
        throw MeetingPlatformError("not in a meeting");
    const bool muted = !localMuteState();
    if (_media)
        _media->setMuted(muted);
    _sendJson({{"type"_L1, "mute"_L1}, {"muted"_L1, muted}});
    _updateLocal(localVideoState(), muted);
    co_return;
}

QCoro::Task<bool> RelayMeetingPlatform::sendDataMessage(QString payload)
{
    if (!_joined || !_socket)
        co_return false;
    // Counted in UTF-8 bytes, not characters: 1100 two-byte letters make 2200 bytes and are
    // refused at the limit of 2048.
    if (payload.toUtf8().size() > kMaxPayloadBytes)
        co_return false;
    _sendJson({{"type"_L1, "data"_L1}, {"payload"_L1, payload}});
    co_return true;
}

bool RelayMeetingPlatform::sendSignal(const QString &toAttendeeId, const QJsonObject &body)
{
    if (!_joined || !_socket)
        return false;
    if (QJsonDocument(body).toJson(QJsonDocument::Compact).size() > kMaxSignalBytes)
        return false;
    _sendJson({{"type"_L1, "signal"_L1}, {"to"_L1, toAttendeeId}, {"body"_L1, body}});
    return true;
}

void RelayMeetingPlatform::_onText(const QString &text)
{
    // Text that is not a JSON object gives an empty one, whose type matches no branch, so it is
    // ignored like an unknown type. It has still restarted the silence timer, because the socket's
    // handler calls _heardFromRelay() first.
    const auto object = QJsonDocument::fromJson(text.toUtf8()).object();
    const auto type = object.value("type"_L1).toString();
    if (type == "joined"_L1) {
        // Media starts before anything else of the meeting is read: an
        // earlier attendee's roster and a later one's offer follow at once.
        if (_joining) {
            // join() sets this too, but only once it resumes. The media start needs it now:
            // sendSignal() drops signals and _syncPeers() does nothing while it is false. A
            // repeated "joined" finds _joining false and starts nothing.
            _joined = true;
            _startMedia();
        }
        _settleJoin(Joined);
    } else if (type == "refused"_L1) {
        qCInfo(lcRelayMeeting) << "RelayMeetingPlatform: join refused:" << object.value("reason"_L1).toString();
        _settleJoin(Refused);
    } else if (type == "roster"_L1) {
        // The whole list is replaced, the local entry included, and only then are the peers
        // matched, because _syncPeers() reads the published attendees.
        publishAttendees(rosterFrom(object.value("attendees"_L1).toArray()));
        _syncPeers();
    } else if (type == "held"_L1) {
        // The meeting holds us muted (a party leader's mute): the microphone
        // stops sending whatever the local button last said.
        if (_media)
            _media->setMuted(true);
        _updateLocal(localVideoState(), true);
    } else if (type == "data"_L1) {
        publishMessage({object.value("from"_L1).toString(), object.value("fromExternalUserId"_L1).toString(),
                        object.value("payload"_L1).toString()});
    } else if (type == "dropped"_L1) {
        // Said before the roster that no longer lists them.
        const QString who = object.value("attendeeId"_L1).toString();
        if (!who.isEmpty() && who != localAttendeeId())
            Q_EMIT attendeeDropped(who);
    } else if (type == "signal"_L1) {
        const QString from = object.value("from"_L1).toString();
        const QJsonObject body = object.value("body"_L1).toObject();
        if (QJsonDocument(body).toJson(QJsonDocument::Compact).size() > kMaxSignalBytes) {
            qCInfo(lcRelayMeeting) << "RelayMeetingPlatform: dropped a signal over" << kMaxSignalBytes << "bytes";
            return;
        }
        // Only attendees of the joined meeting may talk to our media.
        if (_media && _joined && from != localAttendeeId() && attendee(from)
            && (!_previewing || from == _previewTarget))
            _media->handleSignal(from, body);
        // Emitted even when the engine was not given the signal, as in a meeting without media or
        // from an attendee the preview does not watch.
        Q_EMIT signalReceived(from, body);
    }
}

void RelayMeetingPlatform::_onClosed()
{
    // A close during the handshake fails the join; one after it is a lost connection. Closes made
    // by this object do not get here, because _closeSocket() detaches the handlers first.
    if (_joining) {
        _settleJoin(Failed);
        return;
    }
    if (_joined) {
        qCInfo(lcRelayMeeting) << "RelayMeetingPlatform: the connection to the meeting relay closed";
        _loseConnection();
    }
}

void RelayMeetingPlatform::_loseConnection()
{
    // Nobody left the meeting: our line to it broke. The roster stays as it
    // was last heard; the meeting service decides whether to join again.
    _joined = false;
    _stopKeepalive();
    if (_media)
        _media->stop();
    _peerIds.clear();
    _closeSocket();
    // Comes last, so a receiver that joins again right away finds the old socket and timers
    // already put away.
    Q_EMIT connectionLost();
}

void RelayMeetingPlatform::_startKeepalive()
{
    _stopKeepalive();
    _keepaliveTimer = Clock::instance().createTimer(this);
    _keepaliveTimer->setSingleShot(false);
    connect(_keepaliveTimer, &ClockTimer::timeout, this, [this] { _sendJson({{"type"_L1, "ping"_L1}}); });
    _keepaliveTimer->start(kKeepaliveIntervalMs);
    // Restarted by every message from the relay. Pings go out every 5 seconds and silence may last
    // 15: if the last message came 12 seconds after the start, the pings at 15, 20 and 25 go
    // unanswered and the connection counts as lost at 27.
    _silenceTimer = Clock::instance().createTimer(this);
    _silenceTimer->setSingleShot(true);
    connect(_silenceTimer, &ClockTimer::timeout, this, [this] {
        if (!_joined)
            return;
        qCInfo(lcRelayMeeting) << "RelayMeetingPlatform: nothing came from the meeting relay for" << kSilenceLimitMs
                               << "ms; the connection counts as lost";
        _loseConnection();
    });
    _silenceTimer->start(kSilenceLimitMs);
}

void RelayMeetingPlatform::_stopKeepalive()
{
    // Later, not now: the silence timer's own time-out gets here.
    for (ClockTimer *timer : {_keepaliveTimer.data(), _silenceTimer.data()}) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
    _keepaliveTimer = nullptr;
    _silenceTimer = nullptr;
}

void RelayMeetingPlatform::_heardFromRelay()
{
    if (_silenceTimer)
        _silenceTimer->start(kSilenceLimitMs);
}

void RelayMeetingPlatform::_settleJoin(int outcome)
{
    // Once only: a refusal is followed by the socket closing, and the waiting
    // join must hear one of them.
    if (!_joining)
        return;
    // Cleared before the signal goes out, so whatever runs in answer to it cannot settle the same
    // join a second time.
    _joining = false;
    Q_EMIT joinSettled(outcome);
}

void RelayMeetingPlatform::_sendJson(const QJsonObject &object)
{
    if (_socket)
        _socket->sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void RelayMeetingPlatform::_closeSocket()
{
    if (!_socket)
        return;
    QWebSocket *socket = _socket;
    _socket = nullptr;
    // With _socket already null and the handlers detached, the disconnected signal of a close
    // asked for here is not taken for a broken connection, and late text is not read.
    socket->disconnect(this);
    socket->close();
    // _onClosed() can lead here from the socket's own disconnected signal, so the socket has to
    // outlive this call.
    socket->deleteLater();
}

bool RelayMeetingPlatform::attachVideoSink(int tileId, bool localCamera, QVideoSink *sink)
{
    if (!_media)
        return false;
    if (localCamera) {
        _media->setVideoSink(QString(), sink);
        return true;
    }
    // The engine knows attendees, not tiles, so the roster translates. An unknown tile, or the
    // local attendee's own without localCamera, answers false.
    for (const auto &a : attendees()) {
        if (a.attendeeId != localAttendeeId() && a.tile && a.tile->tileId == tileId) {
            _media->setVideoSink(a.attendeeId, sink);
            return true;
        }
    }
    return false;
}

QCoro::Task<bool> RelayMeetingPlatform::startReceiveOnlyPreview(MeetingConfiguration configuration, QVideoSink *sink)
{
    ensureMedia();
    if (!_media || !sink || configuration.meetingId.isEmpty() || configuration.attendeeId.isEmpty()
        || configuration.joinToken.isEmpty()) {
        co_return false;
    }
    // The call's own meeting (or another preview) has the one connection.
    if (_joined || _joining)
        co_return false;
    QPointer<RelayMeetingPlatform> self(this);
    // Set before configure() and join(), because the media starts while the join is still being
    // answered, and _startMedia() and _syncPeers() read the flag to limit the preview to one
    // attendee.
    _previewing = true;
    _previewSink = sink;
    co_await configure(std::move(configuration));
    bool joined = false;
    try {
        joined = co_await join();
    } catch (const MeetingPlatformError &e) {
        qCInfo(lcRelayMeeting) << "RelayMeetingPlatform: the preview could not enter the meeting:" << e.what();
    }
    if (!self)
        co_return false;
    if (!joined || !_previewing) {
        co_await stopReceiveOnlyPreview();
        co_return false;
    }

    std::unique_ptr<ClockTimer> limit(Clock::instance().createTimer());
    limit->setSingleShot(true);
    connect(limit.get(), &ClockTimer::timeout, this, [this] { _settlePreview(false); });
    // Clearing a sink also changes its frame, to an invalid one, so only a valid frame counts as
    // video shown.
    const auto frames = connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid())
            _settlePreview(true);
    });
    const auto gone = connect(sink, &QObject::destroyed, this, [this] { _settlePreview(false); });
    _previewAwaitingFrame = true;
    limit->start(kPreviewFirstFrameLimitMs);
    const bool shown = co_await qCoro(this, &RelayMeetingPlatform::previewSettled);
    if (!self)
        co_return false;
    disconnect(frames);
    disconnect(gone);
    if (!shown || !_previewing) {
        qCInfo(lcRelayMeeting) << "RelayMeetingPlatform: the preview showed no video in time";
        co_await stopReceiveOnlyPreview();
        co_return false;
    }
    co_return true;
}

QCoro::Task<> RelayMeetingPlatform::stopReceiveOnlyPreview()
{
    if (!_previewing)
        co_return;
    // A start still waiting for its first frame gives up.
    _previewing = false;
    // Wakes whichever wait the start is in: the first frame here, the join just below. As
    // _previewing is already false, the start's own cleanup call then returns at once.
    _settlePreview(false);
    if (_joining)
        _settleJoin(Failed);
    // An empty frame wipes the last picture from the caller's sink, which may be gone by now.
    if (_previewSink)
        _previewSink->setVideoFrame({});
    _previewSink = nullptr;
    _previewTarget.clear();
    co_await stop();
}

void RelayMeetingPlatform::_settlePreview(bool shown)
{
    // Once only: frames keep coming, and the waiting start must hear one.
    if (!_previewAwaitingFrame)
        return;
    _previewAwaitingFrame = false;
    Q_EMIT previewSettled(shown);
}

void RelayMeetingPlatform::_startMedia()
{
    if (!_media)
        return;
    // Nothing is captured before the meeting admitted us; the sources start
    // muted with the camera off.
    const QUrl url(_configuration.signalingUrl);
    // Never the user id: a pattern shows a person's name or none.
    const QString name = !_displayName.isEmpty() ? _displayName : _configuration.displayName;
    // The fourth value tells the engine whether the relay is on this machine. The name localhost
    // is compared separately because QHostAddress does not resolve it.
    CallMediaOptions options{_configuration.attendeeId, name, _videoSize,
                             QHostAddress(url.host()).isLoopback() || url.host() == "localhost"_L1, _previewing};
    options.soundOnly = _configuration.soundOnly && !_previewing;
    _media->start(options);
    // A roster heard before the media ran was passed over by _syncPeers(), so it is matched again
    // here.
    _syncPeers();
}

void RelayMeetingPlatform::_syncPeers()
{
    if (!_media || !_media->isRunning() || !_joined)
        return;
    // The roster is in order of arrival: the later of two attendees offers,
    // so two never offer to each other at once.
    bool localSeen = false;
    // With the roster A, B, local, C, we add A and B as peers to offer to, since both stand before
    // us. C came later, so localSeen is true by then and C's own offer is awaited.
    QSet<QString> present;
    for (const auto &a : attendees()) {
        if (a.attendeeId == localAttendeeId()) {
            localSeen = true;
            continue;
        }
        present.insert(a.attendeeId);
        // A preview looks at the first other attendee only; who offers
        // follows the same order as in a call.
        if (_previewing) {
            // The size is 1 only at the first other attendee. Should that one leave, the next
            // roster makes whoever is then first the target and gives them the sink.
            if (present.size() == 1) {
                _previewTarget = a.attendeeId;
                _media->setVideoSink(a.attendeeId, _previewSink);
                if (!_media->hasPeer(a.attendeeId) && !localSeen)
                    _media->addPeer(a.attendeeId, true);
            }
            continue;
        }
        if (!_media->hasPeer(a.attendeeId) && !localSeen)
            _media->addPeer(a.attendeeId, true);
    }
    // Peers that left.
    for (const auto &a : _peerIds) {
        // _peerIds holds everyone else on the last roster, not just the peers added here, so a
        // later arrival who made the offer is removed too on leaving.
        if (!present.contains(a))
            _media->removePeer(a);
    }
    _peerIds = present;
}

void RelayMeetingPlatform::_updateLocal(bool videoOn, bool muted)
{
    auto list = attendees();
    for (auto &a : list) {
        if (a.attendeeId == localAttendeeId()) {
            a.videoOn = videoOn;
            a.muted = muted;
            // Turning the picture off drops the tile at once. Turning it on adds none here: a tile
            // comes with a roster from the relay.
            if (!videoOn)
                a.tile.reset();
        }
    }
    publishAttendees(list);
}

} // namespace tovana
