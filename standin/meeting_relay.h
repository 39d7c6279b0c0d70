#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QWebSocket;
class QWebSocketServer;

namespace tovana {
class CallMediaEngine;
}

namespace tovana::standin {

// Who may enter a meeting: the relay asks this for every join and learns the
// attendee's external user id from it, never from the joining client.
class MeetingAdmission
{
public:
    virtual ~MeetingAdmission() = default;
    // The attendee's external user id when the token is the one issued for
    // that meeting and attendee.
    [[nodiscard]] virtual std::optional<QString> admit(const QString &meetingId, const QString &attendeeId,
                                                       const QString &token) const = 0;
    // The person a scripted partner plays for someone alone in a meeting;
    // empty when there is none.
    [[nodiscard]] virtual QString partnerFor(const QString &meetingId, const QString &externalUserId) const
    {
        Q_UNUSED(meetingId);
        Q_UNUSED(externalUserId);
        return {};
    }
    // Everyone the relay plays for someone alone in a meeting: the one
    // partner by default, a seeded group's members where there are several.
    [[nodiscard]] virtual QStringList partnersFor(const QString &meetingId, const QString &externalUserId) const
    {
        const auto partner = partnerFor(meetingId, externalUserId);
        return partner.isEmpty() ? QStringList() : QStringList{partner};
    }
    // The name a scripted partner shows on its camera's pattern.
    [[nodiscard]] virtual QString displayNameOf(const QString &externalUserId) const { return externalUserId; }
};

struct MeetingSeat
{
    QString meetingId;
    QString attendeeId;
    QString externalUserId;
    QString joinToken;
};

// Issues a fresh random attendee id and join token per meeting and person,
// and admits exactly those.
class MeetingTokenBook final : public MeetingAdmission
{
public:
    MeetingSeat issue(const QString &meetingId, const QString &externalUserId);
    [[nodiscard]] std::optional<QString> admit(const QString &meetingId, const QString &attendeeId,
                                               const QString &token) const override;
    // Names the scripted partner who meets whoever joins alone (none by default).
    void setScriptedPartner(const QString &externalUserId) { _partner = externalUserId; }
    [[nodiscard]] QString partnerFor(const QString &, const QString &) const override { return _partner; }

private:
    QHash<QString, MeetingSeat> _seats; // by meeting id + "/" + attendee id
    QString _partner;
};

class MeetingRelay;

// An attendee the relay plays itself: the partner of tests and of the
// running app. It joins, mutes, turns video on and off, sends data and
// signals, leaves, and answers each chat line it receives.
class ScriptedMeetingPeer : public QObject
{
    Q_OBJECT
public:
    ScriptedMeetingPeer(MeetingRelay *relay, QString meetingId, QString attendeeId, QString externalUserId);

    void join();
    void leave();
    void setMuted(bool muted);
    void setVideo(bool on, QSize size = QSize(640, 480));
    void sendData(const QString &payload);
    void sendSignal(const QString &toAttendeeId, const QJsonObject &body);

    [[nodiscard]] QString attendeeId() const { return _attendeeId; }
    [[nodiscard]] QString externalUserId() const { return _externalUserId; }
    [[nodiscard]] QString meetingId() const { return _meetingId; }

    // Answer each received chat line with one of its own, approve photo
    // requests and say something when a new icebreaker question comes up.
    bool answersChat = true;
    QStringList receivedPayloads;

Q_SIGNALS:
    void dataReceived(const QString &fromAttendeeId, const QString &fromExternalUserId, const QString &payload);
    void signalReceived(const QString &fromAttendeeId, const QJsonObject &body);

private:
    friend class MeetingRelay;
    void _deliverData(const QString &from, const QString &fromExternal, const QString &payload, bool fromPeer);
    void _answerLater(const QString &type, const QJsonObject &data);

    QPointer<MeetingRelay> _relay;
    int _lastIcebreakerIndex = -1;
    QString _meetingId;
    QString _attendeeId;
    QString _externalUserId;
};

// The stand-in's meeting relay: a WebSocket server on loopback that carries
// a meeting's roster, mute and video state, data messages and call-media
// signals between its attendees. Every sender is stamped by the relay.
class MeetingRelay : public QObject
{
    Q_OBJECT
public:
    explicit MeetingRelay(const MeetingAdmission &admission, QObject *parent = nullptr);
    ~MeetingRelay() override;

