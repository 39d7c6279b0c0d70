#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

namespace tovana::standin {

// The AI chat: daily sessions, the active session and the streamed answer
// (phases, thinking text, text tokens, then "[DONE]").
class ChatArea : public RouteArea
{
public:
    explicit ChatArea(StandinBackend &backend);

    // Pause between streamed events; tests set 0.
    int eventPauseMs = 35;

    // user id -> the active session ({"session_id", "user_id", "created_at", "is_active"})
    QHash<QString, QJsonObject> activeSessions;
    // Every message body received on a streaming endpoint, in order.
    QList<QJsonObject> messages;
    // user id -> the stored conversation thread, oldest first; items as the
    // thread endpoint sends them ("message_text", "sender", "timestamp" in
    // seconds, "message_id" or "assistant_message_id", "session_id",
    // "is_saved").
    QHash<QString, QList<QJsonObject>> threads;
    // Bodies received by "/setMessageSaved" and "deleteMessage", in order.
    QList<QJsonObject> saveRequests;
    QList<QJsonObject> deleteRequests;

    // session id -> the person who first wrote into a session that no one
    // had created or seeded.
    QHash<QString, QString> sessionClaims;

    // Who a session belongs to: its creator, the person a test seeded it for,
    // or whoever first wrote into it; nothing for a session nobody has used.
    [[nodiscard]] std::optional<QString> sessionOwner(const QString &sessionId) const;
    // Whether `userId` may write into the session; a session nobody has used
    // becomes theirs.
    bool claimSession(const QString &sessionId, const QString &userId);

    // The events of one streamed answer to a message, as SSE text lines.
    [[nodiscard]] static QList<QByteArray> answerEvents(const QString &message);
    // The same events as timed chunks.
    [[nodiscard]] QList<Chunk> answerChunks(const QString &message) const;

private:
    Response streamAnswer(const QString &message) const;
    void recordExchange(const QString &userId, const QString &sessionId, const QString &message);

    StandinBackend &_backend;
    int _sessionCounter = 0;
    int _messageCounter = 0;
};

} // namespace tovana::standin
