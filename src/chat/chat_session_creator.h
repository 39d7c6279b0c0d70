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
// fields; the host callbacks stand for the screen itself.
class ChatSessionCreator : public QObject
{
    Q_OBJECT
public:
    struct Host
    {
        std::function<bool()> isMounted;
        // Runs a change of the screen's state and redraws.
        std::function<void(const std::function<void()> &)> setState;
        std::function<void()> toggleFloatingMenu;
        std::function<void()> scrollToBottom;
    };

    ChatSessionCreator(QList<ChatDisplayMessagesResponse> &chatsMessages, Host host, QObject *parent = nullptr);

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

    static constexpr qint64 kScrollDelayMs = 100;

private:
    bool mounted() const;
    void scheduleScroll();

    QList<ChatDisplayMessagesResponse> &_chatsMessages;
    Host _host;
    bool _isCreatingSession = false;
};

} // namespace tovana
