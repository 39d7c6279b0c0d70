#pragma once

#include "caller_limit.h"
#include "messaging_socket.h"
#include "standin_backend.h"

#include "foundation/field_limits.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace tovana::standin {

// Direct messages: registering a messaging user, socket credentials naming
// the area's own loopback socket (MessagingSocketServer), channels (the
// one-to-one channel of two people, groups), message lists, posts, edits,
// reactions (each change announced to the members over the socket),
// upload addresses with a storage PUT target and a canned
// transcription. The sender is always the token's person; only members
// reach a channel. A post repeated with the same "Idempotency-Key" gets the
// first answer again and creates nothing.
//
// Sam, the scripted partner, answers every message in his channels over the
// socket (a clip request with its approval); a message starting "call me"
// gets a call from him instead (the calls area). seedConversations() gives the
// demo account its conversations with the second account and with Sam.
class DirectMessagesArea : public RouteArea
{
public:
    struct Channel
    {
        QString channelId;
        QString channelArn;
        QString name;
        bool isGroupChat = false;
        QStringList participants;
        QList<QJsonObject> messages;
        qint64 createdAtMs = 0;
        QHash<QString, int> unread; // by member: messages of others not yet read
    };

    // The most people one channel holds, its creator included.
    static constexpr int kMaxChannelPeople = int(FieldLimits::kChannelPeople);

    static constexpr qint64 kCredentialLifetimeMs = 15 * 60 * 1000;
    static constexpr qint64 kSamReplyDelayMs = 1500;
    // How long an upload address takes bytes.
    static constexpr qint64 kUploadLifetimeMs = 15 * 60 * 1000;
    // What one person may send: messages and upload addresses in any
    // window, and the bytes the storage keeps of theirs in all.
    static constexpr int kMessagesPerWindow = 60;
    static constexpr int kUploadsPerWindow = 30;
    static constexpr qint64 kSendWindowMs = 60'000;
    static constexpr qint64 kStoredBytesPerPerson = 100LL * 1024 * 1024;
    static inline const QString kCannedTranscript = QStringLiteral("Hey, just checking in. Talk soon!");

    explicit DirectMessagesArea(StandinBackend &backend);
    ~DirectMessagesArea() override;

    QHash<QString, Channel> channels;   // by channel id
    QHash<QString, QByteArray> storage; // uploaded bytes by key
    // The next message post is stored but never answered (a lost answer).
    bool hangNextMessageAnswer = false;
    // The storage refuses the next uploads (403), and the transcription
    // fails (500) while set.
    int refuseStorageUploads = 0;
    bool failTranscription = false;
    // The storage bytes one person may hold (tests lower it).
    qint64 storedBytesPerPerson = kStoredBytesPerPerson;
    // Sam answers messages in his channels.
    bool samAnswers = true;
    // The next channel lists: each answer waits its pause in turn (ms), then
    // the next `failChannelLists` ones answer 500.
    QList<int> channelListDelaysMs;
    int failChannelLists = 0;

    [[nodiscard]] MessagingSocketServer &socket() { return *_socket; }
    [[nodiscard]] static QString userArn(const QString &userId);
    // The signature an upload address carries for a storage key and expiry
    // (seconds since the epoch).
    [[nodiscard]] QByteArray uploadSignature(const QString &key, const QString &expires) const;
    void seedConversations();
    // Stores a message from that person and pushes it to the members' sockets.
    QJsonObject post(Channel &channel, const QString &senderId, const QString &content);
    // The one-to-one channel of two people, opened when they have none yet
    // (a message another area sends on someone's behalf goes there).
    Channel &directChannel(const QString &a, const QString &b);
    // A long thread between two people for the benchmark: `count` messages
    // in runs from either side, a minute or so apart and ending now, some
    // edited, some with reactions. Stored only, never pushed.
    Channel &seedLongThread(const QString &a, const QString &b, int count);
    // `count` messages from one member of the channel, `spacingMs` apart and
    // ending now (a partner's flood), stored only, never pushed.
    void seedMonologue(Channel &channel, const QString &from, int count, int spacingMs);
    // The demo's inbox beyond seedConversations: a group with the second
    // account and Sam, and a party invite from Sam, unread.
    void seedInbox();
    // `count` one-to-one channels of that person with new people, one
    // message each a minute apart, some unread (the inbox benchmark).
    void seedManyChannels(const QString &userId, int count);

private:
    [[nodiscard]] QJsonObject channelJson(const Channel &channel, const QString &viewer = {}) const;
    Channel &_seedChannel(const QString &a, const QString &b);
    // Every structured card kind, in a channel of the demo account.
    void _seedCards(Channel &channel);
    // A picture and a voice note each way, their bytes in the storage.
    void _seedMedia(Channel &channel);
    [[nodiscard]] QString _stored(const QString &kind, const QByteArray &bytes);
    void _push(const Channel &channel, const QJsonObject &message, const QString &eventType);
    void _pushReactions(const Channel &channel, const QString &messageId, const QString &byUserId);
    void _samAnswer(const QString &channelId, const QString &content);
    void _registerMessageRoutes();
    void _registerMediaRoutes();

    std::unique_ptr<MessagingSocketServer> _socket;
    QHash<QString, QJsonObject> _answered; // user id + idempotency key -> first answer
    CallerLimit _posts{kMessagesPerWindow, kSendWindowMs};
    CallerLimit _uploads{kUploadsPerWindow, kSendWindowMs};
    QHash<QString, QString> _uploadOwners; // storage key of an issued address -> user id
    QHash<QString, qint64> _storedBytes;   // by user id
    QSet<QString> _registered;

    StandinBackend &_backend;
};

} // namespace tovana::standin
