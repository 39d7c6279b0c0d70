#pragma once

#include "dm_records.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <QCoroTask>

class QWebSocket;

namespace tovana {

class Clock;
class ClockTimer;
class DMService;

// One opening of the socket: settles once, with an empty error on success.
class MessagingSocketOpening : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void settle(const QString &error);
    [[nodiscard]] bool isDone() const { return _done; }
    [[nodiscard]] QString error() const { return _error; }

Q_SIGNALS:
    void settled(const QString &error);

private:
    bool _done = false;
    QString _error;
};

// The realtime messaging socket: brings new and edited direct messages in
// as they happen. Messages are never sent over it (DMService posts them);
// outward it carries only the typing frame and the answer to a PING.
//
// One per process: the app makes it, owns it through AppServices and hands
// it to the inbox and conversations, which call connect() when they open and
// listen to the signals; none of them disconnects it.
//
// connect(token) fetches credentials for this attempt, presigns the address
// (SigV4Signer, region "us-east-1", service "chime") and opens the socket.
// The credentials live only for that attempt; neither they, the signature
// nor the address are logged or kept. After a failed open, a failed
// credential fetch, an error or a close it reconnects on the Clock for as
// long as a token is held (someone is signed in): the waits double from 1 s
// up to kMaxReconnectDelayMs, each drawn between half and all of its step so
// that many clients cut off together do not come back together. Only an
// expired bearer token or incomplete or expired credentials end the chain
// (the next token, or a later connect(), starts again). A token the backend
// refuses (401) ends it too, and is not sent again: connect() with that
// token opens nothing until another token comes (the next sign-in or a
// refresh) or disconnect() forgets it. While it is down,
// `outage` says whether the device has no network or the service does not
// answer; `reconnected` tells listeners to fetch what they missed.
// Overlapping connect() calls share one attempt, so there is never more than
// one socket.
//
// Call events between people arrive as {"type":"CALL_EVENT","event":…,
// "call":{…}} frames; only their kind and call id are logged.
//
// Release builds open only "wss"; a developer build also opens "ws" to a
// loopback host, on the port the credentials' endpoint names (the signature
// covers the host alone).
//
// Sign-out (AuthBridgeEvents::cleared, wired by the app) calls disconnect(),
// which forgets the token, the user ARN and any pending reconnect.
class ChimeMessagingService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kFirstReconnectDelayMs = 1000;
    static constexpr qint64 kMaxReconnectDelayMs = 30'000;
    // Why the socket is not open while someone is signed in.
    enum class Outage { none, device, service };
    // How long opening the socket may take before the attempt counts as failed.
    static constexpr qint64 kOpenTimeoutMs = 30'000;

    ChimeMessagingService(Clock &clock, DMService &dm, QObject *parent = nullptr);
    ~ChimeMessagingService() override;

    // True when the socket is open (or already was); never raises.
    QCoro::Task<bool> connect(QString token);
    // connect() with the stored token; false, with nothing opened, when no
    // token is stored.
    QCoro::Task<bool> connectSignedIn();
    // Sends {"type":"TYPING","channel_id":…,"user_arn":…} when connected;
    // false when there was no open socket to send it on.
    bool sendTypingIndicator(const QString &channelId);
    // Closes the socket (code 1000) and forgets the person.
    void disconnect();

    [[nodiscard]] bool isConnected() const { return _connected; }
    [[nodiscard]] int reconnectAttempts() const { return _attempts; }
    [[nodiscard]] bool reconnectPending() const;
    [[nodiscard]] Outage outage() const { return _outage; }
    // Tests: the next jitter draws come from this seed.
    void seedJitter(quint32 seed) { _random.seed(seed); }

    // Pure parts, public for tests.
    // The id after `marker` in an ARN's "/" segments; else its last segment.
    [[nodiscard]] static QString idFromArn(const QString &arn, const QString &marker);
    // The address a presigned one is opened at, or none when this build may
    // not open it: wss anywhere; ws only to a loopback host in a developer
    // build, where the endpoint's port is put back.
    [[nodiscard]] static std::optional<QUrl> openableUrl(const QByteArray &presigned, const QString &endpoint,
                                                         bool developerBuild);
    // The wait before reconnect number `attempt` (0 for the first), for a
    // draw in [0, 1): between half and all of min(1 s * 2^attempt, the cap).
    [[nodiscard]] static qint64 reconnectDelayMs(int attempt, double draw);
    // A message's time as shown: a time later than now (a sender's clock, or
    // a forged year 9999) is now.
    [[nodiscard]] static QDateTime clampedToNow(const QDateTime &time, const QDateTime &now);

Q_SIGNALS:
    void messageReceived(const tovana::DMMessage &message);
    void messageUpdated(const tovana::DMMessage &message);
    // Nothing feeds it yet: no incoming frame is a typing event.
    void typingReceived(const tovana::TypingEvent &event);
    // The backend's word on a call between people: "incoming" (someone rings
    // this person), "cancelled", "timed_out", "answered" or "declined". The
    // call's texts "call_id", "caller_id", "caller_name", "caller_avatar" and
    // "call_type" (each empty when missing or not text).
    void callEventReceived(const QString &kind, const QVariantMap &call);
    // The backend's word that someone changed a message's reactions
    // ({"type":"REACTIONS_CHANGED","channel_id":…,"message_id":…,
    // "user_id":…}). It carries no reactions: whoever shows the message
    // reads them from the backend, so a forged frame costs a read, never a
    // false reaction.
    void reactionsChanged(const QString &channelId, const QString &messageId, const QString &byUserId);
    void errorOccurred(const QString &error);
    void connectionChanged(bool connected);
    void outageChanged();
    // Open again after an outage: what happened meanwhile came by no socket.
    void reconnected();
    // After a connect, a published message or edit, an error, a close, a disconnect.
    void changed();
    // One connection attempt ended (for overlapping connect() calls).
    void attemptFinished(bool connected);

private:
    QCoro::Task<bool> _attempt();
    QCoro::Task<bool> _open(QUrl url);
    void _scheduleReconnect();
    void _handleFrame(const QString &frame);
    void _handleCallEvent(const QJsonObject &frame);
    void _handleEvent(const QJsonObject &headers, const QJsonValue &payload);
    void _handleMessageEvent(const QJsonObject &headers, const QJsonValue &payload, bool update);
    void _handleSocketError(QWebSocket *socket);
    void _handleSocketClosed(QWebSocket *socket);
    void _publishError(const QString &text);
    void _setConnected(bool connected);
    void _send(const QByteArray &frame);
    // The socket is down with someone signed in: which side is at fault.
    void _markDown();
    QCoro::Task<> _noteOutageSide(quint64 generation);
    void _setOutage(Outage outage);

    Clock &_clock;
    DMService &_dm;
    QPointer<QWebSocket> _socket;
    ClockTimer *_reconnectTimer = nullptr;
    QString _token;
    // The last token the backend refused; never sent again.
    QString _refusedToken;
    QString _userArn;
    bool _connected = false;
    bool _connecting = false;
    int _attempts = 0;
    Outage _outage = Outage::none;
    QRandomGenerator _random{QRandomGenerator::securelySeeded()};
    // "Ignored a frame of type …" once per type: a peer's flood of typing
    // frames is not a flood of log lines.
    QSet<QString> _ignoredTypesLogged;
    // Bumped by disconnect(): an attempt that began before it does not
    // publish or keep what it opened.
    quint64 _generation = 0;
};

} // namespace tovana

Q_DECLARE_METATYPE(tovana::DMMessage)
Q_DECLARE_METATYPE(tovana::TypingEvent)