    bool listen(quint16 port = 0);
    [[nodiscard]] QUrl url() const;

    // A scripted attendee of the meeting (admitted without a token: the relay
    // plays it itself). Owned by the relay; call join() to enter.
    ScriptedMeetingPeer *addScriptedPeer(const QString &meetingId, const QString &externalUserId);

    [[nodiscard]] QStringList rosterIds(const QString &meetingId) const;

    // Someone muted by whoever leads the meeting (a party's leader): while
    // held they are muted here, and their own unmute is refused (the roster
    // is sent again, still muted). Released, they stay muted until they
    // unmute themselves.
    void holdMuted(const QString &meetingId, const QString &externalUserId, bool held);
    [[nodiscard]] bool isHeldMuted(const QString &meetingId, const QString &externalUserId) const;

    // For the running app: whoever joins a meeting alone is met by a scripted
    // partner (camera on, unmuted) playing the room's other person.
    void setScriptedPartners(bool enabled) { _scriptedPartners = enabled; }
    // The scripted partner also sends live audio and video (a test pattern
    // with its name and a tone) where the call media engine is available.
    // A person's app makes its call media while it waits for a match; the
    // scripted partner's is made ahead the same way, one kept spare.
    void setScriptedPartnerMedia(bool enabled);

    static constexpr int kMaxPayloadBytes = 2048;
    // A call-media signal's body, as compact JSON: an offer or answer with
    // its candidates fits with room to spare.
    static constexpr int kMaxSignalBytes = 64 * 1024;
    // The largest frame and message a socket may send: a signal at its
    // limit with its envelope; anything larger closes the socket unread.
    static constexpr qint64 kMaxMessageBytes = 128 * 1024;
    // A socket that has not joined by then is closed.
    static constexpr qint64 kJoinDeadlineMs = 10'000;
    // Sockets of one address that may wait to join at once, and all of its
    // sockets: more are closed as they arrive.
    static constexpr int kMaxWaitingPerAddress = 8;
    static constexpr int kMaxConnectionsPerAddress = 64;

Q_SIGNALS:
    void rosterChanged(const QString &meetingId);

private:
    friend class ScriptedMeetingPeer;
    struct Member
    {
        QString attendeeId;
        QString externalUserId;
        bool muted = true;
        bool videoOn = false;
        int tileId = 0;
        QSize tileSize;
        qint64 joinedAtMs = 0;
        QPointer<QWebSocket> socket;
        QPointer<ScriptedMeetingPeer> peer;
    };

    void _onConnection();
    void _onText(QWebSocket *socket, const QString &text);
    void _onGone(QWebSocket *socket);
    void _refuse(QWebSocket *socket, const QString &reason);
    void _endScriptedPartners(const QString &meetingId);

    Member *_member(const QString &meetingId, const QString &attendeeId);
    void _enter(const QString &meetingId, Member member);
    void _leave(const QString &meetingId, const QString &attendeeId);
    void _setMuted(const QString &meetingId, const QString &attendeeId, bool muted);
    void _setVideo(const QString &meetingId, const QString &attendeeId, bool on, QSize size);
    void _data(const QString &meetingId, const QString &fromAttendeeId, const QString &payload);
    void _signal(const QString &meetingId, const QString &fromAttendeeId, const QString &to, const QJsonObject &body);
    void _broadcastRoster(const QString &meetingId);
    static void _send(QWebSocket *socket, const QJsonObject &object);

    const MeetingAdmission &_admission;
    QWebSocketServer *_server;
    QHash<QString, QList<Member>> _meetings;
    // Which meeting and attendee each joined socket speaks for.
    QHash<QWebSocket *, QPair<QString, QString>> _seats;
    // The address each open socket came from, for the caps per address.
    QHash<QWebSocket *, QString> _addresses;
    // The scripted partners the relay started for someone joining alone, by
    // meeting: they go when the last person leaves.
    QHash<QString, QList<QPointer<ScriptedMeetingPeer>>> _scriptedPartnersOf;
    // External user ids held muted, by meeting.
    QHash<QString, QSet<QString>> _heldMuted;
    bool _scriptedPartners = false;
    bool _scriptedPartnerMedia = false;
    std::unique_ptr<CallMediaEngine> _spareMedia;
    int _nextTileId = 1;
    int _nextPeer = 1;
};

} // namespace tovana::standin
