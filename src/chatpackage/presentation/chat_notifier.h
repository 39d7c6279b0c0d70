#pragma once

#include "chat_state.h"

#include "domain/create_session.h"
#include "domain/get_chat_history.h"
#include "domain/send_message_streaming.h"

#include <QHash>
#include <QObject>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tovana::chatpackage {

// The observable holder of the package's ChatState: every change replaces
// the state and emits stateChanged().
class ChatNotifier : public QObject
{
    Q_OBJECT
public:
    // The signed-in person's id, asked at every call so that a second person
    // signing in during the run is never sent under the first person's id.
    using UserIdSource = std::function<QString()>;

    // Shown when a message is sent before any session exists and no session
    // failure explains why.
    static inline const QString kNoSessionMessage = QStringLiteral("No chat session yet. Please try again.");

    ChatNotifier(std::shared_ptr<CreateSession> createSession, std::shared_ptr<GetChatHistory> getChatHistory,
                 std::shared_ptr<SendMessageStreaming> sendMessageStreaming, UserIdSource userId,
                 QObject *parent = nullptr);
    ~ChatNotifier() override;

    [[nodiscard]] const ChatState &state() const { return _state; }

    // Creates or fetches the day's session, then loads its history without waiting for it.
    QCoro::Task<> initialize();
    // Sends one message and follows its streamed answer to the end.
    QCoro::Task<> sendMessage(QString content);
    void clearError();

Q_SIGNALS:
    void stateChanged();

private:
    void setState(ChatState state);
    void change(ChatState::Changes changes) { setState(_state.copyWith(std::move(changes))); }
    QCoro::Task<> loadChatHistory(QString sessionId);
    void handleStreamResult(const core::Result<StreamEvent> &result, const QString &sessionId, QString &answer);
    [[nodiscard]] QString userId() const { return _userId ? _userId() : QString(); }

    std::shared_ptr<CreateSession> _createSession;
    std::shared_ptr<GetChatHistory> _getChatHistory;
    std::shared_ptr<SendMessageStreaming> _sendMessageStreaming;
    UserIdSource _userId;
    ChatState _state;
    // Why the last session could not be created; shown again when someone sends without one.
    QString _lastSessionError;
    QHash<quint64, core::EventStream<core::Result<StreamEvent>>::Subscription> _streams;
    quint64 _nextStream = 0;
};

} // namespace tovana::chatpackage
