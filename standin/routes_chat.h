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

    // The events of one streamed answer to a message, as SSE text lines.
    [[nodiscard]] static QList<QByteArray> answerEvents(const QString &message);
    // The same events as timed chunks.
    [[nodiscard]] QList<Chunk> answerChunks(const QString &message) const;

private:
    Response streamAnswer(const QString &message) const;

    StandinBackend &_backend;
    int _sessionCounter = 0;
};

} // namespace tovana::standin
