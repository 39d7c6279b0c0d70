#pragma once

#include "chat_display_messages_response.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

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
// SessionManagementService. The screen's controller owns one and reads its
// fields, and hears of its changes through signals.
class ChatSessionCreator : public QObject
{
    Q_OBJECT
public:
    explicit ChatSessionCreator(QList<ChatDisplayMessagesResponse> &chatsMessages, QObject *parent = nullptr);

    // The screen's state that creation reads and writes.
    QString sessionId;
    bool isSessionCreated = false;
    bool isGuest = false;
    QString userId;
    // The screen's arguments.
    QString sessionMessage;
    QString screenSessionId;
    std::optional<QString> topicId;
    std::optional<QString> topicTitle;

    [[nodiscard]] bool isCreatingSession() const { return _isCreatingSession; }

    // One creation at a time; does nothing when a session id is already set.
    QCoro::Task<> createSession();
    void createSessionOnMessage();

    // The screen closed: nothing more is changed or asked for.
    void stop() { _stopped = true; }

    static constexpr qint64 kScrollDelayMs = 100;

Q_SIGNALS:
    // The bubbles or the fields above changed.
    void changed();
    void floatingMenuToggleRequested();
    void scrollToBottomRequested();

private:
    bool mounted() const;
    void scheduleScroll();

    QList<ChatDisplayMessagesResponse> &_chatsMessages;
    bool _stopped = false;
    bool _isCreatingSession = false;
};

} // namespace tovana
