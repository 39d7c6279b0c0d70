#pragma once

#include "chat/chat_display_messages_response.h"

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <QCoro/QCoroTask>

namespace tovana {

// The messages of one past AI session, read-only, and the way back into
// that conversation.
class ChatHistoryTabController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString sessionId MEMBER _sessionId NOTIFY sessionIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // One map per bubble: "mine" (the person's), "text".
    Q_PROPERTY(QVariantList bubbles READ bubbleList NOTIFY changed)
public:
    explicit ChatHistoryTabController(QObject *parent = nullptr);
    ChatHistoryTabController(AppServices &services, QString sessionId, QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);

    // Starts the one read of the messages.
    Q_INVOKABLE void load();
    // Reopens the home container on this session, alone on the stack.
    Q_INVOKABLE void continueConversation();

    QCoro::Task<> getChatHistory();

    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] const QList<ChatDisplayMessagesResponse> &bubbles() const { return _bubbles; }
    [[nodiscard]] QVariantList bubbleList() const;

Q_SIGNALS:
    void servicesChanged();
    void sessionIdChanged();
    void changed();

private:
    QPointer<AppServices> _services;
    QString _sessionId;
    bool _loading = true;
    bool _started = false;
    QList<ChatDisplayMessagesResponse> _bubbles;
};

} // namespace tovana
