#pragma once

#include "chat_conversation.h"
#include "chat_session_context.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

namespace tovana {

// What one creation attempt gave the chat screen.
struct CreateSessionResponse
{
    QString sessionId;
    QString status; // "true" or "false"
    QString greetingMessage;
};

// The chat screen's step that obtains a session before the first message:
// a guest invents a local id, a signed-in person asks the backend through
// SessionManagementService. It reads and writes the session in the screen's
// context and puts the greeting's placeholder into the conversation.
class ChatSessionCreator : public QObject
{
    Q_OBJECT
public:
    ChatSessionCreator(ChatSessionContext &context, ChatConversation &conversation, QObject *parent = nullptr);

    [[nodiscard]] bool isCreatingSession() const { return _isCreatingSession; }

    // One creation at a time; does nothing when a session id is already set.
    QCoro::Task<> createSession();
    void createSessionOnMessage();

    // The screen closed: nothing more is changed or asked for.
    void stop() { _stopped = true; }

    static constexpr qint64 kScrollDelayMs = 100;

Q_SIGNALS:
    void floatingMenuToggleRequested();
    void scrollToBottomRequested();

private:
    bool mounted() const;
    void scheduleScroll();

    ChatSessionContext &_context;
    ChatConversation &_conversation;
    bool _stopped = false;
    bool _isCreatingSession = false;
};

} // namespace tovana
