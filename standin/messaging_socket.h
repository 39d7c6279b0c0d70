#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWebSocket;
class QWebSocketServer;

namespace tovana {
class ClockTimer;
}

namespace tovana::standin {

// The stand-in for the messaging service's realtime socket: a loopback
// WebSocket server that admits only addresses presigned with credentials
// the direct-message area issued (signature, 300-second expiry, session
// token, user ARN), pushes message events to the members of a channel and
// PINGs every open socket. Its verifier is written apart from the client's
// signer, so the two check each other.
class MessagingSocketServer : public QObject
{
    Q_OBJECT
public:
    struct IssuedCredentials
    {
        QString accessKeyId;
        QString secretAccessKey;
        QString sessionToken;
        QString userId;
        QString userArn;
    };

    static constexpr qint64 kPingIntervalMs = 20'000;
    static constexpr qint64 kMaxExpirySeconds = 300;
    static constexpr qsizetype kKeptFrames = 100;
    // Sockets one person keeps open: a new one past it closes their oldest
    // (a client that reconnects leaves its dead socket behind at times).
    static constexpr int kSocketsPerPerson = 8;

    explicit MessagingSocketServer(QObject *parent = nullptr);
    ~MessagingSocketServer() override;

    // Port 0 picks a free one; after close(), the same port brings the
    // server back at the address credentials named before.
    bool listen(quint16 port = 0);
    // Stops listening and drops every socket (a stand-in that goes down).
    void close();
    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:<port>": a developer build opens it as "ws".
    [[nodiscard]] QString endpoint() const;

    void issue(const IssuedCredentials &credentials) { _issued.insert(credentials.accessKeyId, credentials); }
    // Who the address was signed for, or why it is refused.
    struct Verdict
    {
        std::optional<QString> userId;
        QString refusal;
    };
    [[nodiscard]] Verdict verify(const QUrl &url, qint64 nowMs) const;

    // Sends a frame to every open socket of that person.
    void pushTo(const QString &userId, const QByteArray &frame);
    void pingAll();
    // Closes every socket (tests: a dropped connection).
    void dropAll();

    [[nodiscard]] int openSockets() const;
    [[nodiscard]] int openSocketsOf(const QString &userId) const;
    // What clients sent, in order (PONGs, typing frames): the last kKeptFrames.
    QList<QJsonObject> received;
    // Addresses refused, with the reason (tests).
    QStringList refusals;

    // The signature of a presigned query under the stand-in's own reading
    // of the algorithm; public for the tests that check one changed byte.
    [[nodiscard]] static QByteArray expectedSignature(const QString &secret, const QString &host,
                                                      const QList<QPair<QString, QString>> &parameters);

Q_SIGNALS:
    void frameReceived(const QJsonObject &frame);

private:
    void _accept();

    QWebSocketServer *_server;
    QHash<QString, IssuedCredentials> _issued;            // by access key id
    QList<QPair<QString, QPointer<QWebSocket>>> _sockets; // user id, socket
    ClockTimer *_pingTimer = nullptr;
};

} // namespace tovana::standin
